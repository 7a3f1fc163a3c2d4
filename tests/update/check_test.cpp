// The update check end to end on its worker thread, against loopback HTTP and FTP servers: what
// it asks for each check type, where it downloads from, which help files it fetches, and what it
// refuses to take from a server that is not the maker's (or from the maker's, when a key does not
// vouch for it). Automatic checks are started by the update timer on the manual clock; prepared
// installers are run for real.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "foundation/clock.h"
#include "foundation/settings.h"
#include "test_keys.h"
#include "test_servers.h"
#include "update/installer.h"
#include "update/update_service.h"

using namespace nord5;
using namespace nord5::update;
using namespace nord5::test;
namespace fs = std::filesystem;

// Declared by hand because posix_spawn needs the environment to pass on, so the spawned /bin/true
// inherits this process's variables, including the XDG_DATA_HOME set in SetUp.
extern char** environ;

namespace {

// The same user and password go to the loopback FTP server in StartFtp and to the deployment in
// Env, so an FTP login only works if the service passes them on unchanged.
constexpr const char* kUser = "nord5";
constexpr const char* kPassword = "x7Q!kz$Lp2`m'9 R\"w";

// The id of a process that has ended (so an installer waiting for it goes on at once).
long EndedPid() {
  // Stays -1 when the spawn fails, so the caller then gets -1 rather than a real id.
  pid_t pid = -1;
  const char* argv[] = {"/bin/true", nullptr};
  // A nonzero return from posix_spawn means no child was started, so there is nothing to wait for.
  if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// Records each window call as a string, in order, so a test can compare the whole sequence, e.g.
// {"create", "close", "about closed"} for a download followed by an install.
struct FakeWindows final : UpdateWindows {
  void CreateDownloadingWindow() override { events.push_back("create"); }
  void CloseDownloadingWindow() override { events.push_back("close"); }
  // Only the latest counts are kept and the flag is ignored, so after a full download last_done
  // holds the number of bytes received.
  void DownloadProgress(std::int64_t done, std::int64_t total, bool) override {
    last_done = done;
    last_total = total;
  }
  void CloseAboutWindow() override { events.push_back("about closed"); }
  // The tag is formatted into the text, so ShowHelpItem(1) is recorded as "help 1".
  void ShowHelpItem(int tag) override { events.push_back("help " + std::to_string(tag)); }
  std::vector<std::string> events;
  std::int64_t last_done = 0, last_total = 0;
};

// Each test gets its own temp tree. www/files holds what the HTTP links point to and
// www/VARMELINOX mirrors the FTP layout. Every helper writes to both trees, so whichever server
// the service uses sends the same bytes.
class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Moves the data folder into the temp tree, which is why UpdateFolder and DataFolder sit under
    // tmp/data.
    setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
    SetSettingsFileForTesting(tmp / "settings.ini");
    fs::create_directories(www + "/VARMELINOX");
    fs::create_directories(www + "/files");
    // The space in the folder name makes the installer script quote its paths.
    fs::create_directories(tmp / "prog dir");
    // When started in its folder, the old program appends "old" to started.txt, so RunInstaller
    // can tell which program ran.
    WriteFile(program, old_program);
  }
  // Clears the settings-file override set in SetUp, so it does not carry over into later tests.
  void TearDown() override { SetSettingsFileForTesting({}); }

