// The update description: an INI file with one section "Program" that names the newest
// program version, its file and the help files. The maker signs it: its last line is
//   DescriptionSignature=<base64 Ed25519 signature of every byte before that line>
// and it pins every file it names by size and SHA-256, so that nothing the server sends is
// taken unless the maker's key vouches for it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nord5::update {

// What a downloaded file must be: its exact size and its SHA-256 (64 lower-case hex digits).
// A file without both is never taken.
struct FilePin {
  std::optional<std::int64_t> Size;
  std::string Sha256;
  bool Complete() const { return Size.has_value() && Sha256.size() == 64; }
};

struct UpdateDescription {
  std::string Version;
  std::string FileName;  // empty: no program offered
  std::string LinkFileName;
  FilePin File;
  std::string UpdateDescriptionFile;  // release notes; empty: none
  std::string LinkUpdateDescriptionFile;
  FilePin UpdateDescriptionFilePin;
  std::string Signature;  // base64 Ed25519 signature of the program file (optional)
  // Help files in the order LT, EN, RU.
  std::array<long, 3> HelpFileVersion{};
  std::array<std::string, 3> HelpFile;
  std::array<std::string, 3> LinkHelpFile;
  std::array<FilePin, 3> HelpFilePin;
};

inline constexpr std::array<const char*, 3> kHelpLanguages = {"LT", "EN", "RU"};
inline constexpr std::string_view kDescriptionSignatureKey = "DescriptionSignature=";
// The largest description read; anything longer is not a description.
inline constexpr std::size_t kMaxDescriptionBytes = 1 << 20;

// A name that stays inside the folder it is joined to: not empty, no '/' or '\', not "." or
// "..", no control characters.
bool IsPlainFileName(std::string_view name);

// A name a help file or the release notes may be stored under: a plain name, not hidden (no
// leading '.'), ending in .chm, .pdf, .htm, .html, .txt or .rtf (any case), and not the name of
// the settings file.
bool IsDocumentFileName(std::string_view name);

// Splits `text` into the signed part (every byte before the last line) and the base64 signature
// of its last line "DescriptionSignature=..."; nothing when the last line is not that.
struct SignedText {
  std::string_view Body;
  std::string_view Signature;
};
std::optional<SignedText> SplitSignedDescription(std::string_view text);

// The signed part of `text` when its signature verifies with `public_key_b64`, else nothing
// (also for an empty or malformed key).
std::optional<std::string_view> VerifiedDescriptionBody(std::string_view text,
                                                        const std::string& public_key_b64);

// Reads the keys of an already verified description text; nothing when it is not INI. Missing
// texts are empty, missing or malformed numbers 0, malformed pins empty. File names that are not
// plain file names (and help or release-notes names that are not document names) are dropped.
std::optional<UpdateDescription> ParseUpdateDescription(std::string_view text);

// Reads the description file at `path`, checks its signature and parses it; nothing when the
// file cannot be read, is not signed, or its signature does not verify.
std::optional<UpdateDescription> ReadUpdateDescription(const std::string& path,
                                                       const std::string& public_key_b64);

// Whether `offered` is a higher version than `own`, part by part as numbers ("1.0.10.0" >
// "1.0.9.0", missing parts count as 0). A text that is not digits separated by dots (or longer
// than 64 characters) is never higher.
bool IsNewerVersion(std::string_view offered, std::string_view own);

}  // namespace nord5::update
