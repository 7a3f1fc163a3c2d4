/*
 * Builds a report from the "REPORT" template resource and result grids, saves it as UTF-16LE with
 * a byte-order mark, and can open it with a desktop program. MakeReport drives the path:
 * BuildReport normalises line ends, fills [*NOW*], cuts the DATATABLE, HEADERCELL, DATAROW and
 * DATACELL blocks out of the template and repeats them once per grid, header cell, row and cell.
 * The text is then encoded and written, and the opener is picked by report kind. XdgReportOpener
 * finds a program through the XDG mimeapps.list and mimeinfo.cache files and starts it with gio.
 * The remaining helpers propose a report file name and map a file extension to a report kind.
 */
#include "meterdata/report.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/atomic_file.h"
#include "foundation/platform/system.h"
#include "foundation/text_resource.h"
#include "mbus/dates.h"
#include "meterdata/report_texts.h"

namespace nord5 {

namespace {

// Every occurrence of `from` replaced by `to`; an empty `from` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // This check must come before the loop: an empty `from` would be found again at `pos` every
  // time, and the loop would never end.
  if (from.empty()) return std::string(text);
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    // Each search starts after the previous hit, so replaced text is never scanned again.
    // ReplaceAll("aaa", "aa", "a") gives "aa".
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// CR LF for every line end: lone LF, lone CR and CR LF all become CR LF.
std::string NormaliseLineEnds(std::string_view text) {
  std::string out;
  // The extra 1/32 is only a size hint for the CRs that get added.
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // A CR followed by LF is a single line end, so the LF is skipped and "\r\n" stays as it is
      // instead of becoming "\r\n\r\n".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void AppendUnit(std::string& out, std::uint32_t unit) {
  // Writes one UTF-16 code unit, low byte first (little-endian). Callers pass only values up to
  // 0xFFFF.
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

std::string Two(int v) {
  std::string s = std::to_string(v);
  // Pads to two digits, so 7 becomes "07"; numbers that already have two or more characters are
  // kept whole.
  return s.size() < 2 ? "0" + s : s;
}

// 0 = Monday .. 6 = Sunday.
int WeekdayIndex(const DateTime& t) {
  using namespace std::chrono;
  const year_month_day ymd{year{t.Year}, month{static_cast<unsigned>(t.Month)},
                           day{static_cast<unsigned>(t.Day)}};
  // An impossible date such as the 30th of February counts as Monday instead of failing.
  if (!ymd.ok()) return 0;
  // iso_encoding gives 1 for Monday through 7 for Sunday, so subtracting 1 matches the order of
  // EnglishWeekdayNames.
  return static_cast<int>(weekday{sys_days{ymd}}.iso_encoding()) - 1;
}

// Runs `/bin/sh -c script` with the arguments; true when the shell exits with status 0.
bool RunShell(const std::string& script, const std::vector<std::string>& args) {
  return RunShellScript(script, args);
}

std::vector<std::string> SplitPaths(const char* value, const char* fallback) {
  // An unset or empty variable falls back to `fallback`; empty items, as from "a::b", are dropped.
  std::string list = value && *value ? value : fallback;
  std::vector<std::string> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ':'))
    if (!item.empty()) out.push_back(item);
  return out;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  // Without HOME the user folders become root-relative, for example "/.config".
  return home ? home : "";
}

// The desktop ids that `key` lists in `section` of an INI-style file (mimeapps.list,
// mimeinfo.cache), in their order.
std::vector<std::string> ListedIds(const std::string& file, std::string_view section,
                                   std::string_view key) {
  std::ifstream in(file);
  std::vector<std::string> ids;
  std::string line;
  bool in_section = false;
  while (std::getline(in, line)) {
    // Lets files with CR LF line ends match too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Every section line switches the match on or off, and the name must match exactly, with no
      // blanks trimmed.
      in_section = line == "[" + std::string(section) + "]";
      continue;
    }
    if (!in_section) continue;
    const std::size_t eq = line.find('=');
    // The key must match exactly up to '='. Values are separated by ';', and empty ones are
    // skipped, so a trailing ';' is harmless.
    if (eq == std::string::npos || std::string_view(line).substr(0, eq) != key) continue;
    std::stringstream values(line.substr(eq + 1));
    std::string id;
    while (std::getline(values, id, ';'))
      if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

// A desktop id ("org.libreoffice.Calc.desktop", "kde-foo.desktop" for kde/foo.desktop) as a file.
std::string DesktopFile(const std::string& id, const std::vector<std::string>& app_dirs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const std::string& dir : app_dirs) {
    const fs::path direct = fs::path(dir) / id;
    // The error_code overload makes unreadable folders count as "not found" instead of throwing.
    if (fs::is_regular_file(direct, ec)) return direct.string();
    // Ids of files in subfolders have their '/' replaced by '-'.
    std::string nested = id;
    // Dashes are turned into '/' one after another and the changes add up. "kde-foo-bar.desktop"
    // tries kde/foo-bar.desktop, then kde/foo/bar.desktop.
    for (std::size_t dash = nested.find('-'); dash != std::string::npos;
         dash = nested.find('-', dash + 1)) {
      nested[dash] = '/';
      const fs::path candidate = fs::path(dir) / nested;
      if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
  }
  return {};
}

bool LaunchWithHandler(const std::vector<std::string>& mime_types, const std::string& path) {
  const std::string desktop = FindMimeHandler(mime_types);
  if (desktop.empty()) return false;
  // `gio launch` returns once the program has been started (it keeps running after us) and
  // fails when it cannot be: a missing executable, a broken desktop entry.
  return RunShell(
      "command -v gio >/dev/null 2>&1 || exit 1; exec gio launch \"$0\" \"$1\" >/dev/null 2>&1 "
      "</dev/null",
      {desktop, path});
}

}  // namespace

std::string ReplaceTag(std::string_view text, std::string_view name, std::string_view value) {
  // The name "NOW" becomes the tag "[*NOW*]".
  return ReplaceAll(text, "[*" + std::string(name) + "*]", value);
}

TemplateSection ExtractSection(std::string_view text, std::string_view opening,
                               std::string_view closing) {
  // An empty marker would match at any position.
  if (opening.empty() || closing.empty()) return {};
  const std::size_t start = text.find(opening);
  if (start == std::string_view::npos) return {};
  // Only the first pair is taken, and the closing marker is looked for after the opening one.
  const std::size_t end = text.find(closing, start + opening.size());
  if (end == std::string_view::npos) return {};
  TemplateSection section;
  // Block keeps the markers; it is the exact text that ExpandTable replaces later. Body drops
  // every copy of both markers inside the block. When a section is missing, Block stays empty, and
  // ReplaceAll with an empty `from` then changes nothing.
  section.Block = std::string(text.substr(start, end + closing.size() - start));
  section.Body = ReplaceAll(ReplaceAll(section.Block, opening, ""), closing, "");
  return section;
}

ReportSections ExtractReportSections(std::string_view templ) {
  ReportSections s;
  s.Table = ExtractSection(templ, "<DATATABLE>", "</DATATABLE>");
  s.HeaderCell = ExtractSection(templ, "<HEADERCELL>", "</HEADERCELL>");
  s.DataRow = ExtractSection(templ, "<DATAROW>", "</DATAROW>");
  // Searched only inside the row body, so a DATACELL outside the DATAROW is not found.
  s.DataCell = ExtractSection(s.DataRow.Body, "<DATACELL>", "</DATACELL>");
  return s;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
        break;
    }
  }
  return out;
}

