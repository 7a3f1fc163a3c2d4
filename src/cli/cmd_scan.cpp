// nord5-cli scan: find the meters on the bus by their primary addresses or by the secondary
// (identification number) search, one line per meter or one JSON array.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_host.h"
#include "engine/texts.h"
#include "foundation/number_format.h"
#include "foundation/platform/system.h"
#include "meterdata/bus_scanner.h"
#include "transport/comm_port.h"
#include "transport/trace_hook.h"

namespace nord5::cli {
namespace {

// Shown by scan --help. When no --wait is given, 0 is passed to SetAnswerWaitMs.
constexpr const char* kWaitHelp =
    "  --wait MS  the longest wait for an answer after each telegram, 20-10000 ms (default: the\n"
    "             EN 13757-2 answer time, about 260 ms at 2400 baud; longer for slow radio or\n"
    "             long-line converters)";
// The options in full: `nord5-cli scan --help`.
constexpr const char* kUsage =
    "scan [--primary [FROM-TO]] [--secondary [MASK]] [--json] [--wait MS] [--port PATH]"
    " [--trace]";
// Returned when a signal stops the scan: 128 plus the SIGINT number, the status shells report for
// Ctrl+C.
constexpr int kExitInterrupted = 130;
// Bounds for --wait, inclusive at both ends.
constexpr long long kMinWaitMs = 20, kMaxWaitMs = 10000;

// Raised through ConsoleInterrupts and polled between poll steps; it is reset to 0 before the jobs
// run.
volatile std::sig_atomic_t g_interrupted = 0;

// One scan to run: either a primary address range from first to last, or a secondary search with a
// mask. By default the range runs from 0 to kMaxScanAddress and the mask has every bit set.
struct Job {
  ScanKind kind = ScanKind::Primary;
  int first = 0, last = kMaxScanAddress;
  std::uint32_t mask = 0xFFFFFFFF;
};

// Meters, and every entry of a primary scan, are placed by address. Collisions and no-data answers
// of a secondary scan are placed by their id text.
std::string Plain(const ScanEntry& e) {
  const std::string where = e.scan == ScanKind::Primary || e.kind == ScanEntry::Kind::Meter
                                ? "address " + std::to_string(e.address)
                                : "id " + e.IdText();
  switch (e.kind) {
    case ScanEntry::Kind::Meter:
      return where + "  id " + e.IdText() + "  manufacturer " + e.ManufacturerText() +
             "  version " + std::to_string(e.header.Version) + "  medium " +
             std::to_string(e.header.Medium) + "  access " + std::to_string(e.header.AccessNumber);
    case ScanEntry::Kind::Collision:
      return where + "  collision: more than one meter answers";
    case ScanEntry::Kind::NoData:
      return where + "  acknowledged, sent no data";
  }
  return where;
}

// Follows the same placement rule as Plain, but the meter object leaves out the access number.
std::string Json(const ScanEntry& e) {
  const std::string where = e.scan == ScanKind::Primary || e.kind == ScanEntry::Kind::Meter
                                ? "\"address\": " + std::to_string(e.address)
                                : "\"id\": \"" + e.IdText() + "\"";
  switch (e.kind) {
    case ScanEntry::Kind::Meter:
      return "{" + where + ", \"id\": \"" + e.IdText() + "\", \"manufacturer\": \"" +
             e.ManufacturerText() + "\", \"version\": " + std::to_string(e.header.Version) +
             ", \"medium\": " + std::to_string(e.header.Medium) + "}";
    case ScanEntry::Kind::Collision:
      return "{" + where + ", \"collision\": true}";
    case ScanEntry::Kind::NoData:
      return "{" + where + ", \"data\": false}";
  }
  return "{" + where + "}";
}

// Takes --primary [FROM-TO], --secondary [MASK] and --json out of `args`; the values are
// optional, so they are only taken when they look like one.
bool TakeScanOptions(std::vector<std::string>& args, std::vector<Job>& jobs, bool& json) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A following argument is taken as the option's value only when it does not start with --. So
    // "--primary --json" scans the full range and still sets json.
    const bool has_next = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
    if (a == "--json") {
      json = true;
    } else if (a == "--primary") {
      Job j;
      if (has_next) {
        // A bad range or mask is a usage error at once, and the message quotes the offending text.
        const auto range = ParseAddressRange(args[i + 1]);
        if (!range) {
          std::fprintf(stderr, "nord5-cli: --primary takes FROM-TO within 0-%d, not \"%s\"\n",
                       kMaxScanAddress, args[i + 1].c_str());
          return false;
        }
        j.first = range->first;
        j.last = range->second;
        // Steps past the value just consumed, so it does not land in rest.
        ++i;
      }
      // Each --primary or --secondary adds its own job, so repeating them runs several scans in
      // the order given.
      jobs.push_back(j);
    } else if (a == "--secondary") {
      Job j;
      j.kind = ScanKind::Secondary;
      if (has_next) {
        const auto mask = ParseScanMask(args[i + 1]);
        if (!mask) {
          std::fprintf(stderr,
                       "nord5-cli: --secondary takes eight characters, digits or F, not \"%s\"\n",
                       args[i + 1].c_str());
          return false;
        }
        j.mask = *mask;
        ++i;
      }
      jobs.push_back(j);
    } else {
      rest.push_back(a);
    }
  }
  // Only the leftover arguments go on to Options and ParseCommandLine.
  args = std::move(rest);
  return true;
}

