/*
 * Runs one update check at a time on a worker thread and coordinates it with the GUI thread.
 * TUpdateService creates a TUpdateThread and disables its timer; the worker's Check() downloads
 * the signed description, refreshes pinned help files, then downloads, verifies and prepares an
 * installer for a newer program. The worker reaches the GUI only through Synchronize, which
 * blocks, or through posted tasks guarded by the service's alive_ weak pointer. At its end it
 * posts WorkerEnded, which joins and destroys it and re-arms the timer with the long interval.
 */
#include "update/update_service.h"

#include <filesystem>

#include "foundation/atomic_file.h"
#include "foundation/platform/system.h"
#include "foundation/settings.h"
#include "update/installer.h"
#include "update/private_folder.h"
#include "update/signature.h"
#include "update/texts.h"

namespace nord5::update {
namespace {

namespace fs = std::filesystem;

// Only the first "%s" is replaced; a pattern without one comes back unchanged. Example: ("v%s",
// "2.1") gives "v2.1".
std::string Format(const char* pattern, const std::string& value) {
  std::string s = pattern;
  const auto at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, value);
  return s;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // The error_code overload turns a filesystem error into false instead of an exception.
  return !path.empty() && fs::is_regular_file(FsPath(path), ec);
}

}  // namespace

bool AutoupdateSetting() {
  return SettingsValue(SettingsMode::Read, "Autoupdate", SettingsDefault(true)).AsBool();
}

// ---- timer

TUpdataTimer::TUpdataTimer(Timers& timers, std::function<void()> on_tick)
    : timers_(timers), on_tick_(std::move(on_tick)) {}

TUpdataTimer::~TUpdataTimer() {
  if (id_) timers_.Stop(id_);
}

void TUpdataTimer::SetEnabled(bool on) {
  // Unchanged state returns early, so a running timer keeps its countdown.
  if (on == enabled_) return;
  enabled_ = on;
  Restart();
}

void TUpdataTimer::SetInterval(std::int64_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Restart();
}

void TUpdataTimer::Restart() {
  // The old timer is always stopped first; id_ stays 0 while disabled, which the destructor and
  // the next Restart read as no timer.
  if (id_) timers_.Stop(id_);
  id_ = 0;
  if (enabled_) id_ = timers_.Start(interval_, true, [this] { on_tick_(); });
}

// ---- worker

TUpdateThread::TUpdateThread(TUpdateService& service, int type)
    : service_(service), UpdateType_(type) {}

TUpdateThread::~TUpdateThread() {
  // Destroying a running worker blocks until Check reaches its next stop point and returns.
  Terminate();
  Join();
}

void TUpdateThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

void TUpdateThread::Terminate() {
  {
    // Setting the flag under the mutex means a waiter in Synchronize cannot test its predicate and
    // then sleep through this notify.
    std::lock_guard lock(sync_->mutex);
    sync_->terminated = true;
  }
  sync_->cv.notify_all();
}

void TUpdateThread::Join() {
  if (thread_.joinable()) thread_.join();
}

void TUpdateThread::Execute() {
  try {
    Check();
  } catch (const std::exception&) {
    // A failure that the check does not handle itself ends it silently.
  }
  // WorkerEnded joins this thread and destroys this object, so it must run later on the GUI
  // thread; the task captures neither `this` nor a live service reference, and the weak pointer
  // turns it into a no-op once the service destructor has reset alive_.
  std::weak_ptr<bool> alive = service_.alive_;
  TUpdateService* service = &service_;
  service_.env_.dispatcher->Post([alive, service] {
    if (alive.lock()) service->WorkerEnded();
  });
}

