// A key pair made for one test run (never a key of a real build) and the helpers that sign an
// update description and pin its files, as the maker's release tooling does.
#pragma once

#include <sodium.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace nord5::test {

inline std::string Base64(const unsigned char* bytes, std::size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

inline std::string Sha256Hex(std::string_view data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// "<prefix>Size=...\n<prefix>SHA256=...\n" for `content`.
inline std::string PinLines(const std::string& prefix, std::string_view content) {
  return prefix + "Size=" + std::to_string(content.size()) + "\n" + prefix +
         "SHA256=" + Sha256Hex(content) + "\n";
}

class TestKey {
 public:
  TestKey() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    crypto_sign_keypair(pk_, sk_);
  }
  std::string PublicKey() const { return Base64(pk_, sizeof pk_); }
  // The base64 Ed25519 signature of `data`.
  std::string SignBytes(std::string_view data) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), sk_);
    return Base64(sig, sizeof sig);
  }
  // `description` followed by its signature line.
  std::string Sign(const std::string& description) const {
    return description + "DescriptionSignature=" + SignBytes(description) + "\n";
  }

 private:
  unsigned char pk_[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk_[crypto_sign_SECRETKEYBYTES];
};

}  // namespace nord5::test
