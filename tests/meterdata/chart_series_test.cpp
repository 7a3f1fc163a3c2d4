/*
 * Tests the chart series model and its parsing helpers. Numbers are read only when written with
 * the grid's decimal separator, date-time texts are read back in the formats the decoder writes,
 * and calendar times map to seconds since 1970 and back. The model takes a header row and picks
 * the X axis, either a timestamp column or the row number. Other columns become series, with name
 * and unit split from the header, and each series gathers points, gaps, a value count and a Y
 * range as rows arrive. Reset and Load start a new grid; ExtendHeader keeps the rows already read
 * only when the new header just adds columns.
 */
#include "meterdata/chart_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace nord5 {
namespace {

using Row = std::vector<std::string>;

// One parse expectation: the cell text, the separator in force, whether it must read as a number
// and, if so, its value.
struct NumberCase {
  const char* text;
  char separator;
  bool number;
  double value;
};

// Accepted cases allow surrounding blanks, a leading minus and an exponent. Rejected cases include
// a bare sign, a leading plus, a trailing separator, inf, nan, an exponent beyond double range and
// inner blanks.
TEST(ChartParseNumberTest, ReadsOnlyNumbersWrittenWithTheSeparator) {
  const NumberCase cases[] = {
      {"12.345", '.', true, 12.345},
      {"12,345", ',', true, 12.345},
      {"-0.9", '.', true, -0.9},
      {" 42 ", '.', true, 42},
      {"1.5E-3", '.', true, 0.0015},
      {"1,5E+3", ',', true, 1500},
      {"9223372036854775807", '.', true, 9223372036854775807.0},
      // written with the other separator: a comma grid never holds '.', nor a dot grid ','
      {"12.345", ',', false, 0},
      {"12,345", '.', false, 0},
      {"- - -", '.', false, 0},
      {"-", '.', false, 0},
      {"", '.', false, 0},
      {"2026-12-11 08:00:00", '.', false, 0},
      {"11.12.2026", '.', false, 0},
      {"12:30", '.', false, 0},
      {"80A0", '.', false, 0},
      {"XXXXXX", '.', false, 0},
      {"inf", '.', false, 0},
      {"nan", '.', false, 0},
      {"1E999", '.', false, 0},
      {"12.", '.', false, 0},
      {"E5", '.', false, 0},
      {"+5", '.', false, 0},
      {"1 2", '.', false, 0},
  };
  for (const NumberCase& c : cases) {
    // Labels any failure with its text and separator, since all cases share one test.
    SCOPED_TRACE(std::string("\"") + c.text + "\" with '" + c.separator + "'");
    const std::optional<double> v = ParseGridNumber(c.text, c.separator);
    // ASSERT rather than EXPECT, so an empty optional is never dereferenced below.
    ASSERT_EQ(v.has_value(), c.number);
    if (c.number) {
      EXPECT_DOUBLE_EQ(*v, c.value);
    }
  }
}

// A round trip: for each format pair, text made by FormatDateTimeText after SetDateTimeFormats
// must parse back, with the same formats, to the same DateTime.
TEST(ChartParseDateTimeTest, ReadsWhatTheDecoderWritesInEveryFormat) {
  const DateTimeFormats formats[] = {
      {"yyyy-MM-dd", "HH:mm:ss"},
      {"dd.MM.yyyy", "H:mm:ss"},
      {"M/d/yy", "h:mm:ss AP"},
      {"dd MMM yyyy", "hh:mm:ss ap t"},
      {"d'.' M'.' yyyy", "HH:mm:ss.zzz"},
  };
  const DateTime times[] = {
      {2026, 12, 11, 8, 5, 9, 0},
      {2024, 2, 29, 0, 0, 0, 0},   // midnight
      {2019, 1, 1, 12, 0, 30, 0},  // noon on a 12-hour clock
      {2030, 7, 4, 23, 59, 59, 0},
  };
  for (const DateTimeFormats& f : formats) {
    SetDateTimeFormats(f);
    for (const DateTime& t : times) {
      const std::string text = FormatDateTimeText(t);
      SCOPED_TRACE(text);
      DateTime expected = t;
      // A time format without 'z' writes no milliseconds, so the expected value drops them.
      if (f.LongTime.find('z') == std::string::npos) expected.Millisecond = 0;
      const std::optional<DateTime> read = ParseDateTimeText(text, f);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(*read, expected);
    }
  }
  // Restores the default formats so this global setting does not carry into later tests.
  SetDateTimeFormats({});
}

TEST(ChartParseDateTimeTest, RefusesTextsThatAreNoDateTime) {
  const DateTimeFormats f{"yyyy-MM-dd", "HH:mm:ss"};
  // Rejected are an empty text, dashes, a plain number, month 13, 30 February, hour 24, missing
  // seconds, trailing text and a 'T' in place of the blank.
  for (const char* text : {"", "- - -", "12.5", "2026-13-01", "2026-02-30", "2026-12-11 24:00:00",
                           "2026-12-11 08:00", "2026-12-11 08:00:00 x", "2026-12-11T08:00:00"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseDateTimeText(text, f).has_value());
  }
}

TEST(ChartWallSecondsTest, CountsCalendarSecondsBothWays) {
  // The count starts at zero on 1970-01-01 00:00:00.
  EXPECT_DOUBLE_EQ(WallSeconds({1970, 1, 1, 0, 0, 0, 0}), 0);
  // The span crosses 29 February 2000, so 28 February to 1 March is 2 × 86400 = 172800 seconds.
  EXPECT_DOUBLE_EQ(WallSeconds({2000, 3, 1, 0, 0, 0, 0}) - WallSeconds({2000, 2, 28, 0, 0, 0, 0}),
                   2 * 86400);
  const DateTime t{2026, 12, 11, 8, 5, 9, 250};
  // The 250 ms must survive the trip through seconds and back.
  EXPECT_EQ(FromWallSeconds(WallSeconds(t)), t);
  // An hour before 1970 gives a negative count of −3600, which must still convert back.
  EXPECT_EQ(FromWallSeconds(WallSeconds({1969, 12, 31, 23, 0, 0, 0})),
            (DateTime{1969, 12, 31, 23, 0, 0, 0}));
}

// The "Archive" tab on a system with ',' as its decimal separator: hourly records with a
// timestamp, two temperatures, a flow, an error code and a date column.
class ChartArchiveGridTest : public ::testing::Test {
 protected:
  // Day-first dates and 24-hour times, as the timestamp cells below are written.
  const DateTimeFormats formats{"dd.MM.yyyy", "HH:mm:ss"};
  // With ',' as separator, "0,512" reads as 0.512, and a cell written with '.' is no number.
  ChartSeriesModel model{',', formats};
  const Row header{"Number",        "Timestamp",       "Average flow, m^3/h",
                   "Average temperature 1, °C",      "Average temperature 2, °C",
                   "Error code",    "Max flow date"};
};

// Rows may be shorter than the header: the third row has no date cell.
TEST_F(ChartArchiveGridTest, TimestampIsTheXAxisAndNumericColumnsBecomeSeries) {
  model.Load(header, {
                         {"1", "11.12.2026 01:00:00", "0,512", "65,25", "40,5", "0000", "10.12.2026"},
                         {"2", "11.12.2026 02:00:00", "- - -", "64,75", "41", "80A0", "10.12.2026"},
                         {"3", "11.12.2026 03:00:00", "0,75", "66", "42,25", "0001"},
                     });
  // Column 1 holds the timestamps, so each X is the wall-seconds value of its row's cell.
  ASSERT_EQ(model.XKind(), ChartXKind::Timestamp);
  EXPECT_EQ(model.XColumn(), 1);
  const ChartSeries* flow = model.SeriesOfColumn(2);
  ASSERT_NE(flow, nullptr);
  // "Average flow, m^3/h" is split at the comma into name and unit.
  EXPECT_EQ(flow->Name, "Average flow");
  EXPECT_EQ(flow->Units, "m^3/h");
  EXPECT_TRUE(flow->Numeric);
  const double h1 = WallSeconds({2026, 12, 11, 1, 0, 0, 0});
  // Row 2's "- - -" becomes a gap point at that row's X instead of being dropped. Values counts
  // only the two real readings.
  ASSERT_EQ(flow->Points.size(), 3u);  // value, gap, value
  EXPECT_DOUBLE_EQ(flow->Points[0].X, h1);
  EXPECT_DOUBLE_EQ(flow->Points[0].Y, 0.512);
  EXPECT_TRUE(flow->Points[1].Gap);
  // Row 2 is one hour after row 1, at h1 + 3600.
  EXPECT_DOUBLE_EQ(flow->Points[1].X, h1 + 3600);
  EXPECT_DOUBLE_EQ(flow->Points[2].Y, 0.75);
  EXPECT_EQ(flow->Values, 2u);
  // The Y range covers real values only; the gap point does not enter it.
  EXPECT_DOUBLE_EQ(flow->MinY, 0.512);
  EXPECT_DOUBLE_EQ(flow->MaxY, 0.75);

  const ChartSeries* t1 = model.SeriesOfColumn(3);
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->Units, "°C");
  // Temperature 1 reads 65.25, 64.75 and 66, so its minimum is 64.75 and its maximum 66.
  EXPECT_DOUBLE_EQ(t1->MinY, 64.75);
  EXPECT_DOUBLE_EQ(t1->MaxY, 66);
  // Row numbers and timestamps are the axis, not series; hexadecimal error codes are no
  // quantity even when they look decimal ("0000"); a date column is never numeric.
  EXPECT_EQ(model.SeriesOfColumn(0), nullptr);
  EXPECT_EQ(model.SeriesOfColumn(1), nullptr);
  EXPECT_EQ(model.SeriesOfColumn(5), nullptr);
  // The date column does get a series, but it is marked non-numeric.
  ASSERT_NE(model.SeriesOfColumn(6), nullptr);
  EXPECT_FALSE(model.SeriesOfColumn(6)->Numeric);
  EXPECT_DOUBLE_EQ(model.MinX(), h1);
  // The X range runs from the first row to the third, two hours later at h1 + 7200.
  EXPECT_DOUBLE_EQ(model.MaxX(), h1 + 7200);
}

