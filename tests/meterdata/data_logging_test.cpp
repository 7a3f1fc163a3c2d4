// Periodic data logging on the manual clock: the real driver and engine talk to the virtual
// meter over the in-memory line, the logger writes a real file.
#include "meterdata/data_logging.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/texts.h"
#include "foundation/clock.h"
#include "foundation/dialogs.h"
#include "foundation/meter_image.h"
#include "foundation/settings.h"
#include "foundation/timers.h"
#include "sim/sim_serial_line.h"
#include "sim/virtual_meter.h"
#include "transport/comm_port.h"
#include "transport/port_list.h"
#include "transport/trace_hook.h"

namespace nord5 {
namespace {

namespace fs = std::filesystem;

TEST(LogFormat, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"12", "12"},
      {"DeviceID,", "DeviceID,"},
      {"Energy,kWh", "Energy,kWh"},
      {"Flow temperature,\xC2\xB0" "C", "\"Flow temperature,\xC2\xB0" "C\""},
      {"2024-03-15 13:45:00", "\"2024-03-15 13:45:00\""},
      {"a;b", "\"a;b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"tab\there", "\"tab\there\""},
  };
  for (const Case& c : cases) EXPECT_EQ(LogField(c.in), c.out) << c.in;
}

TEST(LogFormat, ValuesAreTruncatedIntegersOrEmpty) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"12.345", "12"},  {"-0.9", "0"},       {"-12.7", "-12"},  {"0001", "1"},
      {"1234567", "1234567"}, {"2024-03-15", ""}, {"- - -", ""},  {"0A1F", ""},
      {"", ""},          {"12,5", ""},        {"1e3", "1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogValue(c.in), c.out) << c.in;
}

TEST(LogFormat, IntervalFromTheSecondsField) {
  struct Case {
    const char* in;
    std::int64_t ms;
  } cases[] = {
      {"10", 10000},
      {"0", 0},
      {"", 1000},
      {"abc", 1000},
      // Beyond the 24.8 days of an int of milliseconds.
      {"2147484", 2147484000},
      {"8640000", 8640000000},
      {"1000000000000", kMaxLogIntervalMs},
      {"99999999999999999999", kMaxLogIntervalMs},  // more digits than a number holds
  };
  for (const Case& c : cases) EXPECT_EQ(LogIntervalMs(c.in), c.ms) << c.in;
}

// What the window does for the engine while logging.
class LoggingHost final : public EngineHost {
 public:
  Dialogs& GetDialogs() override { return dialogs; }
  EngineInputs Inputs() override { return inputs; }
  void SetStatusText(int panel, const std::string& text) override {
    if (panel == 1) status1 = text;
  }
  void TraceText(const std::string& text) override { traces.push_back(text); }
  void LogEvent(const std::string& text) override {
    if (logger && !logger->LogEvent(text)) ++event_failures;
  }
  bool LoggingIdle() override { return !logger || !logger->Active(); }
  void UncheckLogging() override {
    inputs.LoggingChecked = false;
    if (logger) logger->Stop();
  }
  void StartLoggingTimer() override {
    if (logger) logger->StartTimer();
  }
  void DecodeLogRecord(const std::uint8_t* frame, int limit) override {
    if (logger) logger->DecodeLogRecord(frame, limit);
  }
  void ExchangeStopped() override {
    if (logger) logger->ExchangeEnded();
  }

  ScriptedDialogs dialogs;
  EngineInputs inputs;
  std::string status1;
  std::vector<std::string> traces;
  int event_failures = 0;
  TDataLogger* logger = nullptr;
};

struct Telegram {
  std::int64_t at;
  int direction;
  std::vector<std::uint8_t> bytes;
};

class LoggingBench : public ::testing::Test {
 protected:
  static constexpr const char* kPort = "TESTPORT";

