// The names of the temporary files a save writes before it renames them into place,
// `<base>.tmp<pid>-<n>`: plain text, the same on every platform.
#pragma once

#include <cstdint>
#include <string_view>

namespace nord5 {

// The process id in the temporary file name `name` of the file `base`, or 0 when `name` is none
// (at most nine digits, so it always fits the platform's process id).
inline std::uint32_t TempFileOwnerId(std::string_view name, std::string_view base) {
  const std::string_view marker = ".tmp";
  if (name.size() <= base.size() + marker.size() || name.substr(0, base.size()) != base ||
      name.substr(base.size(), marker.size()) != marker)
    return 0;
  std::string_view rest = name.substr(base.size() + marker.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return 0;
  auto digits = [](std::string_view d) {
    return d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)) || dash > 9) return 0;
  std::uint32_t pid = 0;
  for (char c : rest.substr(0, dash)) pid = pid * 10 + static_cast<std::uint32_t>(c - '0');
  return pid;
}

}  // namespace nord5
