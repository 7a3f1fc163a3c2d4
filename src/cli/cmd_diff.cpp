// nord5-cli diff A B [--json]: two configuration files compared field by field, in the words of
// the pages. Status 0 when they show the same, 6 when they differ, 4 when a file is refused.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "history/config_compare.h"
#include "history/flat_json.h"

namespace nord5::cli {
namespace {

// Returned only when CompareImages finds at least one difference. Equal files give kExitOk
// instead.
constexpr int kExitDifferent = 6;

std::string DifferenceJson(const FieldDifference& d) {
  return FlatJsonWriter()
      .String("page", d.page)
      .String("group", d.group)
      .String("caption", d.caption)
      .String("name", d.name)
      .String("a", d.a)
      .String("b", d.b)
      .String("unit", d.unit)
      .Text();
}

int RunDiff(const std::vector<std::string>& args) {
  Options opts(args);
  const bool json = opts.Flag("json");
  // Any unknown option, or anything other than exactly two positional arguments, is a usage error,
  // and neither file is read.
  if (!opts.Unknown().empty() || opts.Positional().size() != 2) {
    std::fprintf(stderr, "usage: nord5-cli diff A B [--json]\n");
    return kExitUsage;
  }
  MeterImage images[2];
  // The files are read in order, so a refused first file stops the command before the second is
  // opened. Only that first refusal is reported.
  for (int i = 0; i < 2; ++i) {
    const std::string& path = opts.Positional()[static_cast<std::size_t>(i)];
    std::string error;
    auto image = ReadConfigurationImage(path, error);
    if (!image) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return kExitRefused;
    }
    images[i] = *image;
  }
  const auto diffs = CompareImages(images[0], images[1]);
  if (json) {
    // The "equal" member matches the exit status. With no differences the array prints as [] on
    // the same line.
    std::string out = std::string("{\"equal\": ") + (diffs.empty() ? "true" : "false") +
                      ", \"differences\": [";
    for (std::size_t i = 0; i < diffs.size(); ++i)
      out += (i ? ",\n  " : "\n  ") + DifferenceJson(diffs[i]);
    out += diffs.empty() ? "]}\n" : "\n]}\n";
    std::fputs(out.c_str(), stdout);
  } else if (diffs.empty()) {
    std::printf("The configurations are equal.\n");
  } else {
    for (const auto& d : diffs) {
      std::string where = d.page;
      // Page and group are joined with " / ", leaving out an empty group, and leaving out the
      // separator when the page is empty. For example, page Outputs, group Pulse, caption Weight,
      // a 1, b 10, unit l prints "Outputs / Pulse / Weight: 1 l -> 10 l".
      if (!d.group.empty()) where += (where.empty() ? "" : " / ") + d.group;
      std::string unit = d.unit.empty() ? "" : " " + d.unit;
      std::printf("%s / %s: %s%s -> %s%s\n", where.c_str(), d.caption.c_str(), d.a.c_str(),
                  unit.c_str(), d.b.c_str(), unit.c_str());
    }
  }
  return diffs.empty() ? kExitOk : kExitDifferent;
}

}  // namespace

NORD5_CLI_COMMAND("diff",
                  "A B [--json]  compare two configuration files field by field (status 6: they "
                  "differ)",
                  RunDiff);

}  // namespace nord5::cli