  // The description (unsigned) of `version` with the program file "new-prog", pinned to the new
  // program, and the given lines added.
  std::string Description(const std::string& version, const std::string& extra = {}) {
    // Calling Http() here starts the HTTP server on first use, so the link carries the host and
    // port it really listens on.
    const std::string link = "http://" + Http().Host() + "/files/new-prog";
    // PinLines("File", new_program) pins the real new program, so any other bytes served under the
    // link must be refused.
    return "[Program]\nVersion=" + version + "\nFileName=new-prog\nLinkFileName=" + link + "\n" +
           PinLines("File", new_program) + extra;
  }
  // Publishes the signed description of `version`; the servers send `served` as the program.
  void Offer(const std::string& version, const std::string& extra = {},
             const std::optional<std::string>& served = std::nullopt) {
    // Signed with the fixture's key. Env hands its public key to the service, so this description
    // verifies unless a test changes public_key.
    Publish(key.Sign(Description(version, extra)));
    // Serves the pinned program by default. Passing other bytes in `served` tests what happens
    // when the download does not match the pin.
    Serve("new-prog", served.value_or(new_program));
  }
  // `content` under `name` on both servers.
  void Serve(const std::string& name, const std::string& content) {
    WriteFile(www + "/files/" + name, content);
    WriteFile(www + "/VARMELINOX/" + name, content);
  }
  // "<prefix>=name", its link and its pin, for a help file or the release notes.
  std::string Document(const std::string& key_name, const std::string& name,
                       const std::string& content, const std::string& version_line = {}) {
    // The file is stored under its plain name, and only the link is percent-encoded.
    Serve(name, content);
    std::string path = name;
    // Each pass replaces the first remaining space, so the loop ends once none are left: "help
    // lt.txt" becomes "help%20lt.txt", the form the log search in
    // HelpFilesAreFetchedOnlyWhenChangedOrMissing looks for.
    for (auto at = path.find(' '); at != std::string::npos; at = path.find(' '))
      path.replace(at, 1, "%20");
    return key_name + "=" + name + "\nLink" + key_name + "=http://" + Http().Host() + "/files/" +
           path + "\n" + PinLines(key_name, content) + version_line;
  }
  // Published at /desc.txt for the web address and at the path the FTP server is asked for, so
  // both sources give the same text.
  void Publish(const std::string& description) {
    WriteFile(www + "/desc.txt", description);
    WriteFile(www + "/VARMELINOX/VARMELINOX_NORD5_User_config.txt", description);
  }
  // Created only once, so its Log collects the requests of every check in a test. Tests that count
  // requests rely on this.
  TestServer& Http() {
    if (!http) http.emplace(TestServer::Http(www));
    return *http;
  }
  void StartFtp() { ftp.emplace(TestServer::Ftp(www, kUser, kPassword)); }

  // Builds a new environment on each call and reads public_key at that moment, so a test that
  // changes public_key affects every later check.
  UpdateEnvironment Env() {
    UpdateEnvironment env;
    env.dispatcher = &dispatcher;
    env.dialogs = &dialogs;
    env.windows = &windows;
    env.timers = &timers;
    // Points at the HTTP server's /desc.txt, which is the fallback when the FTP server cannot be
    // reached.
    env.deployment.DescriptionUrl = "http://" + Http().Host() + "/desc.txt";
    // Without a running FTP server the host is a loopback port where nothing listens.
    env.deployment.FtpHost = ftp ? ftp->Host() : "127.0.0.1:" + std::to_string(UnusedPort());
    env.deployment.FtpUser = kUser;
    env.deployment.FtpPassword = kPassword;
    env.deployment.PublicKey = public_key;
    // The program lives in "prog dir", which SetUp created and filled with the old program.
    env.program_path = program;
    env.file_version = "1.0.0.0";
    // An id of a process that has already ended, so a prepared installer does not wait for this
    // test process.
    env.pid = EndedPid();
    // Short timeouts keep failed attempts, such as connecting to the unused FTP port, from slowing
    // the tests down.
    env.timeouts.connect_ms = 3000;
    env.timeouts.read_s = 3;
    return env;
  }

