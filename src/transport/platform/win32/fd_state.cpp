#include "transport/platform/fd_state.h"

#include <windows.h>

namespace nord5 {

// Windows lines have no descriptor: the driver ticks them by its timer.
bool FdHungUp(int) { return false; }

bool WaitReadable(int, int timeout_ms) {
  Sleep(timeout_ms > 0 ? static_cast<DWORD>(timeout_ms) : 0);
  return false;
}

bool WaitLineReady(int fd, void* event, int timeout_ms) {
  if (event == nullptr) return WaitReadable(fd, timeout_ms);
  return WaitForSingleObject(static_cast<HANDLE>(event),
                             timeout_ms > 0 ? static_cast<DWORD>(timeout_ms) : 0) == WAIT_OBJECT_0;
}

}  // namespace nord5
