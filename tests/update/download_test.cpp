// Downloads against loopback servers: complete files arrive, short, empty, failed, oversized and
// unpinned ones never replace the target, slow servers are given up on, and HTTPS certificates
// and redirects are checked.
#include "update/download.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "test_keys.h"
#include "test_servers.h"

using namespace nord5::update;
using namespace nord5::test;

namespace {

// Each test gets its own fixture and TempFolder. SetUp puts a 5000-byte file and an empty file
// both at the web root and in the VARMELINOX subfolder. Web fetches read the root and Ftp fetches
// read the subfolder, so the 'p' and 'f' contents show which server delivered.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp / "www/VARMELINOX");
    WriteFile(tmp / "www/prog", std::string(5000, 'p'));
    WriteFile(tmp / "www/VARMELINOX/prog", std::string(5000, 'f'));
    WriteFile(tmp / "www/empty", "");
    WriteFile(tmp / "www/VARMELINOX/empty", "");
  }
  // Short timeouts (3000 ms connect, 3 s read) let the failing cases end quickly. No size, hash or
  // cap is pinned here; tests set those themselves.
  FetchRequest Web(const std::string& url, const std::string& dest) {
    FetchRequest r;
    r.url = url;
    r.dest = dest;
    r.timeouts.connect_ms = 3000;
    r.timeouts.read_s = 3;
    return r;
  }
  // Keeps Web's timeouts and points at the subfolder. It logs in with the same user and password
  // the FTP test servers below are started with, so only a changed password, as in the
  // wrong-password case, can fail the login.
  FetchRequest Ftp(const TestServer& ftp, const std::string& file, const std::string& dest) {
    FetchRequest r = Web(FtpUrl(ftp.Host(), "VARMELINOX/" + file), dest);
    r.user = "nord5";
    r.password = "Pa$$ word'`x\"18ch";
    r.ftp = true;
    return r;
  }
  // A self-signed certificate for 127.0.0.1; false when openssl cannot make one.
  bool MakeCertificate() {
    const std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    // Any nonzero exit status, including a missing openssl, makes the HTTPS tests skip instead of
    // fail.
    return std::system(cmd.c_str()) == 0;
  }
  // Members start in declaration order, so tmp exists before cert and key are built from it.
  TempFolder tmp;
  const std::string cert = tmp / "cert.pem";
  const std::string key = tmp / "key.pem";
};

}  // namespace

TEST_F(DownloadTest, WebDownloadReplacesTheTargetAndReportsProgress) {
  TestServer http = TestServer::Http(tmp / "www");
  ASSERT_TRUE(http.Running());
  WriteFile(tmp / "out", "old");
  // The target starts as "old", so an equal result proves it was replaced rather than left alone.
  FetchRequest r = Web("http://" + http.Host() + "/prog?dl=1", tmp / "out");
  std::int64_t last_done = 0, last_total = 0;
  // Only the last report is kept; it must be 5000 of 5000, and no out.part may remain.
  r.progress = [&](std::int64_t done, std::int64_t total) {
    last_done = done;
    last_total = total;
  };
  ASSERT_TRUE(Fetch(r));
  EXPECT_EQ(ReadFile(tmp / "out"), std::string(5000, 'p'));
  EXPECT_EQ(last_done, 5000);
  EXPECT_EQ(last_total, 5000);
  EXPECT_FALSE(Exists(tmp / "out.part"));
}

TEST_F(DownloadTest, ShortEmptyOrFailedWebDownloadsLeaveTheTargetAlone) {
  TestServer http = TestServer::Http(tmp / "www");
  ASSERT_TRUE(http.Running());
  WriteFile(tmp / "www/short", std::string(300, 's'));
  WriteFile(tmp / "www/short.truncate", "");
  WriteFile(tmp / "www/gone.status", "404");
  // Four ways to fail: cut short, no bytes, a 404 status, no file at all. out is reset to "old"
  // each round, so one case cannot hide another's damage.
  for (const char* path : {"/short", "/empty", "/gone", "/missing"}) {
    WriteFile(tmp / "out", "old");
    EXPECT_FALSE(Fetch(Web("http://" + http.Host() + path, tmp / "out"))) << path;
    EXPECT_EQ(ReadFile(tmp / "out"), "old") << path;
    EXPECT_FALSE(Exists(tmp / "out.part")) << path;
  }
}

