// The Windows faces of the updater: the batch installer run for real by the command interpreter
// in folders whose names hold blanks, '%', '&' and letters outside the ANSI code page; the update
// folder's owner and access list; the version resource read back from a program file.
#include <windows.h>
#include <aclapi.h>
#include <gtest/gtest.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "foundation/platform/win32/wide_text.h"
#include "update/installer.h"
#include "update/platform/win32/folder_access.h"
#include "update/private_folder.h"
#include "update/version_info.h"

namespace nord5::update {
namespace {

namespace fs = std::filesystem;

fs::path Wide(const std::string& utf8) { return fs::path(WideFromUtf8(utf8)); }

// A temporary folder, removed with all in it. Its name is outside the ANSI code page unless
// another `prefix` is given.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "nord5-обновление-") {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    // Process ids come round again: a name is taken only when the folder is new.
    for (unsigned n = GetTickCount(), end = n + 1000; n != end; ++n) {
      path_ = Utf8FromWide(temp) + prefix + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(n);
      if (CreateDirectoryW(WideFromUtf8(path_).c_str(), nullptr)) break;
    }
  }
  ~TempFolder() {
    // A program the test started may still be leaving the folder.
    for (int attempt = 0; attempt < 50; ++attempt) {
      std::error_code ec;
      fs::remove_all(Wide(path_), ec);
      if (!ec) return;
      Sleep(100);
    }
  }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(Wide(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(Wide(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(Wide(path), ec);
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

// ---- the batch file's text

TEST(InstallerBatch, QuotesEveryPathAndDoublesPercentSigns) {
  struct Case {
    const char* program;
    const char* expect_move;   // the line that keeps the old program
    const char* expect_start;  // the line that starts the new one
  } cases[] = {
      {"C:\\Apps\\nord5-config.exe",
       "MOVE /Y \"C:\\Apps\\nord5-config.exe\" \"C:\\U\\nord5-config.exe_v1.0.0.3.exe\" >NUL",
       "START \"\" /D \"C:\\Apps\" \"C:\\Apps\\nord5-config.exe\""},
      {"C:\\Program Files\\A & B\\run 100%.exe",
       "MOVE /Y \"C:\\Program Files\\A & B\\run 100%%.exe\" "
       "\"C:\\U\\run 100%%.exe_v1.0.0.3.exe\" >NUL",
       "START \"\" /D \"C:\\Program Files\\A & B\" "
       "\"C:\\Program Files\\A & B\\run 100%%.exe\""},
      {"D:/Zähler/%PATH%/конфиг.exe",
       "MOVE /Y \"D:\\Zähler\\%%PATH%%\\конфиг.exe\" \"C:\\U\\конфиг.exe_v1.0.0.3.exe\" >NUL",
       "START \"\" /D \"D:\\Zähler\\%%PATH%%\" \"D:\\Zähler\\%%PATH%%\\конфиг.exe\""},
  };
  for (const Case& c : cases) {
    InstallerPlan plan;
    plan.program_path = c.program;
    plan.update_folder = "C:\\U";
    plan.version = "1.0.0.3";
    plan.new_file = "C:\\U\\new.exe";
    plan.script_path = "C:\\U\\x-install-abcdef.bat";
    const std::string text = InstallerBatch(plan, false);
    SCOPED_TRACE(c.program);
    EXPECT_NE(text.find(std::string("\r\n") + c.expect_move + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\r\n") + c.expect_start + "\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("@ECHO OFF\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\nDEL \"C:\\U\\x-install-abcdef.bat\"\r\nEXIT\r\n"), std::string::npos);
    // Every line ends with CR LF, none with a bare LF.
    for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
      EXPECT_EQ(text[i - 1], '\r');
    // For paths outside the OEM code page the console reads UTF-8 before the first path.
    const std::string utf8 = InstallerBatch(plan, true);
    EXPECT_EQ(text.find("CHCP"), std::string::npos);
    ASSERT_NE(utf8.find("\r\nCHCP 65001>NUL\r\n"), std::string::npos);
    EXPECT_LT(utf8.find("CHCP"), utf8.find(":\\"));
  }
}

// ---- the installer run by the command interpreter

class InstallerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string tests = FolderOf(RunningProgramPath());
    stand_in_ = ReadAll(tests + "\\update_stand_in.exe");
    ASSERT_FALSE(stand_in_.empty()) << "update_stand_in.exe missing beside " << tests;
    // Names the OEM code page can write (wine's command interpreter reads only that).
    app_dir_ = tmp_ / "Program Files 100% & Zähler";
    updates_ = tmp_ / "Aktualisierung %TEMP% (ö)\\";
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(app_dir_).c_str(), nullptr));
    ASSERT_EQ(PreparePrivateFolder(updates_), FolderState::Ready);
    program_ = app_dir_ + "\\nörd5 & co.exe";
    // The same program twice, told apart by what follows the image.
    WriteAll(program_, stand_in_ + "OLD");
  }

  InstallerPlan Plan(const std::string& new_file) const {
    InstallerPlan plan;
    plan.program_path = program_;
    plan.update_folder = updates_;
    plan.version = "1.0.0.3";
    plan.new_file = new_file;
    return plan;
  }

  // Starts the installer as the program does and waits until it has deleted itself and the
  // program it started has written where it runs.
  void RunInstaller(InstallerPlan& plan) {
    ASSERT_TRUE(WriteInstaller(plan));
    EXPECT_EQ(plan.script_path.rfind(updates_ + "nörd5 & co.exe-install-", 0), 0u)
        << plan.script_path;
    EXPECT_EQ(plan.script_path.substr(plan.script_path.size() - 4), ".bat");
    ASSERT_GE(StartInstaller(plan.script_path), 0);
    ASSERT_TRUE(WaitFor([&] { return Exists(app_dir_ + "\\started.txt"); }, 60))
        << ReadAll(plan.script_path);
    EXPECT_TRUE(WaitFor([&] { return !Exists(plan.script_path); }, 30));
  }

  // The trailer that tells the copies apart.
  static std::string Tail(const std::string& path) {
    const std::string bytes = ReadAll(path);
    return bytes.size() < 3 ? bytes : bytes.substr(bytes.size() - 3);
  }

  TempFolder tmp_{"nord5-Aktualisierung-"};
  std::string stand_in_;
  std::string app_dir_;
  std::string updates_;
  std::string program_;
};

TEST_F(InstallerRun, KeepsTheOldProgramPutsTheNewOneInPlaceAndStartsIt) {
  const std::string new_file = updates_ + "nörd5 & co.exe.new";
  WriteAll(new_file, stand_in_ + "NEW");
  InstallerPlan plan = Plan(new_file);
  RunInstaller(plan);
  EXPECT_EQ(Tail(program_), "NEW");
  EXPECT_EQ(Tail(updates_ + "nörd5 & co.exe_v1.0.0.3.exe"), "OLD");
  EXPECT_FALSE(Exists(new_file));
  // Started in its own folder.
  EXPECT_EQ(ReadAll(app_dir_ + "\\started.txt"), app_dir_);
  // Nothing came of "%", "&" or "%TEMP%": the two folders hold only what they should.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(Wide(tmp_.Path()))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
}

TEST_F(InstallerRun, WhenTheNewProgramCannotBeMovedInTheOldOneGoesBackAndStarts) {
  InstallerPlan plan = Plan(updates_ + "vanished.exe");
  RunInstaller(plan);
  EXPECT_EQ(Tail(program_), "OLD");
  EXPECT_FALSE(Exists(updates_ + "nörd5 & co.exe_v1.0.0.3.exe"));
  EXPECT_EQ(ReadAll(app_dir_ + "\\started.txt"), app_dir_);
}

TEST(Installer, EveryBatchFileIsNewAndOverwritesNothing) {
  TempFolder tmp;
  InstallerPlan plan;
  plan.program_path = tmp / "nord5-config.exe";
  plan.update_folder = tmp.Path();
  plan.new_file = tmp / "nord5-config.exe.new";
  ASSERT_TRUE(WriteInstaller(plan));
  const std::string first = plan.script_path;
  const std::string first_text = ReadAll(first);
  ASSERT_TRUE(WriteInstaller(plan));
  EXPECT_NE(plan.script_path, first);
  EXPECT_EQ(ReadAll(first), first_text);
  // A folder that is not there takes no batch file.
  plan.update_folder = tmp / "missing\\";
  EXPECT_FALSE(WriteInstaller(plan));
}

TEST(Installer, ProgramPathAndWritableFolders) {
  const std::string self = RunningProgramPath();
  EXPECT_EQ(self.substr(self.size() - 17), "\\update_tests.exe") << self;
  EXPECT_EQ(RunningProcessId(), static_cast<long>(GetCurrentProcessId()));
  TempFolder tmp;
  EXPECT_TRUE(FolderWritable(tmp.Path()));
  EXPECT_TRUE(fs::is_empty(Wide(tmp.Path())));  // the probe file is gone again
  EXPECT_FALSE(FolderWritable(tmp / "missing"));
  EXPECT_FALSE(FolderWritable(""));
}

// ---- the update folder

std::string KnownFolder(const KNOWNFOLDERID& id) {
  PWSTR folder = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &folder))) out = Utf8FromWide(folder);
  CoTaskMemFree(folder);
  return out;
}

