// The recorded frames of tests/data/frames: every frame decodes without harm, and where our
// rules follow EN 13757-3 the raw value times the factor equals libmbus's normalised value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "mbus/decoder.h"
#include "mbus/long_frame.h"
#include "test_frames.h"

namespace nord5 {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

const fs::path kFrames = fs::path(NORD5_TEST_DATA) / "frames";

std::vector<fs::path> HexFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".hex") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Corpus, EveryFrameDecodesAndEndsInsideTheFrame) {
  int frames = 0;
  for (const char* dir : {"real", "broken"}) {
    for (const fs::path& file : HexFiles(kFrames / dir)) {
      ++frames;
      const Bytes frame = testing::ReadHexFile(file.string());
      ASSERT_FALSE(frame.empty()) << file;
      // The engine's limit, and the limits a damaged length byte or a short read can give.
      for (int limit : {RecordLimit(frame), static_cast<int>(frame.size()), 255 + 4, 0}) {
        auto records = std::make_unique<tMBUS_RecArray>();
        std::int32_t id = 0;
        std::int32_t a = 0;
        const bool ok = DecodeMBusRecords(frame, limit, *records, id, a);
        if (!ok) continue;
        ASSERT_GE(records->Count, 1) << file;
        ASSERT_LE(records->Count, kMaxDecodedEntries) << file;
        const int end = std::min<int>(limit, static_cast<int>(frame.size()));
        for (int i = 1; i < records->Count; ++i) {
          const TTableRecord& r = records->Rec[i].Data;
          EXPECT_GE(r.Offset, 19) << file;
          EXPECT_LE(r.Offset + r.Length, end) << file << " record " << i;
          EXPECT_LE(r.Name.size(), static_cast<std::size_t>(kMaxNameLength));
        }
      }
      const bool called = DecodeMBusData(frame, RecordLimit(frame), false,
                                         [](std::int32_t, std::int32_t, const TFullRecord& dr) {
                                           return dr.Count >= 1 && dr.Rec[0].Name == "DeviceID";
                                         });
      EXPECT_TRUE(called) << file;
    }
  }
  EXPECT_EQ(frames, 58);
}

// ---- Comparison with libmbus ----------------------------------------------------------------

struct LibmbusRecord {
  std::string function, unit, quantity, value;
  long storage = 0, tariff = 0, device = 0;
};

std::string Tag(const std::string& block, const std::string& tag) {
  const std::string open = "<" + tag + ">";
  const auto a = block.find(open);
  if (a == std::string::npos) return {};
  const auto b = block.find("</" + tag + ">", a);
  return block.substr(a + open.size(), b - a - open.size());
}

std::vector<LibmbusRecord> ReadNormXml(const fs::path& file) {
  const std::string xml = testing::ReadText(file.string());
  std::vector<LibmbusRecord> out;
  std::size_t pos = 0;
  while ((pos = xml.find("<DataRecord id=", pos)) != std::string::npos) {
    const auto end = xml.find("</DataRecord>", pos);
    const std::string block = xml.substr(pos, end - pos);
    LibmbusRecord r;
    r.function = Tag(block, "Function");
    r.unit = Tag(block, "Unit");
    r.quantity = Tag(block, "Quantity");
    r.value = Tag(block, "Value");
    r.storage = std::atol(Tag(block, "StorageNumber").c_str());
    r.tariff = std::atol(Tag(block, "Tariff").c_str());
    r.device = std::atol(Tag(block, "Device").c_str());
    out.push_back(r);
    pos = end;
  }
  // libmbus lists the manufacturer-specific data after 0Fh/1Fh as one more record; for us they
  // end the records.
  while (!out.empty() && (out.back().function == "Manufacturer specific" ||
                          out.back().function == "More records follow"))
    out.pop_back();
  return out;
}

// How a quantity that follows EN 13757-3 is compared: libmbus's unit, and the factor from our
// unit to it (durations are normalised to seconds by libmbus).
struct Plain {
  TReiksmes reik;
  const char* unit;
  double to_unit;
};
constexpr Plain kPlain[] = {
    {TReiksmes::rmEnergy_Wh, "Wh", 1},          {TReiksmes::rmEnergy_J, "J", 1},
    {TReiksmes::rmVolume_m3, "m^3", 1},         {TReiksmes::rmPower_W, "W", 1},
    {TReiksmes::rmVolumeFlow_m3_h, "m^3/h", 1}, {TReiksmes::rmVolumeFlowExt_m3_min, "m^3/min", 1},
    {TReiksmes::rmVolumeFlowExt_m3_s, "m^3/s", 1}, {TReiksmes::rmFlowTemper_C, "°C", 1},
    {TReiksmes::rmRetTemper_C, "°C", 1},        {TReiksmes::rmExtTemper_C, "°C", 1},
    {TReiksmes::rmTemperDiff_K, "K", 1},        {TReiksmes::rmTime_ss, "s", 1},
    {TReiksmes::rmTime_min, "s", 60},           {TReiksmes::rmTime_hour, "s", 3600},
    {TReiksmes::rmTime_days, "s", 86400},       {TReiksmes::rmOper_ss, "s", 1},
    {TReiksmes::rmOper_min, "s", 60},           {TReiksmes::rmOper_hour, "s", 3600},
    {TReiksmes::rmOper_days, "s", 86400},
};

const char* kFunctions[4] = {"Instantaneous value", "Maximum value", "Minimum value",
                             "Value during error state"};

std::string Num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