bool TUpdateThread::Synchronize(std::function<void()> fn) {
  auto sync = sync_;
  auto done = std::make_shared<bool>(false);
  // The task holds its own shared Sync, so it stays valid after the worker object is gone; a
  // terminated check skips `fn` but still signals.
  service_.env_.dispatcher->Post([sync, done, fn = std::move(fn)] {
    if (!sync->terminated) fn();
    std::lock_guard lock(sync->mutex);
    *done = true;
    sync->cv.notify_all();
  });
  std::unique_lock lock(sync->mutex);
  // Termination wakes the worker without waiting for the GUI; the result is true only when `fn`
  // ran and no termination came.
  sync->cv.wait(lock, [&] { return *done || sync->terminated.load(); });
  return *done && !sync->terminated;
}

MsgResult TUpdateThread::Ask(const std::string& text, MsgButtons buttons, MsgIcon icon) {
  // Cancel is the answer when Synchronize gives up; the shared result lets a late dialog still
  // write somewhere valid.
  auto result = std::make_shared<MsgResult>(MsgResult::Cancel);
  Dialogs* dialogs = service_.env_.dialogs;
  Synchronize([=] { *result = dialogs->Message(text, icon, buttons); });
  return *result;
}

void TUpdateThread::CloseDownloadingWindowIfExists() {
  // The flag is cleared first, so FileServerDownload, WebDownload and Check closing in turn close
  // the window once.
  if (!downloading_window_) return;
  downloading_window_ = false;
  UpdateWindows* w = service_.env_.windows;
  Synchronize([w] { w->CloseDownloadingWindow(); });
}

void TUpdateThread::NotDetected() { TellManual(kNotDetected); }

void TUpdateThread::TellManual(const std::string& text, MsgIcon icon) {
  // Automatic checks stay silent.
  if (UpdateType_ == kDownloadProgram || UpdateType_ == kManualCheck)
    Ask(text, MsgButtons::Ok, icon);
}

bool TUpdateThread::Download(const std::string& link, const std::string& dest, const FilePin* pin,
                             const std::string& remote_name, std::int64_t max_bytes) {
  // Fetch reads these members for the download in hand; they are reset afterwards so a later
  // unpinned download does not inherit this pin or size limit.
  pin_ = pin;
  remote_name_ = remote_name;
  max_bytes_ = max_bytes;
  // Called through the member pointer, which FileServerDownload may switch to WebDownload during
  // this very call.
  const bool ok = (this->*DownloadProccess)(link, dest, false);
  pin_ = nullptr;
  remote_name_.clear();
  max_bytes_ = kMaxUnpinnedBytes;
  return ok;
}

bool TUpdateThread::Fetch(FetchRequest r, bool web) {
  r.timeouts = service_.env_.timeouts;
  // Fetch watches the terminate flag to abort a transfer.
  r.cancel = &sync_->terminated;
  r.max_bytes = max_bytes_;
  if (pin_) {
    r.expected_size = pin_->Size;
    r.expected_sha256 = pin_->Sha256;
  }
  if (downloading_window_) {
    // Reports go to the window on the GUI thread, one per percent at most.
    auto last = std::make_shared<int>(-1);
    std::weak_ptr<bool> alive = service_.alive_;
    UpdateWindows* w = service_.env_.windows;
    Dispatcher* d = service_.env_.dispatcher;
    r.progress = [=](std::int64_t done, std::int64_t total) {
      const int percent = total > 0 ? static_cast<int>(done * 100 / total) : -2;
      if (percent == *last) return;
      *last = percent;
      // Posted without waiting, unlike Synchronize, so the GUI never slows the transfer.
      d->Post([alive, w, done, total, web] {
        if (alive.lock()) w->DownloadProgress(done, total, web);
      });
    };
  }
  return nord5::update::Fetch(r);
}

