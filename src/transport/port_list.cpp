/*
 * Keeps one program-wide list of serial port names together with the stored line settings. The
 * constructor registers the instance, fills the list and overlays the stored settings on the
 * defaults; the destructor writes the settings back and then unregisters. FindPCPorts merges the
 * enumerated ports with the names callers added, sorts them and drops repeats. ReadIniFile and
 * WriteIniFile move PortCong between the "COMSettings" section and the attached driver's
 * configuration, so the driver's values are what gets saved.
 */
#include "transport/port_list.h"

#include <algorithm>

#include "foundation/settings.h"
#include "transport/comm_port.h"

namespace nord5 {
namespace {
// The last list constructed; only the destructor of that same list clears it.
TPortList* g_instance = nullptr;

// The stored text form of DTR and RTS, read back through AsBool.
constexpr const char* BoolText(bool v) { return v ? "True" : "False"; }

}  // namespace

// Takes the port name from kDefaultPortName rather than the member default of TPortCong, so the
// name fits the platform.
TPortCong DefaultPortCong() {
  TPortCong pc;
  pc.FPort = std::string(kDefaultPortName);
  pc.FBaudRate = TBaudRate::br_2400;
  pc.FBits = TBits::bt_8;
  pc.FStopBits = TStopBits::sb_1;
  pc.FParity = TParity::pr_Even;
  pc.FDTR = false;
  pc.FRTS = true;
  return pc;
}

TPortList* TPortList::Instance() { return g_instance; }

// PortCong holds the defaults before ReadIniFile runs, so stored keys override them and missing
// keys are written with them. driver_ is still null here, so nothing is copied into a driver.
TPortList::TPortList(PortDiscovery where) : PortCong(DefaultPortCong()), where_(std::move(where)) {
  g_instance = this;
  FindPCPorts();
  ReadIniFile();
}

// Writing comes first so that a driver still attached has its configuration saved. The instance
// pointer is cleared only when it still names this list, so a newer list stays registered.
TPortList::~TPortList() {
  WriteIniFile();
  if (g_instance == this) g_instance = nullptr;
}

// Linear, case-sensitive comparison against the sorted names.
int TPortList::IndexOf(std::string_view name) const {
  const auto it = std::find(names_.begin(), names_.end(), name);
  return it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
}

void TPortList::FindPCPorts() {
  std::vector<std::string> names = EnumerateSerialPorts(where_);
  names.insert(names.end(), extra_.begin(), extra_.end());
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return PortNameLess(a, b); });
  // unique removes only repeats that the sort placed side by side, such as an extra name that the
  // enumeration also found.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  names_ = std::move(names);
}

// Adding a name already present changes nothing in extra_, but the list is still refreshed.
void TPortList::AddExtraPort(std::string name) {
  if (std::find(extra_.begin(), extra_.end(), name) == extra_.end())
    extra_.push_back(std::move(name));
  FindPCPorts();
}

// A port that the enumeration reports under the same name stays in the list.
void TPortList::RemoveExtraPort(std::string_view name) {
  extra_.erase(std::remove(extra_.begin(), extra_.end(), name), extra_.end());
  FindPCPorts();
}

void TPortList::ReadIniFile() {
  constexpr SettingsMode R = SettingsMode::Read;
  // A failed read gives an empty text; the value then stays as it is. Numbers go into the
  // one-byte fields unchecked: an ordinal outside its enumeration leaves that line setting to
  // the device.
  auto number = [&](std::string_view key, std::uint8_t current) -> std::uint8_t {
    const SettingsResult r =
        SettingsValue(R, key, SettingsDefault(std::int64_t{current}), kComSettings);
    return r.IsInteger() ? static_cast<std::uint8_t>(r.AsInt()) : current;
  };
  auto boolean = [&](std::string_view key, bool current) {
    const SettingsResult r =
        SettingsValue(R, key, SettingsDefault(std::string(BoolText(current))), kComSettings);
    // An empty text keeps the current value; any other text is decided by AsBool.
    return r.Text().empty() ? current : r.AsBool();
  };

  const SettingsResult port =
      SettingsValue(R, "Port", SettingsDefault(PortCong.FPort), kComSettings);
  // An empty port name keeps the current one.
  if (!port.Text().empty()) PortCong.FPort = port.Text();
  PortCong.FBaudRate =
      static_cast<TBaudRate>(number("BaudRate", static_cast<std::uint8_t>(PortCong.FBaudRate)));
  PortCong.FBits = static_cast<TBits>(number("Bits", static_cast<std::uint8_t>(PortCong.FBits)));
  PortCong.FStopBits =
      static_cast<TStopBits>(number("StopBits", static_cast<std::uint8_t>(PortCong.FStopBits)));
  PortCong.FParity =
      static_cast<TParity>(number("Parity", static_cast<std::uint8_t>(PortCong.FParity)));
  PortCong.FDTR = boolean("DTR", PortCong.FDTR);
  PortCong.FRTS = boolean("RTS", PortCong.FRTS);

  if (driver_ != nullptr) driver_->PC() = PortCong;
}

void TPortList::WriteIniFile() {
  // The driver's configuration wins over PortCong at write time.
  if (driver_ != nullptr) PortCong = driver_->PC();
  constexpr SettingsMode W = SettingsMode::Write;
  // Generic over the enumerations: each value is written as its ordinal, so br_2400 is stored as
  // 3.
  auto number = [&](std::string_view key, auto value) {
    SettingsValue(W, key, SettingsDefault(std::int64_t{static_cast<std::uint8_t>(value)}),
                  kComSettings);
  };
  SettingsValue(W, "Port", SettingsDefault(PortCong.FPort), kComSettings);
  number("BaudRate", PortCong.FBaudRate);
  number("Bits", PortCong.FBits);
  number("StopBits", PortCong.FStopBits);
  number("Parity", PortCong.FParity);
  SettingsValue(W, "DTR", SettingsDefault(std::string(BoolText(PortCong.FDTR))), kComSettings);
  SettingsValue(W, "RTS", SettingsDefault(std::string(BoolText(PortCong.FRTS))), kComSettings);
}

}  // namespace nord5
