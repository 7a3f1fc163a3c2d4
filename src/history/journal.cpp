/*
 * Turns journal entries into single JSON lines and back, and appends and reads them in the journal
 * file. JournalLine writes the fields in a fixed order through FlatJsonWriter, and
 * ParseJournalLine reverses it through ParseFlatJson with stricter checks. AppendJournalEntry
 * makes sure an earlier cut line is ended before writing. JournalReader keeps a byte offset, so
 * that each ReadNew returns only the whole lines added since the previous call.
 */
#include "history/journal.h"

#include <filesystem>
#include <fstream>

#include "foundation/platform/system.h"
#include "history/flat_json.h"

namespace nord5 {

std::string JournalLine(const JournalEntry& e) {
  FlatJsonWriter w;
  w.String("time", e.time)
      .String("program", e.program)
      .String("port", e.port)
      .String("address_mode", e.address_mode)
      .String("address", e.address)
      .StringOrNull("id_before", e.id_before)
      .StringOrNull("id_after", e.id_after);
  // A firmware of 0 means unknown and is written as null. Parsing leaves a null firmware at 0, so
  // the value survives the trip.
  if (e.firmware != 0)
    w.Number("firmware", e.firmware);
  else
    w.Null("firmware");
  w.String("operation", e.operation)
      .String("detail", e.detail)
      .String("result", e.done ? "done" : "failed")
      .String("reason", e.reason)
      .StringOrNull("before", e.before)
      .String("before_source", e.before_source)
      .StringOrNull("after", e.after)
      .String("after_source", e.after_source);
  return w.Text();
}

std::optional<JournalEntry> ParseJournalLine(std::string_view line) {
  const auto json = ParseFlatJson(line);
  if (!json) return std::nullopt;
  using K = FlatJsonValue::Kind;
  // A string field; a null one is empty. Any other kind makes the line no entry.
  bool ok = true;
  // A missing required key, or a present key of the wrong kind, clears ok. The text is still
  // returned, so every field is read before the one verdict at the end.
  auto text = [&](const char* key, bool required) -> std::string {
    auto it = json->find(key);
    if (it == json->end()) {
      if (required) ok = false;
      return {};
    }
    if (it->second.kind == K::Null) return {};
    if (it->second.kind != K::String) ok = false;
    return it->second.text;
  };
  JournalEntry e;
  e.time = text("time", true);
  e.program = text("program", false);
  e.port = text("port", false);
  e.address_mode = text("address_mode", false);
  e.address = text("address", false);
  e.id_before = text("id_before", false);
  e.id_after = text("id_after", false);
  e.operation = text("operation", true);
  e.detail = text("detail", false);
  // Required, but only checked against "done" and "failed" further down.
  const std::string result = text("result", true);
  e.reason = text("reason", false);
  e.before = text("before", false);
  e.before_source = text("before_source", false);
  e.after = text("after", false);
  e.after_source = text("after_source", false);
  // Only a Number kind is taken. A null, a string or a missing firmware keeps 0.
  if (auto it = json->find("firmware"); it != json->end() && it->second.kind == K::Number) {
    try {
      const unsigned long long v = std::stoull(it->second.text);
      // Values above 32 bits are dropped rather than cut, leaving firmware unknown.
      if (v <= 0xFFFFFFFFull) e.firmware = static_cast<std::uint32_t>(v);
    } catch (const std::exception&) {  // a fraction or an out-of-range number: unknown
    }
  }
  // The required fields also reject an explicit null: text returns empty without clearing ok, so
  // these emptiness checks catch it.
  if (!ok || (result != "done" && result != "failed") || e.time.empty() || e.operation.empty())
    return std::nullopt;
  e.done = result == "done";
  return e;
}

bool AppendJournalEntry(const std::string& journal_path, const JournalEntry& entry) {
  std::string line = JournalLine(entry) + "\n";
  // A line cut by a crash would swallow the new one: end it first.
  std::error_code ec;
  // When the size cannot be read (for example, no journal yet) or the file is empty, there is no
  // line to end.
  const auto size = std::filesystem::file_size(FsPath(journal_path), ec);
  if (!ec && size > 0) {
    std::ifstream in(FsPath(journal_path), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(size) - 1);
    char last = '\n';
    // Only the last byte is read. For a journal ending in `...}` with no newline, the new line
    // becomes "\n{...}\n". The cut line then stands alone and the reader skips it as garbage.
    if (in.get(last) && last != '\n') line.insert(line.begin(), '\n');
  }
  // One write with O_APPEND: a process killed before or after it leaves nothing or the whole
  // line; flushed, so an entry survives a crash of the PC as well.
  return AppendToFile(journal_path, line, nullptr, /*flush=*/true);
}

std::vector<JournalEntry> JournalReader::ReadNew() {
  std::vector<JournalEntry> out;
  restarted_ = false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(FsPath(path_), ec);
  if (ec) return out;
  // A file shorter than the offset was replaced, so reading starts over at 0 and Restarted reports
  // it.
  if (size < offset_) {
    offset_ = 0;
    restarted_ = true;
  }
  if (size == offset_) return out;
  std::ifstream in(FsPath(path_), std::ios::binary);
  if (!in) return out;
  in.seekg(static_cast<std::streamoff>(offset_));
  std::string chunk(static_cast<std::size_t>(size - offset_), '\0');
  in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  // gcount trims the chunk if the file shrank between the size query and the read.
  chunk.resize(static_cast<std::size_t>(in.gcount()));
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = chunk.find('\n', start);
    // A last line with no '\n' is not consumed. The offset stops before it, so the next call reads
    // it again once it is complete.
    if (end == std::string::npos) break;
    std::string_view line(chunk.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are neither entries nor counted as skipped.
    if (!line.empty()) {
      if (auto e = ParseJournalLine(line))
        out.push_back(std::move(*e));
      else
        ++skipped_;
    }
    start = end + 1;
  }
  // The offset advances only past complete lines. For example, with 100 bytes of which the last
  // newline is at index 79, the offset grows by 80.
  offset_ += start;
  return out;
}

}  // namespace nord5
