// Two configurations compared in the words of the pages: equal images say nothing, one changed
// field is named with its page, group, caption and both values, and a difference no page shows
// is still reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "history/config_compare.h"
#include "model/lcd_menu.h"
#include "sim/meter_memory.h"

namespace nord5 {
namespace {

MeterImage Factory() { return sim::DefaultMeterImage(kFirmware17042702); }

std::string Describe(const std::vector<FieldDifference>& diffs) {
  std::string out;
  for (const auto& d : diffs)
    out += d.page + " | " + d.group + " | " + d.caption + " | " + d.a + " -> " + d.b + "\n";
  return out;
}

TEST(ConfigCompareTest, AnImageEqualsItself) {
  EXPECT_EQ(Describe(CompareImages(Factory(), Factory())), "");
  // Inner check sums are refreshed before the comparison, as a load does.
  MeterImage stale = Factory();
  stale.bytes[kImageCrcOffset] ^= 0xFF;
  EXPECT_EQ(Describe(CompareImages(Factory(), stale)), "");
}

TEST(ConfigCompareTest, OneChangedFieldIsNamedAndNothingElse) {
  const MeterImage base = Factory();
  // The first LCD menu item of "Statistics" that the factory image leaves off.
  const MenuItem* item = nullptr;
  for (const auto& m : MenuItems())
    if (m.group == 2 && !(base.Cfg<std::uint8_t>(kCfgMenuUserMask + m.Byte()) & (1u << m.Bit()))) {
      item = &m;
      break;
    }
  ASSERT_NE(item, nullptr);
  MeterImage menu = base;
  menu.SetCfg<std::uint8_t>(kCfgMenuUserMask + item->Byte(),
                            menu.Cfg<std::uint8_t>(kCfgMenuUserMask + item->Byte()) |
                                static_cast<std::uint8_t>(1u << item->Bit()));
  MeterImage address = base;
  address.SetCfg<std::uint8_t>(sim::kCfgPrimaryAddress, 17);
  MeterImage id = base;
  id.SetCfg<std::uint32_t>(sim::kCfgIdentification, 0x87654321);

  const struct {
    const char* what;
    MeterImage changed;
    std::string expected;
  } cases[] = {
      {"LCD menu item", menu,
       std::string("LCD Menu | Statistics | ") + item->caption + " | off -> on\n"},
      {"primary address", address,
       "Actual | Status information | M-Bus address | " +
           std::to_string(base.Cfg<std::uint8_t>(sim::kCfgPrimaryAddress)) + " -> 17\n"},
      {"identification", id, "Actual | Status information | Device ID | " + [&] {
         char t[16];
         std::snprintf(t, sizeof t, "%08X", base.Cfg<std::uint32_t>(sim::kCfgIdentification));
         return std::string(t);
       }() + " -> 87654321\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected = c.expected;
    // The menu file writes "&&" for "&"; the page shows one.
    for (auto at = expected.find("&&"); at != std::string::npos; at = expected.find("&&"))
      expected.erase(at, 1);
    EXPECT_EQ(Describe(CompareImages(base, c.changed)), expected);
  }
}

TEST(ConfigCompareTest, BytesNoPageShowsAreStillReported) {
  const MeterImage base = Factory();
  const auto fields = ShownFields(base);
  // Find a configuration byte whose change no field shows.
  for (std::size_t n = 0; n < kCfgSize; ++n) {
    MeterImage changed = base;
    changed.SetCfg<std::uint8_t>(n, static_cast<std::uint8_t>(base.Cfg<std::uint8_t>(n) ^ 0x80));
    const auto diffs = CompareImages(base, changed);
    ASSERT_FALSE(diffs.empty()) << "Cfg " << n << " changed, and nothing says so";
    if (diffs[0].group != "Not shown on the pages") continue;
    // The byte itself, and the inner check sum that covers it.
    char where[16];
    std::snprintf(where, sizeof where, "Cfg %02Xh", static_cast<unsigned>(n));
    bool named = false;
    for (const auto& d : diffs) {
      EXPECT_EQ(d.group, "Not shown on the pages");
      named = named || d.caption == where;
    }
    EXPECT_TRUE(named) << Describe(diffs);
    EXPECT_LE(diffs.size(), 3u) << Describe(diffs);
    return;
  }
}

TEST(ConfigCompareTest, FilesAreCheckedAsLoadConfigurationChecksThem) {
  const std::string dir = ::testing::TempDir() + "/nord5_cmp_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(sim::SaveMeterImageFile(dir + "/good.meterConfig", Factory()));
  std::string error;
  EXPECT_TRUE(ReadConfigurationImage(dir + "/good.meterConfig", error));
  std::ofstream(dir + "/short.meterConfig") << "short";
  EXPECT_FALSE(ReadConfigurationImage(dir + "/short.meterConfig", error));
  EXPECT_EQ(error, "Wrong file length");
  std::string bytes(kImageSize, '\0');
  bytes[10] = 1;
  std::ofstream(dir + "/crc.meterConfig", std::ios::binary) << bytes;
  EXPECT_FALSE(ReadConfigurationImage(dir + "/crc.meterConfig", error));
  EXPECT_EQ(error, "Bad file CRC");
  EXPECT_FALSE(ReadConfigurationImage(dir, error));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nord5
