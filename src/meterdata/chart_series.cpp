/*
 * Turns a grid of text cells (one header row and data rows) into chart series. Number cells are
 * parsed with the decimal separator the grid was written with. Date-time cells are read along the
 * ShortDate and LongTime patterns and turned into wall-clock seconds from 1970-01-01, which become
 * the x axis. ChartSeriesModel must be set up by Reset, Load or ExtendHeader, which map header
 * columns to series through AddColumns, before AppendRow takes rows. AppendRow appends points, gap
 * markers and x/y ranges, and SeriesOfColumn maps a grid column back to its series.
 */
#include "meterdata/chart_series.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>

namespace nord5 {
namespace {

constexpr const char* kMonthAbbrev[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `min_digits` to `max_digits` digits at `pos`.
bool ReadNumber(std::string_view text, std::size_t& pos, int min_digits, int max_digits,
                int& value) {
  // Reads at most max_digits digits, so "2024" read with a limit of 2 yields 20 and leaves pos
  // before "24". On failure pos and value still hold whatever was consumed.
  int count = 0;
  value = 0;
  while (pos < text.size() && count < max_digits && IsDigit(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  return count >= min_digits;
}

// Case-insensitive equality of equal-length strings, so "jan" matches "Jan".
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Reads `text` from `pos` along one pattern of the kind FormatDateTimePattern writes; fills the
// fields the pattern names. Mirrors the writer: a run of one letter is one field.
bool ParsePattern(std::string_view text, std::size_t& pos, const std::string& pattern,
                  DateTime& t, int& pm) {
  const std::size_t n = pattern.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = pattern[i];
    // Quoted text must appear verbatim; a doubled quote '' stands for one apostrophe. An unclosed
    // quote runs to the end of the pattern.
    if (c == '\'') {
      std::size_t j = i + 1;
      if (j < n && pattern[j] == '\'') {
        if (pos >= text.size() || text[pos] != '\'') return false;
        ++pos;
        i += 2;
        continue;
      }
      while (j < n && pattern[j] != '\'') {
        if (pos >= text.size() || text[pos] != pattern[j]) return false;
        ++pos;
        ++j;
      }
      i = j < n ? j + 1 : n;
      continue;
    }
    std::size_t run = 1;
    while (i + run < n && pattern[i + run] == c) ++run;
    // A single letter accepts one or two digits and a doubled letter needs two: "d" reads "5" or
    // "15", "dd" needs "05".
    const int min_digits = run >= 2 ? 2 : 1;
    bool ok = true;
    switch (c) {
      case 'd': ok = ReadNumber(text, pos, min_digits, 2, t.Day); break;
      case 'M':
        // MMM and longer match only a three-letter English abbreviation, in any case; a full month
        // name leaves its remaining letters unread.
        if (run >= 3) {
          ok = false;
          for (int m = 0; m < 12 && !ok; ++m)
            if (pos + 3 <= text.size() && SameLetters(text.substr(pos, 3), kMonthAbbrev[m])) {
              t.Month = m + 1;
              pos += 3;
              ok = true;
            }
        } else {
          ok = ReadNumber(text, pos, min_digits, 2, t.Month);
        }
        break;
      case 'y':
        // yyyy takes exactly four digits. Shorter runs take two digits in the 2000s, so "24" gives
        // 2024.
        if (run >= 4) {
          ok = ReadNumber(text, pos, 4, 4, t.Year);
        } else {
          ok = ReadNumber(text, pos, 2, 2, t.Year);
          t.Year += 2000;
        }
        break;
      case 'H': ok = ReadNumber(text, pos, min_digits, 2, t.Hour); break;
      // The 12-hour value is stored as read; ParseDateTimeText converts it once the AM/PM marker
      // is known.
      case 'h': ok = ReadNumber(text, pos, min_digits, 2, t.Hour); break;
      case 'm': ok = ReadNumber(text, pos, min_digits, 2, t.Minute); break;
      case 's': ok = ReadNumber(text, pos, min_digits, 2, t.Second); break;
      // One or two z accept one to three digits; zzz needs all three.
      case 'z': ok = ReadNumber(text, pos, run >= 3 ? 3 : 1, 3, t.Millisecond); break;
      case 'A':
      case 'a':
        // A following P or p in the pattern is folded into this field. The text must hold "AM" or
        // "PM" in any case, which sets pm to 0 or 1.
        if (i + 1 < n && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p')) run = 2;
        if (pos + 2 <= text.size() && SameLetters(text.substr(pos, 2), "AM")) {
          pm = 0;
          pos += 2;
        } else if (pos + 2 <= text.size() && SameLetters(text.substr(pos, 2), "PM")) {
          pm = 1;
          pos += 2;
        } else {
          ok = false;
        }
        break;
      case 't': break;  // the writer leaves the time zone out
      // Any other pattern character must appear in the text as itself, once for each repeat in the
      // run.
      default:
        for (std::size_t k = 0; k < run && ok; ++k) {
          if (pos < text.size() && text[pos] == c)
            ++pos;
          else if (c != ' ')  // a blank before a dropped zone may be trimmed away
            ok = false;
        }
        break;
    }
    if (!ok) return false;
    i += run;
  }
  return true;
}

// Days from 1970-01-01 to the given civil date (H. Hinnant's algorithm).
long long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March 1 so the leap day falls at the end of a year. Example: 2000-03-01
  // gives 11017, which is 10957 days to 2000-01-01 plus 60.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Error words are shown as four hexadecimal digits ("0010", "80A0"): read as decimal numbers
// they would chart nonsense, so they are no series. "Error free time" is a quantity.
bool IsCodeColumn(const std::string& name) {
  std::string lower;
  // Matching is case-insensitive: "Error flags" is a code column, "Error free time" is not.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.rfind("error", 0) == 0 && lower.find("time") == std::string::npos;
}

}  // namespace

// Only the given separator becomes '.', and any other separator rejects the cell. With ',' the
// cell "12,5" gives 12.5, while "1,234.5" is rejected. Values out of double range or not finite
// also give nothing.
std::optional<double> ParseGridNumber(std::string_view text, char decimal_separator) {
  text = Trim(text);
  // The 64-character limit keeps the text inside the 65-byte buffer.
  if (text.empty() || text.size() > 64) return std::nullopt;
  char buffer[65];
  std::size_t len = 0;
  for (char c : text) {
    if (c == decimal_separator) {
      c = '.';
    } else if (c == '.' || c == '+' || c == ',') {
      // another separator than the one the cells were written with; '+' only after an exponent
      if (!(c == '+' && len > 0 && (buffer[len - 1] == 'e' || buffer[len - 1] == 'E')))
        return std::nullopt;
    } else if (!(IsDigit(c) || c == '-' || c == 'e' || c == 'E')) {
      return std::nullopt;  // letters (hexadecimal codes, "inf", "nan"), blanks, date signs
    }
    buffer[len++] = c;
  }
  // buffer is not empty here, because empty text was rejected above.
  if (!IsDigit(buffer[len - 1])) return std::nullopt;  // "12." or "1E"
  const char* start = buffer;
  const char* end = buffer + len;
  // The mantissa needs a digit before any exponent: "E5" or "-.5E1" are not written numbers.
  const char* first_digit = std::find_if(start, end, IsDigit);
  const char* exponent = std::find_if(start, end, [](char c) { return c == 'e' || c == 'E'; });
  if (first_digit > exponent) return std::nullopt;
  double value = 0;
  // from_chars must consume the whole buffer, so "1-2" fails because it stops early.
  const auto [ptr, ec] = std::from_chars(start, end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Reads the date, then optionally one blank and the time; a date alone leaves the time fields as
// DateTime starts them. Milliseconds are not range-checked.
std::optional<DateTime> ParseDateTimeText(std::string_view text, const DateTimeFormats& formats) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  DateTime t;
  int pm = -1;
  std::size_t pos = 0;
  if (!ParsePattern(text, pos, formats.ShortDate, t, pm)) return std::nullopt;
  if (pos < text.size()) {
    if (text[pos] != ' ') return std::nullopt;
    ++pos;
    if (!ParsePattern(text, pos, formats.LongTime, t, pm)) return std::nullopt;
    if (pos != text.size()) return std::nullopt;
  }
  // Example: "12:30 AM" gives 0:30 and "1:05 PM" gives 13:05; an hour of 0 or 13 with a marker is
  // rejected.
  if (pm >= 0) {  // 12-hour clock: 12 AM is midnight, 12 PM noon
    if (t.Hour < 1 || t.Hour > 12) return std::nullopt;
    t.Hour = t.Hour % 12 + (pm == 1 ? 12 : 0);
  }
  if (!IsValidDate(t.Year, t.Month, t.Day) || t.Hour > 23 || t.Minute > 59 || t.Second > 59)
    return std::nullopt;
  return t;
}

// Counts the fields as wall-clock time with no time zone. Example: 1970-01-02 01:00:00 gives 86400
// + 3600 = 90000.
double WallSeconds(const DateTime& t) {
  const long long days = DaysFromCivil(t.Year, t.Month, t.Day);
  return static_cast<double>(days * 86400LL + t.Hour * 3600LL + t.Minute * 60LL + t.Second) +
         t.Millisecond / 1000.0;
}

// Inverse of WallSeconds, rounded to the millisecond.
DateTime FromWallSeconds(double seconds) {
  const long long total_ms = std::llround(seconds * 1000.0);
  // Floor division keeps the time of day positive for instants before 1970: -1 s gives day -1 and
  // 86399000 ms, which is 1969-12-31 23:59:59.
  long long days = total_ms >= 0 ? total_ms / 86400000LL : -((-total_ms + 86399999LL) / 86400000LL);
  long long ms = total_ms - days * 86400000LL;
  // civil_from_days (H. Hinnant)
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  DateTime t;
  t.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.Year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (t.Month <= 2));
  t.Hour = static_cast<int>(ms / 3600000);
  ms %= 3600000;
  t.Minute = static_cast<int>(ms / 60000);
  ms %= 60000;
  t.Second = static_cast<int>(ms / 1000);
  t.Millisecond = static_cast<int>(ms % 1000);
  return t;
}

// Example: "12. Flow, m^3/h" gives name "Flow" and units "m^3/h". The split is at the last ", ",
// so a name that contains ", " keeps it.
void ChartSeriesModel::SplitHeader(const std::string& header, std::string& name,
                                   std::string& units) {
  std::string_view h = Trim(header);
  // "12. Flow, m^3/h": the archive window numbers its columns by the record's position.
  std::size_t digits = 0;
  while (digits < h.size() && IsDigit(h[digits])) ++digits;
  // The number prefix is dropped only when it is followed by ". " and more text.
  if (digits > 0 && digits + 1 < h.size() && h[digits] == '.' && h[digits + 1] == ' ')
    h.remove_prefix(digits + 2);
  const std::size_t comma = h.rfind(", ");
  if (comma == std::string_view::npos) {
    name = std::string(h);
    units.clear();
  } else {
    name = std::string(Trim(h.substr(0, comma)));
    units = std::string(Trim(h.substr(comma + 2)));
  }
}

ChartSeriesModel::ChartSeriesModel(char decimal_separator, DateTimeFormats formats)
    : separator_(decimal_separator), formats_(std::move(formats)) {}

// Forgets all rows and series and returns the x axis to row numbers before mapping the new header.
void ChartSeriesModel::Reset(const std::vector<std::string>& header) {
  header_.clear();
  series_.clear();
  series_of_column_.clear();
  x_kind_ = ChartXKind::RowNumber;
  x_column_ = -1;
  rows_ = 0;
  skipped_ = 0;
  min_x_ = max_x_ = 0;
  header_ = header;
  AddColumns(0);
}

bool ChartSeriesModel::ExtendHeader(const std::vector<std::string>& header) {
  // A header that does not start with the current one rebuilds the model from scratch, dropping
  // all rows. The size test comes first, so std::equal never reads past the new header.
  if (header.size() < header_.size() || !std::equal(header_.begin(), header_.end(), header.begin())) {
    Reset(header);
    return false;
  }
  const std::size_t from = header_.size();
  header_ = header;
  AddColumns(from);
  return true;
}

// Pushes exactly one entry per column so series_of_column_ stays indexed by column, with -1 for
// columns that have no series.
void ChartSeriesModel::AddColumns(std::size_t from) {
  for (std::size_t c = from; c < header_.size(); ++c) {
    std::string name, units;
    SplitHeader(header_[c], name, units);
    series_of_column_.push_back(-1);
    // Row numbers, the meter's identification number and error codes are no quantities.
    if (name == "Number" || name == "DeviceID" || IsCodeColumn(name)) continue;
    // A Timestamp column becomes the x axis only before any row is taken. After that it is added
    // as an ordinary series, and its date cells do not parse as numbers.
    if (name == "Timestamp" && x_column_ < 0 && rows_ == 0) {
      x_column_ = static_cast<int>(c);
      x_kind_ = ChartXKind::Timestamp;
      continue;
    }
    ChartSeries s;
    s.Column = static_cast<int>(c);
    s.Header = header_[c];
    s.Name = std::move(name);
    s.Units = std::move(units);
    // Rows taken before this column existed have no value in it.
    series_of_column_.back() = static_cast<int>(series_.size());
    series_.push_back(std::move(s));
  }
}

bool ChartSeriesModel::AppendRow(const std::vector<std::string>& cells) {
  // rows_ counts every row, skipped ones included, so with row-number x each point keeps its row
  // position.
  ++rows_;
  double x = static_cast<double>(rows_);
  if (x_kind_ == ChartXKind::Timestamp) {
    const std::size_t xc = static_cast<std::size_t>(x_column_);
    const std::optional<DateTime> t =
        xc < cells.size() ? ParseDateTimeText(cells[xc], formats_) : std::nullopt;
    // With a timestamp axis, a row whose timestamp is missing or unreadable adds nothing and
    // returns false.
    if (!t) {
      ++skipped_;
      return false;
    }
    x = WallSeconds(*t);
  }
  // The first accepted row sets the x range; later rows widen it.
  if (rows_ - skipped_ == 1) {
    min_x_ = max_x_ = x;
  } else {
    min_x_ = std::min(min_x_, x);
    max_x_ = std::max(max_x_, x);
  }
  for (ChartSeries& s : series_) {
    const std::size_t c = static_cast<std::size_t>(s.Column);
    const std::optional<double> y =
        c < cells.size() ? ParseGridNumber(cells[c], separator_) : std::nullopt;
    // The gap point sits at this row's x with y 0 and Gap set. Nothing is added before a series'
    // first value, so a leading run of empty cells leaves no mark.
    if (!y) {
      // One gap marks a break; a run of empty cells needs no more.
      if (!s.Points.empty() && !s.Points.back().Gap) s.Points.push_back({x, 0, true});
      continue;
    }
    if (s.Values == 0) {
      s.MinY = s.MaxY = *y;
    } else {
      s.MinY = std::min(s.MinY, *y);
      s.MaxY = std::max(s.MaxY, *y);
    }
    s.Numeric = true;
    ++s.Values;
    s.Points.push_back({x, *y, false});
  }
  return true;
}

// Rows whose timestamp fails are counted in skipped_ rather than stopping the load.
void ChartSeriesModel::Load(const std::vector<std::string>& header,
                            const std::vector<std::vector<std::string>>& rows) {
  Reset(header);
  for (const auto& r : rows) AppendRow(r);
}

const ChartSeries* ChartSeriesModel::SeriesOfColumn(int column) const {
  // Gives nullptr for columns outside the header and for columns that carry no series, such as
  // Number, DeviceID, error codes and the timestamp axis.
  if (column < 0 || static_cast<std::size_t>(column) >= series_of_column_.size()) return nullptr;
  const int i = series_of_column_[static_cast<std::size_t>(column)];
  return i < 0 ? nullptr : &series_[static_cast<std::size_t>(i)];
}

}  // namespace nord5
