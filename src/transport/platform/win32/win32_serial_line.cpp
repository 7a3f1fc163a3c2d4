/*
 * Drives a Windows COM port in overlapped mode so that no call blocks. Write appends to pending_,
 * and Pump starts one overlapped WriteFile at a time from in_flight_, moving the next batch over
 * once the running write has ended. Pump runs from Write and at the start of Read, InQueue and
 * OutQueue. Readiness comes from an overlapped WaitCommEvent on wait_ov_, which Open, Read and
 * InQueue re-arm so that its event is set while bytes are queued. Close, which the destructor
 * calls, ends both the running write and the wait before it frees the events they use.
 */
#include "transport/platform/win32/win32_serial_line.h"

#include <algorithm>

#include "foundation/platform/win32/wide_text.h"
#include "transport/platform/system_serial_line.h"

namespace nord5 {
namespace {

// Bytes kept for sending beyond the running write; a line that never drains makes further
// writes fail instead of growing without end.
constexpr std::size_t kMaxPending = 1 << 20;

// When the system has no text for the code, the result is "error N"; the text's trailing line
// breaks and spaces are cut.
std::string SystemMessage(DWORD err) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n > 0 ? Utf8FromWide(std::wstring_view(text, n)) : std::string();
  LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
    out.pop_back();
  return out.empty() ? "error " + std::to_string(err) : out;
}

// Returns false for an enumerator outside the listed rates, and Apply then keeps the port's
// current speed.
bool BaudFor(TBaudRate rate, DWORD& baud) {
  switch (rate) {
    case TBaudRate::br_300: baud = CBR_300; return true;
    case TBaudRate::br_600: baud = CBR_600; return true;
    case TBaudRate::br_1200: baud = CBR_1200; return true;
    case TBaudRate::br_2400: baud = CBR_2400; return true;
    case TBaudRate::br_4800: baud = CBR_4800; return true;
    case TBaudRate::br_9600: baud = CBR_9600; return true;
    case TBaudRate::br_19200: baud = CBR_19200; return true;
    case TBaudRate::br_38400: baud = CBR_38400; return true;
    case TBaudRate::br_57600: baud = CBR_57600; return true;
    case TBaudRate::br_115200: baud = CBR_115200; return true;
  }
  return false;
}

}  // namespace

Win32SerialLine::~Win32SerialLine() { Close(); }

std::string Win32SerialLine::DevicePath(const std::string& name) {
  // A name already in device-namespace form passes unchanged; "COM10" becomes "\\.\COM10", the
  // form that ports above COM9 need.
  if (name.rfind("\\\\.\\", 0) == 0) return name;
  return "\\\\.\\" + name;
}

bool Win32SerialLine::Open(const std::string& name) {
  if (IsOpen()) Close();
  open_error_.clear();
  // FILE_FLAG_OVERLAPPED makes every read, write and event wait on this handle need its own
  // OVERLAPPED record, hence the three records below.
  const HANDLE h = CreateFileW(WideFromUtf8(DevicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE,
                               0 /* exclusive */, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    open_error_ = SystemMessage(GetLastError());
    return false;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) {  // not a serial port
    open_error_ = SystemMessage(GetLastError());
    CloseHandle(h);
    return false;
  }
  write_ov_ = OVERLAPPED{};
  read_ov_ = OVERLAPPED{};
  wait_ov_ = OVERLAPPED{};
  // Manual-reset events that start unsignalled, one per record, because a write, a read and the
  // event wait can all be pending at once.
  write_ov_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  read_ov_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  wait_ov_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (write_ov_.hEvent == nullptr || read_ov_.hEvent == nullptr || wait_ov_.hEvent == nullptr) {
    open_error_ = SystemMessage(GetLastError());
    if (write_ov_.hEvent) CloseHandle(write_ov_.hEvent);
    if (read_ov_.hEvent) CloseHandle(read_ov_.hEvent);
    if (wait_ov_.hEvent) CloseHandle(wait_ov_.hEvent);
    CloseHandle(h);
    return false;
  }
  // A read returns at once with what the driver holds; writes have no time-out.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  SetCommTimeouts(h, &timeouts);
  SetupComm(h, kQueueSize, kQueueSize);
  handle_ = h;
  writing_ = false;
  in_flight_.clear();
  pending_.clear();
  waiting_ = false;
  // Without the event mask the driver is ticked by its timer, as a line without a wait.
  wait_failed_ = !SetCommMask(h, EV_RXCHAR | EV_ERR);
  COMSTAT stat{};
  // Arms the first wait, and sets its event at once if bytes arrived before the mask was set.
  ArmReadyWait(Status(stat) ? stat.cbInQue : 0);
  return true;
}

void Win32SerialLine::Close() {
  if (!IsOpen()) return;
  // The write and the wait are ended first, because their records and events are freed below.
  AbortWrite();
  EndReadyWait();
  PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR);
  CloseHandle(write_ov_.hEvent);
  CloseHandle(read_ov_.hEvent);
  CloseHandle(wait_ov_.hEvent);
  write_ov_ = OVERLAPPED{};
  read_ov_ = OVERLAPPED{};
  wait_ov_ = OVERLAPPED{};
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  pending_.clear();
  in_flight_.clear();
}

