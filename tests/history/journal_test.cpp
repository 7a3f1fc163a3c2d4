// The journal: lines that read back as they were written, a reader that takes only whole entries
// and reads on where it stopped, and a writer killed at any moment that leaves no cut entry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "history/journal.h"

namespace nord5 {
namespace {

namespace fs = std::filesystem;

JournalEntry Sample(int n) {
  JournalEntry e;
  e.time = "2026-12-13T06:03:42Z";
  e.program = "1.0.0.0";
  e.port = "/dev/ttyUSB0";
  e.address_mode = "primary";
  e.address = "254";
  e.id_before = "12345678";
  e.id_after = "12345679";
  e.firmware = 17042702;
  e.operation = "identification";
  e.detail = "entry " + std::to_string(n);
  e.done = n % 2 == 0;
  e.reason = e.done ? "" : "Device can't answer";
  e.before = "12345678/20261213T060342Z-1-before.meterConfig";
  e.before_source = "read";
  e.after = "12345679/20261213T060342Z-1-after.meterConfig";
  e.after_source = "computed";
  return e;
}

void ExpectSame(const JournalEntry& a, const JournalEntry& b) {
  EXPECT_EQ(JournalLine(a), JournalLine(b));
}

class JournalTest : public ::testing::Test {
 protected:
  JournalTest() {
    dir_ = fs::path(::testing::TempDir()) / ("nord5_journal_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~JournalTest() override { fs::remove_all(dir_); }
  std::string Journal() const { return (dir_ / "journal.jsonl").string(); }
  void AppendRaw(const std::string& bytes) {
    std::ofstream(Journal(), std::ios::binary | std::ios::app) << bytes;
  }
  fs::path dir_;
};

TEST_F(JournalTest, EntriesReadBackAsWrittenWhateverTheirTexts) {
  JournalEntry e = Sample(1);
  e.reason = "quote \" backslash \\ line\nbreak tab\t bell\x07 \xC4\x85\xC5\xBE \xF0\x9F\x98\x80";
  e.port = "COM5";
  JournalEntry unknown = Sample(2);
  unknown.id_before.clear();
  unknown.id_after.clear();
  unknown.firmware = 0;
  unknown.before.clear();
  unknown.after.clear();
  for (const JournalEntry& entry : {e, unknown}) {
    const std::string line = JournalLine(entry);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    const auto back = ParseJournalLine(line);
    ASSERT_TRUE(back) << line;
    ExpectSame(*back, entry);
    EXPECT_EQ(back->reason, entry.reason);
  }
  EXPECT_NE(JournalLine(unknown).find("\"id_before\": null"), std::string::npos);
}

// No part of an entry is an entry, nor is anything that is not one of its objects.
TEST_F(JournalTest, CutLinesAndGarbageAreNoEntries) {
  const std::string line = JournalLine(Sample(3));
  for (std::size_t n = 0; n < line.size(); ++n)
    EXPECT_FALSE(ParseJournalLine(line.substr(0, n))) << n;
  for (const char* bad : {
           "", "{}", "[]", "null", "{\"time\": \"x\"}",
           R"({"time": "t", "operation": "time", "result": "maybe"})",
           R"({"time": "t", "operation": "time", "result": "done", "port": 5})",
           R"({"time": "t", "operation": "time", "result": "done", "port": {"a": 1}})",
           R"({"time": "t", "operation": "time", "result": "done"} trailing)",
           R"({"time": "t\u00", "operation": "time", "result": "done"})",
           R"({"time": "t\ud800", "operation": "time", "result": "done"})",
           "\x00\xFF\xFE garbage",
       })
    EXPECT_FALSE(ParseJournalLine(std::string(bad))) << bad;
  EXPECT_TRUE(ParseJournalLine(R"( {"time":"t","operation":"time","result":"done"} )"));
}

TEST_F(JournalTest, ReaderTakesWholeEntriesAndReadsOnWhereItStopped) {
  JournalReader reader(Journal());
  EXPECT_TRUE(reader.ReadNew().empty());  // no journal yet
  ASSERT_TRUE(AppendJournalEntry(Journal(), Sample(0)));
  ASSERT_TRUE(AppendJournalEntry(Journal(), Sample(1)));
  auto first = reader.ReadNew();
  ASSERT_EQ(first.size(), 2u);
  ExpectSame(first[1], Sample(1));
  EXPECT_TRUE(reader.ReadNew().empty());

  // A line still being written (or cut by a crash) waits; garbage between entries is skipped.
  AppendRaw("not an entry\n");
  const std::string half = JournalLine(Sample(2));
  AppendRaw(half.substr(0, half.size() / 2));
  EXPECT_TRUE(reader.ReadNew().empty());
  EXPECT_EQ(reader.Skipped(), 1u);
  // The next entry starts on a line of its own, so the cut line costs only itself.
  ASSERT_TRUE(AppendJournalEntry(Journal(), Sample(4)));
  const auto next = reader.ReadNew();
  ASSERT_EQ(next.size(), 1u);
  ExpectSame(next[0], Sample(4));
  EXPECT_EQ(reader.Skipped(), 2u);
  EXPECT_EQ(reader.Offset(), fs::file_size(Journal()));

  // Read from the start, the journal holds the three entries in order.
  JournalReader again(Journal());
  const auto all = again.ReadNew();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].detail, "entry 4");
}

// A process killed with SIGKILL while it appends, again and again: whatever is in the journal
// afterwards is whole entries, and the next entry after the last kill reads back.
TEST_F(JournalTest, KillingTheWriterNeverLeavesACutEntry) {
  constexpr int kKills = 12;
  std::uintmax_t last_size = 0;
  for (int k = 0; k < kKills; ++k) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int n = 0;; ++n) {
        JournalEntry e = Sample(n);
        e.detail.append(static_cast<std::size_t>(n % 700), 'x');  // lines of varying length
        AppendJournalEntry(Journal(), e);
      }
    }
    // Kill it once it has appended a little more, in the middle of its loop.
    for (int wait = 0; wait < 2000; ++wait) {
      std::error_code ec;
      const auto size = fs::file_size(Journal(), ec);
      if (!ec && size > last_size + 4096 * (k % 3 + 1)) break;
      ::usleep(1000);
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    last_size = fs::file_size(Journal());
  }
  JournalEntry last = Sample(99);
  last.detail = "after the kills";
  ASSERT_TRUE(AppendJournalEntry(Journal(), last));

  JournalReader reader(Journal());
  const auto entries = reader.ReadNew();
  EXPECT_EQ(reader.Skipped(), 0u) << "cut lines in the journal";
  EXPECT_EQ(reader.Offset(), fs::file_size(Journal())) << "the journal ends inside a line";
  ASSERT_GT(entries.size(), static_cast<std::size_t>(kKills));
  EXPECT_EQ(entries.back().detail, "after the kills");
  for (const auto& e : entries) EXPECT_EQ(e.operation, "identification");
}

}  // namespace
}  // namespace nord5