  void Make(sim::MeterOptions options = {}) {
    dir_ = fs::temp_directory_path() / ("nord5-logging-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetSettingsFileForTesting((dir_ / "settings.ini").string());
    meter_ = std::make_unique<sim::VirtualMeter>(options, clock_);
    PortDiscovery where;
    where.SysTtyRoot = "/nonexistent-nord5-tty";
    where.WithVirtualPorts = false;
    auto list = std::make_unique<TPortList>(where);
    list->AddExtraPort(kPort);
    port_ = std::make_unique<TCommPort>(
        clock_, timers_,
        [this](const std::string&) -> std::unique_ptr<SerialLine> {
          auto line = std::make_unique<sim::SimSerialLine>(*meter_, clock_);
          line->SetOpenFails(open_fails_);
          return line;
        },
        std::move(list));
    port_->SetPort(kPort);
    engine_ = std::make_unique<TProtocolEngine>(host_, *port_, clock_);
    engine_->Install();
    logger_ = std::make_unique<TDataLogger>(*engine_, timers_, clock_);
    logger_->always_select = [this] { return always_select_; };
    logger_->show_status = [this](const std::string& t) { host_.status1 = t; };
    host_.logger = logger_.get();
    host_.inputs.LoggingChecked = true;
    clock_.SetNow(10000);
    SetTraceBytesHook([this](int d, const std::uint8_t* b, std::size_t n) {
      if (d == kTraceReceived && !wire_.empty() && wire_.back().direction == d &&
          clock_.NowMs() - wire_.back().at < 100) {
        wire_.back().bytes.insert(wire_.back().bytes.end(), b, b + n);
        return;
      }
      wire_.push_back({clock_.NowMs(), d, {b, b + n}});
    });
  }

  void TearDown() override {
    SetTraceBytesHook({});
    logger_.reset();
    engine_.reset();
    port_.reset();
    fs::remove_all(dir_);
  }

  // Runs the clock until `n` lines have been counted or `limit_ms` have passed.
  void RunUntilCount(int n, std::int64_t limit_ms = 120000) {
    const std::int64_t end = clock_.NowMs() + limit_ms;
    while (logger_->ReceiveCount() < n && clock_.NowMs() < end) timers_.RunFor(1);
  }

  std::vector<std::string> Lines() const {
    std::ifstream in(file_, std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
      const std::size_t end = all.find("\r\n", at);
      if (end == std::string::npos) {
        EXPECT_EQ(at, all.size()) << "text after the last CR LF";
        break;
      }
      out.push_back(all.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }

  std::vector<Telegram> Sent() const {
    std::vector<Telegram> out;
    for (const auto& t : wire_)
      if (t.direction == kTraceSent) out.push_back(t);
    return out;
  }

  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted) {
        if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          field += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ';') {
        out.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    out.push_back(field);
    return out;
  }

  ManualClock clock_;
  ManualTimers timers_{clock_};
  LoggingHost host_;
  std::unique_ptr<sim::VirtualMeter> meter_;
  std::unique_ptr<TCommPort> port_;
  std::unique_ptr<TProtocolEngine> engine_;
  std::unique_ptr<TDataLogger> logger_;
  std::vector<Telegram> wire_;
  fs::path dir_;
  std::string file_;
  bool always_select_ = true;
  bool open_fails_ = false;
};

TEST_F(LoggingBench, NewFileGetsTheHeaderThenOneIntegerLinePerReading) {
  Make();
  file_ = (dir_ / "log.csv").string();
  logger_->Start(file_, 1000);
  EXPECT_EQ(host_.status1, "Received count: 0");
  RunUntilCount(3);
  ASSERT_EQ(logger_->ReceiveCount(), 3);
  EXPECT_EQ(host_.status1, "Received count: 3");

  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  const auto header = Split(lines[0]);
  ASSERT_GE(header.size(), 5u);
  EXPECT_EQ(header[0], "Time");
  EXPECT_EQ(header[1], "DeviceID,");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // The date and time has a blank, so it is always quoted; every other field is an integer
    // or empty.
    EXPECT_EQ(lines[i].substr(0, 1), "\"") << lines[i];
    const auto fields = Split(lines[i]);
    ASSERT_EQ(fields.size(), header.size()) << lines[i];
    EXPECT_EQ(fields[0], "2024-03-15 13:45:00");
    for (std::size_t f = 1; f < fields.size(); ++f)
      EXPECT_EQ(fields[f].find_first_not_of("-0123456789"), std::string::npos)
          << header[f] << " = " << fields[f];
    char id[16];
    std::snprintf(id, sizeof id, "%x", meter_->Identification());  // BCD digits
    EXPECT_EQ(fields[1], std::to_string(std::stoll(id)));
  }
  // Between readings the status panel keeps the count instead of "Done".
  EXPECT_TRUE(logger_->Active());
  EXPECT_FALSE(port_->IsOpen());
  EXPECT_EQ(host_.status1, "Received count: 3");
}

TEST_F(LoggingBench, PauseRunsFromTheEndOfOneReadingToTheStartOfTheNext) {
  Make();
  file_ = (dir_ / "log.txt").string();
  always_select_ = false;
  logger_->Start(file_, 10000);
  RunUntilCount(2, 60000);
  ASSERT_EQ(logger_->ReceiveCount(), 2);
  // Reading 1: link start-up, readout selection, data request; reading 2: data request only.
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].bytes[0], 0x10);
  EXPECT_EQ(sent[0].bytes[1], 0x40);
  EXPECT_EQ(sent[3].bytes[0], 0x10);
  EXPECT_EQ(sent[3].bytes[1] & 0xCF, 0x4B);  // REQ_UD2 with either frame count bit
  std::int64_t last_answer = -1;
  for (const auto& t : wire_)
    if (t.direction == kTraceReceived && t.at < sent[3].at) last_answer = t.at;
  ASSERT_GE(last_answer, 0);
  // The pause, then the 100 ms from the start of the exchange to its first telegram.
  EXPECT_GE(sent[3].at - last_answer, 10000);
  EXPECT_LE(sent[3].at - last_answer, 10200);
}

