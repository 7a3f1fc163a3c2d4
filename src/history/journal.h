// The journal of the meter history: one JSON object per line in `history/journal.jsonl`, one
// line per operation that wrote to a meter, appended whole and never changed.
//
//   {"time": "2026-12-13T06:03:42Z", "program": "1.0.0.0", "port": "/dev/ttyUSB0",
//    "address_mode": "primary", "address": "254", "id_before": "12345678",
//    "id_after": "12345678", "firmware": 17042702, "operation": "full configuration",
//    "detail": "", "result": "done", "reason": "",
//    "before": "12345678/20261213T060342Z-1-before.meterConfig", "before_source": "read",
//    "after": "12345678/20261213T060342Z-1-after.meterConfig", "after_source": "read"}
//
// File names are relative to the history folder. "before_source" is "read" (read from the meter
// in that program run), "history" (the newest "after" of an earlier entry) or "unknown";
// "after_source" is "read" (read back), "computed" (the acknowledged bytes applied to "before")
// or "none".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nord5 {

struct JournalEntry {
  std::string time;          // UTC, ISO 8601 with "Z"
  std::string program;       // program version
  std::string port;
  std::string address_mode;  // "primary" or "secondary"
  std::string address;
  std::string id_before, id_after;  // 8 hexadecimal digits, or empty when unknown
  std::uint32_t firmware = 0;       // 0 when unknown
  std::string operation;            // MeterWriteName()
  std::string detail;
  bool done = false;  // "result": "done" or "failed"
  std::string reason;
  std::string before, before_source;
  std::string after, after_source;

  // The meter the entry belongs to: the identification after, else before.
  const std::string& Meter() const { return id_after.empty() ? id_before : id_after; }
};

// The entry as one line, without the line end.
std::string JournalLine(const JournalEntry& entry);
// One line back into an entry; nothing for a line that is not a whole entry.
std::optional<JournalEntry> ParseJournalLine(std::string_view line);

// Appends one entry as one line. A line left incomplete by an earlier crash is ended first, so the
// new entry starts on a line of its own. False when the journal cannot be written.
bool AppendJournalEntry(const std::string& journal_path, const JournalEntry& entry);

// Reads the journal as it grows: every call returns the whole entries appended since the last
// one. Lines that are not entries (a line cut by a crash, garbage) are skipped; a last line
// without its line end is left for the next call.
class JournalReader {
 public:
  explicit JournalReader(std::string path) : path_(std::move(path)) {}
  std::vector<JournalEntry> ReadNew();
  // True when the last ReadNew started again from the beginning (the file was replaced by a
  // shorter one); the caller drops what it had.
  bool Restarted() const { return restarted_; }
  std::uint64_t Offset() const { return offset_; }
  // Lines skipped so far.
  std::size_t Skipped() const { return skipped_; }

 private:
  std::string path_;
  std::uint64_t offset_ = 0;
  std::size_t skipped_ = 0;
  bool restarted_ = false;
};

}  // namespace nord5
