// The Windows faces of the foundation: files written whole and read back through the wide
// (UTF-16) calls, the settings file in a folder with a non-ASCII name, the data folder in the
// public documents folder, appends and file queries.
#include <windows.h>
#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/atomic_file.h"
#include "foundation/platform/system.h"
#include "foundation/platform/win32/wide_text.h"
#include "foundation/settings.h"

namespace nord5::test {
namespace {

namespace fs = std::filesystem;

class Win32Files : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    // A folder name outside the ANSI code page: every call must go through UTF-16.
    dir_ = Utf8FromWide(temp) + "nord5-Документы-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(dir_).c_str(), nullptr));
  }
  void TearDown() override {
    SetSettingsFileForTesting("");
    std::error_code ec;
    fs::remove_all(fs::path(WideFromUtf8(dir_)), ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }

  std::string dir_;
};

TEST_F(Win32Files, WholeFilesReplaceTheOldOneAndReadBack) {
  const std::string file = Path("конфиг.meterConfig");
  ASSERT_TRUE(WriteFileAtomically(file, "first", 5));
  ASSERT_TRUE(WriteFileAtomically(file, "second", 6));
  EXPECT_EQ(ReadRegularFile(file, 100), "second");
  FileReadError error = FileReadError::None;
  EXPECT_FALSE(ReadRegularFile(file, 5, &error));
  EXPECT_EQ(error, FileReadError::TooLong);
  EXPECT_FALSE(ReadRegularFile(Path("missing"), 100, &error));
  EXPECT_EQ(error, FileReadError::Missing);
  EXPECT_FALSE(ReadRegularFile(dir_, 100, &error));
  EXPECT_EQ(error, FileReadError::NotRegular);
  // Nothing but the file is left in the folder.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(fs::path(WideFromUtf8(dir_)))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(Win32Files, ReadOnlyFilesAndFoldersAreNotReplacedAndStaleTempFilesGo) {
  const std::string file = Path("menu.meterMenu");
  ASSERT_TRUE(WriteFileAtomically(file, "kept", 4));
  ASSERT_TRUE(SetFileAttributesW(WideFromUtf8(file).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WriteFileAtomically(file, "lost", 4));
  EXPECT_EQ(ReadRegularFile(file, 100), "kept");
  SetFileAttributesW(WideFromUtf8(file).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(WriteFileAtomically(dir_, "x", 1));

  // A writer that died (no process has this id) left its temporary file; other files stay.
  const std::string stale = file + ".tmp999996-0";
  const std::string other = file + ".tmpfoo";
  ASSERT_TRUE(AppendToFile(stale, "half"));
  ASSERT_TRUE(AppendToFile(other, "not a temporary file"));
  ASSERT_TRUE(WriteFileAtomically(file, "new", 3));
  EXPECT_EQ(KindOfPath(stale), PathKind::None);
  EXPECT_EQ(KindOfPath(other), PathKind::Regular);
}

TEST_F(Win32Files, SettingsKeepNonAsciiTextAsUtf8) {
  const std::string ini = Path("настройки.ini");
  SetSettingsFileForTesting(ini);
  const std::string value = "C:\\Данные\\счётчик";
  SettingsValue(SettingsMode::Write, "ConfigFilePath", value.c_str());
  EXPECT_EQ(SettingsValue(SettingsMode::Read, "ConfigFilePath", "").Text(), value);
  EXPECT_EQ(SettingsValue(SettingsMode::Read, "MBusAddrType", 0).Text(), "0");
  const auto text = ReadRegularFile(ini, 10000);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("ConfigFilePath=" + value), std::string::npos);
}

TEST_F(Win32Files, AppendsQueriesAndFolderParts) {
  const std::string log = Path("log.txt");
  EXPECT_EQ(KindOfPath(log), PathKind::None);
  ASSERT_TRUE(AppendToFile(log, "a;b\r\n"));
  ASSERT_TRUE(AppendToFile(log, "c;d\r\n"));
  EXPECT_EQ(ReadRegularFile(log, 100), "a;b\r\nc;d\r\n");
  EXPECT_EQ(KindOfPath(log), PathKind::Regular);
  EXPECT_EQ(KindOfPath(dir_), PathKind::Other);
  EXPECT_TRUE(RemoveFile(log));
  EXPECT_FALSE(RemoveFile(log));
  EXPECT_FALSE(AppendToFile(dir_, "x"));

  EXPECT_EQ(FolderOf("C:\\Users\\Public\\a.ini"), "C:\\Users\\Public\\");
  EXPECT_EQ(FolderOf("C:/data/a.ini"), "C:/data/");
  EXPECT_EQ(FolderOf("a.ini"), "");
  const std::string program = ProgramFolder();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.back(), '\\');
}

// The downloads, the history journal and the signature check open their files through these:
// a path outside the ANSI code page must reach the very file, and a new file must be new.
TEST_F(Win32Files, UtfPathsOpenTheFileTheyName) {
  const std::string part = Path("nord5-config.exe.part");
  std::FILE* f = CreateNewFile(part);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fwrite("MZ\r\n\x1a", 1, 5, f), 5u);
  EXPECT_EQ(std::fclose(f), 0);
  EXPECT_EQ(CreateNewFile(part), nullptr) << "an existing file is never opened as new";
  EXPECT_EQ(CreateNewFile(dir_), nullptr);

  {
    std::ifstream in(FsPath(part), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("MZ\r\n\x1a", 5)) << "binary, no text-mode translation";
  }

  std::FILE* r = OpenFile(part, "rb");
  ASSERT_NE(r, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, r), 5u);
  std::fclose(r);

  std::error_code ec;
  fs::rename(FsPath(part), FsPath(Path("nord5-config.exe")), ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_TRUE(fs::is_regular_file(FsPath(Path("nord5-config.exe")), ec));
  EXPECT_EQ(OpenFile(part, "rb"), nullptr);
}

TEST(Win32DataFolder, IsInThePublicDocumentsFolder) {
  PWSTR known = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_PublicDocuments, 0, nullptr, &known)));
  const std::string documents = Utf8FromWide(known);
  CoTaskMemFree(known);
  EXPECT_EQ(DataFolder(), documents + "\\VARMELINOX_NORD5_User_config\\");
  EXPECT_EQ(SettingsFile(), DataFolder() + "VARMELINOX_NORD5_User_config.ini");
  EXPECT_GT(MonotonicMs(), 0);
}

}  // namespace
}  // namespace nord5::test
