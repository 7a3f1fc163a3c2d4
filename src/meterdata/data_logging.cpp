#include "meterdata/data_logging.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <span>

#include "foundation/atomic_file.h"
#include "foundation/number_format.h"
#include "foundation/platform/system.h"
#include "foundation/settings.h"
#include "mbus/dates.h"
#include "mbus/decoder.h"

namespace nord5 {

std::string LogField(const std::string& text) {
  bool quote = false;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '"' || c == ';') {
      quote = true;
      break;
    }
  }
  if (!quote) return text;
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::string LogValue(const std::string& value_text) {
  const auto v = ParseFloat(value_text);
  if (!v || !std::isfinite(*v)) return {};
  const double t = std::trunc(*v);
  if (t == 0) return "0";  // also -0.9, which would print as "-0"
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", t);
  return text;
}

std::string LogHeaderLine(const TFullRecord& DR) {
  std::string line = LogField("Time");
  for (int i = 0; i < DR.Count; ++i) {
    const TTableRecord& r = DR.Rec[static_cast<std::size_t>(i)];
    line += ';';
    line += LogField(r.Name + "," + r.Units);
  }
  return line;
}

std::string LogDataLine(const DateTime& when, const TFullRecord& DR) {
  std::string line = LogField(FormatDateAndTime(when));
  for (int i = 0; i < DR.Count; ++i) {
    line += ';';
    line += LogField(LogValue(VariantToText(DR.Rec[static_cast<std::size_t>(i)].Value)));
  }
  return line;
}

std::string LogEventLine(const DateTime& when, const std::string& text) {
  return FormatDateAndTime(when) + ";" + text;
}

std::string ReceivedCountText(int count) {
  char text[64];
  std::snprintf(text, sizeof text, kTextReceivedCount, count);
  return text;
}

bool AppendLine(const std::string& file, const std::string& text, std::string* error) {
  if (file.empty()) return false;
  // One write per line, whole or not at all (a half line would glue the next line onto it),
  // never blocking (a FIFO without a reader fails at once).
  return AppendToFile(file, text + "\r\n", error);
}

std::int64_t LogIntervalMs(const std::string& seconds_text) {
  constexpr long long kMaxSeconds = kMaxLogIntervalMs / 1000;
  if (const auto v = ParseInt(seconds_text)) {
    if (*v <= 0) return 0;
    return *v > kMaxSeconds ? kMaxLogIntervalMs : static_cast<std::int64_t>(*v) * 1000;
  }
  // Digits that no 64-bit number holds still ask for a long pause, not for the default.
  const auto first = seconds_text.find_first_not_of(' ');
  if (first == std::string::npos) return 1000;
  const std::string digits =
      seconds_text.substr(first, seconds_text.find_last_not_of(' ') + 1 - first);
  return digits.find_first_not_of("0123456789") == std::string::npos ? kMaxLogIntervalMs : 1000;
}

std::optional<std::string> ChooseLogFile(Dialogs& dialogs, const std::string& default_folder) {
  FileDialogRequest req;
  req.Save = true;
  req.Title = kTextLogDialogTitle;
  req.Folder = SettingsValue(SettingsMode::Read, kLogFolderSetting, default_folder).Text();
  req.DefaultExt = "txt";
  req.Filter = kTextLogFilter;
  req.FilterIndex = 1;
  const auto chosen = dialogs.FileDialog(req);
  if (!chosen || chosen->Path.empty()) return std::nullopt;
  const std::string& path = chosen->Path;
  const PathKind kind = KindOfPath(path);
  if (kind != PathKind::None) {
    std::string question = kTextLogRewrite;
    question.replace(question.find("%s"), 2, path);
    if (!dialogs.AskYesNo(question)) return std::nullopt;
    // Only a regular file is deleted: a folder, a device or a FIFO given as the log file is not.
    if (kind != PathKind::Regular || !RemoveFile(path)) {
      dialogs.Error("Cannot rewrite \"" + path + "\"");
      return std::nullopt;
    }
  }
  SettingsValue(SettingsMode::Write, kLogFolderSetting, FolderOf(path));
  return path;
}

