#include "update/version_info.h"

#include <windows.h>

#include <cstdio>

#include "foundation/platform/win32/wide_text.h"

namespace nord5::update {

TVersionInfo::TVersionInfo(const std::string& file_name) {
  const std::wstring file = WideFromUtf8(file_name);
  DWORD handle = 0;
  const DWORD size = file.empty() ? 0 : GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) return;  // no version information: every text stays empty
  FData = std::make_unique<std::byte[]>(size);  // zeroed
  FSize = static_cast<int>(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, FData.get())) return;

  // The first translation: language in the low 16 bits, code page in the high ones. Both are
  // written with four digits each ("040904b0"); without a translation the usual US English,
  // Unicode block is looked up.
  unsigned language = 0x0409;
  unsigned code_page = 0x04b0;
  void* translation = nullptr;
  UINT length = 0;
  if (VerQueryValueW(FData.get(), L"\\VarFileInfo\\Translation", &translation, &length) &&
      translation != nullptr && length >= 4) {
    const auto* words = static_cast<const WORD*>(translation);
    language = words[0];
    code_page = words[1];
  }
  wchar_t block[16];
  std::swprintf(block, sizeof block / sizeof block[0], L"%04x%04x", language & 0xffffu,
                code_page & 0xffffu);

  const struct {
    const wchar_t* name;
    std::string* text;
  } fields[] = {
      {L"CompanyName", &FCompanyName},         {L"FileDescription", &FFileDescription},
      {L"FileVersion", &FFileVersion},         {L"InternalName", &FInternalName},
      {L"LegalCopyright", &FLegalCopyright},   {L"LegalTrademarks", &FLegalTrademarks},
      {L"OriginalFilename", &FOriginalFilename}, {L"ProductName", &FProductName},
      {L"ProductVersion", &FProductVersion},   {L"Comments", &FComments},
  };
  for (const auto& field : fields) {
    const std::wstring query = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + field.name;
    void* value = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(FData.get(), query.c_str(), &value, &chars) || value == nullptr) continue;
    // The length counts the closing zero when there is one.
    std::wstring_view text(static_cast<const wchar_t*>(value), chars);
    if (const std::size_t end = text.find(L'\0'); end != std::wstring_view::npos)
      text = text.substr(0, end);
    *field.text = Utf8FromWide(text);
  }
}

}  // namespace nord5::update