TEST_F(LoggingBench, SilentMeterGetsTimeoutsThenARestartAndLoggingGoesOn) {
  sim::MeterOptions silent;
  silent.mute = true;
  Make(silent);
  file_ = (dir_ / "log.txt").string();
  logger_->Start(file_, 1000);
  // Ten unanswered telegrams, then the restart's first one.
  while (Sent().size() < 11 && clock_.NowMs() < 60000) timers_.RunFor(1);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 11u);
  for (std::size_t i = 1; i < 10; ++i) {
    EXPECT_GE(sent[i].at - sent[i - 1].at, 1000);
    EXPECT_LE(sent[i].at - sent[i - 1].at, 1010);
  }
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 9u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(lines[i], "2024-03-15 13:45:00;Timeout");
  EXPECT_EQ(lines[8], "2024-03-15 13:45:00;Repeat log command");
  EXPECT_TRUE(port_->IsOpen());
  EXPECT_TRUE(host_.dialogs.shown.empty());
  EXPECT_EQ(logger_->ReceiveCount(), 0);
}

TEST_F(LoggingBench, StopDuringThePauseSendsNothingMore) {
  Make();
  file_ = (dir_ / "log.txt").string();
  logger_->Start(file_, 5000);
  RunUntilCount(1);
  ASSERT_FALSE(port_->IsOpen());  // pausing
  const std::size_t sent = Sent().size();
  EXPECT_TRUE(logger_->Stop());
  EXPECT_FALSE(logger_->Stop());  // "Logging data stop" only once
  timers_.RunFor(20000);
  EXPECT_EQ(Sent().size(), sent);
  EXPECT_EQ(logger_->ReceiveCount(), 1);
  EXPECT_EQ(host_.status1, "Done");
}

TEST_F(LoggingBench, PauseOfZeroEndsTheRunAfterItsReading) {
  Make();
  int ended = 0;
  logger_->end_logging = [&] {
    ++ended;
    logger_->Stop();
  };
  file_ = (dir_ / "log.txt").string();
  logger_->Start(file_, 0);
  RunUntilCount(1);
  timers_.RunFor(30000);
  EXPECT_EQ(logger_->ReceiveCount(), 1);
  EXPECT_EQ(Lines().size(), 2u);
  EXPECT_FALSE(logger_->Active());
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Sent().size(), 3u);
}

// The port closed in the middle of a reading (a plugged USB device, advanced mode switched off):
// the next reading follows after the pause.
TEST_F(LoggingBench, ReadingCutShortIsFollowedByTheNext) {
  Make();
  file_ = (dir_ / "log.txt").string();
  logger_->Start(file_, 2000);
  while (Sent().size() < 2 && clock_.NowMs() < 60000) timers_.RunFor(1);
  ASSERT_TRUE(port_->IsOpen());
  engine_->StopExchange();
  const std::int64_t cut = clock_.NowMs();
  RunUntilCount(1, 10000);
  EXPECT_EQ(logger_->ReceiveCount(), 1);
  EXPECT_TRUE(logger_->Active());
  const auto sent = Sent();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_GE(sent[2].at - cut, 2000);
  EXPECT_EQ(sent[2].bytes[1], 0x40);  // begins again with the link start-up
}

