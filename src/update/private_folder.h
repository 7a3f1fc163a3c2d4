// The update folder must be the user's alone: whoever else could write there could swap the
// downloaded program or the installer script between the check and the installation.
#pragma once

#include <cstdint>
#include <string>

namespace nord5::update {

enum class FolderState : std::uint8_t {
  Ready = 0,       // exists, the user's alone
  NotPrivate = 1,  // exists, but another user owns it, others may write to it, or it is a link
  Unavailable = 2  // cannot be created
};

// Creates `folder` (and its parents) when missing, readable by the user only, and says whether
// it may be used. An existing folder of the user's that others cannot write is made owner-only.
// Linux: owner and mode bits. Windows: owner and access list; the folder gets a protected list
// that grants the user, SYSTEM and the Administrators group (who can take any folder anyway)
// and nobody else, and one whose list lets anybody else write is refused.
FolderState PreparePrivateFolder(const std::string& folder);

// The update folder, ending with the platform's separator. Linux: the data folder + "updates/".
// Windows: the user's own local application data folder (FOLDERID_LocalAppData) +
// "\VARMELINOX_NORD5_User_config\updates\", since the data folder (public documents) is
// writable by every user of the PC; empty when that folder is unknown.
std::string UpdateFolderPath();

}  // namespace nord5::update
