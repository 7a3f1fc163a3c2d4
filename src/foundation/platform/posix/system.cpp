/*
 * The POSIX side of the system services: clocks and calendar conversion, file queries, appending
 * to a file as one unit, running shell scripts, and catching SIGINT and SIGTERM. ConsoleInterrupts
 * points the file-level flag pointer at the caller's flag and keeps the previous handlers in a
 * heap-allocated Saved block. Restore reinstalls those handlers and frees the block, and does
 * nothing after its first call.
 */
#include "foundation/platform/system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace nord5 {

std::int64_t MonotonicMs() {
  using namespace std::chrono;
  // steady_clock never goes backwards but has an unspecified epoch, so only differences between
  // readings mean anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The reentrant _r variants fill the caller's tm instead of a shared static buffer.
void LocalCalendar(std::time_t t, std::tm& out) { localtime_r(&t, &out); }
void UtcCalendar(std::time_t t, std::tm& out) { gmtime_r(&t, &out); }

PathKind KindOfPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PathKind::None;
  return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error,
                  bool flush) {
  const auto fail = [error](int code) {
    if (error != nullptr) *error = std::strerror(code);
    return false;
  };
  if (path.empty()) return fail(ENOENT);
  // Non-blocking: a FIFO without a reader fails at once instead of hanging the program.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno);
  // Where these bytes begin, so that what the disk takes of a write it cannot finish is cut off.
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // The size at open is where a failed append is cut back to. Only regular files are cut; other
  // kinds get 0 and are never truncated.
  const off_t before = regular ? st.st_size : 0;
  // One write with O_APPEND puts the bytes at the end in one step (short writes are finished).
  std::size_t done = 0;
  int failure = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that stores nothing without setting errno is reported as ENOSPC.
      failure = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (failure == 0 && flush && ::fsync(fd) != 0) failure = errno;
  // Cuts only when some bytes went in. Example: a 1000-byte file takes 300 of 500 bytes, then
  // fails with ENOSPC, so it is truncated back to 1000. Only EINTR retries the truncation.
  if (failure != 0 && done > 0 && regular) {
    while (::ftruncate(fd, before) != 0 && errno == EINTR) {
    }
  }
  // A close error counts only when nothing failed before, so the first reason is the one reported.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  return failure == 0 ? true : fail(failure);
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool RunShellScript(const std::string& script, const std::vector<std::string>& args) {
  // With sh -c, the first extra argument becomes $0 and the later ones $1, $2 and so on.
  std::vector<const char*> argv = {"/bin/sh", "-c", script.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0)
    return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {
// Shared with the signal handler. A volatile sig_atomic_t is the type a handler may store to with
// defined behaviour.
volatile std::sig_atomic_t* g_interrupt_flag = nullptr;
void OnInterrupt(int) {
  if (g_interrupt_flag != nullptr) *g_interrupt_flag = 1;
}
}  // namespace

struct ConsoleInterrupts::Saved {
  struct sigaction old_int {};
  struct sigaction old_term {};
};

ConsoleInterrupts::ConsoleInterrupts(volatile std::sig_atomic_t& flag, bool once)
    : saved_(new Saved) {
  g_interrupt_flag = &flag;
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  // SA_RESETHAND restores the default action after the first delivery, so the second signal ends
  // the program.
  sa.sa_flags = once ? SA_RESETHAND : 0;
  sigemptyset(&sa.sa_mask);
  // The previous handlers are kept so Restore can put them back.
  sigaction(SIGINT, &sa, &saved_->old_int);
  sigaction(SIGTERM, &sa, &saved_->old_term);
}

void ConsoleInterrupts::Restore() {
  if (saved_ == nullptr) return;
  sigaction(SIGINT, &saved_->old_int, nullptr);
  sigaction(SIGTERM, &saved_->old_term, nullptr);
  delete saved_;
  saved_ = nullptr;
}

std::filesystem::path FsPath(const std::string& path) { return std::filesystem::path(path); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

// The "x" mode makes fopen fail when the path already exists.
std::FILE* CreateNewFile(const std::string& path) { return std::fopen(path.c_str(), "wbx"); }

}  // namespace nord5
