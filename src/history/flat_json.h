// A flat JSON object: string, number, true/false and null values, no nesting. Enough for one
// journal line, and strict: anything else (a cut line, garbage) does not parse.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nord5 {

struct FlatJsonValue {
  enum class Kind : std::uint8_t { Null = 0, String = 1, Number = 2, Bool = 3 };
  Kind kind = Kind::Null;
  std::string text;  // the string, or the number as written
  bool flag = false;
};

using FlatJson = std::map<std::string, FlatJsonValue, std::less<>>;

// Parses one object `{"a": "x", "b": 2, "c": null}`; blanks around tokens are allowed, nothing
// after the closing brace. Nothing for anything else.
std::optional<FlatJson> ParseFlatJson(std::string_view text);

// Writes fields in the order given, on one line.
class FlatJsonWriter {
 public:
  FlatJsonWriter& String(std::string_view key, std::string_view value);
  // A string, or null when empty.
  FlatJsonWriter& StringOrNull(std::string_view key, std::string_view value);
  FlatJsonWriter& Number(std::string_view key, long long value);
  FlatJsonWriter& Bool(std::string_view key, bool value);
  FlatJsonWriter& Null(std::string_view key);
  std::string Text() const { return out_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string out_ = "{";
};

}  // namespace nord5
