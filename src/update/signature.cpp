/*
 * Wraps libsodium for the updater: Ed25519 checks of base64 signatures against a base64 public
 * key, and SHA-256 hashing fed in pieces. The verifiers and the Sha256 constructor first call
 * Ready(), which runs sodium_init once per process; the verifiers return false when it failed.
 * Keys and signatures are decoded into fixed stack buffers and must fill them exactly. A file is
 * read whole into memory before it is verified, while FileSha256 hashes it in 64 KiB blocks.
 */
#include "update/signature.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "foundation/platform/system.h"

namespace nord5::update {
namespace {

bool Ready() {
  // A function-local static is initialised once, even with concurrent first calls; sodium_init
  // returns 0, or 1 when already initialised, and -1 on failure.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

bool DecodeBase64(std::string_view text, unsigned char* out, std::size_t want) {
  std::size_t len = 0;
  // Whitespace is skipped; input decoding to more than `want` bytes fails here, and the length
  // check rejects shorter input, so a 32-byte key must be exactly the 44-character base64 text.
  if (sodium_base642bin(out, want, text.data(), text.size(), " \t\r\n", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  return len == want;
}

}  // namespace

bool IsPublicKey(std::string_view text) {
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
  return Ready() && DecodeBase64(text, key, sizeof key);
}

bool VerifySignature(std::string_view data, std::string_view signature_b64,
                     std::string_view public_key_b64) {
  if (!Ready()) return false;
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
  unsigned char sig[crypto_sign_BYTES];
  if (!DecodeBase64(public_key_b64, key, sizeof key)) return false;
  if (!DecodeBase64(signature_b64, sig, sizeof sig)) return false;
  return crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(data.data()),
                                     data.size(), key) == 0;
}

bool VerifyFileSignature(const std::string& path, const std::string& signature_b64,
                         const std::string& public_key_b64) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return false;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // bad() separates a read error from the ordinary end of file that stops the iterator.
  if (in.bad()) return false;
  return VerifySignature(data, signature_b64, public_key_b64);
}

Sha256::Sha256() {
  Ready();
  crypto_hash_sha256_init(&state_);
}

void Sha256::Update(const void* data, std::size_t size) {
  crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), size);
}

std::string Sha256::Hex() {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state_, digest);
  // 32 digest bytes become 64 hex digits plus the closing zero, 65 chars.
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::optional<std::string> FileSha256(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(OpenFile(path, "rb"), std::fclose);
  if (!f) return std::nullopt;
  Sha256 h;
  std::vector<char> buf(1 << 16);
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) h.Update(buf.data(), n);
  // fread returns 0 both at end of file and on error; ferror tells them apart.
  if (std::ferror(f.get())) return std::nullopt;
  return h.Hex();
}

}  // namespace nord5::update
