/*
 * Picks the per-user folder where running virtual meters publish their ports.
 */
#include "transport/virtual_ports.h"

#include <unistd.h>

#include <cstdlib>

namespace nord5 {
namespace {
// Appends a slash only when one is missing; an empty string becomes "/".
std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}
}  // namespace

std::string VirtualPortsFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return WithSlash(runtime) + "nord5-ports/";
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  // The user id keeps users who share one temporary folder apart: with TMPDIR unset and uid 1000
  // this gives "/tmp/nord5-ports-1000/".
  return WithSlash(base) + "nord5-ports-" + std::to_string(::getuid()) + "/";
}

}  // namespace nord5
