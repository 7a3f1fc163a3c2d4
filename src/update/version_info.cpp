#include "update/version_info.h"

namespace nord5::update {

const std::string& ProgramFileVersion() {
  static const std::string v = NORD5_PROGRAM_VERSION;
  return v;
}

}  // namespace nord5::update