// Compares one of our records with libmbus's; "" when they agree, else what differs.
std::string Compare(const tMBUS_Record& ours, const LibmbusRecord& theirs) {
  const T_Value& c = ours.Conf;
  std::string diff;
  if (theirs.function != kFunctions[c.ValFunc & 3])
    diff += " function " + std::string(kFunctions[c.ValFunc & 3]) + "/" + theirs.function;
  if (theirs.storage != c.ValStorage)
    diff += " storage " + std::to_string(c.ValStorage) + "/" + std::to_string(theirs.storage);
  if (theirs.tariff != c.ValTariff)
    diff += " tariff " + std::to_string(c.ValTariff) + "/" + std::to_string(theirs.tariff);
  if (theirs.device != c.ValUnit)
    diff += " subunit " + std::to_string(c.ValUnit) + "/" + std::to_string(theirs.device);

  const TTableRecord& d = ours.Data;
  if (c.Reik == TReiksmes::rmTimePoint_0 || c.Reik == TReiksmes::rmTimePoint_1) {
    std::string text = "- - -";
    const DateTime* t = std::get_if<DateTime>(&d.Value);
    if (const auto* date = std::get_if<TDate>(&d.Value)) t = &date->Date;
    if (t) {
      char b[32];
      if (c.Reik == TReiksmes::rmTimePoint_0)
        std::snprintf(b, sizeof b, "%04d-%02d-%02d", t->Year, t->Month, t->Day);
      else
        std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:00Z", t->Year, t->Month, t->Day,
                      t->Hour, t->Minute);
      text = b;
    }
    if (text != theirs.value) diff += " date " + text + "/" + theirs.value;
    return diff;
  }
  for (const Plain& p : kPlain) {
    if (p.reik != c.Reik) continue;
    if (theirs.unit != p.unit) return diff + " unit " + p.unit + "/" + theirs.unit;
    const double mine = VariantToDouble(d.iValue) * VariantToDouble(d.iMul) * p.to_unit;
    const double libmbus = std::atof(theirs.value.c_str());
    if (std::fabs(mine - libmbus) > 1e-6 + 1e-9 * std::fabs(libmbus))
      diff += " value " + Num(mine) + "/" + theirs.value;
  }
  return diff;
}

// Records (frame, libmbus record id) where we differ from libmbus, and why.
const std::map<std::string, std::string> kKnownDifferences = {
    {"sen_pollusonic_2 frame", "CI 73h: a fixed data structure, which this decoder does not read"},
    // Type G date 0000h: invalid for us ("- - -"), libmbus writes 2000-00-00.
    {"ACW_Itron-BM-plus-m#2", "type G date 0000h"},
    {"itron_bm_+m#2", "type G date 0000h"},
    {"siemens_wfh21#3", "type G date 0000h"},
    // Type F: our rules ignore the invalid bit (minute bit 7); libmbus gives 1900-01-00.
    {"REL-Relay-Padpuls2#1", "type F date with the invalid bit set"},
    // Type F year 127 (all year bits set): our rules give 1 January 2000, libmbus 2027.
    {"landis+gyr_ultraheat_t230#32", "type F date with year 127"},
    // VIFE 6Fh after power or temperature VIFs (94 10 AD 6F, 94 10 DA 6F ...): our VIFE rule
    // makes the record the date and time of that maximum; libmbus keeps the quantity and
    // scales the date word as a power or temperature.
    {"landis+gyr_ultraheat_t230#19", "VIFE 6Fh: date and time of the maximum power"},
    {"landis+gyr_ultraheat_t230#20", "VIFE 6Fh: date and time of the maximum flow"},
    {"landis+gyr_ultraheat_t230#21", "VIFE 6Fh: date and time of the maximum flow temperature"},
    {"landis+gyr_ultraheat_t230#22", "VIFE 6Fh: date and time of the maximum return temperature"},
};

TEST(Corpus, RawValueTimesFactorMatchesLibmbus) {
  std::set<std::string> seen;
  int compared = 0;
  for (const fs::path& file : HexFiles(kFrames / "real")) {
    const Bytes frame = testing::ReadHexFile(file.string());
    const std::string name = file.stem().string();
    if (CheckLongFrame(frame) != LongFrameError::None) {
      seen.insert(name + " frame");
      EXPECT_TRUE(kKnownDifferences.count(name + " frame"))
          << name << ": " << DescribeLongFrameError(CheckLongFrame(frame), frame);
      continue;
    }
    fs::path xml = file;
    xml.replace_extension(".norm.xml");
    const std::vector<LibmbusRecord> theirs = ReadNormXml(xml);
    auto records = std::make_unique<tMBUS_RecArray>();
    std::int32_t id = 0;
    std::int32_t a = 0;
    ASSERT_TRUE(DecodeMBusRecords(frame, RecordLimit(frame), *records, id, a));
    for (int i = 1; i < records->Count && i - 1 < static_cast<int>(theirs.size()); ++i) {
      ++compared;
      const std::string diff = Compare(records->Rec[i], theirs[i - 1]);
      const std::string key = name + "#" + std::to_string(i - 1);
      if (diff.empty()) continue;
      seen.insert(key);
      EXPECT_TRUE(kKnownDifferences.count(key)) << key << ":" << diff;
    }
    if (records->Count - 1 != static_cast<int>(theirs.size())) {
      const std::string key = name + " count";
      seen.insert(key);
      EXPECT_TRUE(kKnownDifferences.count(key))
          << key << ": " << records->Count - 1 << "/" << theirs.size();
    }
  }
  for (const auto& [key, why] : kKnownDifferences)
    EXPECT_TRUE(seen.count(key)) << key << " now agrees; remove it from the list (" << why << ")";
  EXPECT_GT(compared, 300);
}

}  // namespace
}  // namespace nord5
