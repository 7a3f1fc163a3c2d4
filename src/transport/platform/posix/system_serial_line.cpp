/*
 * Binds the system-neutral serial line constructors to the POSIX termios line in this build.
 */
#include "transport/platform/system_serial_line.h"

#include "transport/platform/posix/posix_serial_line.h"

namespace nord5 {

std::unique_ptr<SerialLine> CreateSystemSerialLine() { return CreatePosixSerialLine(); }

SerialLineFactory SystemSerialLineFactory() { return PosixSerialLineFactory(); }

}  // namespace nord5