TEST(UpdateFolder, IsInTheUsersOwnLocalApplicationData) {
  const std::string local = KnownFolder(FOLDERID_LocalAppData);
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(UpdateFolderPath(), local + "\\VARMELINOX_NORD5_User_config\\updates\\");
}

// Gives `path` the access list of the SDDL text `sddl`.
bool SetAccessList(const std::string& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr))
    return false;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  std::wstring wide = WideFromUtf8(path);
  const DWORD rc = SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, dacl, nullptr);
  LocalFree(sd);
  return rc == ERROR_SUCCESS;
}

// The rules on access lists made in memory (wine keeps no access lists on its files).
TEST(PrivateFolder, WritersOtherThanTheUserSystemAndAdministratorsAreRefused) {
  const std::wstring user = L"S-1-5-21-1-2-3-1000";
  const std::wstring own = L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  struct Case {
    const char* name;
    std::wstring sddl;
    bool others_write;
  } cases[] = {
      {"the user, system and administrators", own, false},
      {"everyone may read", own + L"(A;OICI;0x1200a9;;;WD)", false},
      {"files created inside belong to their creator", own + L"(A;OICIIO;FA;;;CO)", false},
      {"a denial", own + L"(D;OICI;FA;;;WD)", false},
      {"everyone may add files", own + L"(A;;0x2;;;WD)", true},
      {"users write what is created inside", own + L"(A;OICIIO;GW;;;BU)", true},
      {"signed-in users may change the list", own + L"(A;;WD;;;AU)", true},
      {"another user has full control", own + L"(A;OICI;FA;;;S-1-5-21-1-2-3-1001)", true},
  };
  PSID user_sid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(user.c_str(), &user_sid));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        c.sddl.c_str(), SDDL_REVISION_1, &sd, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    EXPECT_EQ(OthersMayWrite(dacl, user_sid, user_sid), c.others_write);
    LocalFree(sd);
  }
  // No list at all lets everybody do everything.
  EXPECT_TRUE(OthersMayWrite(nullptr, user_sid, user_sid));
  LocalFree(user_sid);
}

