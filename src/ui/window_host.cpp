/*
 * Implements the host between the main window and the protocol engine. The constructor builds the
 * serial driver over a port list that also names the built-in virtual meter, then the engine, the
 * history recorder, the data logger, the archive tab and the device watcher, in that order,
 * because each later part takes a reference to an earlier one. Readiness of the open line reaches
 * the engine through a socket or Windows event notifier that calls LineReady, which ticks the
 * port. WatchLine re-checks that notifier after every timer callback, window action, button,
 * device change and stopped exchange. The EngineHost methods read operation inputs from the form's
 * controls and write results back to it.
 */
#include "ui/window_host.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTreeWidget>
#include <span>
#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#endif

#include "files/config_file.h"
#include "files/menu_file.h"
#include "foundation/clock.h"
#include "foundation/meter_image.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "mbus/decoder.h"
#include "meterdata/current_data.h"
#include "meterdata/data_logging.h"
#include "model/engine_hooks.h"
#include "model/flow_coefficients.h"
#include "model/parameter_display.h"
#include "model/user_configuration.h"
#include "transport/platform/system_serial_line.h"
#include "transport/port_list.h"
#include "transport/usb_notifier.h"
#include "ui/archive_tab.h"
#include "ui/builtin_meter.h"
#include "ui/data_logging_binding.h"
#include "ui/history_window.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui/qt_form_view.h"
#include "ui/state_rules.h"
#include "ui/status_panels.h"
#include "ui/widgets.h"
#include "ui/window_texts.h"

