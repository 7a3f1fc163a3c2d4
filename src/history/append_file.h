// Appending to a file that is only ever appended to (the history journal). The operating
// system part lives in platform/.
#pragma once

#include <string>
#include <string_view>

namespace nord5 {

// Appends `bytes` with one write to the end of the file (created when missing), then flushes it
// to the disk. Another writer appending at the same time never interleaves with it. False when
// the file cannot be opened or not every byte went in.
bool AppendToFile(const std::string& path, std::string_view bytes);

}  // namespace nord5