TEST_F(ChartArchiveGridTest, RowWithoutReadableTimestampIsSkippedWhole) {
  // Reset takes only the header. Rows then arrive one by one through AppendRow, which returns
  // whether the row was used.
  model.Reset(header);
  EXPECT_TRUE(model.AppendRow({"1", "11.12.2026 01:00:00", "0,5"}));
  EXPECT_FALSE(model.AppendRow({"2", "- - -", "0,6"}));
  EXPECT_FALSE(model.AppendRow({"3"}));  // a short reply: the timestamp cell is missing
  EXPECT_TRUE(model.AppendRow({"4", "11.12.2026 04:00:00", "0,7"}));
  // Rows counts all four appended rows, skipped ones included; SkippedRows counts only the two
  // skipped ones.
  EXPECT_EQ(model.Rows(), 4u);
  EXPECT_EQ(model.SkippedRows(), 2u);
  // Skipped rows leave no gap: the flow series holds just 0.5 and 0.7.
  ASSERT_EQ(model.SeriesOfColumn(2)->Points.size(), 2u);
  EXPECT_DOUBLE_EQ(model.SeriesOfColumn(2)->Points[1].Y, 0.7);
  // A series that has no value yet records no leading gap.
  EXPECT_TRUE(model.SeriesOfColumn(3)->Points.empty());
}

