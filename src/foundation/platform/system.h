// The operating-system services of the core beside files written whole (atomic_file.h), the data
// folder (settings.h) and the default program (shell.h): small file queries, appending a line, the
// console, and the shell. One implementation per platform, in posix/ and win32/.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nord5 {

// The folder `name` (which ends with '/') inside the folder where the platform keeps documents
// shared by the program's users, ending with the platform's separator:
//   Linux: $XDG_DATA_HOME (when absolute), else $HOME/.local/share (HOME from the password
//          database when unset), then "/" + name;
//   Windows: the public documents folder (FOLDERID_PublicDocuments), then a backslash and name
//          with backslashes for '/'.
// When there is no base folder the path begins with the separator.
std::string DataFolderNamed(std::string_view name);

// Milliseconds of a monotonic clock (steady_clock on Linux, GetTickCount64 on Windows).
std::int64_t MonotonicMs();
// `t` as the local and as the UTC calendar time.
void LocalCalendar(std::time_t t, std::tm& out);
void UtcCalendar(std::time_t t, std::tm& out);

enum class PathKind : std::uint8_t {
  None = 0,     // nothing there, or nothing that can be looked at
  Regular = 1,  // a regular file (a symbolic link to one counts)
  Other = 2,    // a folder, a device, a FIFO, a socket
};

// What `path` names now.
PathKind KindOfPath(const std::string& path);
// Removes the file `path`; false when it could not be removed.
bool RemoveFile(const std::string& path);
// Appends `bytes` to `path` (created if missing) in one write, so that a reader never sees part
// of it from us, and whole or not at all: when the disk takes only part of it, the file is cut
// back to where it ended before, so a half line never glues itself to the next one. Never
// blocks: a FIFO without a reader fails at once. On failure `error` (when given) receives the
// system's reason. With `flush`, the bytes are on the disk when it returns true.
bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                  bool flush = false);

// Paths are UTF-8 text throughout the program. Windows reads narrow names in the ANSI code page,
// so a name with letters outside it (a user folder "C:\Users\Jūratė\...") must reach the system
// as UTF-16; these three do that there and are the plain calls on Linux.
// `path` as a filesystem path (for std::filesystem calls and file streams).
std::filesystem::path FsPath(const std::string& path);
// std::fopen of `path`.
std::FILE* OpenFile(const std::string& path, const char* mode);
// A new file `path` opened for writing in binary, created by this call and no other: null when
// anything (a file, a link) is already there.
std::FILE* CreateNewFile(const std::string& path);

// True when the standard error stream is a terminal (progress lines are shown only there).
bool StderrIsTerminal();

// Runs `script` with the platform's command shell, `args` as its positional arguments, and waits
// for the shell (not for programs it starts in the background). True when it exits with 0.
bool RunShellScript(const std::string& script, const std::vector<std::string>& args);

// While it is installed, an interrupt of the console (Ctrl+C, a termination request) sets `flag`
// instead of ending the program. With `once`, only the first one does: a second ends the program
// as usual.
class ConsoleInterrupts {
 public:
  ConsoleInterrupts(volatile std::sig_atomic_t& flag, bool once);
  ~ConsoleInterrupts() { Restore(); }
  ConsoleInterrupts(const ConsoleInterrupts&) = delete;
  ConsoleInterrupts& operator=(const ConsoleInterrupts&) = delete;
  // Puts back what was there before (also done at destruction).
  void Restore();

 private:
  struct Saved;
  Saved* saved_ = nullptr;
};

}  // namespace nord5