  // Runs one check of `type` to its end, answering the GUI thread's calls on this thread.
  void RunCheck(int type, std::optional<UpdateEnvironment> env = std::nullopt) {
    // emplace destroys the previous service before building the new one, so each call starts from
    // a fresh service while the servers, dialogs and windows carry over.
    service.emplace(env ? *env : Env());
    // An ASSERT inside a helper only returns from the helper; the calling test goes on with its
    // own checks.
    ASSERT_TRUE(service->StartCheck(type));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (service->Running()) {
      // Runs the calls the worker thread queued for the GUI thread, such as dialogs and window
      // updates. Without this, a worker waiting for an answer would never finish and the deadline
      // would fail.
      dispatcher.RunPending();
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the check did not end";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The first check, started by the update timer 3000 ms after the service (the manual clock).
  void RunTimerCheck(std::optional<UpdateEnvironment> env = std::nullopt) {
    service.emplace(env ? *env : Env());
    // Moves the manual clock forward by the first-check delay, so the update timer fires and
    // starts the check. No wall-clock wait is involved.
    timers.RunFor(kFirstCheckMs);
    // Proves that the timer, and not the test, started the check.
    ASSERT_TRUE(service->Running());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (service->Running()) {
      dispatcher.RunPending();
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the check did not end";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Runs the prepared installer to its end and waits until the program it started has left its
  // mark; returns how many times the new program was started.
  std::size_t RunInstaller() {
    // An empty name means no installer was prepared, so the new program was started 0 times.
    const std::string script = service->InstallerFileName();
    if (script.empty()) return 0;
    const long pid = StartInstaller(script);
    if (pid <= 0) return 0;
    int status = 0;
    ::waitpid(static_cast<pid_t>(pid), &status, 0);
    // Every start of either program appends one line to this file in the program's folder.
    const std::string marks = tmp / "prog dir/started.txt";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Exists(marks) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A script that started itself again would have done so by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string text = ReadFile(marks);
    // One line per start: "new\n" counts as 1, and an installer that ran the program twice would
    // give 2.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  // The trailing slash lets file names be appended directly, e.g. UpdateFolder() + "notes.txt".
  std::string UpdateFolder() const { return tmp / "data/VARMELINOX_NORD5_User_config/updates/"; }
  std::string DataFolder() const { return tmp / "data/VARMELINOX_NORD5_User_config/"; }
  std::vector<std::string> Shown() const { return dialogs.Texts(); }
  std::string Setting(const char* name) {
    return SettingsValue(SettingsMode::Read, name, "").Text();
  }

  // Declared first because the members below are built from it, in declaration order.
  TempFolder tmp;
  const std::string www = tmp / "www";
  const std::string program = tmp / "prog dir/nord5 config";
  const std::string old_program = "#!/bin/sh\necho old >> started.txt\n";
  // Started in its folder, the new program leaves one line there.
  const std::string new_program =
      "#!/bin/sh\n# " + std::string(3000, 'n') + "\necho new >> started.txt\n";
  // The service saves a downloaded program here: the local program's name plus ".new", not the
  // name the server gives.
  const std::string new_file = tmp / "data/VARMELINOX_NORD5_User_config/updates/nord5 config.new";
  TestKey key;
  // A copy the tests may overwrite, e.g. with another key or an empty one, before the next Env().
  std::string public_key = key.PublicKey();
  QueueDispatcher dispatcher;
  ScriptedDialogs dialogs;
  FakeWindows windows;
  ManualClock clock;
  // These timers only advance through RunFor on the manual clock, so automatic checks start only
  // when a test asks.
  ManualTimers timers{clock};
  std::optional<TestServer> http;
  std::optional<TestServer> ftp;
  // Optional so that each RunCheck can build a new service, while tests can still read the last
  // one's InstallerFileName after it ends.
  std::optional<TUpdateService> service;
};

const std::string kAsk = "Detected new program version v9.9.9.9. Update?";
const std::string kAskOld = "Detected new program version v0.9. Update?";
const std::string kNone = "New program version not detected";
const std::string kUnverified =
    "The update information could not be verified. No update was offered.";
const std::string kNoServer =
    "This program build has no update server. It cannot check for or download new versions.";

}  // namespace

TEST_F(CheckTest, OnlyAHigherVersionIsOfferedExceptByDownloadProgram) {
  struct Case {
    int type;
    const char* version;
    std::vector<std::string> shown;  // answered No (or cancelled)
    bool save_dialog;
  };
  // Each case gives the check type, the offered version, the dialogs expected when the answer is
  // No, and whether a save dialog appears.
  const Case cases[] = {
      {kAutomaticCheck, "1.0.0.0", {}, false},   {kAutomaticCheck, "9.9.9.9", {kAsk}, false},
      {kAutomaticCheck, "0.9", {}, false},  // an old signed release is not offered again
      {kManualCheck, "1.0.0.0", {kNone}, false}, {kManualCheck, "9.9.9.9", {kAsk}, false},
      {kManualCheck, "0.9", {kNone}, false},
      {kDownloadProgram, "1.0.0.0", {}, true},  // never compared: asks where to save
      {kDownloadProgram, "0.9", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.version);
    // A new ScriptedDialogs for each case clears the texts shown by the previous case and any
    // answers it left queued.
    dialogs = ScriptedDialogs();
    // No declines the update prompt. For kDownloadProgram no file is queued, so the save dialog
    // gets no file.
    dialogs.QueueAnswer(MsgResult::No);
    Offer(c.version);
    RunCheck(c.type);
    EXPECT_EQ(Shown(), c.shown);
    // Only kDownloadProgram asks where to save. It suggests the update folder and the
    // description's file name.
    EXPECT_EQ(dialogs.file_requests.size(), c.save_dialog ? 1u : 0u);
    if (c.save_dialog) {
      EXPECT_EQ(dialogs.file_requests[0].Folder, UpdateFolder());
      EXPECT_EQ(dialogs.file_requests[0].FileName, "new-prog");
    }
    EXPECT_FALSE(Exists(new_file));
    EXPECT_EQ(service->InstallerFileName(), "");
    // Nothing downloaded, no installer, and no copy of the description left in the update folder.
    EXPECT_FALSE(Exists(UpdateFolder() + "VARMELINOX_NORD5_User_config.txt"));
  }
}

TEST_F(CheckTest, ASignedNewerVersionIsInstalledAndStarted) {
  Offer("9.9.9.9");
  RunTimerCheck();  // "Update?" answered Yes
  EXPECT_EQ(Shown(), std::vector<std::string>{kAsk});
  EXPECT_EQ(ReadFile(new_file), new_program);
  const std::string script = service->InstallerFileName();
  // rfind with position 0 is a starts-with test: the script must be in the update folder and begin
  // with "nord5 config-install-".
  EXPECT_EQ(script.rfind(UpdateFolder() + "nord5 config-install-", 0), 0u) << script;
  EXPECT_NE(ReadFile(script).find(ShellQuote(UpdateFolder() + "nord5 config_v1.0.0.0")),
            std::string::npos);
  EXPECT_EQ(windows.events, (std::vector<std::string>{"create", "close", "about closed"}));
  EXPECT_EQ(windows.last_done, static_cast<std::int64_t>(new_program.size()));
  // The update folder is the user's alone.
  struct stat st {};
  ASSERT_EQ(::stat(UpdateFolder().c_str(), &st), 0);
  // Only the permission bits are compared: only the owner may read, write or enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(RunInstaller(), 1u);
  EXPECT_EQ(ReadFile(program), new_program);
  // Only "new\n": the new program started once and the old one never did.
  EXPECT_EQ(ReadFile(tmp / "prog dir/started.txt"), "new\n");
  EXPECT_EQ(ReadFile(UpdateFolder() + "nord5 config_v1.0.0.0"), old_program);
  // The installer script no longer exists after it has run.
  EXPECT_FALSE(Exists(script));
}

TEST_F(CheckTest, DescriptionsTheKeyDoesNotVouchForAreIgnored) {
  // A second TestKey gives a different public key, for the "signed with another key" case.
  const std::string other_key = TestKey().PublicKey();
  struct Case {
    const char* what;
    std::string published;
    std::string build_key;
    std::string manual;  // what a manual check says
  };
  const std::string newer = Description("9.9.9.9");
  const Case cases[] = {
      {"unsigned", newer, public_key, kUnverified},
      {"signature of other bytes",
       newer + "DescriptionSignature=" + key.SignBytes(Description("9.9.9.8")) + "\n", public_key,
       kUnverified},
      {"signed with another key", key.Sign(newer), other_key, kUnverified},
      {"no key in the build", key.Sign(newer), "", kUnverified},
      {"a signed older version", key.Sign(Description("0.9.0.0")), public_key, kNone},
  };
  // The program is served, so the log check below shows that it was never requested, not that it
  // was missing.
  Serve("new-prog", new_program);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Publish(c.published);
    // Takes effect in the Env() built by the next check.
    public_key = c.build_key;
    dialogs = ScriptedDialogs();
    RunTimerCheck();
    // An automatic check stays silent. Only the manual check below tells the user that the
    // description could not be verified.
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    RunCheck(kManualCheck);
    EXPECT_EQ(Shown(), std::vector<std::string>{c.manual});
    EXPECT_EQ(ReadFile(program), old_program);
    // The log covers every case and both checks, so no request for the program was made at any
    // point.
    EXPECT_EQ(Http().Log().find("new-prog"), std::string::npos);  // never fetched
    EXPECT_EQ(service->InstallerFileName(), "");
  }
}

TEST_F(CheckTest, AServedProgramOtherThanThePinnedOneIsNotInstalled) {
  struct Case {
    const char* what;
    std::string served;
  };
  // Same length with three bytes changed at offset 10, one byte longer, and one byte shorter.
  const Case cases[] = {
      {"other bytes", std::string(new_program).replace(10, 3, "xyz")},
      {"longer", new_program + "#"},
      {"shorter", new_program.substr(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs = ScriptedDialogs();
    Offer("9.9.9.9", {}, c.served);
    RunTimerCheck();
    // The user is asked before the download, so the prompt still appears. The mismatch is found
    // only after the download.
    EXPECT_EQ(Shown(), std::vector<std::string>{kAsk});
    EXPECT_FALSE(Exists(new_file));
    // No partial ".part" download is left behind either.
    EXPECT_FALSE(Exists(new_file + ".part"));
    EXPECT_EQ(service->InstallerFileName(), "");
    EXPECT_EQ(ReadFile(program), old_program);
  }
}

TEST_F(CheckTest, NamesFromTheServerNeverReachTheProgramsOwnFiles) {
  // The server proposes the installer's own name for the program and the settings file as a
  // help file, each signed and pinned; the program's files stay its own.
  SettingsValue(SettingsMode::Write, "Autoupdate", SettingsDefault(true));
  const std::string settings_before = ReadFile(tmp / "settings.ini");
  const std::string evil_settings = "[Program settings]\nAutoupdate=False\n";
  const std::string link = "http://" + Http().Host() + "/files/";
  // Every name below is signed and pinned, so only the name rules can stop them.
  Publish(key.Sign("[Program]\nVersion=9.9.9.9\nFileName=nord5 config.sh\nLinkFileName=" + link +
                   "nord5%20config.sh\n" + PinLines("File", new_program) +
                   Document("HelpFileEN", "settings.ini", evil_settings, "HelpFileVersionEN=2\n") +
                   Document("HelpFileLT", "VARMELINOX_NORD5_User_config.ini", evil_settings) +
                   Document("UpdateDescriptionFile", ".hidden.txt", "notes")));
  Serve("nord5 config.sh", new_program);
  RunTimerCheck();
  EXPECT_EQ(Shown(), std::vector<std::string>{kAsk});
  EXPECT_EQ(ReadFile(tmp / "settings.ini"), settings_before);
  // Neither document is even requested, so the names are refused before any download.
  EXPECT_EQ(Http().Log().find("settings.ini"), std::string::npos);
  EXPECT_EQ(Http().Log().find(".hidden.txt"), std::string::npos);
  EXPECT_FALSE(Exists(DataFolder() + "VARMELINOX_NORD5_User_config.ini"));
  // The program is saved under the local name plus ".new", not under the name the server gave.
  EXPECT_FALSE(Exists(UpdateFolder() + "nord5 config.sh"));
  EXPECT_EQ(ReadFile(new_file), new_program);

  EXPECT_EQ(RunInstaller(), 1u);
  EXPECT_EQ(ReadFile(program), new_program);
  EXPECT_EQ(ReadFile(tmp / "settings.ini"), settings_before);
}

TEST_F(CheckTest, DownloadProgramAsksToRestartAfterTheDownload) {
  Offer("1.0.0.0");
  // Queues the file chosen in the save dialog, so the download goes there instead of the update
  // folder.
  dialogs.QueueFile(tmp / "chosen prog");
  RunCheck(kDownloadProgram);  // "Reboot program now ?" answered Yes
  EXPECT_EQ(Shown(), std::vector<std::string>{"Reboot program now ?"});
  EXPECT_EQ(ReadFile(tmp / "chosen prog"), new_program);
  // The prepared installer works on the path the user chose.
  EXPECT_NE(ReadFile(service->InstallerFileName()).find(ShellQuote(tmp / "chosen prog")),
            std::string::npos);
}

TEST_F(CheckTest, TheFileServerComesFirst) {
  StartFtp();
  // When the FTP server is up, it is tried before the web address.
  ASSERT_TRUE(ftp->Running());
  Offer("9.9.9.9");
  RunCheck(kManualCheck);
  EXPECT_EQ(ReadFile(new_file), new_program);
  // The program is asked for under the description's name, whatever the local one.
  EXPECT_EQ(ftp->Log(), "VARMELINOX/VARMELINOX_NORD5_User_config.txt\nVARMELINOX/new-prog\n");
  // Nothing is asked of the web server when the FTP server answers.
  EXPECT_EQ(Http().Log(), "");
}

// Without StartFtp, Env points FtpHost at an unused port, so each download falls back to HTTP.
TEST_F(CheckTest, WithTheFileServerDownEveryDownloadUsesTheWebAddress) {
  Offer("9.9.9.9", Document("HelpFileEN", "help_en.txt", "help", "HelpFileVersionEN=3\n"));
  RunCheck(kManualCheck);
  // The order is the description, then the help file, then the program, each with the "?dl=1"
  // query.
  EXPECT_EQ(Http().Log(), "/desc.txt?dl=1\n/files/help_en.txt?dl=1\n/files/new-prog?dl=1\n");
  EXPECT_EQ(ReadFile(new_file), new_program);
  EXPECT_NE(service->InstallerFileName(), "");
}

TEST_F(CheckTest, TheWebDownloadTriesFourTimes) {
  Offer("9.9.9.9");
  // The ".failures" file makes the first three program requests fail, so only the fourth and last
  // try succeeds.
  WriteFile(www + "/files/new-prog.failures", "3");
  RunCheck(kAutomaticCheck);
  EXPECT_EQ(ReadFile(new_file), new_program);

  WriteFile(www + "/files/new-prog.failures", "4");
  // Empties the HTTP log, so the comparison below sees only this second check's requests.
  WriteFile(tmp / "www.http.log", "");
  RunCheck(kAutomaticCheck);
  // One description request and four program requests: with four failures every try fails, so no
  // installer is prepared.
  EXPECT_EQ(Http().Log(),
            "/desc.txt?dl=1\n/files/new-prog?dl=1\n/files/new-prog?dl=1\n"
            "/files/new-prog?dl=1\n/files/new-prog?dl=1\n");
  EXPECT_EQ(service->InstallerFileName(), "");
}

TEST_F(CheckTest, HelpFilesAreFetchedOnlyWhenChangedOrMissing) {
  Offer("1.0.0.0", Document("HelpFileLT", "help lt.txt", "pagalba", "HelpFileVersionLT=5\n") +
                       Document("HelpFileRU", "help_ru.txt", "spravka", "HelpFileVersionRU=2\n"));
  // The server does not have the RU help file, so its download fails.
  fs::remove(www + "/files/help_ru.txt");  // the server lacks it
  const std::string lt = DataFolder() + "help lt.txt";
  // Counts every occurrence in the whole log, searching again from one past each match.
  auto lt_fetches = [this] {
    const std::string log = Http().Log();
    std::size_t n = 0;
    for (auto at = log.find("/files/help%20lt.txt"); at != std::string::npos;
         at = log.find("/files/help%20lt.txt", at + 1))
      ++n;
    return n;
  };

  RunCheck(kAutomaticCheck);
  EXPECT_EQ(ReadFile(lt), "pagalba");
  // The recorded value is the full path in the data folder, not the bare name.
  EXPECT_EQ(Setting("HelpFileLT"), lt);
  EXPECT_EQ(Setting("HelpFileVersionLT"), "5");
  // A help file that did not arrive is not recorded, and its item stays hidden.
  EXPECT_EQ(Setting("HelpFileRU"), "");
  // An unrecorded version reads as "0", not as an empty string.
  EXPECT_EQ(Setting("HelpFileVersionRU"), "0");
  // Exactly one help item is shown: the one for the file that arrived.
  EXPECT_EQ(windows.events, std::vector<std::string>{"help 1"});
  EXPECT_EQ(lt_fetches(), 1u);

  RunCheck(kAutomaticCheck);  // same version, same path, file present: skipped
  EXPECT_EQ(lt_fetches(), 1u);

  fs::remove(lt);
  RunCheck(kAutomaticCheck);  // deleted: fetched again
  EXPECT_EQ(lt_fetches(), 2u);
  EXPECT_TRUE(Exists(lt));

  // The recorded version 4 no longer matches the offered 5, so the file counts as changed.
  SettingsValue(SettingsMode::Write, "HelpFileVersionLT", 4);
  RunCheck(kAutomaticCheck);  // another version: fetched again
  EXPECT_EQ(lt_fetches(), 3u);

  // The path and version still match, but the content no longer matches the pin.
  WriteFile(lt, "changed here");
  RunCheck(kAutomaticCheck);  // not the pinned file any more: fetched again
  EXPECT_EQ(lt_fetches(), 4u);
  EXPECT_EQ(ReadFile(lt), "pagalba");
}

TEST_F(CheckTest, DocumentsThatAreNotThePinnedOnesAreNeitherKeptNorRecorded) {
  const std::string notes = Document("UpdateDescriptionFile", "notes.txt", "the notes");
  const std::string help = Document("HelpFileEN", "help_en.pdf", "%PDF", "HelpFileVersionEN=2\n");
  // LT has a name, a link and a version but no pin lines. Its link points to the EN file.
  Offer("1.0.0.0", notes + help +
                       "HelpFileLT=help_lt.pdf\nLinkHelpFileLT=http://" + Http().Host() +
                       "/files/help_en.pdf\nHelpFileVersionLT=2\n");  // no pin
  // The served notes and help differ from the pinned content, so both downloads fail their pins.
  Serve("notes.txt", "other notes");
  Serve("help_en.pdf", "%PDF but not this one");
  RunCheck(kManualCheck);
  EXPECT_EQ(Shown(), std::vector<std::string>{kNone});
  for (const std::string& path :
       {UpdateFolder() + "notes.txt", DataFolder() + "help_en.pdf", DataFolder() + "help_lt.pdf"})
    EXPECT_FALSE(Exists(path)) << path;
  EXPECT_EQ(Setting("UpdateDescriptionFile"), "");
  EXPECT_EQ(Setting("HelpFileEN"), "");
  EXPECT_EQ(Setting("HelpFileLT"), "");
  // No help item is shown for documents that were not kept.
  EXPECT_EQ(windows.events, std::vector<std::string>{});
  // The unpinned one is not even fetched (the others are tried four times, as every web
  // download).
  const std::string log = Http().Log();
  // The unpinned LT file is never requested; the pinned EN file is requested.
  EXPECT_EQ(log.find("help_lt"), std::string::npos);
  EXPECT_NE(log.find("/files/help_en.pdf?dl=1\n"), std::string::npos);
}

TEST_F(CheckTest, ATruncatedProgramIsNotInstalled) {
  Offer("9.9.9.9");
  // The ".truncate" marker makes the server send less than the program, so the pinned size cannot
  // be met.
  WriteFile(www + "/files/new-prog.truncate", "");
  RunCheck(kManualCheck);
  EXPECT_EQ(Shown(), std::vector<std::string>{kAsk});
  EXPECT_FALSE(Exists(new_file));
  EXPECT_FALSE(Exists(new_file + ".part"));
  EXPECT_EQ(service->InstallerFileName(), "");
}

TEST_F(CheckTest, NamesWithAFolderPartAreIgnored) {
  const std::string link = "http://" + Http().Host() + "/files/new-prog";
  Serve("new-prog", new_program);
  // Each name has a folder part, even though the pins are valid.
  Publish(key.Sign("[Program]\nVersion=9.9.9.9\nFileName=../../../escaped\nLinkFileName=" + link +
                   "\n" + PinLines("File", new_program) +
                   "UpdateDescriptionFile=../notes.txt\nLinkUpdateDescriptionFile=" + link + "\n" +
                   PinLines("UpdateDescriptionFile", new_program) +
                   "HelpFileEN=../help.txt\nLinkHelpFileEN=" + link + "\n" +
                   PinLines("HelpFileEN", new_program)));
  RunCheck(kManualCheck);
  EXPECT_EQ(Shown(), std::vector<std::string>{kNone});
  // Only the description is fetched; none of the links is followed.
  EXPECT_EQ(Http().Log(), "/desc.txt?dl=1\n");
  EXPECT_FALSE(Exists(tmp / "escaped"));
  EXPECT_FALSE(Exists(tmp / "data/notes.txt"));
  EXPECT_FALSE(Exists(tmp / "data/help.txt"));
  EXPECT_EQ(service->InstallerFileName(), "");
}

TEST_F(CheckTest, ASignedProgramWithoutItsPinIsNotOffered) {
  const std::string link = "http://" + Http().Host() + "/files/new-prog";
  Serve("new-prog", new_program);
  // Signed by the key, but with only a Signature line and no size or hash pin lines.
  Publish(key.Sign("[Program]\nVersion=9.9.9.9\nFileName=new-prog\nLinkFileName=" + link +
                   "\nSignature=" + key.SignBytes(new_program) + "\n"));
  RunTimerCheck();
  // The timer check stays silent; the manual check reports the description as unverified.
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  RunCheck(kManualCheck);
  EXPECT_EQ(Shown(), std::vector<std::string>{kUnverified});
  EXPECT_EQ(Http().Log().find("new-prog"), std::string::npos);
  EXPECT_EQ(service->InstallerFileName(), "");
}

TEST_F(CheckTest, TheProgramsOwnSignatureIsStillCheckedWhenGiven) {
  const std::string bad = "The new program version could not be verified. Nothing was installed.";
  struct Case {
    const char* what;
    std::string signature_line;
    bool installed;
  };
  // The Signature line is checked when present; only "missing" relies on the pins alone.
  const Case cases[] = {
      {"good", "Signature=" + key.SignBytes(new_program) + "\n", true},
      {"other file", "Signature=" + key.SignBytes("something else") + "\n", false},
      {"missing", "", true},  // the pins alone vouch for the file
      {"garbage", "Signature=not base64!\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs = ScriptedDialogs();
    // Removes the file saved by the previous case, so Exists reflects this case only.
    fs::remove(new_file);
    Offer("9.9.9.9", c.signature_line);
    RunCheck(kManualCheck);
    EXPECT_EQ(Exists(new_file), c.installed);
    EXPECT_EQ(service->InstallerFileName().empty(), !c.installed);
    if (c.installed)
      EXPECT_EQ(Shown(), std::vector<std::string>{kAsk});
    else
      EXPECT_EQ(Shown(), (std::vector<std::string>{kAsk, bad}));
  }
}

TEST_F(CheckTest, AProgramFolderThatCannotBeWrittenGetsNoInstaller) {
  Offer("9.9.9.9");
  UpdateEnvironment env = Env();
  // A program folder that does not exist, so it cannot be written.
  env.program_path = tmp / "no such folder/nord5-config";
  RunCheck(kManualCheck, env);
  // The download is still kept, under the name of the program path given to the service plus
  // ".new".
  const std::string file = UpdateFolder() + "nord5-config.new";
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         kAsk, "The new program version was saved as \"" + file +
                                   "\". It was not installed, because the program's folder "
                                   "cannot be written."}));
  EXPECT_EQ(ReadFile(file), new_program);
  EXPECT_EQ(service->InstallerFileName(), "");
}

TEST_F(CheckTest, AnUpdateFolderOthersCanWriteIsNotUsed) {
  Offer("9.9.9.9");
  fs::create_directories(UpdateFolder());
  // Makes the update folder writable by everyone before any check runs.
  ASSERT_EQ(::chmod(UpdateFolder().c_str(), 0777), 0);
  RunTimerCheck();
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  RunCheck(kManualCheck);
  const std::string folder = UpdateFolder();
  EXPECT_EQ(Shown(), std::vector<std::string>{
                         "The update folder \"" + folder +
                         "\" is not yours alone (it belongs to another user, or others may write "
                         "to it). Updates are not checked."});
  // The folder is checked before anything is requested from the network.
  EXPECT_EQ(Http().Log(), "");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u);  // left as it was: the user decides

  // A link in its place is not the user's folder either.
  fs::remove_all(folder);
  fs::create_directories(tmp / "elsewhere");
  // The update folder is replaced by a symbolic link to a folder the user owns.
  fs::create_directory_symlink(tmp / "elsewhere", tmp / "data/VARMELINOX_NORD5_User_config/updates");
  dialogs = ScriptedDialogs();
  RunCheck(kManualCheck);
  // One message again, and still no requests.
  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Http().Log(), "");
}

TEST_F(CheckTest, ABuildWithoutAnUpdateServerSaysSoOnManualChecks) {
  UpdateEnvironment env = Env();
  // Both sources are emptied, so the build has no update server.
  env.deployment.DescriptionUrl.clear();
  env.deployment.FtpHost.clear();
  RunTimerCheck(env);
  // The automatic check says nothing; manual and download checks report the missing server.
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  for (int type : {kManualCheck, kDownloadProgram}) {
    dialogs = ScriptedDialogs();
    RunCheck(type, env);
    EXPECT_EQ(Shown(), std::vector<std::string>{kNoServer});
  }
}

TEST_F(CheckTest, AMissingDescriptionIsNotDetected) {
  RunCheck(kManualCheck);
  EXPECT_EQ(Shown(), std::vector<std::string>{kNone});
  // With no description published, the four tries of every web download show as four requests.
  EXPECT_EQ(Http().Log(), "/desc.txt?dl=1\n/desc.txt?dl=1\n/desc.txt?dl=1\n/desc.txt?dl=1\n");
}
