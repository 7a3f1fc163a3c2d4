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
FolderState PreparePrivateFolder(const std::string& folder);

}  // namespace nord5::update
