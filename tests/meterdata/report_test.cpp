/*
 * Tests the report pipeline from template to opened file, and then the XDG lookup that picks the
 * office program. Template sections are extracted once, filled per grid with escaped text, and
 * framed by the document with its time stamp. MakeReport writes the result as UTF-16LE with a byte
 * order mark and then asks a ReportOpener to show it according to the file's kind. The fixtures
 * share a temporary folder, a fixed clock, scripted dialogs and a recording opener.
 * MimeHandlerTest points the four XDG variables into that folder in SetUp and restores them in
 * TearDown.
 */
#include "meterdata/report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../transport/temp_dir.h"
#include "foundation/text_resource.h"
#include "meterdata/report_texts.h"

namespace nord5 {
namespace {

// A small template in the same shape as the built-in one, easy to compare against.
constexpr std::string_view kTemplate =
    "<html>[*NOW*]\n"
    "<DATATABLE><h1>[*NAME*]</h1><table><tr>"
    "<HEADERCELL><th>[*HEADER*]</th></HEADERCELL>"
    "</tr>"
    "<DATAROW><tr><DATACELL><td>[*DATA*]</td></DATACELL></tr></DATAROW>"
    "</table></DATATABLE>\n"
    "</html>";

// Counts occurrences, overlapping ones included, because each search resumes one character after
// the last hit; for example "aaa" holds "aa" twice.
std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Reads in binary so CR LF pairs and UTF-16 bytes arrive unchanged; a file that cannot be opened
// yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cases cover an absent tag left alone, every occurrence replaced, an empty value that just
// removes the tag, and case-sensitive tag names.
TEST(ReportTemplate, ReplaceTag) {
  struct Case {
    std::string text, name, value, expected;
  } cases[] = {
      {"no tag here", "NAME", "x", "no tag here"},
      {"a [*NAME*] b [*NAME*]", "NAME", "T", "a T b T"},
      {"[*NAME*][*DATA*]", "DATA", "", "[*NAME*]"},
      {"[*NAME*]", "NAME", "[*NAME*]", "[*NAME*]"},  // a value is inserted once, never expanded
      {"[*name*]", "NAME", "x", "[*name*]"},
  };
  // Streaming the input text labels whichever case fails.
  for (const Case& c : cases) EXPECT_EQ(ReplaceTag(c.text, c.name, c.value), c.expected) << c.text;
}

// Block keeps both markers and Body lies between them; a missing marker, or a closing marker that
// comes only before the opening one, leaves both empty.
TEST(ReportTemplate, ExtractSection) {
  struct Case {
    std::string text, block, body;
  } cases[] = {
      {"x<R>a<C>b</C></R>y", "<R>a<C>b</C></R>", "a<C>b</C>"},
      // The first closing marker after the first opening one ends the block; stray markers inside
      // the block vanish from the body.
      {"</R><R>a<R>b</R>c</R>", "<R>a<R>b</R>", "ab"},
      {"no markers", "", ""},
      {"<R>never closed", "", ""},
      {"</R> closed before <R>", "", ""},
  };
  for (const Case& c : cases) {
    const TemplateSection s = ExtractSection(c.text, "<R>", "</R>");
    EXPECT_EQ(s.Block, c.block) << c.text;
    EXPECT_EQ(s.Body, c.body) << c.text;
  }
}

// Each row is fitted to the header's three columns: the short row {"2"} gains two empty cells, and
// the fourth cell of the last row is dropped.
TEST(ReportTemplate, ExpandTableWritesColumnsInOrderAndFitsRowsToTheHeader) {
  const ReportSections sections = ExtractReportSections(kTemplate);
  const ReportGrid grid{"Hours statistic data",
                        {"Number", "Energy, kWh", "Error code"},
                        {{"1", "12.5", "0"}, {"2"}, {"3", "13", "0", "beyond the last column"}}};
  EXPECT_EQ(ExpandTable(grid, sections),
            "<h1>Hours statistic data</h1><table><tr>"
            "<th>Number</th><th>Energy, kWh</th><th>Error code</th></tr>"
            "<tr><td>1</td><td>12.5</td><td>0</td></tr>"
            "<tr><td>2</td><td></td><td></td></tr>"
            "<tr><td>3</td><td>13</td><td>0</td></tr>"
            "</table>");
}

// An empty row list still writes the title and the header row.
TEST(ReportTemplate, HeaderOnlyGridGivesNoRows) {
  const ReportSections sections = ExtractReportSections(kTemplate);
  EXPECT_EQ(ExpandTable({"T", {"Number"}, {}}, sections),
            "<h1>T</h1><table><tr><th>Number</th></tr></table>");
}

TEST(ReportTemplate, MissingSectionsLeaveTheirPartsOut) {
  // No data row section: the header is written, the rows are not.
  const std::string no_rows =
      "<DATATABLE>[*NAME*]|<HEADERCELL>[[*HEADER*]]</HEADERCELL>|</DATATABLE>";
  // The text between the sections, here the '|' separators, is kept, while the section markers
  // themselves disappear.
  EXPECT_EQ(BuildReport(no_rows, {{"T", {"a", "b"}, {{"1", "2"}}}}, {}), "T|[a][b]|");
  // No table section at all: nothing of the grids appears.
  EXPECT_EQ(BuildReport("<p>[*NOW*]</p>", {{"T", {"a"}, {{"1"}}}}, {2024, 3, 15, 13, 45, 7}),
            "<p>2024-03-15 13:45:07</p>");
  // An empty template yields an empty document even when grids are given.
  EXPECT_EQ(BuildReport("", {{"T", {"a"}, {{"1"}}}}, {}), "");
}

// Escaping covers the name, the headers and the cells alike, so a cell holding "</DATAROW>" cannot
// end a section early.
TEST(ReportTemplate, EveryTextIsEscaped) {
  const ReportSections sections = ExtractReportSections(kTemplate);
  // A meter's text value may hold markup or even our own section markers.
  const ReportGrid grid{"A & B <i>", {"\"x\" > y"}, {{"</DATAROW><script>&amp;"}}};
  // "&amp;" becoming "&amp;amp;" shows the raw text is escaped exactly once, with no check for
  // entities already present.
  const std::string table = ExpandTable(grid, sections);
  EXPECT_EQ(table,
            "<h1>A &amp; B &lt;i&gt;</h1><table><tr><th>&quot;x&quot; &gt; y</th></tr>"
            "<tr><td>&lt;/DATAROW&gt;&lt;script&gt;&amp;amp;</td></tr></table>");
  // Text without special characters, including non-ASCII letters, passes through unchanged.
  EXPECT_EQ(EscapeHtml("plain 12,5 °C"), "plain 12,5 °C");
}

// Uses the template stored as the text resource "REPORT" and needs all four of its sections to be
// non-empty.
TEST(ReportTemplate, BuiltInTemplateGivesOneTablePerGrid) {
  const std::string templ = LoadTextResource("REPORT");
  ASSERT_FALSE(templ.empty());
  const ReportSections s = ExtractReportSections(templ);
  for (const TemplateSection* section : {&s.Table, &s.HeaderCell, &s.DataRow, &s.DataCell})
    EXPECT_FALSE(section->Body.empty());

  const std::vector<ReportGrid> grids = {
      {"Hours statistic data", {"Number", "Timestamp"}, {{"1", "2024-03-15 13:00"}, {"2", "x"}}},
      {"Days statistic data", {"Number"}, {{"1"}}}};
  // Worked counts: header cells are 2 + 1 = 3, and data cells are 2 rows × 2 columns + 1 × 1 = 5.
  const std::string doc = BuildReport(templ, grids, {2018, 5, 4, 5, 51, 28});
  EXPECT_EQ(Count(doc, "<table"), 2u);
  EXPECT_EQ(Count(doc, "background:yellow"), 3u);  // one per header cell
  EXPECT_EQ(Count(doc, "border-top:none"), 5u);    // one per data cell
  EXPECT_LT(doc.find("Hours statistic data"), doc.find("Days statistic data"));
  EXPECT_NE(doc.find("2018-05-04 05:51:28"), std::string::npos);
  EXPECT_NE(doc.find("<title>Data report</title>"), std::string::npos);
  // No tag brackets or section markers may survive in the finished document.
  for (const char* gone : {"[*", "*]", "DATATABLE>", "HEADERCELL>", "DATAROW>", "DATACELL>"})
    EXPECT_EQ(doc.find(gone), std::string::npos) << gone;
  // Every line ends with CR LF.
  EXPECT_EQ(Count(doc, "\n"), Count(doc, "\r\n"));
  EXPECT_EQ(Count(doc, "\r"), Count(doc, "\r\n"));
}

// Each character takes one 16-bit unit, low byte first, and the four-byte UTF-8 sequence becomes a
// surrogate pair, so the size is 2 (mark) + 2 + 2 + 2 + 4 = 12.
TEST(ReportFile, Utf16LittleEndianWithByteOrderMark) {
  const std::string text = "a°€\xF0\x9F\x98\x80";
  const std::string bytes = EncodeUtf16LeWithBom(text);
  EXPECT_EQ(bytes, std::string("\xFF\xFE"
                               "a\0"
                               "\xB0\0"
                               "\xAC\x20"
                               "\x3D\xD8\x00\xDE",
                               12));
  // Decoding must skip the byte order mark and give back the original UTF-8.
  EXPECT_EQ(DecodeUtf16Le(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
            text);
  // Bytes that are not UTF-8 become U+FFFD: a truncated sequence once, a stray continuation byte.
  EXPECT_EQ(EncodeUtf16LeWithBom("\xE2\x82"
                                 "b\x80"),
            std::string("\xFF\xFE"
                        "\xFD\xFF"
                        "b\0"
                        "\xFD\xFF",
                        8));
}

// Records each request as "<how> <path>"; the two checked opens return succeed, while the default
// program returns nothing, so its outcome cannot be checked.
class FakeOpener final : public ReportOpener {
 public:
  bool OpenInSpreadsheet(const std::string& path) override { return Log("spreadsheet", path); }
  bool OpenInWordProcessor(const std::string& path) override { return Log("word", path); }
  void OpenWithDefaultProgram(const std::string& path) override { Log("default", path); }
  bool Log(const std::string& how, const std::string& path) {
    calls.push_back(how + " " + path);
    return succeed;
  }
  std::vector<std::string> calls;
  bool succeed = true;
};

// The grid's "°C" header checks that non-ASCII text survives the UTF-16 round trip.
class MakeReportTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  ManualClock clock;
  ScriptedDialogs dialogs;
  FakeOpener opener;
  const std::vector<ReportGrid> grids = {{"Set day data", {"Number", "T1, °C"}, {{"1", "21,5"}}}};
};

// Kind 1 opens in the spreadsheet, 2 in the word processor and 3 in the default program; only
// failed opens of kinds 1 and 2 show their own message.
TEST_F(MakeReportTest, WritesTheDocumentAsUtf16AndOpensItByKind) {
  struct Case {
    int kind;
    bool opens;
    std::string call;
    std::vector<std::string> messages;
  } cases[] = {
      {1, true, "spreadsheet", {}}, {1, false, "spreadsheet", {std::string(kTextCantOpenExcel)}},
      {2, true, "word", {}},        {2, false, "word", {std::string(kTextCantOpenWord)}},
      {3, false, "default", {}},  // the default program is not checked
  };
  for (const Case& c : cases) {
    const std::string path = dir / ("r" + std::to_string(c.kind) + ".htm");
    // The fixture outlives the loop, so the recorded calls, the result and the dialogs are reset
    // for each case.
    opener.calls.clear();
    opener.succeed = c.opens;
    dialogs.shown.clear();
    // A failure to open still counts as Written, because the file exists.
    EXPECT_EQ(MakeReport(c.kind, path, grids, clock, dialogs, &opener), ReportOutcome::Written);
    EXPECT_EQ(opener.calls, std::vector<std::string>{c.call + " " + path}) << c.kind;
    EXPECT_EQ(dialogs.Texts(), c.messages) << c.kind;
    // The file stays whether or not it could be opened.
    const std::string bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::string text =
        DecodeUtf16Le(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The fixed ManualClock lets the expected text be rebuilt with the same local time MakeReport
    // used.
    EXPECT_EQ(text, BuildReport(LoadTextResource("REPORT"), grids, clock.LocalTime()));
    EXPECT_NE(text.find("T1, °C"), std::string::npos);
  }
}

// Two separate causes are checked: the path is a folder, and the parent folder does not exist;
// each shows one error dialog.
TEST_F(MakeReportTest, UnwritableFileIsReportedAndNothingIsOpened) {
  // A folder in place of the file: the folder stays, no report is opened.
  const std::string folder = dir / "taken";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(MakeReport(1, folder, grids, clock, dialogs, &opener), ReportOutcome::WriteFailed);
  EXPECT_EQ(MakeReport(1, dir / "missing/r.xls", grids, clock, dialogs, &opener),
            ReportOutcome::WriteFailed);
  EXPECT_TRUE(opener.calls.empty());
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[0].Icon, MsgIcon::Error);
  // The first error message names the path that failed.
  EXPECT_NE(dialogs.shown[0].Text.find(folder), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// Writing 100000 'x' bytes first shows that a longer old file leaves no tail behind the new
// content.
TEST_F(MakeReportTest, ReplacesAnOldReportWhole) {
  const std::string path = dir / "old.doc";
  std::ofstream(path) << std::string(100000, 'x');
  // A null opener is accepted, and the report is still Written.
  ASSERT_EQ(MakeReport(2, path, grids, clock, dialogs, nullptr), ReportOutcome::Written);
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes, EncodeUtf16LeWithBom(
                       BuildReport(LoadTextResource("REPORT"), grids, clock.LocalTime())));
}

// Makes the old file read-only so the write fails.
TEST_F(MakeReportTest, FailedWriteLeavesTheOldFileAndNoScraps) {
  const std::string path = dir / "kept.xls";
  std::ofstream(path) << "old report";
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  EXPECT_EQ(MakeReport(1, path, grids, clock, dialogs, &opener), ReportOutcome::WriteFailed);
  EXPECT_EQ(ReadFile(path), "old report");
  EXPECT_TRUE(opener.calls.empty());
  // Exactly one entry must remain in the folder, so a failed write leaves no partial or temporary
  // file behind.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(ReportName, ProposedNameAndKindByExtension) {
  // Format: year, month name, two-digit day, weekday name, then the time with '_' between its
  // parts; both dates fall on the weekdays shown.
  EXPECT_EQ(ProposedReportName({2018, 5, 4, 5, 51, 28}), "2018 May 04 Friday 05_51_28");
  EXPECT_EQ(ProposedReportName({2024, 12, 29, 23, 0, 9}), "2024 December 29 Sunday 23_00_09");
  // Replacing index 4 in both tables changes the May-and-Friday name, so those are the entries
  // used for that date.
  MonthNames lt = EnglishMonthNames();
  lt[4] = "gegužė";
  WeekdayNames lt_days = EnglishWeekdayNames();
  lt_days[4] = "penktadienis";
  EXPECT_EQ(ProposedReportName({2018, 5, 4, 5, 51, 28}, lt, lt_days),
            "2018 gegužė 04 penktadienis 05_51_28");

  // Matching ignores case, only the last path part's extension counts, and .htm, .html or no
  // extension all give kind 3.
  const std::pair<const char*, int> kinds[] = {{"a.xls", 1}, {"A.XLS", 1},  {"/x.y/b.doc", 2},
                                               {"c.htm", 3}, {"c.html", 3}, {"/x.xls/noext", 3}};
  for (const auto& [path, kind] : kinds) EXPECT_EQ(ReportKindForFile(path), kind) << path;
}

}  // namespace
}  // namespace nord5

namespace nord5 {
namespace {

// A desktop of its own: XDG folders in a temporary folder, restored afterwards.
class MimeHandlerTest : public ::testing::Test {
 protected:
  // Records each variable, or its absence, before overriding it, so that TearDown can put the
  // environment back exactly.
  void SetUp() override {
    for (const char* name : kVars) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (dir / "etc").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir / "usr").c_str(), 1);
    // The "kde" subfolder lets a desktop id with '-' resolve to a file in a subfolder.
    for (const char* d : {"config", "etc", "home/applications/kde", "usr/applications"})
      std::filesystem::create_directories(dir / d);
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kVars); ++i) {
      // A variable that was unset before is unset again, not set to an empty value.
      if (saved_[i])
        ::setenv(kVars[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kVars[i]);
    }
  }
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(dir / path) << text;
  }

  // saved_ is filled in this same order, so one index matches each name to its saved value.
  static constexpr const char* kVars[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                          "XDG_DATA_DIRS"};
  test::TempDir dir;
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(MimeHandlerTest, UserChoiceThenSystemCacheThenNothing) {
  const std::vector<std::string> sheet = {"application/vnd.ms-excel",
                                          "application/vnd.oasis.opendocument.spreadsheet"};
  // With nothing registered the result is empty, and the opener reports failure without running
  // anything.
  EXPECT_EQ(FindMimeHandler(sheet), "");
  RecordingShell shell;
  XdgReportOpener opener(shell);
  EXPECT_FALSE(opener.OpenInSpreadsheet(dir / "r.xls")) << "nothing registered, nothing run";

  // Only the second type has a program, found through the installed programs' cache.
  Write("usr/applications/calc.desktop", "[Desktop Entry]\n");
  Write(
      "usr/applications/mimeinfo.cache",
      "[MIME Cache]\napplication/vnd.oasis.opendocument.spreadsheet=gone.desktop;calc.desktop;\n");
  // The first cache entry, gone.desktop, has no file, so the next one listed is used.
  EXPECT_EQ(FindMimeHandler(sheet), dir / "usr/applications/calc.desktop");

  // The user's default wins; one whose file is missing is passed over; a desktop id names a
  // file in a subfolder with '-' for '/'.
  Write("home/applications/kde/sheets.desktop", "[Desktop Entry]\n");
  Write(
      "config/mimeapps.list",
      "[Added Associations]\napplication/vnd.ms-excel=other.desktop;\n"
      "[Default Applications]\r\napplication/vnd.ms-excel=missing.desktop;kde-sheets.desktop\r\n");
  // The [Default Applications] entry is used rather than the cache or the [Added Associations]
  // entry, and CR LF line ends are accepted.
  EXPECT_EQ(FindMimeHandler(sheet), dir / "home/applications/kde/sheets.desktop");
}

