#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "import/xml/xml_events.h"

namespace importer {

// What one reading of a document through expat allows, and how it words
// what it refuses. Every reader of XML in the import goes through
// ExpatParser, so the limits that make hostile files safe live in one
// place: nesting deeper than `max_depth` is refused (kTooLarge), external
// entities are never loaded, parameter entities never parsed, expat's
// guard against entity amplification stays on, and a document that
// declares an entity is refused before anything can be expanded. A syntax
// error is worded one way for every reader: "part 第3行第7列：XML 格式错误
// （reason）".
struct ExpatRules {
  int max_depth;
  // The bytes are UTF-8 whatever their declaration says.
  bool utf8 = false;
  // How a document type declaration is met. kRefused: any DTD is refused
  // as damage, for formats whose documents never carry one (the parts of
  // a workbook package). kEntitiesRefused: a DTD is read, but one that
  // declares an entity is refused as too large to read.
  enum class Dtd { kRefused, kEntitiesRefused };
  Dtd dtd = Dtd::kEntitiesRefused;
  // The most handed to expat at once, which copies each piece into a
  // buffer of its own: a bound on that copy where callers feed whole
  // documents.
  size_t piece_bytes = size_t{1} << 30;
};

// The expat engine: one parser over one document, fed piece by piece, its
// events to an XmlEvents (import/xml/xml_events.h). An exception the
// events throw cannot cross expat's C frames, so the parser keeps the first
// one, stops, and Feed throws it. Feed throws ReadError for what the rules
// refuse and for malformed XML (naming the part, line and column),
// std::bad_alloc when expat runs out of memory (no fault of the document).
class ExpatParser {
 public:
  // `part` names the document in messages ("content.xml").
  ExpatParser(XmlEvents& events, std::string part, const ExpatRules& rules);
  ~ExpatParser();
  ExpatParser(const ExpatParser&) = delete;
  ExpatParser& operator=(const ExpatParser&) = delete;

  // Parses the next piece; `last` ends the document. Returns false once
  // Stop was called (no event follows then).
  bool Feed(std::string_view piece, bool last);

  // For the events: parsing ends after the current event.
  void Stop();

  // For the events: the offset in the document of the event being
  // reported (the '<' of a start tag).
  uint64_t CurrentByteIndex() const;

  const std::string& part() const { return part_; }

 private:
  struct Declarations;

  bool Open() const { return !stopped_ && !error_; }
  // Before a start tag's event: false when none is to be given.
  bool Enter() {
    if (!Open()) return false;
    if (++depth_ > rules_.max_depth) {
      FailTooDeep();
      return false;
    }
    return true;
  }
  void Leave() { --depth_; }
  void FailTooDeep();
  void Fail(std::exception_ptr error);
  void FailHere() { Fail(std::current_exception()); }
  [[noreturn]] void ThrowSyntaxError() const;

  struct Dispatch;

  XmlEvents& events_;
  std::string part_;
  ExpatRules rules_;
  void* parser_;  // XML_Parser
  int depth_ = 0;
  bool stopped_ = false;
  std::exception_ptr error_;
};

}  // namespace importer
