// The operations the user starts: what each prepares and how it starts its exchange. The chains
// that follow are carried by the receiver.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/texts.h"
#include "foundation/dialogs.h"

namespace nord5 {
namespace {

std::vector<std::uint8_t> LittleEndian(std::uint32_t v, std::uint32_t count) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t i = 0; i < count && i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

std::string HexText(std::uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

}  // namespace

using C = TMBUS_Commands;
using M = TMTR07_Commands;
using T = tCommnadType;

std::optional<std::uint32_t> TProtocolEngine::PulseCounts(const std::string& text, int unit_index) {
  const double factor = PulseUnitFactor(unit_index);
  if (factor <= 0) return std::nullopt;
  // The leading run of digits and decimal points: "12.5 m3" reads as 12.5.
  std::size_t n = 0;
  while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) ++n;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + n, v);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  const double counts = std::nearbyint(v / factor);  // ties to even in the default mode
  if (!(counts >= 0) || counts > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(counts);
}

void TProtocolEngine::ReadConfiguration() {
  BeginOperation(std::nullopt);
  host_.FocusDataPages();
  // The exchange is started (address checked, port opened) before the pages are cleared: a
  // refusal ("Check parameters", "Can't open COM port") leaves the user's unsaved edits alone.
  if (!StartExchange()) return;
  host_.ClearConfigurationDisplay();
  state_.NoConfiguration = false;
  state_.DeviceJumper = 0;
  ProgressStart(967);
  StartStep(C::_cmInstallSlave, M::_mtr07_GetVersion);
}

void TProtocolEngine::WriteConfigurationWithModeCheck() {
  BeginOperation(MeterWrite::FullConfiguration);
  CheckModeThen(T::ct_WriteConfiguration);
}

void TProtocolEngine::WriteConfiguration() {
  BeginOperation(MeterWrite::FullConfiguration);
  if (!DoWriteConfiguration() && Running()) {
    FailWrite(kTextBadParameters);
    StopExchange();
  }
}

bool TProtocolEngine::DoWriteConfiguration() {
  host_.FocusDataPages();
  if (!host_.PrepareImageForWrite()) return false;
  MeterImage& image = CurrentImage();
  Dialogs* dialogs = &host_.GetDialogs();
  CheckTemperatureCrc(image, false, dialogs);
  CheckConstantsCrc(image, false, dialogs);
  CheckFlowCrc(image, false, dialogs);
  state_.NoConfiguration = false;
  ProgressStart(748);
  const EngineInputs in = host_.Inputs();
  if (in.TimeCorrection == 0) return StartStep(C::_cmInstallSlave1, M::_mtr07_R1_max);
  time_mode_ = in.TimeCorrection;
  return StartTransfer(C::_cmSetDateTime, 0, nullptr);
}

// An input that cannot be used ends the operation with "Check parameters" before anything (more)
// is sent.
bool TProtocolEngine::RefuseInput() {
  FailWrite(kTextCheckParameters);
  if (Running()) StopExchange();
  pending_write_.reset();  // an operation refused before its exchange began leaves no trace
  host_.GetDialogs().Error(std::string(kTextCheckParameters));
  return false;
}

void TProtocolEngine::SetIdentification() {
  BeginOperation(MeterWrite::Identification);
  if (!ParseHex32(host_.Inputs().DeviceIdText)) {
    RefuseInput();
    return;
  }
  CheckModeThen(T::ct_DeviceID);
}

bool TProtocolEngine::SetDeviceID() {
  BeginOperation(MeterWrite::Identification);
  const auto id = ParseHex32(host_.Inputs().DeviceIdText);
  if (!id) return RefuseInput();
  SetWorkValue(*id);
  if (pending_write_) {
    // The identification record lands in the configuration block at 10E0h.
    pending_write_->applied = {{kCfgAddress + 0xE0, LittleEndian(*id, 4)}};
    pending_write_->detail = HexText(*id, 8);
  }
  return StartTransfer(C::_cmSetDeviceID, 0, nullptr);
}

void TProtocolEngine::SetPulseValue(int channel) {
  BeginOperation(channel == 2 ? MeterWrite::PulseStartValue2 : MeterWrite::PulseStartValue1);
  const EngineInputs in = host_.Inputs();
  if (!(channel == 2 ? PulseCounts(in.PulseText2, in.PulseUnit2)
                     : PulseCounts(in.PulseText1, in.PulseUnit1))) {
    RefuseInput();
    return;
  }
  CheckModeThen(channel == 2 ? T::ct_SetPulse2Value : T::ct_SetPulse1Value);
}

bool TProtocolEngine::SetPuseValue1() {
  BeginOperation(MeterWrite::PulseStartValue1);
  const EngineInputs in = host_.Inputs();
  const auto counts = PulseCounts(in.PulseText1, in.PulseUnit1);
  if (!counts) return RefuseInput();
  SetWorkValue(*counts);
  if (pending_write_) pending_write_->detail = std::to_string(*counts) + " counts";
  return StartTransfer(C::_cmSetPulseValue1, 0, nullptr);
}

bool TProtocolEngine::SetPuseValue2() {
  BeginOperation(MeterWrite::PulseStartValue2);
  const EngineInputs in = host_.Inputs();
  const auto counts = PulseCounts(in.PulseText2, in.PulseUnit2);
  if (!counts) return RefuseInput();
  SetWorkValue(*counts);
  if (pending_write_) pending_write_->detail = std::to_string(*counts) + " counts";
  return StartTransfer(C::_cmSetPulseValue2, 0, nullptr);
}

void TProtocolEngine::SetPrimaryAddress() {
  BeginOperation(MeterWrite::PrimaryAddress);
  const auto address = ParseDec32(host_.Inputs().MBusAddrText);
  if (!address || *address > 255) {
    RefuseInput();
    return;
  }
  CurrentImage().SetCfg<std::uint8_t>(0xE5, static_cast<std::uint8_t>(*address));  // 10E5h
  if (pending_write_) {
    pending_write_->applied = {{kCfgAddress + 0xE5, {static_cast<std::uint8_t>(*address)}}};
    pending_write_->detail = "address " + std::to_string(*address);
  }
  ProgressStart(1);
  StartTransfer(C::_cmSetMBusAddress, 0, nullptr);
}

void TProtocolEngine::SetTime() {
  const int mode = host_.Inputs().TimeCorrection;
  if (mode == 0) return;
  BeginOperation(MeterWrite::Time);
  if (pending_write_) pending_write_->detail = mode == 1 ? "local time" : "CET time";
  time_mode_ = mode;
  StartTransfer(C::_cmSetDateTime1, 0, nullptr);
}

void TProtocolEngine::ReadCredits() {
  BeginOperation(std::nullopt);
  ReadCreditsThen(T::ct_GetCredits);
}

void TProtocolEngine::WriteUserConfiguration() {
  BeginOperation(MeterWrite::UserConfiguration);
  CheckModeThen(T::ct_WriteUserConfiguration);
}

void TProtocolEngine::WriteUserMenu() {
  BeginOperation(MeterWrite::UserMenu);
  CheckModeThen(T::ct_WriteUserMenu);
}

// Reading byte 10058h switches the meter's test mode.
void TProtocolEngine::TestModeOnOff() {
  BeginOperation(MeterWrite::TestMode);
  StartRegion(C::_cmReadMemory, kRegionChangeMode);
}

// The region of a raw memory access from the "Memory menagment" boxes; "Check parameters" when
// a box does not hold a number.
bool TProtocolEngine::RawMemoryRegion(bool write) {
  const EngineInputs in = host_.Inputs();
  const auto address = in.MemAddrHex ? ParseHex32(in.MemAddrText) : ParseDec32(in.MemAddrText);
  const auto value = in.MemDataHex ? ParseHex32(in.MemValueText) : ParseDec32(in.MemValueText);
  if (!address || (write && !value) || in.MemBytes < 1 || in.MemBytes > 4) {
    host_.GetDialogs().Error(std::string(kTextCheckParameters));
    return false;
  }
  raw_region_ = MemoryRegion{M::_mtrChangeMemory, *address, static_cast<std::uint32_t>(in.MemBytes),
                             RegionTarget::Scratch, 0};
  // The value occupies the low bytes of the work value; a read starts from zero so that the
  // bytes not read do not show an earlier value.
  SetWorkValue(write ? *value : 0);
  return true;
}

void TProtocolEngine::ReadMemory() {
  BeginOperation(std::nullopt);
  if (RawMemoryRegion(false)) StartTransfer(C::_cmReadMemory, 0, &raw_region_);
}

void TProtocolEngine::WriteMemory() {
  if (!RawMemoryRegion(true)) return;
  BeginOperation(MeterWrite::Memory);
  if (pending_write_) {
    const std::uint32_t value = WorkValue();
    pending_write_->applied = {{raw_region_.StartMemory, LittleEndian(value, raw_region_.MemorySize)}};
    pending_write_->detail = std::to_string(raw_region_.MemorySize) + " bytes at " +
                             HexText(raw_region_.StartMemory, 1) + "h: " +
                             HexText(value, static_cast<int>(raw_region_.MemorySize) * 2) + "h";
  }
  StartTransfer(C::_cmWriteMemory, 0, &raw_region_);
}

void TProtocolEngine::ReadArchive(std::vector<const tMTR7ExtParams*> selected) {
  BeginOperation(std::nullopt);
  state_.ExtCommands = std::move(selected);
  // Each archive answer moves the bar to the record count modulo 100.
  ProgressStart(100);
  if (!StartStep(C::_cmInstallSlave4, M::_mtr07_ReadArchive)) return;
  state_.ReadingArchives = true;
  state_.RecordCount = 0;
}

void TProtocolEngine::StopArchiveReading() { state_.ReadingArchives = false; }

void TProtocolEngine::LogCycle(bool select) {
  BeginOperation(std::nullopt);
  StartStep(select ? C::_cmInstallSlave5 : C::_cmRequestData, M::_mtr07_LogData);
}

void TProtocolEngine::ClosePort() {
  FailWrite("Port closed");
  StopExchange();
}

bool TProtocolEngine::ConfirmClose() {
  if (!Running() && host_.LoggingIdle()) return true;
  return host_.GetDialogs().Message(std::string(kTextCloseAnyway), MsgIcon::Warning,
                                    MsgButtons::YesNo, true) == MsgResult::Yes;
}

}  // namespace nord5
