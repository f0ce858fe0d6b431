/*
 * Parses a JSON text by recursive descent into a tree of Json values that own their children.
 * Parse runs Value once for the outermost value, and Value calls String for texts and itself for
 * nested values. They share one cursor, pos_, which each step leaves just behind what it has read.
 * The parser holds only a view, so the text must stay alive until Parse returns.
 */
#pragma once

// Test helper: just enough JSON to read the corpus expectation files.

#include <cctype>
#include <charconv>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace importer {
namespace testing_json {

// `kind` tells which of the other members holds the value; the rest keep their defaults. A fresh
// Json is null.
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  // Returns null for an absent key, and also for a value that is no object, whose `fields` is
  // empty. The pointer lives only as long as this Json.
  const Json* Field(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
  }
};

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : s_(text) {}

  Json Parse() {
    Json value = Value();
    Blanks();
    if (pos_ != s_.size()) throw std::runtime_error("trailing JSON");
    return value;
  }

 private:
  void Blanks() {
    while (pos_ < s_.size() &&
           std::isspace(static_cast<unsigned char>(s_[pos_])))
      ++pos_;
  }
  // Peeks: skips blanks but leaves the character unread, so a caller that accepts it must advance
  // pos_ itself.
  char Next() {
    Blanks();
    if (pos_ >= s_.size()) throw std::runtime_error("JSON ends early");
    return s_[pos_];
  }
  void Expect(char c) {
    if (Next() != c) throw std::runtime_error(std::string("JSON expects ") + c);
    ++pos_;
  }
  Json Value() {
    Json v;
    const char c = Next();
    if (c == '{') {
      v.kind = Json::kObject;
      ++pos_;
      // The empty object is settled here because the loop demands a key; for the same reason
      // `{"a":1,}` fails at the key expected after the comma.
      if (Next() == '}') return ++pos_, v;
      for (;;) {
        std::string key = String();
        Expect(':');
        // A repeated key overwrites the earlier value.
        v.fields[key] = Value();
        if (Next() == ',') {
          ++pos_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Json::kArray;
      ++pos_;
      if (Next() == ']') return ++pos_, v;
      for (;;) {
        v.items.push_back(Value());
        if (Next() == ',') {
          ++pos_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Json::kString;
      v.string = String();
      return v;
    }
    // Near the end of the text substr gives a shorter piece, which simply fails to match.
    if (s_.substr(pos_, 4) == "true")
      return pos_ += 4, v.kind = Json::kBool, v.boolean = true, v;
    if (s_.substr(pos_, 5) == "false")
      return pos_ += 5, v.kind = Json::kBool, v;
    if (s_.substr(pos_, 4) == "null") return pos_ += 4, v;
    v.kind = Json::kNumber;
    // from_chars takes an explicit end, needing no terminating NUL, and ignores the locale's
    // decimal sign.
    const auto [end, error] =
        std::from_chars(s_.data() + pos_, s_.data() + s_.size(), v.number);
    if (error != std::errc()) throw std::runtime_error("bad JSON number");
    pos_ = static_cast<size_t>(end - s_.data());
    return v;
  }
  std::string String() {
    Expect('"');
    std::string out;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // The character after a backslash is taken here, so an escaped quote never reaches the
      // loop's end test. Quote, backslash and slash stand for themselves through the default case.
      c = s_[pos_++];
      switch (c) {
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'u': {
          unsigned cp =
              std::stoul(std::string(s_.substr(pos_, 4)), nullptr, 16);
          pos_ += 4;
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
            const unsigned low =
                std::stoul(std::string(s_.substr(pos_ + 2, 4)), nullptr, 16);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            pos_ += 6;
          }
          text::AppendUtf8(out, cp);
          break;
        }
        default:
          out.push_back(c);
      }
    }
    ++pos_;
    return out;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace testing_json
}  // namespace importer
