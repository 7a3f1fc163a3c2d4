// nord5-cli read-data: the archive reading of the "Archive" tab. The answers fill the same grid as
// in the window, which is then printed as JSON, written as CSV or as a report.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_host.h"
#include "foundation/atomic_file.h"
#include "foundation/clock.h"
#include "foundation/platform/system.h"
#include "meterdata/archive_grid.h"
#include "meterdata/archive_quantities.h"
#include "meterdata/archive_reading.h"
#include "meterdata/report.h"

namespace nord5::cli {
namespace {

constexpr const char* kUsage =
    "read-data [--kind current|hours|days|months|setday|sensors] [--records N] "
    "[--quantities LIST] [--json] [--csv FILE] [--report FILE]";

// The kinds in the order of the list on the tab.
constexpr const char* kKindOptions[] = {"current", "hours", "days", "months", "setday", "sensors"};

// Raised through ConsoleInterrupts on SIGINT or SIGTERM and polled in on_archive_record.
volatile std::sig_atomic_t g_interrupted = 0;

// The flag is cleared before it is handed on, so the guard never starts with a stop request
// already pending.
volatile std::sig_atomic_t& Cleared(volatile std::sig_atomic_t& flag) {
  flag = 0;
  return flag;
}

// SIGINT and SIGTERM end the reading after the answer in flight; a second one ends the program.
class InterruptGuard {
 public:
  // In ReadData the guard's scope covers only session.Run.
  InterruptGuard() : interrupts_(Cleared(g_interrupted), true) {}

 private:
  ConsoleInterrupts interrupts_;
};

// Splits on commas and appends each row number in order, keeping duplicates. Any item that does
// not parse, or is not below kArchiveQuantityCount, fails the whole list. For example, "0,3,12"
// gives rows 0, 3 and 12.
bool ParseRows(const std::string& list, std::vector<int>& rows) {
  std::size_t start = 0;
  // The <= means an item after a trailing comma is still read and checked rather than ignored: for
  // "3,", start reaches 2, which equals the size.
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    const std::string item =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto n = ParseDec32(item);
    if (!n || *n >= kArchiveQuantityCount) return false;
    rows.push_back(static_cast<int>(*n));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

int ReadData(const std::vector<std::string>& args) {
  Options opts(args);
  CommonOptions common;
  std::string kind_text = "current", records = "0", quantities, csv, report;
  opts.Value("kind", kind_text);
  const bool has_records = opts.Value("records", records);
  const bool has_quantities = opts.Value("quantities", quantities);
  const bool json = opts.Flag("json");
  const bool has_csv = opts.Value("csv", csv);
  const bool has_report = opts.Value("report", report);
  if (!ParseCommandLine(opts, common, 0, kUsage)) return kExitUsage;

  // kind is the position in kKindOptions (days gives 2). It later indexes kArchiveKindNames, so
  // the two lists must match by position.
  int kind = -1;
  for (int i = 0; i < static_cast<int>(std::size(kKindOptions)); ++i)
    if (kind_text == kKindOptions[i]) kind = i;
  if (kind < 0) {
    std::fprintf(stderr,
                 "nord5-cli: --kind takes current, hours, days, months, setday or sensors\n");
    return kExitUsage;
  }
  // Parsed even when --records is absent; the default "0" gives total 0, and then the progress
  // line shows no total.
  const auto wanted = ParseDec32(records);
  if (has_records && !wanted) {
    std::fprintf(stderr, "nord5-cli: --records needs a number of records (0: until interrupted)\n");
    return kExitUsage;
  }
  std::vector<int> rows;
  if (has_quantities && !ParseRows(quantities, rows)) {
    std::fprintf(stderr,
                 "nord5-cli: --quantities takes row numbers 0 to 39, separated by commas\n");
    return kExitUsage;
  }
  // An empty file name after --csv or --report is refused here, before any session is opened.
  if ((has_csv && csv.empty()) || (has_report && report.empty())) {
    std::fprintf(stderr, "nord5-cli: --csv and --report need a file name\n");
    return kExitUsage;
  }

  CliSession session(common);
  session.host.inputs.ArchiveKind = kind;
  // The engine gets the record count as text, exactly as typed; 0 means read until interrupted.
  session.host.inputs.RecordCountText = records;
  ArchiveGrid grid;
  ArchiveReading reading(session.Engine(), grid);
  const bool progress = StderrIsTerminal();
  const std::uint32_t total = wanted ? *wanted : 0;
  reading.on_row = [&](int row) {
    if (!progress) return;
    // With a known total the line reads, for example, "record 7 of 24". The \r keeps it on one
    // terminal line.
    if (total > 0)
      std::fprintf(stderr, "\rrecord %d of %u", row, total);
    else
      std::fprintf(stderr, "\rrecord %d", row);
    std::fflush(stderr);
  };
  // Each answer fills the grid before the stop flag is checked, so the record that arrived with
  // the interrupt is kept.
  session.host.on_archive_record = [&](const std::uint8_t* frame, int limit) {
    reading.TakeAnswer(frame, limit);
    // Checked before the engine counts this answer: the reading ends with it.
    if (g_interrupted) reading.Stop();
  };

  int status = kExitOk;
  {
    InterruptGuard guard;
    status = session.Run([&](TProtocolEngine&) { reading.Start(rows); });
  }
  if (progress && grid.RowCount() > 1) std::fprintf(stderr, "\n");
  // A failed or interrupted run still writes its outputs when the grid has two or more rows. The
  // session status is returned at the end either way.
  if (status != kExitOk && grid.RowCount() < 2) return status;

  const std::string name(kArchiveKindNames[static_cast<std::size_t>(kind)]);
  // All outputs come from the same grid, so JSON, CSV and a report can be asked for together.
  if (json) std::printf("%s\n", grid.ToJson(name).c_str());
  if (has_csv) {
    const std::string text = grid.ToCsv();
    if (!WriteFileAtomically(csv, text.data(), text.size())) {
      std::fprintf(stderr, "nord5-cli: cannot write \"%s\"\n", csv.c_str());
      return kExitUsage;
    }
  }
  // The report type follows from the file name; the help text lists .xls, .doc and .htm.
  if (has_report &&
      MakeReport(ReportKindForFile(report), report, {grid.ToReport(name)}, SystemClock::Instance(),
                 session.host.dialogs, nullptr) != ReportOutcome::Written)
    return kExitUsage;
  return status;
}

}  // namespace

constexpr const char* kReadDataHelp =
    "  --kind K           current, hours, days, months, setday or sensors (default current)\n"
    "  --records N        how many records (default 0: until Ctrl+C)\n"
    "  --quantities LIST  rows of the quantity list, 0 to 39, separated by commas\n"
    "  --json             the grid as JSON on stdout\n"
    "  --csv FILE, --report FILE  the grid as a CSV file, as a report (.xls, .doc or .htm)";

NORD5_CLI_COMMAND("read-data",
                  "[--kind K] [--records N] [--quantities LIST] [--json] [--csv FILE] "
                  "[--report FILE] [COMMON]  read archive records into a grid",
                  ReadData, kReadDataHelp);

}  // namespace nord5::cli