// Only logging readings write to the file: a step of another operation that meets a silent meter
// (during the pause or after the logging) ends with "Device can't answer", not with log lines.
TEST_F(LoggingBench, OtherExchangesWriteNoLogLines) {
  Make();
  file_ = (dir_ / "log.txt").string();
  logger_->Start(file_, 600000);
  RunUntilCount(1);
  ASSERT_EQ(Lines().size(), 2u);
  sim::MeterOptions silent;
  silent.mute = true;
  meter_ = std::make_unique<sim::VirtualMeter>(silent, clock_);
  host_.inputs.TimeCorrection = 1;
  for (const bool logging : {true, false}) {
    if (!logging) {
      logger_->Stop();
      host_.inputs.LoggingChecked = false;
    }
    host_.dialogs.shown.clear();
    engine_->SetTime();
    while (port_->IsOpen() && clock_.NowMs() < 200000) timers_.RunFor(1);
    EXPECT_EQ(host_.dialogs.Texts(), std::vector<std::string>{std::string(kTextDeviceCantAnswer)})
        << logging;
    EXPECT_EQ(Lines().size(), 2u) << logging;
    EXPECT_EQ(logger_->Active(), logging);
  }
}

// An operation the user starts during the pause keeps the line: the pause ending in the middle
// of it does not take over its telegrams; the next reading follows a pause after its end.
TEST_F(LoggingBench, PauseEndingDuringAnotherExchangeWaitsForIt) {
  Make();
  file_ = (dir_ / "log.txt").string();
  logger_->Start(file_, 1000);
  RunUntilCount(1);
  host_.inputs.TimeCorrection = 1;
  engine_->SetTime();  // the time, then the whole configuration read back: several seconds
  while (port_->IsOpen() && clock_.NowMs() < 200000) timers_.RunFor(1);
  EXPECT_TRUE(engine_->State().NoConfiguration);
  EXPECT_TRUE(host_.dialogs.shown.empty());
  EXPECT_EQ(logger_->ReceiveCount(), 1);
  const std::int64_t ended = clock_.NowMs();
  const std::size_t sent = Sent().size();
  RunUntilCount(2);
  EXPECT_EQ(logger_->ReceiveCount(), 2);
  ASSERT_GT(Sent().size(), sent);
  EXPECT_GE(Sent()[sent].at - ended, 1000);
}

// The meter silent at the start: the run's first lines are "Timeout" lines, and the header still
// comes first.
TEST_F(LoggingBench, EventLinesBeforeTheFirstReadingGetTheHeaderAbove) {
  Make();
  file_ = (dir_ / "log.txt").string();
  logger_->Start(file_, 1000);
  ASSERT_TRUE(logger_->LogEvent("Timeout"));
  ASSERT_TRUE(logger_->LogEvent("Timeout"));
  RunUntilCount(2);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 15), "Time;DeviceID,;");
  EXPECT_EQ(lines[1], "2024-03-15 13:45:00;Timeout");
  EXPECT_EQ(lines[2], "2024-03-15 13:45:00;Timeout");
  EXPECT_EQ(lines[3][0], '"');
  EXPECT_EQ(lines[4][0], '"');

  // The file emptied while the meter is silent: the known header comes before the event line.
  std::filesystem::resize_file(file_, 0);
  ASSERT_TRUE(logger_->LogEvent("Timeout"));
  const auto again = Lines();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0], lines[0]);
  EXPECT_EQ(again[1], "2024-03-15 13:45:00;Timeout");
}