bool Win32SerialLine::Apply(const LineSettings& settings) {
  if (!IsOpen()) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle_, &dcb)) return false;
  dcb.fBinary = TRUE;
  // fParity off means received bytes are not parity-checked, whatever Parity is set to below.
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
  DWORD baud = 0;
  if (BaudFor(settings.BaudRate, baud)) dcb.BaudRate = baud;
  // An enumerator outside a switch leaves that field as GetCommState read it.
  switch (settings.Bits) {
    case TBits::bt_5: dcb.ByteSize = 5; break;
    case TBits::bt_6: dcb.ByteSize = 6; break;
    case TBits::bt_7: dcb.ByteSize = 7; break;
    case TBits::bt_8: dcb.ByteSize = 8; break;
  }
  switch (settings.StopBits) {
    case TStopBits::sb_1: dcb.StopBits = ONESTOPBIT; break;
    case TStopBits::sb_1_5: dcb.StopBits = ONE5STOPBITS; break;
    case TStopBits::sb_2: dcb.StopBits = TWOSTOPBITS; break;
  }
  switch (settings.Parity) {
    case TParity::pr_None: dcb.Parity = NOPARITY; break;
    case TParity::pr_Odd: dcb.Parity = ODDPARITY; break;
    case TParity::pr_Even: dcb.Parity = EVENPARITY; break;
    case TParity::pr_Mark: dcb.Parity = MARKPARITY; break;
    case TParity::pr_Space: dcb.Parity = SPACEPARITY; break;
  }
  if (!SetCommState(handle_, &dcb)) return false;
  if (!SetupComm(handle_, kQueueSize, kQueueSize)) return false;
  // Ends by dropping both queues, so bytes sent or received under the old settings are lost.
  return Purge();
}

bool Win32SerialLine::SetDTR(bool on) {
  return IsOpen() && EscapeCommFunction(handle_, on ? SETDTR : CLRDTR) != 0;
}

bool Win32SerialLine::SetRTS(bool on) {
  return IsOpen() && EscapeCommFunction(handle_, on ? SETRTS : CLRRTS) != 0;
}

void Win32SerialLine::AbortWrite() {
  pending_.clear();
  // With no write running there is nothing to cancel, and pending_ has already been dropped.
  if (!writing_) return;
  PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
  // The aborted write ends at once; its buffer and record are free after this.
  DWORD n = 0;
  GetOverlappedResult(handle_, &write_ov_, &n, TRUE);
  writing_ = false;
  in_flight_.clear();
}

bool Win32SerialLine::Purge() {
  if (!IsOpen()) return false;
  AbortWrite();
  return PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR) != 0;
}

bool Win32SerialLine::PurgeOutput() {
  if (!IsOpen()) return false;
  AbortWrite();
  return PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR) != 0;
}

bool Win32SerialLine::Status(COMSTAT& stat) {
  DWORD errors = 0;
  stat = COMSTAT{};
  // ClearCommError reads the queue counts and clears the port's error flags; the flags read here
  // are discarded.
  return ClearCommError(handle_, &errors, &stat) != 0;
}

bool Win32SerialLine::Pump() {
  if (writing_) {
    DWORD n = 0;
    // With bWait FALSE this only polls. While the write is incomplete, neither in_flight_ nor
    // write_ov_ may be touched.
    if (!GetOverlappedResult(handle_, &write_ov_, &n, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) return true;  // still going
      writing_ = false;
      in_flight_.clear();
      // A failed write loses in_flight_, while pending_ waits for the next Pump.
      return false;
    }
    writing_ = false;
    in_flight_.clear();
  }
  if (pending_.empty()) return true;
  // The whole backlog goes out as one WriteFile; for example, three 10-byte Writes made while a
  // write runs become one 30-byte write. in_flight_ must stay unchanged until that write ends,
  // because the driver reads from it.
  in_flight_.swap(pending_);
  pending_.clear();
  ResetEvent(write_ov_.hEvent);
  write_ov_.Offset = write_ov_.OffsetHigh = 0;
  DWORD n = 0;
  if (WriteFile(handle_, in_flight_.data(), static_cast<DWORD>(in_flight_.size()), &n, &write_ov_)) {
    in_flight_.clear();  // done at once
    return true;
  }
  // This is the usual answer on an overlapped handle: the write runs on, and the next Pump checks
  // whether it has ended.
  if (GetLastError() == ERROR_IO_PENDING) {
    writing_ = true;
    return true;
  }
  in_flight_.clear();
  return false;
}

