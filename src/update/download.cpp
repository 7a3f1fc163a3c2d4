#include "update/download.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "foundation/platform/system.h"
#include "update/signature.h"

namespace nord5::update {
namespace {

namespace fs = std::filesystem;

void GlobalInit() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

struct Transfer {
  std::FILE* file = nullptr;
  std::int64_t written = 0;
  std::int64_t limit = 0;
  bool write_failed = false;
  bool too_long = false;
  Sha256 hash;
  const FetchRequest* request = nullptr;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (static_cast<std::int64_t>(n) > t->limit - t->written) {
    t->too_long = true;  // more than the file may hold: stop here
    return 0;
  }
  t->hash.Update(data, n);
  if (std::fwrite(data, 1, n, t->file) != n) {
    t->write_failed = true;
    return 0;
  }
  t->written += static_cast<std::int64_t>(n);
  return n;
}

int Progress(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->cancel && t->request->cancel->load()) return 1;
  if (t->request->progress && done > 0) t->request->progress(done, total > 0 ? total : 0);
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

std::string FtpUrl(const std::string& host, const std::string& remote_path) {
  GlobalInit();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  std::string url = "ftp://" + host;
  std::size_t start = 0;
  while (start <= remote_path.size()) {
    std::size_t slash = remote_path.find('/', start);
    if (slash == std::string::npos) slash = remote_path.size();
    const std::string part = remote_path.substr(start, slash - start);
    char* esc =
        curl ? curl_easy_escape(curl.get(), part.c_str(), static_cast<int>(part.size())) : nullptr;
    url += "/";
    url += esc ? esc : part;
    curl_free(esc);
    start = slash + 1;
  }
  return url;
}

bool Fetch(const FetchRequest& r) {
  GlobalInit();
  if (r.url.empty() || r.dest.empty()) return false;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return false;
  if (r.expected_size && *r.expected_size <= 0) return false;
  const std::string part = r.dest + ".part";
  Transfer t;
  t.request = &r;
  t.limit = r.expected_size ? *r.expected_size : r.max_bytes;
  // A fresh file of our own: whatever stood under the name (a stale piece, a link) goes first,
  // and "x" (O_EXCL) refuses to write through anything that appears there meanwhile.
  std::error_code ec;
  fs::remove(FsPath(part), ec);
  t.file = CreateNewFile(part);
  if (!t.file) return false;

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, r.timeouts.connect_ms);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, r.timeouts.low_speed_bytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, r.timeouts.low_speed_s);
  // A server that announces more than the file may hold is refused before the body comes.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.limit));
  if (!r.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, r.ca_file.c_str());
  if (r.ftp) {
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    // Passive mode and binary type are libcurl's defaults for ftp:// (no FTPPORT, no ";type=a").
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, r.timeouts.read_s);
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // direct connection, whatever the environment says
    // The login and the file travel encrypted whenever the server can (AUTH TLS); certificate
    // checks stay on, so a server with a bad certificate fails like any other.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     r.ftp_tls == FtpTls::Require ? static_cast<long>(CURLUSESSL_ALL)
                                                  : static_cast<long>(CURLUSESSL_TRY));
    if (!r.user.empty()) {
      curl_easy_setopt(c, CURLOPT_USERNAME, r.user.c_str());
      curl_easy_setopt(c, CURLOPT_PASSWORD, r.password.c_str());
    }
  } else {
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Once on https, a redirect may not fall back to plain http.
    std::string scheme = r.url.substr(0, 8);
    for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool secure = scheme == "https://";
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Certificate and host name checks stay at libcurl's defaults (on).
  }

  const CURLcode rc = curl_easy_perform(c);
  curl_off_t announced = -1;
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  const bool flushed = std::fflush(t.file) == 0;
  const bool closed = std::fclose(t.file) == 0;
  // Nothing is kept that is empty, shorter than the server said it would be, or other than the
  // file that was pinned.
  bool complete = rc == CURLE_OK && !t.write_failed && !t.too_long && flushed && closed &&
                  t.written > 0 && (announced < 0 || t.written == announced);
  if (complete && r.expected_size)
    complete = t.written == *r.expected_size && t.hash.Hex() == r.expected_sha256;
  if (!complete) {
    fs::remove(FsPath(part), ec);
    return false;
  }
  fs::rename(FsPath(part), FsPath(r.dest), ec);
  if (ec) {
    fs::remove(FsPath(part), ec);
    return false;
  }
  return true;
}

}  // namespace nord5::update
