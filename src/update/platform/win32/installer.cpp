#include "update/installer.h"

#include <windows.h>
#include <shellapi.h>
#include <sodium.h>

#include <algorithm>
#include <string>

#include "foundation/platform/win32/wide_text.h"

namespace nord5::update {
namespace {

// Six characters that nobody can guess.
std::string RandomTag() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string tag;
  for (int i = 0; i < 6; ++i) tag += kLetters[randombytes_uniform(sizeof kLetters - 1)];
  return tag;
}

std::string FileNameOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The batch file's bytes. The command interpreter reads a batch file in the console's code
// page, the OEM one when it starts: the text is written in it when every path fits, else in
// UTF-8 behind a switch of the console to UTF-8.
std::string BatchBytes(const InstallerPlan& plan) {
  const std::string text = InstallerBatch(plan, false);
  const UINT oem = GetOEMCP();
  if (oem == CP_UTF8) return text;
  const std::wstring wide = WideFromUtf8(text);
  BOOL lossy = FALSE;
  const int n = WideCharToMultiByte(oem, WC_NO_BEST_FIT_CHARS, wide.data(),
                                    static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
  if (n <= 0 || lossy) return InstallerBatch(plan, true);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(oem, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      bytes.data(), n, nullptr, nullptr);
  return bytes;
}

}  // namespace

bool WriteInstaller(InstallerPlan& plan) {
  std::string folder = plan.update_folder;
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  const std::string stem = folder + FileNameOf(plan.program_path) + "-install-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = stem + RandomTag() + ".bat";
    // CREATE_NEW: a file of that name, whoever made it, is never opened or overwritten.
    const HANDLE h = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return false;
    }
    plan.script_path = path;
    const std::string text = BatchBytes(plan);
    DWORD written = 0;
    const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    if (!CloseHandle(h) || !ok) {
      DeleteFileW(WideFromUtf8(path).c_str());
      plan.script_path.clear();
      return false;
    }
    return true;
  }
  return false;
}

long StartInstaller(const std::string& script_path) {
  std::wstring file = WideFromUtf8(script_path);
  // A shell may put the value of an environment variable in place of "%NAME%" in the file
  // name (wine's does); the short form of a path with '%' in it has not the long names.
  if (file.find(L'%') != std::wstring::npos) {
    std::wstring short_path(32768, L'\0');
    const DWORD n = GetShortPathNameW(file.c_str(), short_path.data(),
                                      static_cast<DWORD>(short_path.size()));
    short_path.resize(n < short_path.size() ? n : 0);
    if (!short_path.empty() && std::count(short_path.begin(), short_path.end(), L'%') < 2)
      file = short_path;
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info)) return -1;
  long pid = 0;
  if (info.hProcess != nullptr) {
    pid = static_cast<long>(GetProcessId(info.hProcess));
    CloseHandle(info.hProcess);
  }
  return pid;
}

std::string RunningProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return Utf8FromWide(path);
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

long RunningProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool FolderWritable(const std::string& folder) {
  if (folder.empty()) return false;
  // Access rights alone do not tell (read-only media, virtualised folders): a file is made and
  // removed again.
  std::string probe = folder;
  if (probe.back() != '\\' && probe.back() != '/') probe += '\\';
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::wstring path = WideFromUtf8(probe + "nord5-write-test-" + RandomTag() + ".tmp");
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

}  // namespace nord5::update
