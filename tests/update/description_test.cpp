// The update description: its signature line, the names and pins it may carry, what a sparse
// file reads as, and how versions compare.
#include "update/description.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "test_keys.h"
#include "test_servers.h"
#include "update/signature.h"

using namespace nord5::update;
using namespace nord5::test;

TEST(PlainFileName, OnlyNamesWithoutAFolderPart) {
  struct Case {
    const char* name;
    bool plain;
  };
  // Empty names, "." and "..", either kind of path separator, and a line break are refused. Dots
  // inside a name, as in "a..b", are fine.
  const Case cases[] = {
      {"nord5-config", true},
      {"Help EN v2.pdf", true},
      {"a..b", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../nord5-config", false},
      {"sub/nord5-config", false},
      {"/usr/bin/nord5-config", false},
      {"..\\nord5-config", false},
      {"line\nbreak", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

TEST(DocumentFileName, OnlyVisibleDocumentsThatAreNotTheProgramsOwnFiles) {
  struct Case {
    const char* name;
    bool document;
  };
  // Only the listed document extensions are accepted, in any letter case. Hidden names,
  // program-like names and the data folder's own files, again in any case, are refused.
  const Case cases[] = {
      {"help_en.chm", true},
      {"Help LT.PDF", true},
      {"notes.html", true},
      {"notes.htm", true},
      {"notes.txt", true},
      {"notes.rtf", true},
      {".hidden.pdf", false},
      {".pdf", false},
      {"nord5-config", false},
      {"nord5-config.sh", false},
      {"help.pdf.exe", false},
      {"help.desktop", false},
      {"VARMELINOX_NORD5_User_config.ini", false},
      {"VARMELINOX_NORD5_User_config.txt", false},  // the description itself
      {"varmelinox_nord5_user_config.TXT", false},
      {"../help.pdf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDocumentFileName(c.name), c.document) << c.name;
}

TEST(SignedDescription, OnlyTheBytesBeforeTheSignatureLineAreTrusted) {
  const TestKey key;
  const TestKey other;
  const std::string body = "[Program]\nVersion=9.9.9.9\n";
  // The CR LF case signs the bytes exactly as written, so line endings are not converted before
  // verification.
  const std::string crlf = "[Program]\r\nVersion=9.9.9.9\r\n";
  const std::string sig = key.SignBytes(body);
  struct Case {
    const char* what;
    std::string text;
    std::string key;
    bool verified;
  };
  // Only a signature line that starts a line and is the last line verifies. No key, an empty file
  // or text that is not base64 fails.
  const Case cases[] = {
      {"signed", body + "DescriptionSignature=" + sig + "\n", key.PublicKey(), true},
      {"no line break at the end", body + "DescriptionSignature=" + sig, key.PublicKey(), true},
      {"CR LF", crlf + "DescriptionSignature=" + key.SignBytes(crlf) + "\r\n", key.PublicKey(),
       true},
      {"unsigned", body, key.PublicKey(), false},
      {"signature of other bytes",
       "[Program]\nVersion=9.9.9.8\nDescriptionSignature=" + sig + "\n", key.PublicKey(), false},
      {"another key", body + "DescriptionSignature=" + other.SignBytes(body) + "\n",
       key.PublicKey(), false},
      {"a line after the signature", body + "DescriptionSignature=" + sig + "\nFileName=x\n",
       key.PublicKey(), false},
      {"signature inside a line", "[Program]\nVersion=9.9.9.9 DescriptionSignature=" + sig + "\n",
       key.PublicKey(), false},
      {"not base64", body + "DescriptionSignature=!!!\n", key.PublicKey(), false},
      {"no key in the build", body + "DescriptionSignature=" + sig + "\n", "", false},
      {"empty file", "", key.PublicKey(), false},
  };
  for (const Case& c : cases) {
    const auto verified = VerifiedDescriptionBody(c.text, c.key);
    EXPECT_EQ(verified.has_value(), c.verified) << c.what;
  }
  // The returned body excludes the signature line: it is exactly the signed bytes.
  ASSERT_TRUE(VerifiedDescriptionBody(body + "DescriptionSignature=" + sig + "\n", key.PublicKey()));
  EXPECT_EQ(*VerifiedDescriptionBody(body + "DescriptionSignature=" + sig + "\n", key.PublicKey()),
            body);
}

TEST(UpdateDescription, NamesAndPinsThatDoNotFitAreDropped) {
  // 64 lower-case hex digits, the length of a SHA-256 in hex.
  const std::string hash(64, 'a');
  // Parsed without any signature check, so only the name and pin rules act on these lines.
  const auto d = ParseUpdateDescription(
      "[Program]\nVersion=9.9.9.9\nFileName=../../bin/nord5-config\nLinkFileName=http://x/f\n"
      "FileSize=1234\nFileSHA256=" +
      std::string(64, 'A') +
      "\n"
      "UpdateDescriptionFile=/etc/notes.txt\nUpdateDescriptionFileSize=-5\n"
      "UpdateDescriptionFileSHA256=" +
      hash +
      "\n"
      "HelpFileEN=/tmp/help.pdf\nHelpFileRU=nord5-config.sh\n"
      "HelpFileLT=help_lt.pdf\nHelpFileVersionLT=7\nHelpFileVersionEN=seven\n"
      "HelpFileLTSize=10\nHelpFileLTSHA256=" +
      hash.substr(1) + "g\n");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Version, "9.9.9.9");
  // A name with a folder part is dropped, while its link is kept.
  EXPECT_EQ(d->FileName, "");
  EXPECT_EQ(d->LinkFileName, "http://x/f");
  EXPECT_EQ(d->File.Size, 1234);
  EXPECT_EQ(d->File.Sha256, hash);  // upper-case hex is taken as lower-case
  EXPECT_TRUE(d->File.Complete());
  EXPECT_EQ(d->UpdateDescriptionFile, "");
  EXPECT_FALSE(d->UpdateDescriptionFilePin.Complete());  // a negative size is no size
  // Index 0 holds LT, 1 holds EN (dropped, a path) and 2 holds RU (dropped).
  EXPECT_EQ(d->HelpFile[0], "help_lt.pdf");
  EXPECT_EQ(d->HelpFile[1], "");
  EXPECT_EQ(d->HelpFile[2], "");  // not a document name
  EXPECT_EQ(d->HelpFilePin[0].Size, 10);
  // 63 digits followed by 'g' is not hex, so the hash is dropped but the size is kept.
  EXPECT_EQ(d->HelpFilePin[0].Sha256, "");  // not hex
  EXPECT_FALSE(d->HelpFilePin[0].Complete());
  EXPECT_EQ(d->HelpFileVersion[0], 7);
  EXPECT_EQ(d->HelpFileVersion[1], 0);  // not a number
  EXPECT_EQ(d->HelpFileVersion[2], 0);  // missing
  EXPECT_EQ(d->Signature, "");
}

TEST(UpdateDescription, UnreadableFileGivesNothing) {
  TempFolder tmp;
  const TestKey key;
  EXPECT_FALSE(ReadUpdateDescription(tmp / "missing.txt", key.PublicKey()));
  EXPECT_FALSE(ReadUpdateDescription(tmp.Path(), key.PublicKey()));  // a folder
  const std::string fifo = tmp / "fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO with no writer would block on open or read, so this shows the reader refuses it without
  // hanging.
  EXPECT_FALSE(ReadUpdateDescription(fifo, key.PublicKey()));  // no writer: must not block
  // The padding alone is kMaxDescriptionBytes long, so the signed file is over the limit even
  // though its signature is valid.
  WriteFile(tmp / "big.txt", key.Sign("[Program]\n;" + std::string(kMaxDescriptionBytes, 'x') +
                                      "\nVersion=9\n"));
  EXPECT_FALSE(ReadUpdateDescription(tmp / "big.txt", key.PublicKey()));
  WriteFile(tmp / "good.txt", key.Sign("[Program]\nVersion=9\n"));
  ASSERT_TRUE(ReadUpdateDescription(tmp / "good.txt", key.PublicKey()));
  EXPECT_EQ(ReadUpdateDescription(tmp / "good.txt", key.PublicKey())->Version, "9");
}

// Only dot-separated runs of digits count. Any other character, an empty part or an empty string
// is never newer.
TEST(Versions, ComparedPartByPartAsNumbers) {
  struct Case {
    const char* offered;
    const char* own;
    bool newer;
  };
  const Case cases[] = {
      {"1.0.10.0", "1.0.9.0", true},
      {"1.0.9.0", "1.0.10.0", false},
      {"1.0.0.0", "1.0.0.0", false},
      {"1.0.0.1", "1.0.0.0", true},
      {"2", "1.9.9.9", true},
      {"1.0", "1.0.0.0", false},    // missing parts are 0
      {"1.0.0.0.1", "1.0", true},
      {"01.0.0.0", "1.0.0.0", false},  // leading zeros do not count
      {"99999999999999999999999.0", "1.0", true},  // longer than any integer type
      {"9.9.9.9 beta", "1.0.0.0", false},
      {"v9.9.9.9", "1.0.0.0", false},
      {"9..9", "1.0.0.0", false},
      {"", "1.0.0.0", false},
      {"-1", "1.0.0.0", false},
      {"9.9.9.9<b>", "1.0.0.0", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsNewerVersion(c.offered, c.own), c.newer) << c.offered << " vs " << c.own;
  // 70 digits in one part make the text too long to be read as a version.
  EXPECT_FALSE(IsNewerVersion("1." + std::string(70, '1'), "1.0"));  // too long to be a version
}

// The commands the README gives to the maker for signing a description and pinning its files.
TEST(SignedDescription, TheReadmeOpensslCommandsMakeADescriptionTheProgramTakes) {
  TempFolder tmp;
  // 3000 bytes of padding plus "program" gives 3007 bytes, the size checked below.
  WriteFile(tmp / "nord5-config", std::string(3000, 'p') + "program");
  const std::string script =
      "set -e\ncd '" + tmp.Path() +
      "'\n"
      "openssl genpkey -algorithm ed25519 -out update-key.pem\n"
      "openssl pkey -in update-key.pem -pubout -outform DER | tail -c 32 | base64 > public.txt\n"
      "{ printf '[Program]\\nVersion=9.9.9.9\\nFileName=nord5-config\\n'\n"
      "  printf 'FileSize=%s\\n' \"$(stat -c %s nord5-config)\"\n"
      "  printf 'FileSHA256=%s\\n' \"$(openssl dgst -sha256 -r nord5-config | cut -d' ' -f1)\"\n"
      "} > description.txt\n"
      "openssl pkeyutl -sign -inkey update-key.pem -rawin -in description.txt -out description.sig\n"
      "printf 'DescriptionSignature=%s\\n' \"$(base64 -w0 description.sig)\" >> description.txt\n";
  WriteFile(tmp / "sign.sh", script);
  // Skips rather than fails when openssl cannot make an Ed25519 key or signature.
  if (std::system(("/bin/sh '" + tmp / "sign.sh" + "' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "openssl cannot sign with Ed25519 here";
  std::string key = ReadFile(tmp / "public.txt");
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  EXPECT_TRUE(IsPublicKey(key));
  const auto d = ReadUpdateDescription(tmp / "description.txt", key);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Version, "9.9.9.9");
  EXPECT_EQ(d->File.Size, 3007);
  EXPECT_EQ(d->File.Sha256, Sha256Hex(ReadFile(tmp / "nord5-config")));
}
