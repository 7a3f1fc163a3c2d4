// The one place of the history that calls the operating system directly (its POSIX face): open with
// O_APPEND, one write, fsync.
#include "history/append_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace nord5 {

bool AppendToFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // One write: with O_APPEND the kernel puts the whole line at the end in one step, so a process
  // killed before or after it leaves either nothing or the whole line.
  const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  return n == static_cast<ssize_t>(bytes.size()) && synced && closed;
}

}  // namespace nord5
