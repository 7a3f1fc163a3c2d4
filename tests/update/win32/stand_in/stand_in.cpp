// Stands in for the program that the installer replaces: "stand_in sleep <ms>" runs that long
// (the old program still running); without arguments it writes the folder it was started in to
// "started.txt" there (the new program, started by the installer).
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "sleep") == 0) {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    return 0;
  }
  wchar_t folder[32768];
  const DWORD n = GetCurrentDirectoryW(32768, folder);
  if (n == 0 || n >= 32768) return 1;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(n), nullptr, 0,
                                        nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(n), text.data(), bytes, nullptr,
                      nullptr);
  // Written whole under another name first: whoever sees "started.txt" sees all of it.
  const HANDLE h = CreateFileW(L"started.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return MoveFileW(L"started.tmp", L"started.txt") ? 0 : 1;
}
