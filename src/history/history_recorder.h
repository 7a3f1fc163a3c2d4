// The meter history: remembers the configurations read in this program run and, at the end of
// every operation that wrote to a meter, keeps the configuration before and after as files under
// `history/<identification>/` and appends one entry to `history/journal.jsonl`. It never deletes
// anything.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/write_observer.h"
#include "foundation/clock.h"
#include "history/journal.h"

namespace nord5 {

// The history folder in the data folder: DataFolder() + "history/".
std::string HistoryFolder();
// The program version the entries carry ("1.0.0.0").
const std::string& HistoryProgramVersion();

// The identification stored in an image (Cfg E0h), as 8 hexadecimal digits.
std::string ImageIdentification(const MeterImage& image);

// Where and how the program talked to the meter when an operation ended.
struct LineContext {
  std::string port;
  bool secondary = false;  // addressed by identification
  std::string address;     // the address box: a primary address, or 8 hexadecimal digits
};

class HistoryRecorder final : public WriteObserver {
 public:
  // `folder`: the history folder (created when needed). `line` is asked at every entry.
  HistoryRecorder(std::string folder, const Clock& clock, std::function<LineContext()> line);

  void ConfigurationRead(const MeterImage& image) override;
  void WriteEnded(const WriteOutcome& outcome) override;

  // The newest entry's configuration "after" of meter `id` (from the journal), if its file is
  // still there and good.
  std::optional<MeterImage> NewestAfter(const std::string& id) const;
  // The last entry written by this recorder, and whether the journal took it.
  const std::optional<JournalEntry>& LastEntry() const { return last_; }
  bool LastAppendFailed() const { return append_failed_; }
  const std::string& Folder() const { return folder_; }
  // The identification of the configuration read last in this run ("" before the first read).
  const std::string& LastReadIdentification() const { return last_read_id_; }
  std::string JournalPath() const { return folder_ + "journal.jsonl"; }

 private:
  // Writes `image` (check value set) as a new file of meter `id`; the name relative to the folder,
  // or empty when it could not be written.
  std::string Keep(const std::string& id, const std::string& stamp, const char* what,
                   const MeterImage& image);

  std::string folder_;
  const Clock& clock_;
  std::function<LineContext()> line_;
  // The configuration last known in this run per identification (read, read back or computed),
  // and which identification was read last.
  std::map<std::string, MeterImage> known_;
  std::string last_read_id_;
  std::optional<JournalEntry> last_;
  bool append_failed_ = false;
};

}  // namespace nord5