bool TUpdateThread::FileServerDownload(const std::string& SourceName, const std::string& DestName,
                                       bool ShowDWForm) {
  const Deployment& dep = service_.env_.deployment;
  bool ok = false;
  // An empty host skips straight to the web fallback.
  if (!dep.FtpHost.empty()) {
    FetchRequest r;
    // The file's name on the server is the description's, never the local one.
    const std::string remote =
        remote_name_.empty() ? fs::path(DestName).filename().string() : remote_name_;
    r.url = FtpUrl(dep.FtpHost, std::string(kServerFolder) + remote);
    r.dest = DestName;
    r.user = dep.FtpUser;
    r.password = dep.FtpPassword;
    r.ftp = true;
    r.ftp_tls = dep.FtpRequireTls ? FtpTls::Require : FtpTls::Try;
    ok = Fetch(r, false);
  }
  // A terminated check does not fall back; otherwise the switch happens even when no file server
  // is configured.
  if (!ok && !sync_->terminated) {
    // The file server failed once: the rest of this check uses the web addresses.
    DownloadProccess = &TUpdateThread::WebDownload;
    ok = WebDownload(SourceName, DestName, ShowDWForm);
  }
  CloseDownloadingWindowIfExists();
  return ok;
}

bool TUpdateThread::WebDownload(const std::string& SourceName, const std::string& DestName, bool) {
  bool ok = false;
  if (!SourceName.empty()) {
    FetchRequest r;
    r.url = SourceName + "?dl=1";
    r.dest = DestName;
    // A non-positive attempt count makes no request and returns false.
    for (int attempt = 0; attempt < service_.env_.timeouts.web_attempts && !ok; ++attempt) {
      if (sync_->terminated) break;
      ok = Fetch(r, true);
    }
  }
  CloseDownloadingWindowIfExists();
  return ok;
}