TEST(PrivateFolder, TheNewFoldersListGrantsTheUserSystemAndAdministratorsOnly) {
  PSID user = nullptr;
  PSID other = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-21-1-2-3-1000", &user));
  ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-21-1-2-3-1001", &other));
  const std::unique_ptr<BYTE[]> buffer = OwnerOnlyAcl(user);
  ASSERT_NE(buffer, nullptr);
  const auto acl = reinterpret_cast<PACL>(buffer.get());
  EXPECT_EQ(acl->AceCount, 3);
  EXPECT_FALSE(OthersMayWrite(acl, user, user));
  // For anybody else the user is one of the others.
  EXPECT_TRUE(OthersMayWrite(acl, other, other));
  LocalFree(user);
  LocalFree(other);
}

TEST(PrivateFolder, ANewFolderIsReadyAndOneEveryoneMayWriteIsRefused) {
  TempFolder tmp;
  const std::string folder = tmp / "a\\b\\updates\\";
  ASSERT_EQ(PreparePrivateFolder(folder), FolderState::Ready);
  EXPECT_EQ(PreparePrivateFolder(folder), FolderState::Ready);  // used again as it is
  ASSERT_TRUE(SetAccessList(tmp / "a\\b\\updates", L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;WD)"));
  EXPECT_EQ(PreparePrivateFolder(folder), FolderState::NotPrivate);
}

TEST(PrivateFolder, AFileOrAnUncreatableFolderIsNotUsed) {
  TempFolder tmp;
  WriteAll(tmp / "updates", "a file");
  EXPECT_EQ(PreparePrivateFolder(tmp / "updates\\"), FolderState::NotPrivate);
  EXPECT_EQ(PreparePrivateFolder(tmp / "updates\\inner\\"), FolderState::Unavailable);
  EXPECT_EQ(PreparePrivateFolder(""), FolderState::Unavailable);
}

TEST(PrivateFolder, ALinkedFolderIsRefused) {
  TempFolder tmp;
  ASSERT_EQ(PreparePrivateFolder(tmp / "target"), FolderState::Ready);
  const std::wstring link = WideFromUtf8(tmp / "updates");
  CreateSymbolicLinkW(link.c_str(), WideFromUtf8(tmp / "target").c_str(),
                      SYMBOLIC_LINK_FLAG_DIRECTORY);
  const DWORD attributes = GetFileAttributesW(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    GTEST_SKIP() << "no folder links here (wine 8 makes none)";
  EXPECT_EQ(PreparePrivateFolder(tmp / "updates\\"), FolderState::NotPrivate);
}

// ---- version information

TEST(VersionInfo, ReadsTheProgramsOwnVersionResource) {
  const TVersionInfo info(RunningProgramPath());
  EXPECT_EQ(info.FileVersion(), NORD5_TEST_VERSION);
  EXPECT_EQ(info.ProductVersion(), NORD5_TEST_VERSION);
  EXPECT_EQ(info.FileDescription(), "Update tests \"ÄÖÜ\"");
  EXPECT_EQ(info.OriginalFilename(), "update_tests.exe");
  EXPECT_EQ(info.InternalName(), "update_tests");
  EXPECT_EQ(info.CompanyName(), "VARMELINOX");
  EXPECT_EQ(info.ProductName(), "VARMELINOX NORD5 User configurator");
  EXPECT_EQ(info.LegalCopyright().rfind("Copyright (C) ", 0), 0u);
  // Entries the resource does not have are empty.
  EXPECT_EQ(info.Comments(), "");
  EXPECT_EQ(info.LegalTrademarks(), "");
  // The icon came along.
  EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14) /* group icon */),
            nullptr);
}

TEST(VersionInfo, AFileWithoutTheResourceGivesEmptyTexts) {
  TempFolder tmp;
  const std::string stand_in = FolderOf(RunningProgramPath()) + "\\update_stand_in.exe";
  const std::string cut = tmp / "cut short.exe";
  WriteAll(cut, ReadAll(RunningProgramPath()).substr(0, 600));
  WriteAll(tmp / "text.exe", "MZ not a program");
  for (const std::string& file : {stand_in, cut, tmp / "text.exe", tmp / "missing.exe",
                                  std::string()}) {
    SCOPED_TRACE(file);
    const TVersionInfo info(file);
    EXPECT_EQ(info.FileVersion(), "");
    EXPECT_EQ(info.ProductName(), "");
    EXPECT_EQ(info.OriginalFilename(), "");
  }
}

}  // namespace
}  // namespace nord5::update
