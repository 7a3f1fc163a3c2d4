/*
 * Finds and prepares the Windows update folder under the user's local application data, so that
 * only the user, SYSTEM and the Administrators group can change it. PreparePrivateFolder builds
 * the owner-only list with OwnerOnlyAcl and creates the folder with it when the folder is absent.
 * It then opens the folder itself and checks its attributes, owner and list with OthersMayWrite. A
 * folder that passes but still inherits entries from its parent gets the protected owner-only
 * list.
 */
#include "update/private_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "foundation/platform/win32/known_folder.h"
#include "foundation/platform/win32/wide_text.h"
#include "update/platform/win32/folder_access.h"

namespace nord5::update {
namespace {

// Rights that let whoever holds them change what the folder holds, or its protection.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                     FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE |
                                     WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL |
                                     MAXIMUM_ALLOWED;

// GetSecurityInfo returns a descriptor allocated with LocalAlloc, which must go back through
// LocalFree.
struct LocalDeleter {
  void operator()(void* p) const { LocalFree(p); }
};

// The user of this process, and the owner its new objects get (an elevated administrator's
// objects may belong to the Administrators group).
struct ProcessSids {
  // Copies of the SIDs, so that they outlive the token and its information buffer.
  std::vector<BYTE> user;
  std::vector<BYTE> owner;
  PSID User() const { return const_cast<BYTE*>(user.data()); }
  PSID Owner() const { return const_cast<BYTE*>(owner.data()); }
};

bool TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS what, std::vector<BYTE>& out) {
  DWORD size = 0;
  // The first call only learns the needed size; zero means the token could not be queried.
  GetTokenInformation(token, what, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token, what, buffer.data(), size, &size)) return false;
  PSID sid = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                               : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
  if (sid == nullptr || !IsValidSid(sid)) return false;
  // The SID is copied out because it points into buffer, which is freed on return.
  out.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
  return true;
}

bool ReadProcessSids(ProcessSids& sids) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // Both SIDs are required, and the token handle is closed whether or not they were read.
  const bool ok = TokenSid(token, TokenUser, sids.user) && TokenSid(token, TokenOwner, sids.owner);
  CloseHandle(token);
  return ok;
}

bool IsOurs(PSID sid, const ProcessSids& me) {
  // The folder may be owned by the user or, for an elevated administrator, by the default owner,
  // such as the Administrators group.
  return EqualSid(sid, me.User()) || EqualSid(sid, me.Owner());
}

// Those who may write besides the user: the system itself and the administrators, who can take
// any folder anyway; CREATOR OWNER and OWNER RIGHTS stand for the owner, that is the user.
bool IsTrusted(PSID sid, PSID user, PSID owner) {
  return EqualSid(sid, user) || EqualSid(sid, owner) || IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
         IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

}  // namespace

bool OthersMayWrite(PACL dacl, PSID user, PSID owner) {
  // Anything that cannot be read, from the list size to a single entry, is treated as others may
  // write.
  if (dacl == nullptr) return true;
  ACL_SIZE_INFORMATION info{};
  if (!GetAclInformation(dacl, &info, sizeof info, AclSizeInformation)) return true;
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = const_cast<DWORD*>(&ace->SidStart);
        // An entry allowing a group such as Users FILE_WRITE_DATA returns true. One allowing only
        // read rights passes, since none of its bits are in kWriteRights.
        if ((ace->Mask & kWriteRights) != 0 && !IsTrusted(sid, user, owner)) return true;
        break;
      }
      case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
        // Where the SID sits depends on the entry's flags; with write rights it is refused.
        if ((static_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(entry)->Mask & kWriteRights) != 0)
          return true;
        break;
      default:  // denials and audits take nothing away from the user
        break;
    }
  }
  // Reached only when every allowing entry with a write right names the user, the owner or one of
  // the well-known SIDs in IsTrusted.
  return false;
}

