#include "foundation/shell.h"

#include <windows.h>
#include <shellapi.h>

#include "foundation/platform/win32/wide_text.h"

namespace nord5 {

bool SystemShell::Open(const std::string& path_or_url) {
  // The shell returns a value above 32 when it started the associated program.
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", WideFromUtf8(path_or_url).c_str(),
                                         nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace nord5