long Win32SerialLine::InQueue() {
  if (!IsOpen()) return -1;
  Pump();
  COMSTAT stat{};
  if (!Status(stat)) return -1;
  // Re-arms with the count just read, so a caller waiting on ReadyEvent wakes while bytes remain.
  ArmReadyWait(stat.cbInQue);
  return static_cast<long>(stat.cbInQue);
}

void* Win32SerialLine::ReadyEvent() const {
  return IsOpen() && !wait_failed_ ? wait_ov_.hEvent : nullptr;
}

void Win32SerialLine::ArmReadyWait(DWORD queued) {
  if (!IsOpen() || wait_failed_) return;
  // Reset first: a wait that ends from here on sets the event again, and one that ended before
  // is seen below by its result.
  ResetEvent(wait_ov_.hEvent);
  if (waiting_) {
    DWORD n = 0;
    // The earlier wait has ended, and each WaitCommEvent reports only once, so a new wait must be
    // started below.
    if (GetOverlappedResult(handle_, &wait_ov_, &n, FALSE)) {
      waiting_ = false;
    } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
      waiting_ = false;
      wait_failed_ = true;
      return;
    }
  }
  if (!waiting_) {
    wait_mask_ = 0;
    if (WaitCommEvent(handle_, &wait_mask_, &wait_ov_)) {
      SetEvent(wait_ov_.hEvent);  // an event was already there
    } else if (GetLastError() == ERROR_IO_PENDING) {
      waiting_ = true;
    } else {
      wait_failed_ = true;
      return;
    }
  }
  // Bytes already queued raise no new comm event, so the event is set by hand; otherwise a caller
  // could sleep while data sits unread.
  if (queued > 0) SetEvent(wait_ov_.hEvent);
}

void Win32SerialLine::EndReadyWait() {
  if (waiting_) {
    // A new event mask ends the running wait; its record is free once it has ended.
    SetCommMask(handle_, 0);
    // CancelIoEx covers a wait that the mask change did not end. Waiting with bWait TRUE means the
    // driver has finished with wait_ov_ before Close frees its event.
    CancelIoEx(handle_, &wait_ov_);
    DWORD n = 0;
    GetOverlappedResult(handle_, &wait_ov_, &n, TRUE);
  }
  waiting_ = false;
  wait_failed_ = false;
}

long Win32SerialLine::OutQueue() {
  if (!IsOpen()) return -1;
  Pump();
  COMSTAT stat{};
  if (!Status(stat)) return -1;
  // The driver counts a running overlapped write in its queue.
  long queued = static_cast<long>(stat.cbOutQue);
  // When the driver reports 0 while a write still runs, the running write's size is counted
  // instead. For example, 40 bytes running, 10 pending and cbOutQue 0 give 50.
  if (writing_ && queued == 0) queued = static_cast<long>(in_flight_.size());
  return queued + static_cast<long>(pending_.size());
}

bool Win32SerialLine::Write(const std::uint8_t* data, std::size_t count) {
  if (!IsOpen()) return false;
  // The cap counts only pending_, not the running write. With 10 bytes of room left, an 11-byte
  // write is refused whole and none of it is kept.
  if (pending_.size() + count > kMaxPending) return false;
  pending_.insert(pending_.end(), data, data + count);
  // Returns Pump's result, which is false when the running write failed or the next one could not
  // start; after a failed running write, the new data stays in pending_.
  return Pump();
}

long Win32SerialLine::Read(std::uint8_t* data, std::size_t capacity) {
  if (!IsOpen()) return -1;
  Pump();
  COMSTAT stat{};
  if (!Status(stat)) return -1;
  // Never asks for more than the driver already holds, so the overlapped read does not wait for
  // bytes yet to come; for example, 5 queued bytes and a capacity of 64 read 5.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(stat.cbInQue, capacity));
  if (want == 0) {
    // With nothing to read, the wait is re-armed so that the caller sleeps until bytes arrive.
    ArmReadyWait(0);
    return 0;
  }
  ResetEvent(read_ov_.hEvent);
  read_ov_.Offset = read_ov_.OffsetHigh = 0;
  DWORD got = 0;
  if (!ReadFile(handle_, data, want, &got, &read_ov_)) {
    if (GetLastError() != ERROR_IO_PENDING) return -1;
    // The bytes are already queued, so the read completes at once.
    if (!GetOverlappedResult(handle_, &read_ov_, &got, TRUE)) return -1;
  }
  COMSTAT after{};
  // Re-arms with what is left, so the event stays set while more bytes remain than the capacity
  // allowed.
  ArmReadyWait(Status(after) ? after.cbInQue : 0);
  return static_cast<long>(got);
}

std::unique_ptr<SerialLine> CreateWin32SerialLine() { return std::make_unique<Win32SerialLine>(); }

std::unique_ptr<SerialLine> CreateSystemSerialLine() { return CreateWin32SerialLine(); }

SerialLineFactory SystemSerialLineFactory() {
  // Every name gets a Win32 line; DevicePath adds the device prefix when the line is opened.
  return [](const std::string&) { return CreateWin32SerialLine(); };
}

}  // namespace nord5
