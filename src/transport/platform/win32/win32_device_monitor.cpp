/*
 * Turns the WM_DEVICECHANGE messages of a hidden window into device events. Create registers the
 * window class, makes the window with the monitor's pointer as its creation data, and asks for
 * COM-port interface notifications. WindowProc stores that pointer at WM_NCCREATE and later
 * reaches the monitor through it, appending each kept event to events_. Receive dispatches only
 * this window's queued messages and then hands events_ over. The destructor clears the stored
 * pointer before destroying the window, so messages that arrive during teardown find no monitor.
 */
#include "transport/platform/win32/win32_device_monitor.h"

#include <dbt.h>

#include "foundation/platform/win32/wide_text.h"

namespace nord5 {
namespace {

constexpr wchar_t kWindowClass[] = L"nord5.DeviceChangeWindow";

// The device interface class of COM ports (GUID_DEVINTERFACE_COMPORT).
constexpr GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0,
                                    {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

bool RegisterWindowClass(WNDPROC proc) {
  // The class is registered once per process with the first proc given; the static keeps that
  // result for every later call.
  static const bool registered = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    // A class already registered under this name counts as success.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

std::optional<DeviceEvent> DeviceEventFromMessage(WPARAM event, LPARAM data) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return std::nullopt;
  // For these two events the data points to a broadcast header, and its device type selects the
  // concrete structure to read.
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header == nullptr) return std::nullopt;
  DeviceEvent e;
  e.Change = event == DBT_DEVICEARRIVAL ? DeviceChange::Arrival : DeviceChange::Removal;
  switch (header->dbch_devicetype) {
    case DBT_DEVTYP_PORT: {
      const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT_W*>(header);
      e.Subsystem = "tty";
      e.DevNode = Utf8FromWide(port->dbcp_name);
      return e;
    }
    case DBT_DEVTYP_DEVICEINTERFACE: {
      const auto* iface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
      e.Subsystem = "usb";
      e.DevType = "usb_device";
      e.DevNode = Utf8FromWide(iface->dbcc_name);
      return e;
    }
    default:
      return std::nullopt;
  }
}

std::unique_ptr<Win32DeviceMonitor> Win32DeviceMonitor::Create() {
  if (!RegisterWindowClass(&Win32DeviceMonitor::WindowProc)) return nullptr;
  std::unique_ptr<Win32DeviceMonitor> monitor(new Win32DeviceMonitor);
  monitor->window_ = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), monitor.get());
  // Returning here destroys the monitor; with no window and no registration, its destructor does
  // nothing.
  if (monitor->window_ == nullptr) return nullptr;
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kComPortInterface;
  monitor->registration_ =
      RegisterDeviceNotificationW(monitor->window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  return monitor;
}

Win32DeviceMonitor::~Win32DeviceMonitor() {
  if (registration_ != nullptr) UnregisterDeviceNotification(registration_);
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

LRESULT CALLBACK Win32DeviceMonitor::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == WM_DEVICECHANGE) {
    auto* self = reinterpret_cast<Win32DeviceMonitor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      if (auto e = DeviceEventFromMessage(w, l)) {
        self->events_.push_back(std::move(*e));
        if (self->on_events_) self->on_events_();
      }
    }
    // Every device-change message is answered TRUE, whether or not it produced an event.
    return TRUE;
  }
  return DefWindowProcW(window, message, w, l);
}

std::vector<DeviceEvent> Win32DeviceMonitor::Receive() {
  MSG msg;
  while (window_ != nullptr && PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  std::vector<DeviceEvent> out;
  // Swapping hands the events over without copying and leaves events_ empty for the next round.
  out.swap(events_);
  return out;
}

std::unique_ptr<DeviceMonitor> CreateSystemDeviceMonitor() { return Win32DeviceMonitor::Create(); }

// Windows has no udev.
std::unique_ptr<DeviceMonitor> CreateUdevDeviceMonitor() { return nullptr; }

}  // namespace nord5
