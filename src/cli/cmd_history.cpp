// nord5-cli history [--id HEX8] [--json]: the entries of the meter history, newest first.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "history/history_recorder.h"
#include "history/journal.h"

namespace nord5::cli {
namespace {

// Both the --id value and each entry's ids go through this, so a match does not depend on the case
// either was written in.
std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Exactly eight hex digits, in either case.
bool IsHex8(const std::string& s) {
  return s.size() == 8 &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

int RunHistory(const std::vector<std::string>& args) {
  Options opts(args);
  const bool json = opts.Flag("json");
  std::string id;
  const bool by_id = opts.Value("id", id);
  // Any of these gives the usage line: an option with no value, an unknown option, a stray
  // positional argument, or an --id that is not eight hex digits.
  if (opts.missing_value || !opts.Unknown().empty() || !opts.Positional().empty() ||
      (by_id && !IsHex8(id))) {
    std::fprintf(stderr, "usage: nord5-cli history [--id HEX8] [--json]\n");
    return kExitUsage;
  }
  id = Upper(id);
  JournalReader reader(HistoryFolder() + "journal.jsonl");
  std::vector<JournalEntry> entries = reader.ReadNew();
  // Reversed so the listing comes out newest first, as the usage line states.
  std::reverse(entries.begin(), entries.end());
  std::string out = json ? "[" : "";
  bool first = true;
  for (const JournalEntry& e : entries) {
    // An entry matches when the id before or the id after the operation equals the requested one,
    // so a renumbering is listed under both ids.
    if (by_id && Upper(e.id_before) != id && Upper(e.id_after) != id) continue;
    if (json) {
      out += (first ? "\n  " : ",\n  ") + JournalLine(e);
    } else {
      // One id is shown when it did not change or no after-id is known. Before 12345678 and after
      // 87654321 prints "12345678 -> 87654321", and an empty before-id prints "unknown".
      const std::string ids = e.id_before == e.id_after || e.id_after.empty()
                                  ? (e.id_before.empty() ? "unknown" : e.id_before)
                                  : (e.id_before.empty() ? "unknown" : e.id_before) + " -> " + e.id_after;
      out += e.time + "  " + ids + "  " + e.operation + (e.detail.empty() ? "" : " (" + e.detail + ")") +
             "  " + (e.done ? "done" : "failed: " + e.reason) + "  " + e.port + "\n";
      out += "    before: " + (e.before.empty() ? "unknown" : e.before) +
             "\n    after:  " + (e.after.empty() ? "none" : e.after + " (" + e.after_source + ")") + "\n";
    }
    first = false;
  }
  // If first is still true, nothing matched, and the JSON output is just [].
  if (json) out += first ? "]\n" : "\n]\n";
  std::fputs(out.c_str(), stdout);
  return kExitOk;
}

}  // namespace

NORD5_CLI_COMMAND("history", "[--id HEX8] [--json]  list the meter history, newest first",
                  RunHistory);

}  // namespace nord5::cli