TEST_F(DownloadTest, FtpDownloadLogsInAndRefusesShortFiles) {
  TestServer ftp = TestServer::Ftp(tmp / "www", "nord5", "Pa$$ word'`x\"18ch");
  ASSERT_TRUE(ftp.Running());
  ASSERT_TRUE(Fetch(Ftp(ftp, "prog", tmp / "out")));
  EXPECT_EQ(ReadFile(tmp / "out"), std::string(5000, 'f'));

  WriteFile(tmp / "www/VARMELINOX/prog.truncate", "");  // SIZE announces 100 bytes more
  WriteFile(tmp / "out", "old");
  // Fails against the announced size, as the marker above sets it.
  EXPECT_FALSE(Fetch(Ftp(ftp, "prog", tmp / "out")));
  EXPECT_FALSE(Fetch(Ftp(ftp, "empty", tmp / "out")));
  EXPECT_FALSE(Fetch(Ftp(ftp, "missing", tmp / "out")));
  // Right user and file but the wrong password: the login itself must fail.
  FetchRequest wrong = Ftp(ftp, "prog", tmp / "out");
  wrong.password = "wrong";
  EXPECT_FALSE(Fetch(wrong));
  // Checked once, after all four failing fetches, each of which must have left it untouched.
  EXPECT_EQ(ReadFile(tmp / "out"), "old");
}

TEST_F(DownloadTest, HttpsWithAnUntrustedCertificateFails) {
  if (!MakeCertificate()) GTEST_SKIP() << "openssl cannot make a test certificate";
  TestServer https = TestServer::Http(tmp / "www", cert, key);
  ASSERT_TRUE(https.Running());
  // Without ca_file the self-signed certificate is not trusted, so the fetch fails before even
  // creating the target.
  EXPECT_FALSE(Fetch(Web("https://" + https.Host() + "/prog", tmp / "out")));
  EXPECT_FALSE(Exists(tmp / "out"));
  // The same server trusted: the file arrives.
  FetchRequest trusted = Web("https://" + https.Host() + "/prog", tmp / "out");
  trusted.ca_file = cert;
  EXPECT_TRUE(Fetch(trusted));
}

TEST_F(DownloadTest, ARedirectNeverLeadsFromHttpsToHttp) {
  if (!MakeCertificate()) GTEST_SKIP() << "openssl cannot make a test certificate";
  TestServer http = TestServer::Http(tmp / "www");
  TestServer https = TestServer::Http(tmp / "www", cert, key);
  ASSERT_TRUE(http.Running() && https.Running());
  WriteFile(tmp / "www/to-http.redirect", "http://" + http.Host() + "/prog");
  WriteFile(tmp / "www/to-https.redirect", "https://" + https.Host() + "/prog");
  struct Case {
    std::string from;
    bool ok;
  };
  // HTTPS to HTTP is refused, while staying on HTTPS or moving up from HTTP to HTTPS is allowed.
  // Both servers serve the same folder, so each sees both redirect files.
  const Case cases[] = {
      {"https://" + https.Host() + "/to-http", false},
      {"https://" + https.Host() + "/to-https", true},
      {"http://" + http.Host() + "/to-https", true},
  };
  for (const Case& c : cases) {
    // Removed each round so Exists reflects only this case.
    std::filesystem::remove(tmp / "out");
    FetchRequest r = Web(c.from, tmp / "out");
    r.ca_file = cert;
    EXPECT_EQ(Fetch(r), c.ok) << c.from;
    EXPECT_EQ(Exists(tmp / "out"), c.ok) << c.from;
  }
}

