/*
 * Saves a file whole on Windows. The bytes go to a sibling temporary file named
 * `<base>.tmp<pid>-<n>`, are flushed, and the file is moved over the target with MoveFileExW,
 * after leftovers of ended processes are deleted. ReadRegularFile reads a disk file of at most a
 * given size and classifies failures. Paths arrive as UTF-8 and are widened to UTF-16 for each
 * system call. Both '/' and '\\' count as separators here.
 */
#include "foundation/atomic_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string_view>

#include "foundation/platform/temp_file_name.h"
#include "foundation/platform/win32/wide_text.h"

namespace nord5 {
namespace {

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// The process id in a temporary file name `<base>.tmp<pid>-<n>`, or 0 when `name` is none.
DWORD TempFileOwner(std::string_view name, std::string_view base) {
  return static_cast<DWORD>(TempFileOwnerId(name, base));  // nine digits at most
}

// False only when the process is known to have ended (or never existed).
bool ProcessMayRun(DWORD pid) {
  const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  // A pid with no process fails with ERROR_INVALID_PARAMETER. Any other failure, such as access
  // denied, counts as possibly running, so that file is kept.
  if (h == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
  DWORD code = 0;
  // When the exit code cannot be read, the process is treated as running.
  const bool running = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
}

// Removes the temporary files of `path` whose writer is no longer running: a save that died
// between creating its temporary file and renaming it leaves one behind.
void RemoveStaleTempFiles(const std::string& path) {
  const std::size_t slash = LastSeparator(path);
  // The prefix keeps its separator, so prefix + name rebuilds the full path. With no folder it is
  // empty and the name is relative.
  const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  WIN32_FIND_DATAW found{};
  // The wildcard only narrows the listing; TempFileOwner then checks the full
  // `<base>.tmp<pid>-<n>` pattern.
  const HANDLE find = FindFirstFileW(WideFromUtf8(path + ".tmp*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // `continue` in a do-while jumps to the condition, so FindNextFileW still advances past the
    // folder.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const std::string name = Utf8FromWide(found.cFileName);
    const DWORD pid = TempFileOwner(name, base);
    if (pid == 0 || pid == GetCurrentProcessId() || ProcessMayRun(pid)) continue;
    DeleteFileW(WideFromUtf8(prefix + name).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size,
                         const BeforeReplaceHook& before_replace) {
  if (path.empty()) return false;
  const std::wstring wide = WideFromUtf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // Existing folders and devices are refused, and so are files marked read-only.
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
    // A file the user made read-only stays as it is.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  } else {
    const DWORD err = GetLastError();
    // Any error other than file-not-found abandons the save, including a missing parent folder
    // (ERROR_PATH_NOT_FOUND).
    if (err != ERROR_FILE_NOT_FOUND) return false;
  }

  RemoveStaleTempFiles(path);

  static std::atomic<unsigned> counter{0};
  std::string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  // Pid plus process-wide counter keep concurrent saves apart. CREATE_NEW fails with
  // ERROR_FILE_EXISTS on a taken name, which moves on to the next number.
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter++);
    // Share mode 0 keeps any other handle off the temporary file while it is written.
    h = CreateFileW(WideFromUtf8(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (ok && done < size) {
    DWORD n = 0;
    // WriteFile takes a DWORD count, so writes go in chunks of at most 1 GiB (1u << 30); a 3 GiB
    // buffer takes three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    // Zero bytes written counts as failure. n is still added, but the loop then stops.
    if (!WriteFile(h, p + done, chunk, &n, nullptr) || n == 0) ok = false;
    done += n;
  }
  if (ok) ok = FlushFileBuffers(h) != 0;
  if (!CloseHandle(h)) ok = false;
  // The hook sees the complete, flushed temporary file. A false result deletes it and leaves the
  // target unchanged.
  if (ok && before_replace) ok = before_replace(temp);
  if (ok)
    ok = MoveFileExW(WideFromUtf8(temp).c_str(), wide.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) {
    DeleteFileW(WideFromUtf8(temp).c_str());
    return false;
  }
  return true;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t max_size,
                                           FileReadError* error) {
  auto fail = [error](FileReadError e) -> std::optional<std::string> {
    if (error) *error = e;
    return std::nullopt;
  };
  const std::wstring wide = WideFromUtf8(path);
  // An empty path is never passed to the system and is reported as Missing.
  const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    // A malformed name counts as Missing too, not Unreadable.
    if (path.empty() || err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
        err == ERROR_INVALID_NAME)
      return fail(FileReadError::Missing);
    return fail(FileReadError::Unreadable);
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return fail(FileReadError::NotRegular);
  // The share flags let other processes keep writing, renaming or deleting the file while it is
  // read, for example a concurrent save moving its replacement in.
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return fail(GetLastError() == ERROR_FILE_NOT_FOUND ? FileReadError::Missing
                                                       : FileReadError::Unreadable);
  // Catches pipes, consoles and other handles that are not disk files but passed the attribute
  // check.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return fail(FileReadError::NotRegular);
  }
  std::string data;
  const std::size_t limit = max_size + 1;  // one byte more tells a longer file
  LARGE_INTEGER file_size{};
  const std::size_t first =
      GetFileSizeEx(h, &file_size) ? static_cast<std::size_t>(file_size.QuadPart) + 1 : 4096;
  data.resize(std::min(limit, first));
  std::size_t got = 0;
  for (;;) {
    if (got == data.size()) {
      if (data.size() >= limit) break;
      data.resize(std::min(limit, data.size() * 2 + 4096));  // the file grew meanwhile
    }
    DWORD n = 0;
    // ReadFile also takes a DWORD count, hence the 1 GiB cap per call.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - got, 1u << 30));
    if (!ReadFile(h, data.data() + got, chunk, &n, nullptr)) {
      CloseHandle(h);
      return fail(FileReadError::Unreadable);
    }
    if (n == 0) break;
    got += n;
  }
  CloseHandle(h);
  // More than max_size bytes read means the file is too long; it is refused, not cut.
  if (got > max_size) return fail(FileReadError::TooLong);
  data.resize(got);
  if (error) *error = FileReadError::None;
  return data;
}

std::string FolderOf(const std::string& path) {
  const auto slash = LastSeparator(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramFolder() {
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  // A result equal to the buffer size means the name was cut short, so no folder is given.
  if (n == 0 || n >= buf.size()) return {};
  buf.resize(n);
  return FolderOf(Utf8FromWide(buf));
}

}  // namespace nord5
