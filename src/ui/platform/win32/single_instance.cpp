#include "ui/single_instance.h"

#include <windows.h>

#include "ui/window_texts.h"

namespace nord5::ui {
namespace {

constexpr const wchar_t kWindowClass[] = L"VARMELINOX_NORD5_User_config_instance";

std::wstring Wide(const QString& text) { return text.toStdWString(); }

}  // namespace

struct SingleInstance::Face {
  HANDLE mutex = nullptr;
  UINT message = 0;  // the registered activation message
  HWND window = nullptr;

  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM w, LPARAM l) {
    auto* owner = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner && owner->face_->message != 0 && msg == owner->face_->message) {
      emit owner->activationRequested();
      return 0;
    }
    return DefWindowProcW(window, msg, w, l);
  }
};

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent),
      name_(name.isEmpty() ? DefaultName() : std::move(name)),
      face_(std::make_unique<Face>()) {}

SingleInstance::~SingleInstance() {
  if (face_->window) DestroyWindow(face_->window);
  if (face_->mutex) CloseHandle(face_->mutex);
}

QString SingleInstance::DefaultName() { return QString(kAppName); }

bool SingleInstance::SignalRunningInstance(int) {
  if (face_->mutex) return false;  // this process holds the name already
  // Not owned: the mutex only marks the name as taken while this process runs.
  face_->mutex = CreateMutexW(nullptr, FALSE, Wide(name_).c_str());
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (!existed) return false;
  // A mutex that another process created tells nothing more; only the first keeps one.
  if (face_->mutex) CloseHandle(face_->mutex);
  face_->mutex = nullptr;
  const UINT message = RegisterWindowMessageW(Wide(name_).c_str());
  // The system lets only the process in front bring a window to the front; this one, just
  // started by the user, passes that on to the first.
  AllowSetForegroundWindow(ASFW_ANY);
  if (message != 0) PostMessageW(HWND_BROADCAST, message, 0, 0);
  return true;
}

bool SingleInstance::Listen() {
  if (face_->window) return true;
  if (!face_->mutex) face_->mutex = CreateMutexW(nullptr, FALSE, Wide(name_).c_str());
  face_->message = RegisterWindowMessageW(Wide(name_).c_str());
  if (face_->message == 0) return false;
  const HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Face::WindowProc;
  wc.hInstance = module;
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  // Top-level (a message-only window gets no broadcasts) and never shown; the GUI thread's
  // message loop delivers the broadcast to it.
  face_->window = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP,
                                  0, 0, 0, 0, nullptr, nullptr, module, nullptr);
  if (!face_->window) return false;
  SetWindowLongPtrW(face_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

}  // namespace nord5::ui
