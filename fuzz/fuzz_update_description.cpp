// libFuzzer target: arbitrary bytes as a downloaded update description. The signature line is
// split off without reading past the text, a verified body is a prefix of the text, and the
// parser (also run on the whole input, as if it had been verified) never returns a file name
// that leaves its folder, a help or release-notes name that is not a document name, or a pin
// that is not 64 lower-case hex digits; version comparison is never true both ways.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update/description.h"

namespace {

// The public half of a key made only for the seeds of this target; its secret half was thrown
// away after signing corpus/fuzz_update_description/signed.txt.
constexpr const char* kSeedKey = "M9WpB/rlpBKlCSxkuGcPILYpRwhS5Mwf+jLF1JtHHZk=";

bool IsPin(const nord5::update::FilePin& pin) {
  if (pin.Sha256.empty()) return true;
  if (pin.Sha256.size() != 64) return false;
  for (char c : pin.Sha256)
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
      return false;
  return !pin.Size || *pin.Size >= 0;
}

void CheckParsed(std::string_view text) {
  using namespace nord5::update;
  const auto d = ParseUpdateDescription(text);
  if (!d) return;
  if (!d->FileName.empty() && !IsPlainFileName(d->FileName)) __builtin_trap();
  if (!d->UpdateDescriptionFile.empty() && !IsDocumentFileName(d->UpdateDescriptionFile))
    __builtin_trap();
  for (const std::string& help : d->HelpFile)
    if (!help.empty() && !IsDocumentFileName(help)) __builtin_trap();
  if (!IsPin(d->File) || !IsPin(d->UpdateDescriptionFilePin)) __builtin_trap();
  for (const FilePin& pin : d->HelpFilePin)
    if (!IsPin(pin)) __builtin_trap();
  const bool up = IsNewerVersion(d->Version, "1.0.0.0");
  const bool down = IsNewerVersion("1.0.0.0", d->Version);
  if (up && down) __builtin_trap();
  if (IsNewerVersion(d->Version, d->Version)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nord5::update;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto split = SplitSignedDescription(text)) {
    if (text.compare(0, split->Body.size(), split->Body) != 0) __builtin_trap();
    if (split->Signature.data() < text.data() ||
        split->Signature.data() + split->Signature.size() > text.data() + text.size())
      __builtin_trap();
  }
  if (const auto body = VerifiedDescriptionBody(text, kSeedKey)) {
    if (text.compare(0, body->size(), *body) != 0) __builtin_trap();
    CheckParsed(*body);
  }
  CheckParsed(text);
  return 0;
}
