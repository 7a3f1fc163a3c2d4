#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/platform/system.h"

namespace nord5 {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  return {};
}

}  // namespace

std::string DataFolderNamed(std::string_view name) {
  std::string base;
  // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const std::string home = HomeFolder(); !home.empty()) {
    base = home + "/.local/share";
  }
  // Without any base folder the path begins with the separator.
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + std::string(name);
}

}  // namespace nord5
