/*
 * Reads and writes a single flat JSON object: one level of keys mapped to strings, numbers,
 * booleans or null, with no nested objects or arrays. The parser moves one cursor, i_, through the
 * text. Each helper consumes what it recognizes and reports a mismatch as false or nothing, and
 * any mismatch ends the whole parse. Numbers keep their source text. FlatJsonWriter appends "key":
 * value pairs to out_, and every typed method goes through Key for the separator.
 */
#include "history/flat_json.h"

#include <cstdint>

#include "meterdata/archive_grid.h"

namespace nord5 {
namespace {

class Parser {
 public:
  // Only a view is kept, so the text must outlive the parser.
  explicit Parser(std::string_view t) : t_(t) {}

  std::optional<FlatJson> Object() {
    FlatJson out;
    Blanks();
    if (!Take('{')) return std::nullopt;
    Blanks();
    // Accepts the empty object "{}".
    if (Take('}')) return End(std::move(out));
    for (;;) {
      Blanks();
      auto key = String();
      if (!key) return std::nullopt;
      Blanks();
      if (!Take(':')) return std::nullopt;
      Blanks();
      auto value = Value();
      if (!value) return std::nullopt;
      // A repeated key overwrites the earlier one, so the last value wins.
      out[*key] = std::move(*value);
      Blanks();
      if (Take('}')) return End(std::move(out));
      // A trailing comma fails: after ',' the next key must start with '"', so {"a":1,} is
      // rejected.
      if (!Take(',')) return std::nullopt;
    }
  }

 private:
  std::optional<FlatJson> End(FlatJson out) {
    Blanks();
    // Rejects anything but whitespace after the closing brace, for example "{} x".
    if (i_ != t_.size()) return std::nullopt;
    return out;
  }
  void Blanks() {
    // Only the four JSON whitespace characters are skipped.
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\r' || t_[i_] == '\n'))
      ++i_;
  }
  bool Take(char c) {
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view w) {
    if (t_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  std::optional<FlatJsonValue> Value() {
    FlatJsonValue v;
    if (i_ >= t_.size()) return std::nullopt;
    const char c = t_[i_];
    if (c == '"') {
      auto s = String();
      if (!s) return std::nullopt;
      v.kind = FlatJsonValue::Kind::String;
      v.text = std::move(*s);
      return v;
    }
    if (Word("null")) return v;
    if (Word("true") || Word("false")) {
      v.kind = FlatJsonValue::Kind::Bool;
      // Word has consumed either "true" (4 chars) or "false" (5). The last four characters before
      // i_ read "true" only in the first case and "alse" in the second.
      v.flag = t_.substr(i_ - 4, 4) == "true";
      return v;
    }
    // -?digits[.digits][e[+-]digits]
    const std::size_t start = i_;
    Take('-');
    if (!Digits()) return std::nullopt;
    if (Take('.') && !Digits()) return std::nullopt;
    if (Take('e') || Take('E')) {
      // At most one sign is allowed after the exponent mark.
      if (!Take('+')) Take('-');
      if (!Digits()) return std::nullopt;
    }
    v.kind = FlatJsonValue::Kind::Number;
    // The number is kept as its source text, so no precision is lost and no conversion is needed
    // here.
    v.text = std::string(t_.substr(start, i_ - start));
    return v;
  }
  bool Digits() {
    const std::size_t start = i_;
    while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
    return i_ > start;
  }
  // i_ moves even when a digit is bad, which is harmless because the parse then fails as a whole.
  std::optional<unsigned> Hex4() {
    if (i_ + 4 > t_.size()) return std::nullopt;
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = t_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
    }
    return v;
  }
  // Standard UTF-8 encoding. U+00E9 gives 0xC0|3 = C3 and 0x80|0x29 = A9. Callers pass no lone
  // surrogates.
  static void Utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (i_ < t_.size()) {
      const char c = t_[i_++];
      if (c == '"') return out;
      // Raw control characters inside a string are rejected. They must be escaped.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (i_ >= t_.size()) return std::nullopt;
      const char e = t_[i_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto hi = Hex4();
          if (!hi) return std::nullopt;
          std::uint32_t cp = *hi;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A surrogate pair: \uD83D\uDE00.
            if (!Take('\\') || !Take('u')) return std::nullopt;
            auto lo = Hex4();
            if (!lo || *lo < 0xDC00 || *lo > 0xDFFF) return std::nullopt;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
          }
          Utf8(out, cp);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;  // the line ended inside the string
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<FlatJson> ParseFlatJson(std::string_view text) { return Parser(text).Object(); }

void FlatJsonWriter::Key(std::string_view key) {
  // ", " is written before the key once out_ holds more than one character, which separates each
  // pair from the one before.
  if (out_.size() > 1) out_ += ", ";
  out_ += JsonString(key) + ": ";
}

FlatJsonWriter& FlatJsonWriter::String(std::string_view key, std::string_view value) {
  Key(key);
  out_ += JsonString(value);
  return *this;
}

FlatJsonWriter& FlatJsonWriter::StringOrNull(std::string_view key, std::string_view value) {
  // An empty value is written as null, so an empty string cannot be written through this method.
  return value.empty() ? Null(key) : String(key, value);
}

// Only integers are written, in decimal.
FlatJsonWriter& FlatJsonWriter::Number(std::string_view key, long long value) {
  Key(key);
  out_ += std::to_string(value);
  return *this;
}

FlatJsonWriter& FlatJsonWriter::Bool(std::string_view key, bool value) {
  Key(key);
  out_ += value ? "true" : "false";
  return *this;
}

FlatJsonWriter& FlatJsonWriter::Null(std::string_view key) {
  Key(key);
  out_ += "null";
  return *this;
}

}  // namespace nord5
