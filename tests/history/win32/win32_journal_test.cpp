// The history journal in a folder whose name is outside the ANSI code page: the writer and the
// reader must reach the very file, through the UTF-16 calls.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/platform/system.h"
#include "foundation/platform/win32/wide_text.h"
#include "history/journal.h"

namespace nord5 {
namespace {

TEST(Win32Journal, EntriesInANonAnsiFolderReadBackAndACutLineCostsOnlyItself) {
  wchar_t temp[MAX_PATH + 1];
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
  const std::string dir =
      Utf8FromWide(temp) + "nord5-Журнал-" + std::to_string(GetCurrentProcessId());
  std::error_code ec;
  std::filesystem::remove_all(FsPath(dir), ec);  // left by an earlier run of the same id
  ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(dir).c_str(), nullptr));
  const std::string journal = dir + "\\journal.jsonl";

  JournalEntry e;
  e.time = "2026-12-13T06:03:42Z";
  e.operation = "identification";
  e.port = "COM5";
  e.detail = "first";
  e.done = true;
  ASSERT_TRUE(AppendJournalEntry(journal, e));
  // A line cut by a crash: the next entry must still start on a line of its own.
  ASSERT_TRUE(AppendToFile(journal, "{\"time\": \"2026-"));
  e.detail = "second";
  ASSERT_TRUE(AppendJournalEntry(journal, e));

  JournalReader reader(journal);
  const auto entries = reader.ReadNew();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].detail, "first");
  EXPECT_EQ(entries[1].detail, "second");
  EXPECT_EQ(reader.Skipped(), 1u);

  std::filesystem::remove_all(FsPath(dir), ec);
}

}  // namespace
}  // namespace nord5
