#pragma once

// A scanner for the plain markup of large package parts (worksheets, shared
// strings, OpenDocument content), several times faster than expat. It
// reads only the shapes those parts are written in: UTF-8, an optional XML
// declaration, elements with attributes, character and the five predefined
// entity references, CDATA sections and comments. Anything else (a
// document type declaration, a processing instruction, another encoding, a
// carriage return in text or a blank other than a space in an attribute
// value, names beyond ASCII, nesting deeper than asked) and every
// well-formedness error make it throw ScanRefused, and the caller reads the
// same bytes with expat, which then reports what is wrong. What it does
// accept it reports as expat does (import/xml/xml_events.h): the same
// elements, attributes and text, though text may come in other pieces.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "import/xml/xml_events.h"

namespace importer {

// Thrown by FastXmlScanner for bytes it does not read.
struct ScanRefused {};

// The character a character reference names: `name` is what stands between
// "&" and ";", "#" and decimal digits or "#x" and hexadecimal ones. Throws
// ScanRefused for a malformed reference or one that names no character XML
// allows, as expat refuses them.
uint32_t CharacterReference(std::string_view name);

class FastXmlScanner {
 public:
  static constexpr int kWholeDepth = 8;

  // The events go to `events`; nesting deeper than `max_depth` is refused.
  // `whole`: XmlEvents::Whole is asked.
  FastXmlScanner(XmlEvents& events, int max_depth, bool whole = false);

  // Scans the next piece of the document; `last` ends it. Throws
  // ScanRefused, or what the events threw.
  void Feed(std::string_view piece, bool last);

 private:
  // Scans what `data` holds whole; returns the bytes used.
  size_t Scan(std::string_view data, bool last);
  // Each returns the position after what it read, or npos when `data` ends
  // first (and more is to come).
  size_t StartTag(std::string_view data, size_t at);
  size_t EndTag(std::string_view data, size_t at);
  size_t Markup(std::string_view data, size_t at);  // "<!" and "<?"
  size_t Content(std::string_view data, size_t at, bool last);
  size_t Declaration(std::string_view data, size_t at);
  // Bytes appended without std::string's bookkeeping for its terminator.
  class Bytes {
   public:
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    const char* data() const { return data_.data(); }
    std::string_view view() const { return {data_.data(), size_}; }
    void push_back(char c) {
      if (size_ == data_.size()) Grow(1);
      data_[size_++] = c;
    }
    void append(std::string_view s) {
      if (data_.size() - size_ < s.size()) Grow(s.size());
      char* to = data_.data() + size_;
      if (s.size() <= 16) {
        // Names and values are short: a loop beats a call to memmove.
        for (const char c : s) *to++ = c;
      } else {
        std::copy(s.begin(), s.end(), to);
      }
      size_ += s.size();
    }

   private:
    void Grow(size_t more) { data_.resize(2 * (size_ + more) + 256); }
    std::vector<char> data_;
    size_t size_ = 0;
  };

  // A reference at `at` ("&..;") decoded and appended to `out`.
  size_t Reference(std::string_view data, size_t at, Bytes& out) const;

  XmlEvents& events_;
  const int max_depth_;
  const bool whole_;      // whether to ask XmlEvents::Whole
  std::string carry_;     // an unfinished construct from the last piece
  bool started_ = false;  // past the byte order mark and the declaration
  bool root_done_ = false;
  bool root_seen_ = false;
  // The open elements' names, each ended by a NUL, and where each begins.
  std::string open_names_;
  std::vector<size_t> open_at_;
  // A start tag's names and values, each ended by a NUL.
  Bytes scratch_;
  std::vector<size_t> attribute_at_;
  std::vector<const char*> attributes_;
  Bytes decoded_;
};

}  // namespace importer
