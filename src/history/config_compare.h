// Two meter configurations compared field by field, in the words a technician sees on the pages:
// page, group, caption and the value each shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/meter_image.h"

namespace nord5 {

struct ShownField {
  std::string page, group, caption;
  std::string name;  // component name; a grid cell adds "[col,row]"
  std::string value;
  std::string unit;  // where the page shows one apart from the value (grid headers), else empty
};

struct FieldDifference {
  std::string page, group, caption, name, unit;
  std::string a, b;
};

// Every field the pages show for `image`, in the pages' order, as the window shows it after
// "Load configuration" (inner check sums refreshed first). Advanced fields included.
std::vector<ShownField> ShownFields(const MeterImage& image);

// The fields that differ. When no shown field differs but the images do (bytes no page shows),
// one row per such byte ("Cfg 12h", "Coef 1A0h") in hexadecimal, at most 32 and a last row
// saying how many more.
std::vector<FieldDifference> CompareImages(const MeterImage& a, const MeterImage& b);

// A configuration file as an image: "Wrong file length" or "Bad file CRC" in `error` otherwise,
// the checks "Load configuration" makes.
std::optional<MeterImage> ReadConfigurationImage(const std::string& path, std::string& error);

}  // namespace nord5