TEST_F(DownloadTest, APinnedFileMustHaveItsSizeAndHash) {
  TestServer http = TestServer::Http(tmp / "www");
  TestServer ftp = TestServer::Ftp(tmp / "www", "nord5", "Pa$$ word'`x\"18ch");
  ASSERT_TRUE(http.Running() && ftp.Running());
  const std::string web_file(5000, 'p');
  const std::string ftp_file(5000, 'f');
  struct Case {
    const char* what;
    std::optional<std::int64_t> size;
    bool right_hash;
    std::int64_t max_bytes;
    bool ok;
  };
  // The pinned cases are off only in the hash or by one byte of size either way. Unpinned ones set
  // no hash and show the cap is inclusive: 5000 bytes pass a cap of 5000 and fail one of 4999.
  const Case cases[] = {
      {"pinned", 5000, true, kMaxUnpinnedBytes, true},
      {"other hash", 5000, false, kMaxUnpinnedBytes, false},
      {"announced shorter", 4999, true, kMaxUnpinnedBytes, false},
      {"announced longer", 5001, true, kMaxUnpinnedBytes, false},
      {"unpinned within the cap", std::nullopt, false, 5000, true},
      {"unpinned over the cap", std::nullopt, false, 4999, false},
  };
  // Every case runs against both the web and the FTP server.
  for (bool use_ftp : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (use_ftp ? " ftp" : " web"));
      WriteFile(tmp / "out", "old");
      FetchRequest r = use_ftp ? Ftp(ftp, "prog", tmp / "out")
                               : Web("http://" + http.Host() + "/prog", tmp / "out");
      r.expected_size = c.size;
      // A hash is set only when a size is pinned; the wrong one is the hash of "x".
      if (c.size) r.expected_sha256 = Sha256Hex(c.right_hash ? (use_ftp ? ftp_file : web_file) : "x");
      r.max_bytes = c.max_bytes;
      EXPECT_EQ(Fetch(r), c.ok);
      EXPECT_EQ(ReadFile(tmp / "out"), c.ok ? (use_ftp ? ftp_file : web_file) : "old");
      EXPECT_FALSE(Exists(tmp / "out.part"));
    }
  }
}

TEST_F(DownloadTest, AServerThatSendsTooSlowlyIsGivenUpOn) {
  TestServer http = TestServer::Http(tmp / "www");
  ASSERT_TRUE(http.Running());
  // Five bytes a second for 40 s, against a floor of 100 bytes a second over one second.
  WriteFile(tmp / "www/trickle", std::string(200, 't'));
  WriteFile(tmp / "www/trickle.slow", "");
  FetchRequest r = Web("http://" + http.Host() + "/trickle", tmp / "out");
  // At its rate the 200 bytes need 40 s, so a one-second window gives up long before the end.
  r.timeouts.low_speed_s = 1;
  EXPECT_FALSE(Fetch(r));
  EXPECT_FALSE(Exists(tmp / "out"));
  EXPECT_FALSE(Exists(tmp / "out.part"));
}

TEST_F(DownloadTest, AFileServerRequiredToUseTlsMustOfferIt) {
  TestServer ftp = TestServer::Ftp(tmp / "www", "nord5", "Pa$$ word'`x\"18ch");
  ASSERT_TRUE(ftp.Running());
  // The loopback server has no TLS: asked for it when offered, the transfer goes on in clear;
  // required, it fails before the login is sent.
  EXPECT_TRUE(Fetch(Ftp(ftp, "prog", tmp / "out")));
  // A separate target, so the first fetch's file cannot stand in for this one.
  FetchRequest required = Ftp(ftp, "prog", tmp / "out2");
  required.ftp_tls = FtpTls::Require;
  EXPECT_FALSE(Fetch(required));
  EXPECT_FALSE(Exists(tmp / "out2"));
}

TEST_F(DownloadTest, AStaleLinkInPlaceOfThePartFileIsNotWrittenThrough) {
  TestServer http = TestServer::Http(tmp / "www");
  ASSERT_TRUE(http.Running());
  WriteFile(tmp / "victim", "mine");
  // A link pointing at victim sits where the part file goes. The fetch must still succeed while
  // victim keeps "mine", so the part file is not written through the link.
  std::filesystem::create_symlink(tmp / "victim", tmp / "out.part");
  EXPECT_TRUE(Fetch(Web("http://" + http.Host() + "/prog", tmp / "out")));
  EXPECT_EQ(ReadFile(tmp / "victim"), "mine");
  EXPECT_EQ(ReadFile(tmp / "out"), std::string(5000, 'p'));
}