void TUpdateThread::Check() {
  const UpdateEnvironment& env = service_.env_;
  const std::string folder = service_.UpdateFolder();
  const std::string data = DataFolder();
  auto stopped = [this] { return sync_->terminated.load(); };

  // Order: server configured, private folder, then description; an unavailable folder ends
  // silently even for manual checks.
  if (!env.deployment.HasUpdateServer()) return TellManual(kNoUpdateServer);
  switch (PreparePrivateFolder(folder)) {
    case FolderState::Ready:
      break;
    case FolderState::NotPrivate:
      return TellManual(Format(kUpdateFolderNotPrivate, folder), MsgIcon::Warning);
    case FolderState::Unavailable:
      return;
  }

  // The description: taken only when the maker's key vouches for every byte of it.
  const std::string desc_path = folder + kDescriptionFileName;
  // The description has no pin; its size is capped and its signature checked instead.
  if (!Download(env.deployment.DescriptionUrl, desc_path, nullptr, kDescriptionFileName,
                static_cast<std::int64_t>(kMaxDescriptionBytes)))
    return stopped() ? void() : NotDetected();
  const std::optional<std::string> content = ReadRegularFile(desc_path, kMaxDescriptionBytes);
  std::error_code ec;
  // The local copy is removed right after reading, whatever it holds; a removal error is ignored.
  fs::remove(FsPath(desc_path), ec);
  if (!content) return NotDetected();
  const auto body = VerifiedDescriptionBody(*content, env.deployment.PublicKey);
  if (!body) return TellManual(kDescriptionNotVerified);
  const auto desc = ParseUpdateDescription(*body);
  if (!desc) return NotDetected();
  const UpdateDescription& d = *desc;
  // Set even when the description names no release notes.
  service_.SetReleaseNotesName(d.UpdateDescriptionFile);

  // Release notes, when the description pins them.
  if (!d.UpdateDescriptionFile.empty() && d.UpdateDescriptionFilePin.Complete()) {
    const std::string local = folder + d.UpdateDescriptionFile;
    if (Download(d.LinkUpdateDescriptionFile, local, &d.UpdateDescriptionFilePin,
                 d.UpdateDescriptionFile))
      SettingsValue(SettingsMode::Write, "UpdateDescriptionFile", local);
  }
  if (stopped()) return;

  // Help files: fetched again when the version or the file changed, or the file is gone. Only
  // a file that matches its pin is kept and recorded.
  for (std::size_t i = 0; i < kHelpLanguages.size(); ++i) {
    const FilePin& pin = d.HelpFilePin[i];
    if (d.HelpFile[i].empty() || !pin.Complete()) continue;
    const std::string lang = kHelpLanguages[i];
    const std::string version_key = "HelpFileVersion" + lang;
    const std::string path_key = "HelpFile" + lang;
    const std::string local = data + d.HelpFile[i];
    const auto stored_version = SettingsValue(SettingsMode::Read, version_key, 0).AsInt();
    const std::string stored_path = SettingsValue(SettingsMode::Read, path_key, "").Text();
    // The download is skipped only when stored version, stored path, file presence and file hash
    // all match; any difference refetches it.
    if (stored_version == d.HelpFileVersion[i] && stored_path == local && FileExists(local) &&
        FileSha256(local) == pin.Sha256)
      continue;
    const bool ok = Download(d.LinkHelpFile[i], local, &pin, d.HelpFile[i]);
    // Stop is checked before anything is recorded for the file just fetched.
    if (stopped()) return;
    if (!ok) continue;
    SettingsValue(SettingsMode::Write, version_key,
                  SettingsDefault(static_cast<std::int64_t>(d.HelpFileVersion[i])));
    SettingsValue(SettingsMode::Write, path_key, local);
    UpdateWindows* w = env.windows;
    // Tag is the index plus one.
    const int tag = static_cast<int>(i) + 1;
    Synchronize([w, tag] { w->ShowHelpItem(tag); });
  }
  if (stopped()) return;

  // Is there a new program? The automatic check and "Check update" offer only a higher version
  // than ours, so an old signed release cannot be offered again.
  SFileName = d.FileName;
  // Manual checks with no program file say not detected; "Download program" skips the version
  // comparison; an automatic check with no file ends silently; a file without a complete pin is
  // refused.
  const bool manual = UpdateType_ == kDownloadProgram || UpdateType_ == kManualCheck;
  if (manual && SFileName.empty()) return NotDetected();
  if (UpdateType_ != kDownloadProgram && !IsNewerVersion(d.Version, env.file_version))
    return NotDetected();
  if (SFileName.empty()) return;
  if (!d.File.Complete()) return TellManual(kDescriptionNotVerified);

  // "Download program" asks nothing here; its save dialog below takes the question's place.
  if (UpdateType_ != kDownloadProgram &&
      Ask(Format(kNewVersionQuestion, d.Version), MsgButtons::YesNo) != MsgResult::Yes)
    return;
  // The download's name is ours; the server's name is only proposed in the save dialog.
  const fs::path program(env.program_path);
  const std::string own_name =
      program.has_filename() ? program.filename().string() : std::string("nord5-config");
  // Default target: the running program's name plus ".new" in the update folder.
  NewFileName = folder + own_name + ".new";
  if (UpdateType_ == kDownloadProgram) {
    FileDialogRequest request;
    request.Save = true;
    request.Folder = folder;
    request.FileName = SFileName;
    auto chosen = std::make_shared<std::optional<FileDialogResult>>();
    Dialogs* dialogs = env.dialogs;
    Synchronize([=] { *chosen = dialogs->FileDialog(request); });
    // A cancelled dialog or an empty path ends the check.
    if (!*chosen || (*chosen)->Path.empty()) return;
    NewFileName = (*chosen)->Path;
  }

  UpdateWindows* w = env.windows;
  // Synchronize returns false after termination, so the flag is never set for a window that was
  // not created.
  if (!Synchronize([w] { w->CreateDownloadingWindow(); })) return;
  downloading_window_ = true;
  // With downloading_window_ set, Fetch posts progress reports.
  const bool ok = Download(d.LinkFileName, NewFileName, &d.File, SFileName);
  CloseDownloadingWindowIfExists();
  if (!ok || stopped()) return;

  // The older signature of the program file alone still counts when it is given.
  if (!d.Signature.empty() &&
      !VerifyFileSignature(NewFileName, d.Signature, env.deployment.PublicKey)) {
    // The unverified file is removed before the user is told.
    fs::remove(FsPath(NewFileName), ec);
    Ask(kNotVerified, MsgButtons::Ok, MsgIcon::Error);
    return;
  }
  Synchronize([w] { w->CloseAboutWindow(); });

  // The install needs the program's own folder to be writable; otherwise the user only gets the
  // saved path.
  if (env.program_path.empty() || !FolderWritable(program.parent_path().string())) {
    // An installed package: the program cannot replace itself, the user gets the file.
    Ask(Format(kNotInstallable, NewFileName), MsgButtons::Ok);
    return;
  }
  if (UpdateType_ == kDownloadProgram && Ask(kRebootQuestion, MsgButtons::YesNo) != MsgResult::Yes)
    return;

  InstallerPlan plan;
  plan.program_path = env.program_path;
  plan.update_folder = folder;
  plan.version = env.file_version;
  plan.new_file = NewFileName;
  plan.pid = env.pid;
  // Last stop point before the installer is written; the path stored is whatever plan.script_path
  // holds after WriteInstaller succeeded.
  if (stopped() || !WriteInstaller(plan)) return;
  SFileName = plan.script_path;
  service_.SetInstallerFileName(SFileName);
}