std::string ExpandTable(const ReportGrid& grid, const ReportSections& sections) {
  std::string table = ReplaceTag(sections.Table.Body, "NAME", EscapeHtml(grid.Name));

  std::string headers;
  for (const std::string& cell : grid.Header)
    headers += ReplaceTag(sections.HeaderCell.Body, "HEADER", EscapeHtml(cell));
  // Replaces the whole marked header-cell block with one filled copy per header cell.
  table = ReplaceAll(table, sections.HeaderCell.Block, headers);

  std::string rows;
  static const std::string kEmpty;
  for (const std::vector<std::string>& row : grid.Rows) {
    std::string cells;
    // Every row gets exactly as many cells as the header has. With three header cells, a row of
    // two gets an empty third cell, and extra cells are dropped.
    for (std::size_t c = 0; c < grid.Header.size(); ++c)
      cells +=
          ReplaceTag(sections.DataCell.Body, "DATA", EscapeHtml(c < row.size() ? row[c] : kEmpty));
    rows += ReplaceAll(sections.DataRow.Body, sections.DataCell.Block, cells);
  }
  return ReplaceAll(table, sections.DataRow.Block, rows);
}

std::string BuildReport(std::string_view templ, const std::vector<ReportGrid>& grids,
                        const DateTime& now) {
  // Normalising first makes the blocks cut from this text match it exactly when they are replaced.
  std::string text = NormaliseLineEnds(templ);
  // An empty result is what MakeReport takes as a missing template.
  if (text.empty()) return {};
  // Filled before the sections are cut, so [*NOW*] also works inside the table blocks.
  text = ReplaceTag(text, "NOW", EscapeHtml(FormatDateAndTime(now)));
  const ReportSections sections = ExtractReportSections(text);
  std::string tables;
  for (const ReportGrid& grid : grids) tables += ExpandTable(grid, sections);
  // Cell texts may carry their own line breaks; the file has CR LF throughout.
  return NormaliseLineEnds(ReplaceAll(text, sections.Table.Block, tables));
}

