// The Windows faces of the transport: the device-change window fed with simulated
// WM_DEVICECHANGE messages, the order of COM port names, and the device path of a port name.
#include <windows.h>
#include <dbt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "transport/platform/win32/win32_device_monitor.h"
#include "transport/platform/win32/win32_serial_line.h"
#include "transport/port_list.h"
#include "transport/usb_notifier.h"

namespace nord5::test {
namespace {

// A DEV_BROADCAST_PORT_W for `name`, as the system broadcasts it.
std::vector<unsigned char> PortBroadcast(const wchar_t* name) {
  std::vector<unsigned char> bytes(sizeof(DEV_BROADCAST_PORT_W) + 2 * (wcslen(name) + 1));
  auto* port = reinterpret_cast<DEV_BROADCAST_PORT_W*>(bytes.data());
  port->dbcp_size = static_cast<DWORD>(bytes.size());
  port->dbcp_devicetype = DBT_DEVTYP_PORT;
  std::memcpy(port->dbcp_name, name, 2 * (wcslen(name) + 1));
  return bytes;
}

TEST(Win32DeviceMonitor, SimulatedMessagesRaiseTheWatchersHandlers) {
  auto monitor = Win32DeviceMonitor::Create();
  ASSERT_NE(monitor, nullptr);
  const HWND window = monitor->Window();
  TUSBNotifier watcher(std::move(monitor));
  // Through the watcher, as the window program asks to be told.
  int kept = 0;
  watcher.SetOnEventsWaiting([&] { ++kept; });
  std::vector<std::string> seen;
  watcher.SetOnUSBArrival([&](TUSBNotifier& w) { seen.push_back("+" + w.LastEvent().DevNode); });
  watcher.SetOnUSBRemove([&](TUSBNotifier& w) { seen.push_back("-" + w.LastEvent().DevNode); });

  auto com7 = PortBroadcast(L"COM7");
  DEV_BROADCAST_DEVICEINTERFACE_W iface{};
  iface.dbcc_size = sizeof iface;
  iface.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  DEV_BROADCAST_HDR volume{};
  volume.dbch_size = sizeof volume;
  volume.dbch_devicetype = DBT_DEVTYP_VOLUME;
  const struct {
    WPARAM event;
    const void* data;
  } messages[] = {
      {DBT_DEVICEARRIVAL, com7.data()},
      {DBT_DEVICEQUERYREMOVE, com7.data()},  // only arrival and removal complete count
      {DBT_DEVICEREMOVECOMPLETE, com7.data()},
      {DBT_DEVICEARRIVAL, &volume},  // a drive letter is no port
      {DBT_DEVICEARRIVAL, &iface},
      {DBT_DEVNODES_CHANGED, nullptr},
  };
  for (const auto& m : messages)
    SendMessageW(window, WM_DEVICECHANGE, m.event, reinterpret_cast<LPARAM>(m.data));
  EXPECT_EQ(kept, 3);
  watcher.Dispatch();
  EXPECT_EQ(seen, (std::vector<std::string>{"+COM7", "-COM7", "+"}));
  watcher.Dispatch();  // taken once
  EXPECT_EQ(seen.size(), 3u);
}

TEST(Win32Ports, NamesSortAsATechnicianCountsAndOpenWithTheDevicePrefix) {
  std::vector<std::string> names = {"COM10", "COM3", "COM1", "com2", "COM21", "COM100"};
  std::sort(names.begin(), names.end(), PortNameLess);
  EXPECT_EQ(names, (std::vector<std::string>{"COM1", "com2", "COM3", "COM10", "COM21", "COM100"}));
  EXPECT_EQ(kDefaultPortName, "COM1");
  EXPECT_EQ(Win32SerialLine::DevicePath("COM12"), "\\\\.\\COM12");
  EXPECT_EQ(Win32SerialLine::DevicePath("\\\\.\\COM12"), "\\\\.\\COM12");
}

TEST(Win32SerialLine, AMissingPortStaysClosedWithTheSystemsReason) {
  Win32SerialLine line;
  EXPECT_FALSE(line.Open("COM250"));
  EXPECT_FALSE(line.IsOpen());
  EXPECT_FALSE(line.OpenError().empty());
  EXPECT_EQ(line.InQueue(), -1);
  EXPECT_FALSE(line.Write(reinterpret_cast<const std::uint8_t*>("x"), 1));
}

}  // namespace
}  // namespace nord5::test
