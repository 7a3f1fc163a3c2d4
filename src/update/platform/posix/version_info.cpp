#include <filesystem>

#include "update/version_info.h"

namespace nord5::update {

// Programs on Linux carry no version resource: the texts come from the build.
TVersionInfo::TVersionInfo(const std::string& file_name) {
  FFileVersion = ProgramFileVersion();
  FProductVersion = ProgramFileVersion();
  FProductName = "VARMELINOX NORD5 User configurator";
  FFileDescription = "VARMELINOX NORD5 User configurator";
  FInternalName = "nord5-config";
  FOriginalFilename = std::filesystem::path(file_name).filename().string();
}

}  // namespace nord5::update