// The second Load replaces the header, axis and series of the first.
TEST_F(ChartArchiveGridTest, ReloadingStartsAfresh) {
  model.Load(header, {{"1", "11.12.2026 01:00:00", "0,5"}});
  model.Load({"Number", "Heating energy, kWh"}, {{"1", "12"}, {"2", "13"}});
  // The new header has no timestamp column, so X falls back to the row number.
  EXPECT_EQ(model.XKind(), ChartXKind::RowNumber);
  // "Number" is the axis, which leaves energy as the only series.
  EXPECT_EQ(model.Series().size(), 1u);
  EXPECT_EQ(model.Rows(), 2u);
}

// The archive window: keys numbered by position, '.' separator, no timestamp, a column that
// opens with a later reading.
TEST(ChartArchiveWindowTest, RowNumbersOnXAndColumnsOpenedLaterKeepEarlierRows) {
  // Built with a separator only; no date-time formats are given.
  ChartSeriesModel model('.');
  // The "1. ", "2. " prefixes number the keys and are dropped from series names.
  model.Reset({"Number", "1. DeviceID", "2. Heating energy, kWh", "3. Flow, m^3/h"});
  EXPECT_EQ(model.XKind(), ChartXKind::RowNumber);
  EXPECT_EQ(model.SeriesOfColumn(1), nullptr);  // the identification number is no quantity
  model.AppendRow({"1", "12345678", "12", "0.5"});
  model.AppendRow({"2", "12345678", "13", "0.25"});
  // Returns true because the new header keeps every existing column and only adds one at the end,
  // so the two rows already read stay.
  EXPECT_TRUE(model.ExtendHeader(
      {"Number", "1. DeviceID", "2. Heating energy, kWh", "3. Flow, m^3/h", "4. Power, kW"}));
  model.AppendRow({"3", "12345678", "14", "0.125", "1.5"});

  const ChartSeries* energy = model.SeriesOfColumn(2);
  ASSERT_NE(energy, nullptr);
  EXPECT_EQ(energy->Name, "Heating energy");
  EXPECT_EQ(energy->Units, "kWh");
  ASSERT_EQ(energy->Points.size(), 3u);
  // The third row's X is 3 on the row-number axis.
  EXPECT_DOUBLE_EQ(energy->Points[2].X, 3);
  EXPECT_DOUBLE_EQ(energy->Points[2].Y, 14);
  const ChartSeries* power = model.SeriesOfColumn(4);
  ASSERT_NE(power, nullptr);
  // Power, opened with the third row, holds only that row's point and no gaps for rows 1 and 2.
  ASSERT_EQ(power->Points.size(), 1u);
  EXPECT_DOUBLE_EQ(power->Points[0].X, 3);

  // A header that changes an existing column is another grid: start again.
  EXPECT_FALSE(model.ExtendHeader({"Number", "1. DeviceID", "2. Volume, m^3"}));
  // After the false return the model holds the new header alone: no rows, and only volume forms a
  // series.
  EXPECT_EQ(model.Rows(), 0u);
  EXPECT_EQ(model.Series().size(), 1u);
}

TEST(ChartHeaderTest, SplitsNameAndUnit) {
  struct Case {
    const char* header;
    const char* name;
    const char* units;
  } cases[] = {
      {"Flow, m^3/h", "Flow", "m^3/h"},
      {"12. Flow, m^3/h", "Flow", "m^3/h"},
      {"Error code", "Error code", ""},
      {"3. Error code", "Error code", ""},
      {"2.5 kW", "2.5 kW", ""},
  };
  for (const Case& c : cases) {
    std::string name, units;
    // A static helper that needs no model; it fills both output strings.
    ChartSeriesModel::SplitHeader(c.header, name, units);
    EXPECT_EQ(name, c.name) << c.header;
    EXPECT_EQ(units, c.units) << c.header;
  }
}

}  // namespace
}  // namespace nord5
