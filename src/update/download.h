// Downloads over FTP and HTTP(S) with libcurl, into a ".part" file beside the target that
// replaces the target only when the transfer is complete and, when pinned, has the expected
// size and SHA-256.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace nord5::update {

struct DownloadTimeouts {
  long connect_ms = 20000;
  // The file server's read time-out: a reply that does not come within this many seconds fails.
  long read_s = 20;
  // A transfer slower than `low_speed_bytes` per second for `low_speed_s` seconds fails, so
  // that a server sending a byte now and then cannot hold the check forever.
  long low_speed_bytes = 100;
  long low_speed_s = 60;
  int web_attempts = 4;
};

// The most a download may bring when nothing announces its size.
inline constexpr std::int64_t kMaxUnpinnedBytes = std::int64_t{512} << 20;

// Bytes received so far and the total the server announced (0 when unknown).
using ProgressFn = std::function<void(std::int64_t done, std::int64_t total)>;

enum class FtpTls : std::uint8_t { Try = 0, Require = 1 };

struct FetchRequest {
  std::string url;
  std::string dest;  // local file, replaced on success
  std::string user;  // FTP account; empty: anonymous
  std::string password;
  bool ftp = false;  // ftp:// only, passive binary, never through a proxy; else http(s) only
  FtpTls ftp_tls = FtpTls::Try;  // TLS when the file server offers it, or only with TLS
  // When set, the file must have exactly this size and this SHA-256 (lower-case hex); the
  // transfer stops as soon as it passes the size.
  std::optional<std::int64_t> expected_size;
  std::string expected_sha256;
  std::int64_t max_bytes = kMaxUnpinnedBytes;  // the cap when no size is expected
  std::string ca_file;  // extra certificate authorities (PEM); empty: the system's
  DownloadTimeouts timeouts;
  ProgressFn progress;
  const std::atomic<bool>* cancel = nullptr;  // set: the transfer stops as soon as it can
};

// Downloads `url` to `dest`. Fails (and leaves `dest` as it was, and no ".part" file) on any
// transfer error, on an empty download, on a download shorter than the size the server
// announced (FTP SIZE, HTTP Content-Length), on one longer than allowed, and on a size or hash
// other than expected. HTTPS certificates are verified; a redirect never leads from https to
// http.
bool Fetch(const FetchRequest& request);

// "ftp://" + host + "/" + remote path, each part of the path percent-encoded.
std::string FtpUrl(const std::string& host, const std::string& remote_path);

}  // namespace nord5::update
