#include "history/history_recorder.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "foundation/atomic_file.h"
#include "foundation/settings.h"
#include "history/config_compare.h"

#ifndef NORD5_PROGRAM_VERSION
#define NORD5_PROGRAM_VERSION "0.0.0.0"
#endif

namespace nord5 {
namespace {

constexpr std::size_t kCfgIdentification = 0xE0;  // 10E0h, 4 bytes little-endian

std::string TwoDigits(int v) {
  char t[8];
  std::snprintf(t, sizeof t, "%02d", v);
  return t;
}

std::string IsoTime(const DateTime& t) {
  return std::to_string(t.Year) + "-" + TwoDigits(t.Month) + "-" + TwoDigits(t.Day) + "T" +
         TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" + TwoDigits(t.Second) + "Z";
}

std::string Stamp(const DateTime& t) {
  return std::to_string(t.Year) + TwoDigits(t.Month) + TwoDigits(t.Day) + "T" + TwoDigits(t.Hour) +
         TwoDigits(t.Minute) + TwoDigits(t.Second) + "Z";
}

// An image address of a byte at meter address `address` in the configuration or calibration
// block; nothing for other memory (RAM, service variables).
std::optional<std::size_t> ImageOffsetOf(std::uint32_t address) {
  if (address >= kCfgAddress && address < kCfgAddress + kCfgSize)
    return kCfgOffset + (address - kCfgAddress);
  if (address >= kCoefAddress && address < kCoefAddress + kCoefSize)
    return kCoefOffset + (address - kCoefAddress);
  return std::nullopt;
}

// Only 8 hexadecimal digits name a folder.
bool UsableId(const std::string& id) {
  if (id.size() != 8) return false;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::string HistoryFolder() { return DataFolder() + "history/"; }

const std::string& HistoryProgramVersion() {
  static const std::string v = NORD5_PROGRAM_VERSION;
  return v;
}

std::string ImageIdentification(const MeterImage& image) {
  char t[16];
  std::snprintf(t, sizeof t, "%08X", image.Cfg<std::uint32_t>(kCfgIdentification));
  return t;
}

HistoryRecorder::HistoryRecorder(std::string folder, const Clock& clock,
                                 std::function<LineContext()> line)
    : folder_(std::move(folder)), clock_(clock), line_(std::move(line)) {
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

void HistoryRecorder::ConfigurationRead(const MeterImage& image) {
  last_read_id_ = ImageIdentification(image);
  known_[last_read_id_] = image;
}

std::optional<MeterImage> HistoryRecorder::NewestAfter(const std::string& id) const {
  JournalReader reader(JournalPath());
  std::optional<MeterImage> newest;
  for (const JournalEntry& e : reader.ReadNew()) {
    if (e.id_after != id || e.after.empty()) continue;
    std::string error;
    if (auto image = ReadConfigurationImage(folder_ + e.after, error)) newest = *image;
  }
  return newest;
}

std::string HistoryRecorder::Keep(const std::string& id, const std::string& stamp,
                                  const char* what, const MeterImage& image) {
  const std::string folder = (UsableId(id) ? id : std::string("unknown")) + "/";
  std::error_code ec;
  std::filesystem::create_directories(folder_ + folder, ec);
  MeterImage copy = image;
  copy.Set<std::uint16_t>(kImageCrcOffset, ImageCrc(copy));
  // Never over an existing file: a second entry in the same second gets the next number.
  for (int n = 1; n < 1000; ++n) {
    const std::string name =
        folder + stamp + "-" + std::to_string(n) + "-" + what + ".meterConfig";
    if (std::filesystem::exists(folder_ + name, ec)) continue;
    return WriteFileAtomically(folder_ + name, copy.bytes.data(), kImageSize) ? name : "";
  }
  return {};
}

void HistoryRecorder::WriteEnded(const WriteOutcome& outcome) {
  const LineContext line = line_ ? line_() : LineContext{};
  const DateTime now = clock_.UtcTime();
  JournalEntry e;
  e.time = IsoTime(now);
  e.program = HistoryProgramVersion();
  e.port = line.port;
  e.address_mode = line.secondary ? "secondary" : "primary";
  e.address = line.address;
  e.operation = MeterWriteName(outcome.kind);
  e.detail = outcome.detail;
  e.done = outcome.done;
  e.reason = outcome.reason;

  // Which meter: the one addressed by its identification; else the one whose configuration came
  // back (the operations that read back do not change the identification); else, for a full
  // write (which may write a new identification) and the single writes, the one read last in
  // this run; else the one the written image names.
  std::string meter;
  if (line.secondary && UsableId(line.address)) {
    meter = line.address;
    for (auto& c : meter) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else if (outcome.read_back && outcome.kind != MeterWrite::FullConfiguration) {
    meter = ImageIdentification(*outcome.read_back);
  } else if (!last_read_id_.empty()) {
    meter = last_read_id_;
  } else if (outcome.read_back) {
    meter = ImageIdentification(*outcome.read_back);
  } else if (outcome.written) {
    meter = ImageIdentification(*outcome.written);
  }

  std::optional<MeterImage> before;
  if (!meter.empty()) {
    if (auto it = known_.find(meter); it != known_.end()) {
      before = it->second;
      e.before_source = "read";
    } else if (auto h = NewestAfter(meter)) {
      before = *h;
      e.before_source = "history";
    }
  }
  if (!before) e.before_source = "unknown";
  e.id_before = before ? ImageIdentification(*before) : meter;
  if (before) e.firmware = before->FirmwareVersion();

  std::optional<MeterImage> after;
  if (outcome.read_back) {
    after = *outcome.read_back;
    e.after_source = "read";
  } else if (outcome.done && outcome.written) {
    after = *outcome.written;
    e.after_source = "computed";
  } else if (outcome.done && before) {
    after = *before;
    for (const auto& ack : outcome.applied)
      for (std::size_t i = 0; i < ack.bytes.size(); ++i)
        if (auto at = ImageOffsetOf(ack.address + static_cast<std::uint32_t>(i)))
          after->bytes[*at] = ack.bytes[i];
    e.after_source = "computed";
  } else {
    e.after_source = "none";
  }
  if (after) {
    e.id_after = ImageIdentification(*after);
    if (after->FirmwareVersion() != 0) e.firmware = after->FirmwareVersion();
  }

  const std::string stamp = Stamp(now);
  const std::string folder_id = !e.id_after.empty() ? e.id_after : e.id_before;
  if (before) {
    // A "before" taken from the history is that entry's file already; the new entry names a
    // copy of its own all the same, so that every entry stands alone.
    e.before = Keep(folder_id, stamp, "before", *before);
  }
  if (after) e.after = Keep(folder_id, stamp, "after", *after);

  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  append_failed_ = !AppendJournalEntry(JournalPath(), e);
  last_ = e;
  if (after) {
    known_[e.id_after] = *after;
    if (!last_read_id_.empty() && last_read_id_ == e.id_before) last_read_id_ = e.id_after;
  }
}

}  // namespace nord5