TEST_F(LoggingBench, PortThatCannotOpenStopsLogging) {
  open_fails_ = true;
  Make();
  file_ = (dir_ / "log.txt").string();
  logger_->Start(file_, 1000);
  EXPECT_FALSE(logger_->Active());
  EXPECT_FALSE(host_.inputs.LoggingChecked);
  EXPECT_EQ(host_.dialogs.Texts(), std::vector<std::string>{std::string(kTextCantOpenPort)});
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(LoggingBench, LinesThatCannotBeWrittenAreLostAndNotCounted) {
  Make();
  std::vector<std::string> failures;
  logger_->on_write_failed = [&](const std::string& why) { failures.push_back(why); };
  file_ = (dir_ / "no-such-folder" / "log.txt").string();
  logger_->Start(file_, 1000);
  timers_.RunFor(5000);
  EXPECT_EQ(logger_->ReceiveCount(), 0);
  EXPECT_TRUE(logger_->Active());  // still reading
  EXPECT_FALSE(logger_->LogEvent("Timeout"));
  ASSERT_GE(failures.size(), 2u);
  EXPECT_EQ(failures.back(), "No such file or directory");
}

// A disk that fills up and frees again, as a file size limit of a child process: a line is written
// whole or not at all, and the file gets its header although the first try to write it failed.
class FileSizeLimit : public LoggingBench {
 protected:
  // Runs `steps` in a child process whose files may not grow beyond what `limit` sets (writes
  // beyond it fail with EFBIG instead of a signal), and waits for it.
  static void InChild(const std::function<void(const std::function<void(rlim_t)>& limit)>& steps) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      steps([](rlim_t bytes) {
        rlimit r{};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = std::min(bytes, r.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &r);
      });
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
};

TEST_F(FileSizeLimit, LineThatDoesNotFitLeavesNoPieceToGlueTheNextOnto) {
  Make();
  file_ = (dir_ / "log.txt").string();
  const std::string a(40, 'a'), b(40, 'b'), c(40, 'c');
  InChild([&](const auto& limit) {
    limit(60);
    if (!AppendLine(file_, a)) ::_exit(2);
    std::string why;
    if (AppendLine(file_, b, &why) || why.empty()) ::_exit(3);  // 18 bytes would still fit
  });
  EXPECT_EQ(fs::file_size(file_), 42u);
  ASSERT_TRUE(AppendLine(file_, c));
  EXPECT_EQ(Lines(), (std::vector<std::string>{a, c}));
}

TEST_F(FileSizeLimit, HeaderThatCouldNotBeWrittenComesWithTheNextReading) {
  Make();
  file_ = (dir_ / "log.txt").string();
  InChild([&](const auto& limit) {
    limit(20);  // less than the header
    logger_->Start(file_, 1000);
    RunUntilCount(1, 3000);  // the reading comes, its lines do not fit
    if (logger_->ReceiveCount() != 0) ::_exit(2);
    limit(RLIM_INFINITY);
    RunUntilCount(1);
    if (logger_->ReceiveCount() != 1) ::_exit(3);
  });
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 15), "Time;DeviceID,;");
  EXPECT_EQ(lines[1][0], '"');
}

TEST_F(LoggingBench, SaveDialogAndItsRewriteQuestion) {
  Make();
  const fs::path existing = dir_ / "old.csv";
  std::ofstream(existing) << "old\r\n";

  // Cancelled.
  EXPECT_FALSE(ChooseLogFile(host_.dialogs, "/start/"));
  ASSERT_EQ(host_.dialogs.file_requests.size(), 1u);
  EXPECT_EQ(host_.dialogs.file_requests[0].Title, "Log device data");
  EXPECT_EQ(host_.dialogs.file_requests[0].Folder, "/start/");
  EXPECT_EQ(host_.dialogs.file_requests[0].Filter, "Excel csv (*.csv)|*.csv|All files (*.*)|*.*");

  // An existing file, answered No: kept.
  host_.dialogs.QueueFile(existing.string());
  host_.dialogs.QueueAnswer(MsgResult::No);
  EXPECT_FALSE(ChooseLogFile(host_.dialogs, "/start/"));
  ASSERT_EQ(host_.dialogs.shown.size(), 1u);
  EXPECT_EQ(host_.dialogs.shown[0].Text,
            "File name exists.\r\"" + existing.string() + "\"\r rewrite?");
  EXPECT_TRUE(fs::exists(existing));

  // Yes: deleted, so logging starts afresh with a header; the folder is remembered.
  host_.dialogs.QueueFile(existing.string());
  host_.dialogs.QueueAnswer(MsgResult::Yes);
  EXPECT_EQ(ChooseLogFile(host_.dialogs, "/start/"), existing.string());
  EXPECT_FALSE(fs::exists(existing));
  EXPECT_EQ(SettingsValue(SettingsMode::Read, "LogDeviceData", "").Text(), dir_.string() + "/");
  file_ = existing.string();
  logger_->Start(file_, 1000);
  RunUntilCount(1);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 15), "Time;DeviceID,;");

  // A folder given as the file is never deleted.
  host_.dialogs.QueueFile(dir_.string());
  host_.dialogs.QueueAnswer(MsgResult::Yes);
  EXPECT_FALSE(ChooseLogFile(host_.dialogs, "/start/"));
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(LoggingBench, AFifoWithoutReaderDoesNotHang) {
  Make();
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(AppendLine(fifo.string(), "x"));
}

}  // namespace
}  // namespace nord5
