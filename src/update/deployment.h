// Values that a build is deployed with: where updates come from and the maker's web address.
#pragma once

#include <string>

namespace nord5::update {

struct Deployment {
  std::string DescriptionUrl;  // web address of the update description (empty: no checks)
  std::string FtpHost;         // file server, "host" or "host:port"
  std::string FtpUser;
  std::string FtpPassword;
  std::string MakerUrl;   // shown in the about window
  // Ed25519, base64 of the key's 32 bytes: the description and through it every file it names
  // must be signed with this key. Empty: nothing from a server is ever taken.
  std::string PublicKey;
  bool FtpRequireTls = false;  // the file server only with TLS (else TLS when offered)
  // Whether this build has an update server at all.
  bool HasUpdateServer() const { return !DescriptionUrl.empty() || !FtpHost.empty(); }
};

// The values given at configure time (CMake cache variables NORD5_UPDATE_* and NORD5_MAKER_URL).
const Deployment& BuiltInDeployment();

}  // namespace nord5::update