TDataLogger::TDataLogger(TProtocolEngine& engine, Timers& timers, const Clock& clock)
    : engine_(engine), timers_(timers), clock_(clock) {}

TDataLogger::~TDataLogger() {
  if (timer_) timers_.Stop(*timer_);
}

void TDataLogger::Start(const std::string& file, std::int64_t interval_ms) {
  receive_count_ = 0;
  if (show_status) show_status(ReceivedCountText(receive_count_));
  file_ = file;
  header_.clear();
  header_missing_ = false;
  active_ = true;
  interval_ms_ = interval_ms;
  engine_.LogCycle(true);
}

bool TDataLogger::Stop() {
  if (timer_) timers_.Stop(*timer_);
  timer_.reset();
  const bool was = active_;
  active_ = false;
  engine_.StopExchange();
  return was;
}

void TDataLogger::DecodeLogRecord(const std::uint8_t* frame, int limit) {
  DecodeMBusData(std::span<const std::uint8_t>(frame, static_cast<std::size_t>(limit) + 2), limit,
                 false, [this](std::int32_t ID, std::int32_t MBusA, const TFullRecord& DR) {
                   return LogDeviceRecord(ID, MBusA, DR);
                 });
}

bool TDataLogger::LogDeviceRecord(std::int32_t, std::int32_t, const TFullRecord& DR) {
  try {
    if (feed) feed(DR);
  } catch (const std::exception&) {
    // The archive window's failure does not cost the file its line.
  }
  header_ = LogHeaderLine(DR);
  if (!WriteLine(LogDataLine(clock_.LocalTime(), DR), true)) return true;
  ++receive_count_;
  if (show_status) show_status(ReceivedCountText(receive_count_));
  if (on_reading) on_reading(receive_count_);
  return true;
}

bool TDataLogger::LogEvent(const std::string& text) {
  // The engine's note of a silent meter belongs to a logging reading only.
  if (!active_) return true;
  return WriteLine(LogEventLine(clock_.LocalTime(), text), false);
}

bool TDataLogger::WriteLine(const std::string& line, bool data) {
  std::string why;
  const bool ok = [&] {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(FsPath(file_), ec);
    const bool fresh = ec ? !std::filesystem::exists(FsPath(file_), ec) : size == 0;
    if (fresh) {
      // A new or empty file starts with the header. Before the first reading of the run it is
      // not known yet: then the header goes on top when that reading comes.
      header_missing_ = header_.empty();
      if (!header_missing_ && !AppendLine(file_, header_, &why)) return false;
      return AppendLine(file_, line, &why);
    }
    if (header_missing_ && data) {
      // Only the event lines of this run are in the file: the header is put in front of them.
      const auto old = ReadRegularFile(file_, kMaxHeaderlessBytes);
      if (old) {
        const std::string all = header_ + "\r\n" + *old + line + "\r\n";
        if (!WriteFileAtomically(file_, all.data(), all.size())) {
          why = "cannot replace the file";
          return false;
        }
        header_missing_ = false;
        return true;
      }
      header_missing_ = false;  // too long to rewrite: the lines go on without a header
    }
    return AppendLine(file_, line, &why);
  }();
  if (!ok && on_write_failed) on_write_failed(why);
  return ok;
}

void TDataLogger::StartTimer() {
  if (timer_) timers_.Stop(*timer_);
  timer_.reset();
  if (!active_ || interval_ms_ <= 0) return;
  timer_ = timers_.Start(interval_ms_, false, [this] { OnTimer(); });
}

void TDataLogger::ExchangeEnded() {
  if (!active_ || timer_) return;
  if (interval_ms_ > 0) {
    // A reading cut short (the port closed for a plugged device, advanced mode switched off) or
    // another exchange in between: the next reading follows after the pause.
    StartTimer();
    return;
  }
  // A pause of 0 has no next reading: the run is over.
  if (end_logging)
    end_logging();
  else
    Stop();
}

void TDataLogger::OnTimer() {
  timer_.reset();
  if (!active_) return;
  // Another exchange runs (one the user started during the pause): its end starts the pause
  // again instead of this reading taking over its telegrams.
  if (engine_.Running()) return;
  engine_.LogCycle(!always_select || always_select());
}

}  // namespace nord5
