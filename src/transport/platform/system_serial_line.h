// The serial line of the operating system the program is built for: PosixSerialLine (termios)
// on Linux, Win32SerialLine (\\.\COMn) on Windows.
#pragma once

#include <memory>

#include "transport/comm_port.h"
#include "transport/serial_line.h"

namespace nord5 {

std::unique_ptr<SerialLine> CreateSystemSerialLine();
// The driver's factory: the system's line for every name.
SerialLineFactory SystemSerialLineFactory();

}  // namespace nord5