// No handlers are written here, so opening in the word processor fails while the file remains on
// disk.
TEST_F(MimeHandlerTest, NoWordProcessorGivesItsMessageAndKeepsTheFile) {
  RecordingShell shell;
  XdgReportOpener opener(shell);
  ManualClock clock;
  ScriptedDialogs dialogs;
  const std::string path = dir / "r.doc";
  EXPECT_EQ(MakeReport(2, path, {{"T", {"a"}, {{"1"}}}}, clock, dialogs, &opener),
            ReportOutcome::Written);
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{std::string(kTextCantOpenWord)});
  EXPECT_TRUE(std::filesystem::exists(path));
  // The web page goes to the shell's default program.
  EXPECT_EQ(MakeReport(3, dir / "r.htm", {}, clock, dialogs, &opener), ReportOutcome::Written);
  // An empty grid list is still written, and the page path reaches the shell's default opener.
  EXPECT_EQ(shell.opened, std::vector<std::string>{dir / "r.htm"});
}

// The office program is started by its desktop entry; one that cannot be started (its program
// is missing) gives the message, one that starts gets the report.
TEST_F(MimeHandlerTest, OfficeProgramThatDoesNotStartIsReported) {
  // The test launches desktop entries through gio, so it is skipped when gio is missing.
  if (std::system("command -v gio >/dev/null 2>&1") != 0) GTEST_SKIP() << "gio is not installed";
  Write("config/mimeapps.list", "[Default Applications]\napplication/vnd.ms-excel=sheet.desktop\n");
  const std::string entry = "[Desktop Entry]\nType=Application\nName=Sheet\nExec=";
  // An Exec line pointing to a missing program must give the spreadsheet message.
  Write("usr/applications/sheet.desktop", entry + "/nonexistent/sheet %f\n");
  RecordingShell shell;
  XdgReportOpener opener(shell);
  ManualClock clock;
  ScriptedDialogs dialogs;
  const std::string path = dir / "r.xls";
  const std::vector<ReportGrid> grids = {{"T", {"a"}, {{"1"}}}};
  EXPECT_EQ(MakeReport(1, path, grids, clock, dialogs, &opener), ReportOutcome::Written);
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{std::string(kTextCantOpenExcel)});
  EXPECT_TRUE(std::filesystem::exists(path));

  const std::filesystem::path copy = dir / "copy.xls";
  // A cp command as the program leaves visible proof that the entry ran and received the report
  // path.
  Write("usr/applications/sheet.desktop", entry + "cp %f " + copy.string() + "\n");
  dialogs.shown.clear();
  EXPECT_EQ(MakeReport(1, path, grids, clock, dialogs, &opener), ReportOutcome::Written);
  EXPECT_TRUE(dialogs.shown.empty());
  // The launch does not wait for the program, so the check polls up to 250 × 20 ms = 5 s for the
  // copy to appear.
  for (int i = 0; i < 250 && !std::filesystem::exists(copy); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(std::filesystem::exists(copy));
}

}  // namespace
}  // namespace nord5