std::unique_ptr<BYTE[]> OwnerOnlyAcl(PSID user) {
  BYTE system[SECURITY_MAX_SID_SIZE];
  BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD system_size = sizeof system;
  DWORD admins_size = sizeof admins;
  if (user == nullptr || !IsValidSid(user) ||
      !CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &system_size) ||
      !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &admins_size))
    return nullptr;
  PSID sids[] = {user, system, admins};
  DWORD size = sizeof(ACL);
  // Each entry's SidStart field is the first DWORD of the SID, so an entry's size is the structure
  // minus that DWORD plus the SID length.
  for (PSID sid : sids) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  auto buffer = std::make_unique<BYTE[]>(size);
  auto* acl = reinterpret_cast<PACL>(buffer.get());
  if (!InitializeAcl(acl, size, ACL_REVISION)) return nullptr;
  for (PSID sid : sids)
    if (!AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                               FILE_ALL_ACCESS, sid))
      return nullptr;
  return buffer;
}

std::string UpdateFolderPath() {
  const std::string base = KnownFolderPath(FOLDERID_LocalAppData);
  // Empty when the known folder cannot be found; otherwise the path ends with a backslash.
  if (base.empty()) return {};
  return base + "\\VARMELINOX_NORD5_User_config\\updates\\";
}

FolderState PreparePrivateFolder(const std::string& folder) {
  std::wstring path = WideFromUtf8(folder);
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  if (path.empty()) return FolderState::Unavailable;
  ProcessSids me;
  if (!ReadProcessSids(me)) return FolderState::Unavailable;
  const std::unique_ptr<BYTE[]> acl_buffer = OwnerOnlyAcl(me.User());
  if (!acl_buffer) return FolderState::Unavailable;
  const auto acl = reinterpret_cast<PACL>(acl_buffer.get());

  std::error_code ec;
  // A failure here goes unchecked; CreateDirectoryW below then fails in turn when the parents are
  // missing.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  SECURITY_DESCRIPTOR sd{};
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
  // Protected, the new folder takes no inherited entries from its parent.
  SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
  // An existing folder is accepted here and judged by the checks below.
  if (!CreateDirectoryW(path.c_str(), &sa) && GetLastError() != ERROR_ALREADY_EXISTS)
    return FolderState::Unavailable;

  // Everything below looks at the folder itself, never at what a link points to.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Backup semantics are needed to open a directory; the reparse flag opens a junction or link
  // itself rather than its target.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
  bool may_protect = true;
  HANDLE h = CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES, share,
                         nullptr, OPEN_EXISTING, flags, nullptr);
  // Without WRITE_DAC, as for a folder of another owner, the checks still run on a read-only
  // handle, but the list is never replaced.
  if (h == INVALID_HANDLE_VALUE) {
    may_protect = false;
    h = CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, share, nullptr,
                    OPEN_EXISTING, flags, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) return FolderState::Unavailable;
  const auto state = [&]() {
    BY_HANDLE_FILE_INFORMATION file{};
    if (!GetFileInformationByHandle(h, &file)) return FolderState::Unavailable;
    // A reparse point could send files elsewhere, so it is refused like a non-directory.
    if ((file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return FolderState::NotPrivate;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR described = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &dacl, nullptr, &described) != ERROR_SUCCESS)
      return FolderState::Unavailable;
    // owner and dacl point into described, so they are used only while hold lives.
    const std::unique_ptr<void, LocalDeleter> hold(described);
    if (owner == nullptr || !IsOurs(owner, me) || OthersMayWrite(dacl, me.User(), me.Owner()))
      return FolderState::NotPrivate;
    // A folder of the user's that others cannot write gets the protected list, so that nothing
    // it inherits from above can open it later.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(described, &control, &revision);
    // Only a handle that got WRITE_DAC and a list not yet marked protected lead to a write, and
    // the new list replaces all entries present.
    if (may_protect && (control & SE_DACL_PROTECTED) == 0)
      SetSecurityInfo(h, SE_FILE_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, acl, nullptr);
    return FolderState::Ready;
  }();
  // Closed after the lambda, so every outcome releases the handle.
  CloseHandle(h);
  return state;
}

}  // namespace nord5::update
