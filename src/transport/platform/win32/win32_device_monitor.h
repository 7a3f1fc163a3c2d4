// The device-change source on Windows: a hidden window registered for the device-interface
// notifications of COM ports; top-level, so that the system's port broadcasts reach it too.
// The program's message loop delivers the messages to the window; the window keeps the events
// that pass the filter until Receive() takes them, and tells the owner (SetOnEvents) so that it
// calls TUSBNotifier::Dispatch().
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "transport/usb_notifier.h"

namespace nord5 {

// One WM_DEVICECHANGE message as an event: device arrival or removal complete of a port
// (Subsystem "tty", DevNode the port name) or of a device interface (Subsystem "usb", DevType
// "usb_device"). Nothing for any other event or device type.
std::optional<DeviceEvent> DeviceEventFromMessage(WPARAM event, LPARAM data);

class Win32DeviceMonitor final : public DeviceMonitor {
 public:
  // nullptr when the window cannot be made; a failed registration is ignored.
  static std::unique_ptr<Win32DeviceMonitor> Create();
  ~Win32DeviceMonitor() override;
  Win32DeviceMonitor(const Win32DeviceMonitor&) = delete;
  Win32DeviceMonitor& operator=(const Win32DeviceMonitor&) = delete;

  int Fd() const override { return -1; }
  // Delivers the window's waiting messages, then hands over the events kept.
  std::vector<DeviceEvent> Receive() override;

  HWND Window() const { return window_; }
  // Called (from the window procedure) whenever an event was kept.
  void SetOnEvents(std::function<void()> fn) override { on_events_ = std::move(fn); }

 private:
  Win32DeviceMonitor() = default;
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);

  HWND window_ = nullptr;
  HDEVNOTIFY registration_ = nullptr;
  std::vector<DeviceEvent> events_;
  std::function<void()> on_events_;
};

}  // namespace nord5
