// Small descriptor queries for the driver's wake-up mode and the command-line loop.
#pragma once

namespace nord5 {

// True when `fd` reports a hang-up or an error (the device went away, the other end of a
// pseudo-terminal closed): it would stay readable for ever without delivering data.
bool FdHungUp(int fd);

// Waits at most `timeout_ms` until `fd` is readable, hung up or failed (true), or the time is up
// (false). With `fd` -1 (a line without a descriptor) it just waits.
bool WaitReadable(int fd, int timeout_ms);

// The same for a line: waits on its descriptor `fd` or, where lines have none (Windows), on its
// ready event `event` (SerialLine::ReadyEvent). With neither it just waits.
bool WaitLineReady(int fd, void* event, int timeout_ms);

}  // namespace nord5
