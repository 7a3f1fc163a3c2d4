// Ed25519 signatures and SHA-256 hashes of update material (libsodium).
#pragma once

#include <sodium.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nord5::update {

// Whether `signature_b64` (base64, standard alphabet) is a valid Ed25519 signature of `data`
// for the public key `public_key_b64` (the key's 32 raw bytes in base64). Any malformed input
// gives false.
bool VerifySignature(std::string_view data, std::string_view signature_b64,
                     std::string_view public_key_b64);

// The same for the whole file `path`.
bool VerifyFileSignature(const std::string& path, const std::string& signature_b64,
                         const std::string& public_key_b64);

// Whether `text` is a public key: base64 of exactly 32 bytes.
bool IsPublicKey(std::string_view text);

// SHA-256 fed piece by piece; Hex() gives 64 lower-case hex digits.
class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  std::string Hex();

 private:
  crypto_hash_sha256_state state_{};
};

// The SHA-256 of the file at `path` (lower-case hex), or nothing when it cannot be read.
std::optional<std::string> FileSha256(const std::string& path);

}  // namespace nord5::update
