// UTF-8 (the program's text) to and from UTF-16 (the Win32 "W" calls).
#pragma once

#include <string>
#include <string_view>

namespace nord5 {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace nord5