namespace nord5::ui {
namespace {

const char* ParityName(TParity p) {
  switch (p) {
    case TParity::pr_None:
      return "None";
    case TParity::pr_Odd:
      return "Odd";
    case TParity::pr_Even:
      return "Even";
    case TParity::pr_Mark:
      return "Mark";
    case TParity::pr_Space:
      return "Space";
  }
  return "";
}

// The enum's underlying value indexes the table; any value past the last entry gives 0.
int BaudValue(TBaudRate b) {
  static constexpr int kBauds[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  const auto i = static_cast<std::size_t>(b);
  return i < std::size(kBauds) ? kBauds[i] : 0;
}

const char* StopBitsName(TStopBits s) {
  switch (s) {
    case TStopBits::sb_1:
      return "1";
    case TStopBits::sb_1_5:
      return "1.5";
    case TStopBits::sb_2:
      return "2";
  }
  return "";
}

// Without a caller-supplied factory, the virtual-meter port name gets a line from the built-in
// meter and every other name gets a system serial line; the lambda keeps a reference to the meter,
// so the meter must outlive the port.
SerialLineFactory DefaultFactory(BuiltinMeter& meter) {
  return [&meter](const std::string& port) -> std::unique_ptr<SerialLine> {
    if (port == kVirtualMeterPort) return meter.CreateLine();
    return CreateSystemSerialLine();
  };
}

// Only one of the two casts can match, so the call switches whichever notifier type the line
// currently has; a null pointer matches neither and nothing happens.
void SetNotifierEnabled(QObject* notifier, bool on) {
  if (auto* n = qobject_cast<QSocketNotifier*>(notifier)) n->setEnabled(on);
#ifdef Q_OS_WIN
  if (auto* n = qobject_cast<QWinEventNotifier*>(notifier)) n->setEnabled(on);
#endif
}

}  // namespace

MainWindowHost::MainWindowHost(TfmTermuloConfig& window, SerialLineFactory factory,
                               std::unique_ptr<TUSBNotifier> watcher, Clock* clock,
                               Timers* timers)
    : QObject(&window), window_(window), timers_(this), dialogs_(&window) {
  // The primary-address rule is read once, at start-up; the builder asks for it at every
  // telegram.
  mbus_addr_type_ = static_cast<int>(SettingsValue(SettingsMode::Read, "MBusAddrType", 0).AsInt());
  builtin_meter_ = std::make_unique<BuiltinMeter>();
  auto list = std::make_unique<TPortList>();
  list->AddExtraPort(kVirtualMeterPort);
  // Null clock or timers fall back to the system clock and the host's own Qt timers, and the
  // driver, logger and engine share that choice.
  Clock& engine_clock = clock ? *clock : SystemClock::Instance();
  port_ = std::make_unique<TCommPort>(
      engine_clock, timers ? *timers : static_cast<Timers&>(timers_),
      factory ? std::move(factory) : DefaultFactory(*builtin_meter_), std::move(list));
  // The port is ticked from LineReady when the line's notifier fires.
  port_->SetTickMode(TCommPort::TickMode::OnDemand);
  // A timer callback may open or close the line, so after each one the notifier is matched to the
  // line's current descriptor or event.
  timers_.after_fire = [this] { WatchLine(); };
  engine_ = std::make_unique<TProtocolEngine>(*this, *port_, engine_clock);
  engine_->Install();
  // The context lambda runs when history is written, so it reports the port and address currently
  // shown; any address mode other than Primary is flagged as secondary.
  history_ = std::make_unique<HistoryRecorder>(HistoryFolder(), engine_clock, [this] {
    const EngineInputs in = Inputs();
    return LineContext{port_->Port(), in.Mode != AddressMode::Primary, in.AddressText};
  });
  engine_->SetWriteObserver(history_.get());
  Timers& engine_timers = timers ? *timers : static_cast<Timers&>(timers_);
  logger_ = std::make_unique<TDataLogger>(*engine_, engine_timers, engine_clock);
  // The dialogs are looked up through a lambda so that a later SetDialogs override also reaches
  // the archive tab.
  archive_ = std::make_unique<ArchiveTab>(window_, *engine_, [this]() -> Dialogs& { return GetDialogs(); });

  watcher_ = watcher ? std::move(watcher) : std::make_unique<TUSBNotifier>();
  watcher_->SetOnUSBArrival([this](TUSBNotifier&) { DeviceChanged(); });
  watcher_->SetOnUSBRemove([this](TUSBNotifier&) { DeviceChanged(); });
  WatchDevices(*watcher_, this);

  window_.state_source = [this](WindowState& s) { FillState(s); };
  window_.close_guard = [this] { return MayClose(); };
  ParameterContext ctx = Context();
  InstallParameterHandlers(ctx);
  ClearParameterDisplay(ctx);
  WireActions();
  // Runs once, after every handler is installed, so the controls start in the state the rules give
  // for a closed port.
  window_.RunStateRules();
}

// The window callbacks are cleared first because they capture this. The explicit resets then
// destroy the logger, archive tab, engine and port before history_ and watcher_, which the default
// reverse member order would destroy first; the engine holds history_ as its write observer.
MainWindowHost::~MainWindowHost() {
  window_.state_source = nullptr;
  window_.close_guard = nullptr;
  timers_.after_fire = nullptr;
  delete line_notifier_;
  logger_.reset();
  archive_.reset();
  engine_.reset();
  port_.reset();
}

// Built fresh on each call, so the advanced flag reflects the caAdvaced action's check state at
// that moment.
ParameterContext MainWindowHost::Context() {
  return ParameterContext{window_.Form(), CurrentImage(), GetDialogs(), engine_->State(),
                          window_.Action("caAdvaced")->isChecked()};
}

Dialogs& MainWindowHost::GetDialogs() {
  return dialogs_override_ ? *dialogs_override_ : static_cast<Dialogs&>(dialogs_);
}

// Nothing changes while the descriptor and event match the ones already watched. Otherwise the old
// notifier is retired and the new pair is recorded even when neither is set (fd -1, null event),
// so a line that opens later is still noticed as a change.
void MainWindowHost::WatchLine() {
  const int fd = port_->PollFd();
  void* event = port_->ReadyEvent();
  if (fd == watched_fd_ && event == watched_event_) return;
  if (line_notifier_) {
    // May be the notifier whose signal is being handled now.
    SetNotifierEnabled(line_notifier_, false);
    // deleteLater rather than delete, so a notifier whose activated signal is on the stack is
    // destroyed only after control returns to the event loop.
    line_notifier_->deleteLater();
    line_notifier_ = nullptr;
  }
  watched_fd_ = fd;
  watched_event_ = event;
  if (fd >= 0) {
    auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(n, &QSocketNotifier::activated, this, [this] { LineReady(); });
    line_notifier_ = n;
  }
#ifdef Q_OS_WIN
  else if (event) {
    auto* n = new QWinEventNotifier(event, this);
    connect(n, &QWinEventNotifier::activated, this, [this] { LineReady(); });
    line_notifier_ = n;
  }
#endif
}

void MainWindowHost::LineReady() {
  // Off while the tick runs: a message box inside a handler runs its own event loop, where the
  // still readable line would wake it over and over while the tick cannot be re-entered.
  QPointer<QObject> n = line_notifier_;
  SetNotifierEnabled(n, false);
  port_->Tick();
  // The tick may have ended the exchange and closed the line (WatchLine then retired this
  // notifier): only a notifier still watching an open line is switched on again, or the event
  // loop would poll a closed descriptor ("QSocketNotifier: Invalid socket").
  if (n && n == line_notifier_ && port_->PollFd() == watched_fd_ &&
      port_->ReadyEvent() == watched_event_)
    SetNotifierEnabled(n, true);
  // Installs a notifier if the tick opened a line with a new descriptor or event.
  WatchLine();
}

// Called by the window's state rules through state_source; it copies the engine's exchange state,
// the logger's activity and fields of the current meter image, and refreshes status panel 3 with
// the line text.
void MainWindowHost::FillState(WindowState& s) {
  const ExchangeState& st = engine_->State();
  s.port_open = engine_->Running();
  s.configuration = st.NoConfiguration;
  s.device_jumper = static_cast<std::uint32_t>(st.DeviceJumper);
  s.reading_archives = st.ReadingArchives;
  s.logging = logger_->Active();
  s.device_medium = st.DeviceMedium;
  const MeterImage& img = CurrentImage();
  s.firmware = img.FirmwareVersion();
  s.pio_cfg = {img.bytes[188], img.bytes[189]};
  for (std::size_t i = 0; i < s.mnf_mask.size(); ++i) s.mnf_mask[i] = img.bytes[172 + i];
  window_.Status().SetText(3, QString::fromStdString(LineText()));
}

// For example, port "ttyUSB0" at 9600 baud, no parity and one stop bit gives
// "ttyUSB0[9600,None,1]"; an unknown parity or stop-bit value prints as empty text.
std::string MainWindowHost::LineText() const {
  return QString("%1[%2,%3,%4]")
      .arg(QString::fromStdString(port_->Port()))
      .arg(BaudValue(port_->BaudRate()))
      .arg(ParityName(port_->Parity()))
      .arg(StopBitsName(port_->StopBits()))
      .toStdString();
}

// Takes a snapshot of the controls for one operation. std::atoi yields 0 for a byte count that is
// not a number, and the address rule comes from the value read at start-up, not from the settings.
EngineInputs MainWindowHost::Inputs() {
  FormView& f = window_.Form();
  EngineInputs in;
  in.Mode = window_.AddressModeMBus() ? AddressMode::Primary : AddressMode::Secondary;
  in.AddressText = window_.AddressText().toStdString();
  in.ArchiveKind = f.ItemIndex("cbReadData");
  in.RecordCountText = f.Text("edRecordCount");
  in.PulseText1 = f.Text("edPulseInput1");
  in.PulseText2 = f.Text("edPulseInput2");
  in.PulseUnit1 = f.ItemIndex("pio_vif1");
  in.PulseUnit2 = f.ItemIndex("pio_vif2");
  in.TimeCorrection = f.ItemIndex("cbTimeCorrection");
  in.MBusAddrType = mbus_addr_type_;
  in.DeviceIdText = f.Text("textActDeviceID");
  in.MBusAddrText = f.Text("textActMBusAddr");
  in.MemAddrText = f.Text("edAddr");
  in.MemAddrHex = f.Checked("cbAddrHEX");
  in.MemBytes = std::atoi(f.Text("spByte").c_str());
  in.MemValueText = f.Text("edValue");
  in.MemDataHex = f.Checked("cbDataHEX");
  in.LoggingChecked = f.Checked("cbLogingData");
  return in;
}

void MainWindowHost::SetStatusText(int panel, const std::string& text) {
  window_.Status().SetText(panel, QString::fromStdString(text));
}

void MainWindowHost::ShowProgress(bool visible, int value, int max) {
  StatusPanels& s = window_.Status();
  if (!visible) {
    s.ProgressOff();
    return;
  }
  // The bar restarts only when it is hidden or its maximum changes; for example (true,5,20)
  // followed by (true,6,20) starts it once and then only moves the value.
  if (!s.InProgress() || s.ProgressMax() != max) s.ProgressStart(max);
  s.ProgressSet(value);
}

void MainWindowHost::ShowDataHeader(const DataHeader& header) {
  FormView& f = window_.Form();
  // Formats two upper-case hex digits, zero-padded: 7 gives "07" and 44 gives "2C"; values above
  // 255 get more digits.
  auto hex2 = [](unsigned v) {
    return QString("%1").arg(v, 2, 16, QChar('0')).toUpper().toStdString();
  };
  f.SetText("edMedium", hex2(header.Medium));
  f.SetText("edDevVersion", hex2(header.Version));
  f.SetText("edAccNo", hex2(header.AccessNumber));
  const std::string code = DecodeManufacturer(header.Manufacturer);
  f.SetText("edManufac", code);
  ShowManufacturerCode(f, code);
}

void MainWindowHost::ShowFirmwareVersion(std::uint32_t version) {
  window_.Form().SetText("lbVersija", std::to_string(version));
  window_.Form().SetText("lbDeviceVersion1", std::to_string(version));
}

void MainWindowHost::DecodeCurrentData(const std::uint8_t* frame, int limit) {
  // The span the decoder receives covers limit + 2 bytes from frame, while limit is also passed on
  // separately.
  DecodeMBusData(std::span<const std::uint8_t>(frame, static_cast<std::size_t>(limit) + 2), limit,
                 false, CurrentMeterDataHandler(window_.Form()));
}

void MainWindowHost::DecodeArchiveRecord(const std::uint8_t* frame, int limit) {
  archive_->TakeAnswer(frame, limit);
}

void MainWindowHost::ShowCredits(const std::string& optical, const std::string& mbus) {
  window_.Form().SetText("edOpticalCredits", optical);
  window_.Form().SetText("edMBusCredits", mbus);
}

void MainWindowHost::ShowMemoryValue(const std::string& text) {
  window_.Form().SetText("edValue", text);
}

void MainWindowHost::FocusDataPages() { window_.Pages().setFocus(); }

void MainWindowHost::ClearConfigurationDisplay() {
  ParameterContext ctx = Context();
  ClearParameterDisplay(ctx);
}

void MainWindowHost::ShowMeterImage() {
  ParameterContext ctx = Context();
  ShowReadConfiguration(ctx);
  window_.RunStateRules();
}

bool MainWindowHost::Store(const std::function<bool()>& store) {
  // Reset first, so that a failure left over from an earlier call is never focused after this one.
  LastFailedInput() = {};
  const bool ok = store();
  // After "Bad parameters" the input that could not be read is shown to the user.
  if (const FailedInput& failed = LastFailedInput(); !ok && !failed.control.empty())
    window_.FocusInput(QString::fromStdString(failed.control), failed.col, failed.row);
  return ok;
}

bool MainWindowHost::CollectUserConfiguration() {
  ParameterContext ctx = Context();
  return Store([&ctx] { return nord5::CollectUserConfiguration(ctx); });
}

void MainWindowHost::RebuildUserMenuMask() { RebuildUserMenu(window_.Form(), CurrentImage()); }

bool MainWindowHost::PrepareImageForWrite() {
  ParameterContext ctx = Context();
  return Store([&ctx] { return PrepareConfigurationWrite(ctx); });
}

void MainWindowHost::ExchangeStopped() {
  // The exchange may have closed the line, so its notifier is retired before the state rules run;
  // the logger check covers calls made while the logger is being destroyed.
  WatchLine();
  if (logger_) logger_->ExchangeEnded();
  window_.RunStateRules();
  if (history_window_) history_window_->Refresh();
}

TfmMeterHistory* MainWindowHost::HistoryWindow() const { return history_window_.data(); }

void MainWindowHost::OpenHistoryWindow() {
  // history_window_ is a QPointer, so a closed and destroyed window is created again here, while
  // an existing one is reused, refreshed and raised.
  if (!history_window_) {
    TfmMeterHistory::Hooks hooks;
    hooks.folder = history_->Folder();
    hooks.connected = [this] { return history_->LastReadIdentification(); };
    // As "Load configuration": the file onto the pages and into the working image.
    hooks.load = [this](const std::string& path) {
      ParameterContext ctx = Context();
      // The file is loaded into ctx.image, the same working image the pages show.
      const bool ok = LoadConfigurationFile(ctx, path, ctx.image);
      window_.RunStateRules();
      return ok;
    };
    hooks.dialogs = [this]() -> Dialogs& { return GetDialogs(); };
    history_window_ = new TfmMeterHistory(std::move(hooks), &window_);
  }
  history_window_->Refresh();
  history_window_->show();
  history_window_->raise();
}

void MainWindowHost::TraceText(const std::string& text) { TfmLogWindow::TraceText(text, true); }

void MainWindowHost::LogEvent(const std::string& text) {
  // A false result from the logger is reported as an error naming its file.
  if (!logger_->LogEvent(text))
    ShowError("Cannot write to the log file \"" + logger_->FileName() + "\"");
}

bool MainWindowHost::LoggingIdle() { return !logger_->Active(); }

void MainWindowHost::UncheckLogging() { window_.Form().SetChecked("cbLogingData", false); }

void MainWindowHost::StartLoggingTimer() { logger_->StartTimer(); }

void MainWindowHost::DecodeLogRecord(const std::uint8_t* frame, int limit) {
  logger_->DecodeLogRecord(frame, limit);
}

bool MainWindowHost::MayClose() { return engine_->ConfirmClose(); }

// Reacts only while an exchange runs. The exchange is stopped and pending events are processed,
// then the port list is rescanned, and a warning is shown when the current port is no longer
// listed. Exceptions are dropped, and WatchLine runs afterwards in both cases.
void MainWindowHost::DeviceChanged() {
  if (!engine_->Running()) return;
  try {
    engine_->StopExchange();
    QApplication::processEvents();
    port_->PortList().FindPCPorts();
    if (!port_->PortList().Contains(port_->Port()))
      GetDialogs().Message(
          QString(kLostComPort).arg(QString::fromStdString(port_->Port())).toStdString(),
          MsgIcon::Warning, MsgButtons::Ok);
  } catch (const std::exception&) {
    // The watcher's reaction never stops the program.
  }
  WatchLine();
}

void MainWindowHost::ProgramSettings() {
  // The dialog receives a callback that ends a running exchange or, when there is none, closes the
  // port. Port settings may change while it is open, so the line is re-watched and the title
  // rebuilt after it returns.
  TfmOptions dlg(*port_, &window_, [this] {
    if (engine_->Running()) {
      engine_->StopExchange();
    } else {
      port_->Close();
    }
  });
  dlg.exec();
  WatchLine();
  window_.RebuildTitle();
}

void MainWindowHost::ShowError(const std::string& what) {
  // The application's general error display.
  GetDialogs().Message(what, MsgIcon::Error, MsgButtons::Ok);
}

// Only std::exception is caught and shown as an error message; any other exception propagates to
// the caller.
void MainWindowHost::Guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void MainWindowHost::WireActions() {
  // Every action and button handler runs through Guarded and is followed by WatchLine, because an
  // operation may open or close the line.
  auto on = [this](const char* action, std::function<void()> fn) {
    QAction* a = window_.Action(action);
    connect(a, &QAction::triggered, this, [this, fn = std::move(fn)] {
      Guarded(fn);
      WatchLine();
    });
  };
  auto button = [this](const char* name, std::function<void()> fn) {
    window_.Form().SetHandler(name, [this, fn = std::move(fn)] {
      Guarded(fn);
      WatchLine();
    });
  };
  window_.QtForm().on_handler_error = [this](const std::string& what) { ShowError(what); };
  // Handlers capture the engine by reference, which stays valid while engine_ is held.
  TProtocolEngine& e = *engine_;
  on("caReadConfiguration", [&e] { e.ReadConfiguration(); });
  on("caWriteConfiguration", [&e] { e.WriteConfiguration(); });
  on("caCheckManufacturerJumper", [&e] { e.WriteConfigurationWithModeCheck(); });
  on("caClosePort", [&e] { e.ClosePort(); });
  on("caSetDeviceID", [&e] { e.SetDeviceID(); });
  on("caSetPuseValue1", [&e] { e.SetPuseValue1(); });
  on("caSetPuseValue2", [&e] { e.SetPuseValue2(); });
  on("caWriteUserConfiguration", [&e] { e.WriteUserConfiguration(); });
  on("caWriteUserMenu", [&e] { e.WriteUserMenu(); });
  on("caTestModeWithoutChanging", [&e] { e.TestModeOnOff(); });
  on("caPortas", [this] { ProgramSettings(); });
  on("caLogWindow", [this] { TfmLogWindow::Toggle(&window_); });
  on("caMeterHistory", [this] { OpenHistoryWindow(); });
  BindDataLogging(*logger_, window_.Form(), &window_, window_.Status(),
                  [this]() -> Dialogs& { return GetDialogs(); });
  on("caLoadConfiguration", [this] {
    ParameterContext ctx = Context();
    LoadConfigurationAction(ctx);
  });
  on("caSaveConfiguration", [this] {
    ParameterContext ctx = Context();
    Store([&ctx] { return SaveConfigurationAction(ctx); });
  });
  on("caLoadMTR07Menu", [this] { LoadMenuAction(window_.Form(), CurrentImage(), GetDialogs()); });
  on("caStoreMTR07Menu", [this] { StoreMenuAction(window_.Form(), GetDialogs()); });
  // Switching advanced mode off ends any running exchange.
  connect(window_.Action("caAdvaced"), &QAction::toggled, this, [this](bool on_now) {
    if (!on_now && engine_->Running()) engine_->StopExchange();
    WatchLine();
  });

  // Cell editing of the calibration grids: an edited cell is reformatted with its column's
  // pattern (or gets its old text back) when the edit ends, on a click and on leaving the grid.
  for (const char* name : {kGridQ, kGridQt, kGridCor, kGridTemp}) {
    auto* grid = window_.findChild<StringGrid*>(name);
    if (!grid) continue;
    // One edit memory per grid, shared by that grid's edit-start and reformat lambdas; a grid the
    // window does not contain is skipped.
    auto memory = std::make_shared<GridEditMemory>();
    grid->edit_started = [memory](int col, int row, const QString& text) {
      GridGetEditText(*memory, col, row, text.toStdString());
    };
    auto reformat = [this, grid, memory, name] {
      GridClick(window_.Form(), name, *memory, grid->Editing());
      grid->viewport()->update();
    };
    // Both signals reformat the cell: a finished edit raises cellChanged, and a click in another
    // cell raises cellClicked.
    connect(grid, &QTableWidget::cellChanged, this, reformat);
    connect(grid, &QTableWidget::cellClicked, this, reformat);
  }

  button("btDeviceID", [&e] { e.SetIdentification(); });
  button("btSetPulse1", [&e] { e.SetPulseValue(1); });
  button("btSetPulse2", [&e] { e.SetPulseValue(2); });
  button("btSetMBusAddress", [&e] { e.SetPrimaryAddress(); });
  button("btSetTime", [&e] { e.SetTime(); });
  button("btCredits", [this, &e] {
    e.ReadCredits();
    window_.Pages().setFocus();
  });
  button("btTestModeWithoutChangingForAll", [&e] { e.TestModeOnOff(); });
  button("btRead", [&e] { e.ReadMemory(); });
  button("btWrite", [&e] { e.WriteMemory(); });
  button("btReadData", [this] { archive_->ReadData(); });
  button("btMakeReport", [this] { archive_->MakeReportClicked(); });
  button("btStop", [this, &e] {
    e.StopArchiveReading();
    window_.Pages().setFocus();
  });
}

}  // namespace nord5::ui