int Scan(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  std::vector<Job> jobs;
  bool json = false;
  if (!TakeScanOptions(args, jobs, json)) return kExitUsage;
  // Checked on the arguments that remain, so --address or --id is refused with its own message
  // rather than a usage line.
  for (const char* not_here : {"--address", "--id"}) {
    if (std::find(args.begin(), args.end(), not_here) != args.end()) {
      std::fprintf(stderr, "nord5-cli: scan looks at every address; %s does not apply\n", not_here);
      return kExitUsage;
    }
  }
  Options opts(args);
  CommonOptions common;
  std::string wait_text;
  const bool has_wait = opts.Value("wait", wait_text);
  if (!ParseCommandLine(opts, common, 0, kUsage)) return kExitUsage;
  std::uint32_t wait_ms = 0;  // 0: the EN 13757-2 answer time
  if (has_wait) {
    // Only digits are accepted, so a sign, space or unit is refused before ParseInt. For example,
    // 500 is accepted, while 5 and 20000 fall outside 20 to 10000.
    const auto v = wait_text.find_first_not_of("0123456789") == std::string::npos
                       ? ParseInt(wait_text)
                       : std::nullopt;
    if (!v || *v < kMinWaitMs || *v > kMaxWaitMs) {
      std::fprintf(stderr, "nord5-cli: --wait takes milliseconds, %lld to %lld, not \"%s\"\n",
                   kMinWaitMs, kMaxWaitMs, wait_text.c_str());
      return kExitUsage;
    }
    wait_ms = static_cast<std::uint32_t>(*v);
  }
  // With no scan option there is one default job: the full primary range.
  if (jobs.empty()) jobs.push_back(Job{});

  Clock& clock = SystemClock::Instance();
  PollTimers timers(clock);
  const std::unique_ptr<TCommPort> line = MakeCliPort(common, clock, timers);
  TCommPort& port = *line;
  const std::int64_t started = clock.NowMs();
  const StderrTrace trace(common.trace, clock, started);

  // Progress on a terminal only, on one line that the results overwrite.
  const bool show_progress = StderrIsTerminal() && !common.trace;
  TBusScanner scanner(port, clock);
  scanner.SetAnswerWaitMs(wait_ms);
  std::vector<ScanEntry> all;
  // "\r\033[K" returns to the start of the line and erases it, so a result line replaces the
  // progress text.
  auto clear_progress = [show_progress] {
    if (show_progress) std::fputs("\r\033[K", stderr);
  };
  // Each found entry is kept for JSON and, in plain mode, printed at once. The second callback
  // draws the progress as a percentage; value 125 of max 250 shows 50%.
  scanner.SetEvents({[&](const ScanEntry& e) {
                       all.push_back(e);
                       if (json) return;
                       clear_progress();
                       std::printf("%s\n", Plain(e).c_str());
                       std::fflush(stdout);
                     },
                     [&](int value, int max) {
                       if (!show_progress || max <= 0) return;
                       std::fprintf(stderr, "\r\033[K%3d%%  %s, %zu found", value * 100 / max,
                                    scanner.CurrentProbe().c_str(), all.size());
                       std::fflush(stderr);
                     },
                     {}});

  g_interrupted = 0;
  ConsoleInterrupts interrupts(g_interrupted, false);

  int status = kExitOk;
  for (const Job& job : jobs) {
    const ScanStart s = job.kind == ScanKind::Primary ? scanner.StartPrimary(job.first, job.last)
                                                      : scanner.StartSecondary(job.mask);
    // A port that cannot be opened, or a scanner that is busy, ends the loop, and the jobs still
    // queued do not run.
    if (s == ScanStart::CantOpenPort || s == ScanStart::Busy) {
      std::fprintf(stderr, "%s\n", std::string(kTextCantOpenPort).c_str());
      status = kExitCantOpen;
      break;
    }
    // The scan advances only through PollStep and CheckPort. An interrupt is seen between two
    // steps, and Stop is called then.
    while (scanner.Running()) {
      if (g_interrupted) {
        scanner.Stop();
        break;
      }
      PollStep(port, timers, clock);
      scanner.CheckPort();
    }
    // An interrupt also skips the jobs still queued.
    if (g_interrupted) {
      status = kExitInterrupted;
      break;
    }
  }
  interrupts.Restore();
  clear_progress();

  // JSON is still printed after an interrupt, holding what was found so far. After a port failure
  // nothing goes to stdout.
  if (json && status != kExitCantOpen) {
    std::string out = "[";
    for (std::size_t i = 0; i < all.size(); ++i)
      out += (i ? ",\n  " : "\n  ") + Json(all[i]);
    out += all.empty() ? "]\n" : "\n]\n";
    std::fputs(out.c_str(), stdout);
  } else if (all.empty() && status == kExitOk) {
    std::fprintf(stderr, "No meter answered\n");
  }
  if (status == kExitInterrupted) std::fprintf(stderr, "Stopped\n");
  return status;
}

}  // namespace
}  // namespace nord5::cli

NORD5_CLI_COMMAND("scan",
                  "[--primary [FROM-TO]] [--secondary [MASK]] [--json] [--wait MS] [--port PATH] "
                  "[--trace]  "
                  "find the meters on the bus",
                  nord5::cli::Scan, nord5::cli::kWaitHelp);