// ---- service

TUpdateService::TUpdateService(UpdateEnvironment env)
    : env_(std::move(env)), timer_(*env_.timers, [this] { StartCheck(kAutomaticCheck); }) {
  // When enabled, the first automatic check fires after kFirstCheckMs.
  timer_.SetEnabled(AutoupdateSetting());
}

TUpdateService::~TUpdateService() {
  if (worker_) {
    // The worker is stopped and joined before alive_ is reset, so posted tasks that run afterwards
    // find no live service.
    worker_->Terminate();
    worker_->Join();
    worker_.reset();
  }
  alive_.reset();
}

std::string TUpdateService::UpdateFolder() const { return UpdateFolderPath(); }

bool TUpdateService::StartCheck(int type) {
  if (worker_) return false;
  worker_ = std::make_unique<TUpdateThread>(*this, type);
  // The timer stays off during the check; WorkerEnded turns it back on.
  timer_.SetEnabled(false);
  worker_->Start();
  NotifyState();
  return true;
}

void TUpdateService::WorkerEnded() {
  if (worker_) {
    worker_->Join();
    worker_.reset();
  }
  // From now on checks repeat at kCheckIntervalMs; while disabled, SetInterval's Restart only
  // clears the id.
  timer_.SetInterval(kCheckIntervalMs);
  // An open about window keeps the timer off until AboutWindowClosed.
  timer_.SetEnabled(AutoupdateSetting() && !about_open_);
  NotifyState();
}

void TUpdateService::AboutWindowOpened() {
  about_open_ = true;
  timer_.SetEnabled(false);
}

void TUpdateService::AboutWindowClosed() {
  about_open_ = false;
  timer_.SetEnabled(AutoupdateSetting() && !Running());
}

std::string TUpdateService::InstallerFileName() const {
  // The worker thread sets these strings while the GUI thread reads them.
  std::lock_guard lock(mutex_);
  return installer_;
}

void TUpdateService::SetInstallerFileName(const std::string& path) {
  std::lock_guard lock(mutex_);
  installer_ = path;
}

void TUpdateService::ForgetInstaller() { SetInstallerFileName({}); }

std::string TUpdateService::ReleaseNotesName() const {
  std::lock_guard lock(mutex_);
  return release_notes_;
}

void TUpdateService::SetReleaseNotesName(const std::string& name) {
  std::lock_guard lock(mutex_);
  release_notes_ = name;
}

void TUpdateService::AddStateListener(const void* owner, std::function<void()> fn) {
  // The owner is only a key; RemoveStateListener drops every entry registered under it.
  listeners_.emplace_back(owner, std::move(fn));
}

void TUpdateService::RemoveStateListener(const void* owner) {
  std::erase_if(listeners_, [owner](const auto& l) { return l.first == owner; });
}

void TUpdateService::NotifyState() {
  // Iterating a copy lets a listener add or remove listeners while being notified.
  const auto copy = listeners_;
  for (const auto& [owner, fn] : copy) fn();
}

}  // namespace nord5::update