std::string EncodeUtf16LeWithBom(std::string_view utf8) {
  std::string out;
  out.reserve(2 + utf8.size() * 2);
  AppendUnit(out, 0xFEFF);
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    // Any byte that starts no valid sequence becomes U+FFFD, and with len 1 only that byte is
    // consumed.
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else {
      std::size_t need = 0;
      std::uint32_t v = 0;
      // C0, C1 and F5 to FF are never lead bytes: `need` stays 0 and the byte is replaced. The
      // lower bound C2 already excludes overlong two-byte forms.
      if (b0 >= 0xC2 && b0 <= 0xDF)
        need = 1, v = b0 & 0x1F;
      else if (b0 >= 0xE0 && b0 <= 0xEF)
        need = 2, v = b0 & 0x0F;
      else if (b0 >= 0xF0 && b0 <= 0xF4)
        need = 3, v = b0 & 0x07;
      bool ok = need > 0;
      for (std::size_t k = 1; ok && k <= need; ++k) {
        // Reading past the end gives 0, which is no continuation byte, so a sequence cut off at
        // the end is replaced.
        const auto b = i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0;
        if ((b & 0xC0) != 0x80) {
          ok = false;
          // For E2 82 41, the check fails at k = 2: "E2 82" becomes one U+FFFD, and 'A' is decoded
          // next.
          len = k;  // a truncated sequence is replaced once, as a whole
        } else {
          v = (v << 6) | (b & 0x3F);
        }
      }
      if (ok) {
        // A complete but invalid sequence (overlong, a surrogate, or above 0x10FFFF) leaves len at
        // 1, so each of its continuation bytes is then replaced on its own.
        const bool overlong = (need == 2 && v < 0x800) || (need == 3 && v < 0x10000);
        if (!overlong && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          cp = v;
          len = need + 1;
        }
      }
    }
    // Code points above the BMP become a surrogate pair. U+1F600 minus 0x10000 is 0xF600, giving
    // D83D, then DE00.
    if (cp >= 0x10000) {
      AppendUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
      AppendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      AppendUnit(out, cp);
    }
    i += len;
  }
  return out;
}

