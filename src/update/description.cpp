/*
 * Checks, reads and parses the signed update description and compares version numbers.
 * ReadUpdateDescription reads a regular file of bounded size, VerifiedDescriptionBody splits off
 * the last signature line and verifies the rest with the public key, and only that verified body
 * reaches ParseUpdateDescription. The parser keeps texts from section "Program", drops file names
 * that fail the plain-name or document-name checks, and turns each size and SHA-256 key pair into
 * a pin. IsNewerVersion compares dotted versions part by part, as numbers of any length.
 */
#include "update/description.h"

// As in the settings store: SimpleIni's char interface with UTF-8 bytes kept as they are (the
// Debian header needs SI_IMPLEMENTATION for its template bodies).
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/settings.h"
#include "update/signature.h"
#include "update/texts.h"

namespace nord5::update {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 127 valid input for tolower.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Digits only, no sign, no blanks; nothing for anything else or a value past 2^62.
std::optional<std::int64_t> Size(std::string_view t) {
  // Allowing at most 18 digits means v * 10 + digit can never overflow; 999999999999999999 is
  // below the int64 maximum of about 9.22e18.
  if (t.empty() || t.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string Sha256Text(std::string_view t) {
  // Exactly 64 hex digits of either case are accepted and returned in lower case; anything else
  // gives an empty text, which leaves the pin incomplete.
  if (t.size() != 64) return {};
  std::string out = Lower(t);
  for (char c : out)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return out;
}

// "0012" and "12" are the same number: compare without leading zeros, then by length.
int CompareNumber(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    return s;
  };
  a = strip(a);
  b = strip(b);
  // Compared as text only once the lengths are equal, so "0012" against "9" becomes "12" against
  // "9" and is larger because it is longer.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

bool VersionParts(std::string_view v, std::vector<std::string_view>& parts) {
  // Parts are views into v and are appended to parts. An empty part, as in "1..2", ".1" or "1.",
  // rejects the whole text.
  if (v.empty() || v.size() > 64) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = std::min(v.find('.', start), v.size());
    const std::string_view part = v.substr(start, dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    parts.push_back(part);
    if (dot == v.size()) return true;
    start = dot + 1;
  }
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Rejects both separators, control characters below 0x20 and DEL.
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

bool IsDocumentFileName(std::string_view name) {
  if (!IsPlainFileName(name) || name.front() == '.') return false;
  const std::string lower = Lower(name);
  static constexpr std::string_view kExtensions[] = {".chm", ".pdf", ".htm",
                                                     ".html", ".txt", ".rtf"};
  bool known = false;
  for (std::string_view ext : kExtensions)
    known = known || (EndsWith(lower, ext) && lower.size() > ext.size());
  if (!known) return false;
  // Never a file of the program's own: the settings file (also under another name in tests),
  // or the description itself.
  const std::string settings = std::filesystem::path(SettingsFile()).filename().string();
  return lower != Lower(settings) && lower != Lower(kSettingsFileName) &&
         lower != Lower(kDescriptionFileName);
}

std::optional<SignedText> SplitSignedDescription(std::string_view text) {
  // The last line, without the line break that may end the file.
  std::string_view rest = text;
  // Drops one trailing LF and then one CR, so both "\n" and "\r\n" endings work. For
  // "A=1\nDescriptionSignature=xyz\n", start is 4, the signature is "xyz" and the body is "A=1\n",
  // cut from the original text.
  if (EndsWith(rest, "\n")) rest.remove_suffix(1);
  if (EndsWith(rest, "\r")) rest.remove_suffix(1);
  const std::size_t nl = rest.rfind('\n');
  const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
  std::string_view last = rest.substr(start);
  if (last.substr(0, kDescriptionSignatureKey.size()) != kDescriptionSignatureKey)
    return std::nullopt;
  last.remove_prefix(kDescriptionSignatureKey.size());
  return SignedText{text.substr(0, start), last};
}

std::optional<std::string_view> VerifiedDescriptionBody(std::string_view text,
                                                        const std::string& public_key_b64) {
  const auto split = SplitSignedDescription(text);
  if (!split || !VerifySignature(split->Body, split->Signature, public_key_b64))
    return std::nullopt;
  return split->Body;
}

std::optional<UpdateDescription> ParseUpdateDescription(std::string_view content) {
  if (content.size() > kMaxDescriptionBytes) return std::nullopt;
  CSimpleIniA ini;
  // A negative result from LoadData means the text is not INI.
  if (ini.LoadData(content.data(), content.size()) < 0) return std::nullopt;
  constexpr const char* kSection = "Program";
  auto text = [&ini](const std::string& key) {
    const char* v = ini.GetValue(kSection, key.c_str(), "");
    return std::string(v ? v : "");
  };
  auto number = [&text](const std::string& key) -> long {
    const std::string t = text(key);
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    // Empty text or trailing characters give 0: "12" gives 12, while "12a" and "" give 0.
    return (t.empty() || *end != '\0') ? 0 : v;
  };
  auto plain = [&text](const std::string& key) {
    std::string v = text(key);
    return IsPlainFileName(v) ? v : std::string();
  };
  auto document = [&text](const std::string& key) {
    std::string v = text(key);
    return IsDocumentFileName(v) ? v : std::string();
  };
  auto pin = [&text](const std::string& prefix) {
    return FilePin{Size(text(prefix + "Size")), Sha256Text(text(prefix + "SHA256"))};
  };
  UpdateDescription d;
  d.Version = text("Version");
  d.FileName = plain("FileName");
  // Link texts are kept as given, without the name checks that apply to file names.
  d.LinkFileName = text("LinkFileName");
  d.File = pin("File");
  d.UpdateDescriptionFile = document("UpdateDescriptionFile");
  d.LinkUpdateDescriptionFile = text("LinkUpdateDescriptionFile");
  d.UpdateDescriptionFilePin = pin("UpdateDescriptionFile");
  d.Signature = text("Signature");
  for (std::size_t i = 0; i < kHelpLanguages.size(); ++i) {
    const std::string lang = kHelpLanguages[i];
    d.HelpFileVersion[i] = number("HelpFileVersion" + lang);
    d.HelpFile[i] = document("HelpFile" + lang);
    d.LinkHelpFile[i] = text("LinkHelpFile" + lang);
    d.HelpFilePin[i] = pin("HelpFile" + lang);
  }
  return d;
}

std::optional<UpdateDescription> ReadUpdateDescription(const std::string& path,
                                                       const std::string& public_key_b64) {
  // Read through the regular-file check first: SimpleIni would take a folder's nonsense length
  // for the size of its buffer, and a FIFO would block the worker.
  const std::optional<std::string> content = ReadRegularFile(path, kMaxDescriptionBytes);
  // The length is checked again on the returned content before verification.
  if (!content || content->size() > kMaxDescriptionBytes) return std::nullopt;
  const auto body = VerifiedDescriptionBody(*content, public_key_b64);
  if (!body) return std::nullopt;
  return ParseUpdateDescription(*body);
}

bool IsNewerVersion(std::string_view offered, std::string_view own) {
  std::vector<std::string_view> a, b;
  if (!VersionParts(offered, a)) return false;
  if (!VersionParts(own, b)) return false;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = CompareNumber(i < a.size() ? a[i] : "0", i < b.size() ? b[i] : "0");
    if (c != 0) return c > 0;
  }
  return false;
}

}  // namespace nord5::update
