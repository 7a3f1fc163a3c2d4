// The serial line over the Win32 communication functions: the port opened by its name with the
// prefix "\\.\" for overlapped I/O, the line-settings block (DCB), the queue status of
// ClearCommError, PurgeComm and EscapeCommFunction.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transport/serial_line.h"

namespace nord5 {

class Win32SerialLine final : public SerialLine {
 public:
  // Driver queue sizes asked for at open and after new line settings.
  static constexpr DWORD kQueueSize = 10000;

  Win32SerialLine() = default;
  ~Win32SerialLine() override;
  Win32SerialLine(const Win32SerialLine&) = delete;
  Win32SerialLine& operator=(const Win32SerialLine&) = delete;

  // "COM5" (or "\\.\COM5") opened exclusively (no sharing) with overlapped I/O; read time-outs
  // make every read return at once with what is queued.
  bool Open(const std::string& name) override;
  std::string OpenError() const override { return open_error_; }
  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() override;
  // Binary mode, no parity checking, no CTS/DSR or XON/XOFF flow control, DTR and RTS left to
  // SetDTR/SetRTS; then the queue sizes and a purge of both queues. Enumerator values outside
  // their range leave that setting as the port has it.
  bool Apply(const LineSettings& settings) override;
  bool SetDTR(bool on) override;
  bool SetRTS(bool on) override;
  bool Purge() override;
  bool PurgeOutput() override;
  long InQueue() override;
  // Bytes in the driver's transmit queue plus those not yet handed to it.
  long OutQueue() override;
  // Starts an overlapped write and returns without waiting. While one is still running, the
  // bytes wait here and follow it, in order.
  bool Write(const std::uint8_t* data, std::size_t count) override;
  long Read(std::uint8_t* data, std::size_t capacity) override;
  // The event of an overlapped WaitCommEvent for received characters and line errors, kept armed
  // by InQueue() and Read(); it is also set while bytes wait in the receive queue. Null while
  // closed, and once the wait failed (the device went away): the driver then ticks the line by
  // its timer, where the failing reads end the exchange.
  void* ReadyEvent() const override;

  // The device path for a port name: "COM5" -> "\\.\COM5"; a name with the prefix stays.
  static std::string DevicePath(const std::string& name);

 private:
  bool Status(COMSTAT& stat);
  // Ends a finished write and starts the next one with the bytes waiting; false on an error.
  bool Pump();
  void AbortWrite();
  // Collects a finished wait, starts the next one when none runs, and sets the event while bytes
  // are queued (`queued`), so that no byte that came before the wait began is left unnoticed.
  void ArmReadyWait(DWORD queued);
  void EndReadyWait();

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  OVERLAPPED write_ov_{};
  OVERLAPPED read_ov_{};
  OVERLAPPED wait_ov_{};
  DWORD wait_mask_ = 0;  // written by the running wait
  bool waiting_ = false;
  bool wait_failed_ = false;
  bool writing_ = false;
  std::vector<std::uint8_t> in_flight_;  // the buffer of the running write
  std::vector<std::uint8_t> pending_;    // bytes after it
  std::string open_error_;
};

std::unique_ptr<SerialLine> CreateWin32SerialLine();

}  // namespace nord5
