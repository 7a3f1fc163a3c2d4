// The path of one of Windows' known folders (FOLDERID_PublicDocuments, FOLDERID_LocalAppData).
#pragma once

#include <guiddef.h>

#include <string>

namespace nord5 {

// In UTF-8 without a closing separator; empty when the system does not know the folder.
std::string KnownFolderPath(const GUID& id);

}  // namespace nord5
