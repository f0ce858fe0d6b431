/*
 * Serves single lines out of the saved GBK parts through an index of line starts that the
 * constructor builds. A read finds the line's raw bytes, decodes them to UTF-8 and then resolves
 * character references; nothing decoded is kept, so reading a line again repeats the work. Line
 * numbers are not checked and must be below Count().
 */
#include "window/saved_lines.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "text/gbk.h"
#include "text/utf8.h"

namespace window {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with each "&#xHEX;" (upper-case digits, as the saved file writes a
// character GBK holds none for) replaced by that character. A document's
// text has no other "&#x": its own "&" is always written "&amp;".
std::string WithCharacters(const std::string& text) {
  if (text.find("&#x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "&#x") == 0) {
      size_t end = i + 3;
      char32_t cp = 0;
      // Stops after 8 digits, which just fit the 32 bits of `cp`, so the value cannot overflow.
      while (end < text.size() && end - i < 11 && HexDigit(text[end]) >= 0) {
        cp = cp * 16 + static_cast<char32_t>(HexDigit(text[end]));
        ++end;
      }
      // Anything else, such as a surrogate or a missing semicolon, is copied through unchanged,
      // one byte at a time.
      if (end > i + 3 && end < text.size() && text[end] == ';' &&
          cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
        text::AppendUtf8(out, cp);
        i = end + 1;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace

SavedLines::SavedLines(std::vector<std::string> parts)
    : parts_(std::move(parts)) {
  for (size_t p = 0; p < parts_.size(); ++p) {
    const std::string& part = parts_[p];
    // Starts are stored in 32 bits, so larger values are refused rather than cut short.
    if (part.size() > std::numeric_limits<uint32_t>::max() ||
        p > std::numeric_limits<uint32_t>::max()) {
      throw std::length_error("saved part");
    }
    // "a\r\n\r\nb" gives starts 0, 3 and 5. A CR LF at the end of a part opens no further line,
    // and an empty part adds none.
    for (size_t at = 0; at < part.size();) {
      starts_.push_back({static_cast<uint32_t>(p), static_cast<uint32_t>(at)});
      const size_t end = part.find("\r\n", at);
      at = end == std::string::npos ? part.size() : end + 2;
    }
  }
}

// A line ends at the next start in its part, or at the part's end. The view points into parts_ and
// copies nothing.
std::string_view SavedLines::Saved(size_t line) const {
  const Start start = starts_[line];
  const std::string& part = parts_[start.part];
  size_t end = part.size();
  if (line + 1 < starts_.size() && starts_[line + 1].part == start.part) {
    end = starts_[line + 1].offset;
  }
  std::string_view bytes(part.data() + start.offset, end - start.offset);
  if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n") {
    bytes.remove_suffix(2);
  }
  return bytes;
}

std::string SavedLines::Utf8Line(size_t line) const {
  return WithCharacters(text::GbkToUtf8Lenient(Saved(line)));
}

std::vector<std::string> SavedLines::Utf8Lines() const {
  std::vector<std::string> lines;
  lines.reserve(Count());
  for (size_t i = 0; i < Count(); ++i) lines.push_back(Utf8Line(i));
  return lines;
}

QString SavedLines::Line(size_t line) const {
  const std::string text = Utf8Line(line);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

size_t SavedLines::Bytes(size_t line) const { return Saved(line).size(); }

}  // namespace window
