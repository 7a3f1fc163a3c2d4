// Port discovery on Windows: the serial ports the system lists in its device map.
#include <windows.h>

#include <cctype>

#include "foundation/platform/win32/wide_text.h"
#include "transport/port_list.h"

namespace nord5 {

const std::string_view kDefaultPortName = "COM1";

namespace {

int Fold(char c) { return std::tolower(static_cast<unsigned char>(c)); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text order ignoring case, except that runs of digits compare by their value.
int CompareNatural(std::string_view a, std::string_view b) {
  // Leading zeros of a digit run are skipped, and a longer remaining run is the larger number;
  // runs of equal length compare digit by digit. For example, in COM2 against COM10 the runs "2"
  // and "10" have lengths 1 and 2, so COM2 sorts first, and COM02 compares equal to COM2.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && a[ie] == '0') ++ie;
      while (je < b.size() && b[je] == '0') ++je;
      std::size_t ia = ie, jb = je;
      while (ia < a.size() && IsDigit(a[ia])) ++ia;
      while (jb < b.size() && IsDigit(b[jb])) ++jb;
      if (ia - ie != jb - je) return ia - ie < jb - je ? -1 : 1;
      const int c = a.substr(ie, ia - ie).compare(b.substr(je, jb - je));
      if (c != 0) return c < 0 ? -1 : 1;
      i = ia;
      j = jb;
      continue;
    }
    if (Fold(a[i]) != Fold(b[j])) return Fold(a[i]) < Fold(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  // When one name is a prefix of the other under this order, the shorter one sorts first.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool PortNameLess(std::string_view a, std::string_view b) {
  const int c = CompareNatural(a, b);
  // Names that are equal in natural order, such as COM2 and com02, fall back to plain byte order
  // so that distinct names never compare equal.
  return c != 0 ? c < 0 : a < b;
}

std::vector<std::string> EnumerateSerialPorts(const PortDiscovery&) {
  std::vector<std::string> out;
  HKEY key = nullptr;
  // The values under this key carry the port names, such as COM3, as their data.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return out;  // no serial ports at all
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD name_size = static_cast<DWORD>(std::size(name));
    wchar_t value[256];
    // RegEnumValueW takes the name size in characters but the data size in bytes. It overwrites
    // both sizes, so both are reset on each round.
    DWORD value_size = sizeof value;
    DWORD type = 0;
    const LONG r = RegEnumValueW(key, index, name, &name_size, nullptr, &type,
                                 reinterpret_cast<BYTE*>(value), &value_size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) continue;  // a value too long for a port name
    if (type != REG_SZ) continue;
    // Registry strings may or may not hold their terminating nulls; trailing ones are dropped from
    // the count.
    std::size_t chars = value_size / sizeof(wchar_t);
    while (chars > 0 && value[chars - 1] == L'\0') --chars;
    if (chars > 0) out.push_back(Utf8FromWide(std::wstring_view(value, chars)));
  }
  RegCloseKey(key);
  return out;
}

}  // namespace nord5
