/*
 * POSIX versions of the descriptor queries, each one poll() call; FdHungUp polls without waiting,
 * and the waits pass no descriptor for -1 so poll only sleeps.
 */
#include "transport/platform/fd_state.h"

#include <poll.h>

namespace nord5 {

bool FdHungUp(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool WaitReadable(int fd, int timeout_ms) {
  pollfd pfd{fd, POLLIN, 0};
  // A count of 0 turns poll into a plain sleep, which then returns 0, so the result is false.
  const int ready = ::poll(&pfd, pfd.fd >= 0 ? 1 : 0, timeout_ms);
  return ready > 0 && (pfd.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

bool WaitLineReady(int fd, void*, int timeout_ms) { return WaitReadable(fd, timeout_ms); }

}  // namespace nord5