std::string FindMimeHandler(const std::vector<std::string>& mime_types) {
  const std::string home = Home();
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // The user's folder comes first and the XDG_*_DIRS folders follow; this order decides whose
  // choice wins.
  std::vector<std::string> config_dirs = {config_home && *config_home ? config_home
                                                                      : home + "/.config"};
  for (const std::string& d : SplitPaths(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg"))
    config_dirs.push_back(d);
  std::vector<std::string> app_dirs = {
      (data_home && *data_home ? std::string(data_home) : home + "/.local/share") +
      "/applications"};
  for (const std::string& d :
       SplitPaths(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
    app_dirs.push_back(d + "/applications");

  // MIME types are tried in the given order, and the first one with any resolvable id wins, even
  // if a later type has a user default.
  for (const std::string& mime : mime_types) {
    // The user's and the system's choices first, then whatever an installed program claims.
    std::vector<std::string> lists;
    for (const std::string& d : config_dirs) lists.push_back(d + "/mimeapps.list");
    for (const std::string& d : app_dirs) lists.push_back(d + "/mimeapps.list");
    for (const std::string& list : lists)
      for (const std::string& id : ListedIds(list, "Default Applications", mime))
        if (std::string file = DesktopFile(id, app_dirs); !file.empty()) return file;
    for (const std::string& d : app_dirs)
      for (const std::string& id : ListedIds(d + "/mimeinfo.cache", "MIME Cache", mime))
        if (std::string file = DesktopFile(id, app_dirs); !file.empty()) return file;
  }
  return {};
}

bool XdgReportOpener::OpenInSpreadsheet(const std::string& path) {
  return LaunchWithHandler(
      {"application/vnd.ms-excel", "application/vnd.oasis.opendocument.spreadsheet"}, path);
}

bool XdgReportOpener::OpenInWordProcessor(const std::string& path) {
  return LaunchWithHandler({"application/msword", "application/vnd.oasis.opendocument.text"}, path);
}

void XdgReportOpener::OpenWithDefaultProgram(const std::string& path) { shell_.Open(path); }

ReportOutcome MakeReport(int kind, const std::string& path, const std::vector<ReportGrid>& grids,
                         const Clock& clock, Dialogs& dialogs, ReportOpener* opener) {
  const std::string text = BuildReport(LoadTextResource("REPORT"), grids, clock.LocalTime());
  // With no template, no file is written.
  if (text.empty()) return ReportOutcome::NoTemplate;
  const std::string bytes = EncodeUtf16LeWithBom(text);
  if (!WriteFileAtomically(path, bytes.data(), bytes.size())) {
    std::string message(kTextCantWriteReport);
    message.replace(message.find("%s"), 2, path);
    dialogs.Error(message);
    return ReportOutcome::WriteFailed;
  }
  // Without an opener the report is only written.
  if (!opener) return ReportOutcome::Written;
  // The kind is an int. Any value other than the two report kinds, such as 3 from
  // ReportKindForFile, opens the file with the default program.
  if (kind == static_cast<int>(ReportKind::Spreadsheet)) {
    if (!opener->OpenInSpreadsheet(path)) dialogs.Error(std::string(kTextCantOpenExcel));
  } else if (kind == static_cast<int>(ReportKind::WordProcessor)) {
    if (!opener->OpenInWordProcessor(path)) dialogs.Error(std::string(kTextCantOpenWord));
  } else {
    opener->OpenWithDefaultProgram(path);
  }
  return ReportOutcome::Written;
}

const MonthNames& EnglishMonthNames() {
  static const MonthNames names = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
  return names;
}

const WeekdayNames& EnglishWeekdayNames() {
  static const WeekdayNames names = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                     "Friday", "Saturday", "Sunday"};
  return names;
}

std::string ProposedReportName(const DateTime& t, const MonthNames& months,
                               const WeekdayNames& weekdays) {
  // A month outside 1 to 12 falls back to January, so the index stays inside the array.
  const int month = t.Month >= 1 && t.Month <= 12 ? t.Month - 1 : 0;
  // The result joins year, month name, two-digit day and weekday name with blanks, then the time
  // as hh_mm_ss.
  return std::to_string(t.Year) + " " + months[static_cast<std::size_t>(month)] + " " + Two(t.Day) +
         " " + weekdays[static_cast<std::size_t>(WeekdayIndex(t))] + " " + Two(t.Hour) + "_" +
         Two(t.Minute) + "_" + Two(t.Second);
}

int ReportKindForFile(std::string_view path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  // A dot before the last '/' belongs to a folder: "/a.b/report" has no extension and gives 3.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return 3;
  std::string ext(path.substr(dot + 1));
  // Lower-cases ASCII only, so "REPORT.XLS" gives 1.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "xls") return 1;
  if (ext == "doc") return 2;
  return 3;
}

}  // namespace nord5
