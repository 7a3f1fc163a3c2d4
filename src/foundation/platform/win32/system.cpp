/*
 * The Windows side of the system services, plus the UTF-8 and UTF-16 conversions the other win32
 * files rely on: each path arrives as UTF-8 and is widened before every W-suffixed API call.
 * AppendToFile writes through an append-only handle. If a write fails partway, it reopens the file
 * with write access and cuts it back to its earlier size. ConsoleInterrupts installs one console
 * control handler, and a file-level flag pointer and once switch are shared by the constructor,
 * the handler and Restore. RunShellScript always returns false here.
 */
#include "foundation/platform/system.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>

#include "foundation/platform/win32/known_folder.h"
#include "foundation/platform/win32/wide_text.h"

namespace nord5 {

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  // Two passes: a call with no buffer returns the needed length, and a second call fills a string
  // of exactly that size.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  // A failed length query gives an empty string instead of a partial one.
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The same two-pass scheme in the other direction.
std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string KnownFolderPath(const GUID& id) {
  std::string path;
  PWSTR folder = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &folder)) && folder != nullptr)
    path = Utf8FromWide(folder);
  // The buffer is freed in every case, also when the call failed; CoTaskMemFree accepts null.
  CoTaskMemFree(folder);
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

std::string DataFolderNamed(std::string_view name) {
  const std::string base = KnownFolderPath(FOLDERID_PublicDocuments);
  std::string tail(name);
  // '/' becomes '\\'. The name "App/" under "C:\Users\Public\Documents" gives
  // "C:\Users\Public\Documents\App\".
  for (char& c : tail)
    if (c == '/') c = '\\';
  // Without the known folder the path begins with the separator.
  return base + "\\" + tail;
}

// Milliseconds since system start, as a 64-bit count.
std::int64_t MonotonicMs() { return static_cast<std::int64_t>(GetTickCount64()); }

void LocalCalendar(std::time_t t, std::tm& out) {
  // On failure the fields are zeroed so callers read defined values. Through FromTm in clock.cpp a
  // zeroed tm becomes year 1900, month 1, day 0.
  if (localtime_s(&out, &t) != 0) out = std::tm{};
}
void UtcCalendar(std::time_t t, std::tm& out) {
  if (gmtime_s(&out, &t) != 0) out = std::tm{};
}

PathKind KindOfPath(const std::string& path) {
  if (path.empty()) return PathKind::None;
  const std::wstring wide = WideFromUtf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Devices (COM1, NUL) have no attributes to read but exist all the same.
    const HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return PathKind::None;
    CloseHandle(h);
    return PathKind::Other;
  }
  // Folders and devices count as Other; everything else with attributes counts as Regular.
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return PathKind::Other;
  return PathKind::Regular;
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(WideFromUtf8(path).c_str()) != 0;
}

namespace {
std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address in
  // `text`, which LocalFree releases.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n > 0 ? Utf8FromWide(std::wstring_view(text, n)) : std::string();
  if (text != nullptr) LocalFree(text);
  // Drops the trailing line break and period so the text fits inside a sentence: "Access is
  // denied.\r\n" becomes "Access is denied".
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
    out.pop_back();
  // With no system text, the number is shown, as in "Windows error 5".
  return out.empty() ? "Windows error " + std::to_string(code) : out;
}
}  // namespace

bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error,
                  bool flush) {
  const auto fail = [error](DWORD code) {
    if (error != nullptr) *error = SystemErrorText(code);
    return false;
  };
  if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
  const std::wstring wide = WideFromUtf8(path);
  // FILE_APPEND_DATA alone: every write goes to the end, also with other writers.
  const HANDLE h = CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
  if (GetFileType(h) != FILE_TYPE_DISK) {  // a pipe or a device would block
    CloseHandle(h);
    return fail(ERROR_INVALID_FUNCTION);
  }
  LARGE_INTEGER before{};
  // The size at open is where a failed append is cut back to.
  GetFileSizeEx(h, &before);
  std::size_t done = 0;
  DWORD failure = 0;
  while (failure == 0 && done < bytes.size()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr)) failure = GetLastError();
    else if (n == 0) failure = ERROR_DISK_FULL;
    // n counts the bytes that went in even when the call failed, so done shows whether a cut is
    // needed.
    done += n;
  }
  if (failure == 0 && flush && !FlushFileBuffers(h)) failure = GetLastError();
  if (!CloseHandle(h) && failure == 0) failure = GetLastError();
  // The cut happens after the append handle is closed, on a second handle opened with write
  // access.
  if (failure != 0 && done > 0) {
    // Cut the part that went in off again (the append handle cannot move the end of the file).
    const HANDLE cut = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (cut != INVALID_HANDLE_VALUE) {
      if (SetFilePointerEx(cut, before, nullptr, FILE_BEGIN)) SetEndOfFile(cut);
      CloseHandle(cut);
    }
  }
  return failure == 0 ? true : fail(failure);
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool RunShellScript(const std::string&, const std::vector<std::string>&) {
  // The scripts are POSIX shell scripts; Windows has no such shell.
  return false;
}

namespace {
volatile std::sig_atomic_t* g_interrupt_flag = nullptr;
// When set, the handler clears the flag pointer after its first interrupt.
bool g_interrupt_once = false;

// Returning TRUE marks the event as handled. FALSE passes it on to the next handler, where the
// default ends the process.
BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;
  }
  // Once the pointer is cleared, by Restore or by a `once` interrupt, events fall through to the
  // default handling.
  if (g_interrupt_flag == nullptr) return FALSE;
  *g_interrupt_flag = 1;
  // With `once` the next interrupt finds no handler of ours and ends the program.
  if (g_interrupt_once) g_interrupt_flag = nullptr;
  return TRUE;
}
}  // namespace

// Nothing needs saving here, but a non-null saved_ still marks the handler as installed for
// Restore.
struct ConsoleInterrupts::Saved {};

ConsoleInterrupts::ConsoleInterrupts(volatile std::sig_atomic_t& flag, bool once)
    : saved_(new Saved) {
  g_interrupt_flag = &flag;
  g_interrupt_once = once;
  // Adds this handler to the process's console control handlers.
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void ConsoleInterrupts::Restore() {
  if (saved_ == nullptr) return;
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  // Cleared as well, so no later event can write to the caller's flag.
  g_interrupt_flag = nullptr;
  delete saved_;
  saved_ = nullptr;
}

std::filesystem::path FsPath(const std::string& path) {
  return std::filesystem::path(WideFromUtf8(path));
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  // _wfopen takes a wide mode string too, so both are converted.
  return ::_wfopen(WideFromUtf8(path).c_str(), WideFromUtf8(mode).c_str());
}

std::FILE* CreateNewFile(const std::string& path) {
  // The C library's fopen of this runtime knows no "x": CREATE_NEW is the exclusive creation.
  const HANDLE h = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // On success the descriptor owns the handle, and closing the descriptor closes the handle. On
  // failure the handle is closed directly.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = ::_fdopen(fd, "wb");
  // Closing the descriptor also closes the system handle behind it.
  if (f == nullptr) ::_close(fd);
  return f;
}

}  // namespace nord5
