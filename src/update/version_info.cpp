/*
 * Gives the build's version text, and the running program file's own file version, read once and
 * replaced by the build's when empty.
 */
#include "update/version_info.h"

#include "update/installer.h"

namespace nord5::update {

const std::string& ProgramFileVersion() {
  static const std::string v = NORD5_PROGRAM_VERSION;
  return v;
}

const std::string& RunningFileVersion() {
  static const std::string v = [] {
    const TVersionInfo info(RunningProgramPath());
    return info.FileVersion().empty() ? ProgramFileVersion() : info.FileVersion();
  }();
  return v;
}

}  // namespace nord5::update
