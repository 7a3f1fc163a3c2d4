// The access-list rules of the private update folder, apart from the files so that they can be
// checked on lists made in memory.
#pragma once

#include <windows.h>

#include <memory>

namespace nord5::update {

// Whether `dacl` lets anybody but the user (`user`, or `owner`: the owner the user's new objects
// get), the system and the Administrators group write to the folder or to what is created in it
// (inherited entries count too: a file put there would carry them). No list at all lets
// everybody do everything.
bool OthersMayWrite(PACL dacl, PSID user, PSID owner);

// A list that grants full control of the folder and all in it to `user`, SYSTEM and the
// Administrators group, and nothing to anybody else; null when it cannot be made.
std::unique_ptr<BYTE[]> OwnerOnlyAcl(PSID user);

}  // namespace nord5::update
