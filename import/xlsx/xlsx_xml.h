#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "import/zip/zip_archive.h"

namespace importer::xlsx {

// Deepest element nesting a package part may have. Worksheets and shared
// strings nest six levels; extension lists add a few more.
inline constexpr int kMaxXmlDepth = 256;

// Receives the events of one XML part. Element and attribute names come
// without their namespace prefix ("x:c" arrives as "c"); the parts of a
// workbook package use one vocabulary each, so the local name decides.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // `attributes` is expat's array: name, value, name, value, ..., nullptr.
  virtual void StartElement(std::string_view name, const char** attributes) = 0;
  virtual void EndElement(std::string_view name) = 0;
  // Character data, possibly split into several calls.
  virtual void Characters(std::string_view) {}
  // The fast scanner's shortcut (FastXmlScanner::Events::Whole), asked
  // only of handlers that have one; expat never asks it.
  virtual bool HasWhole() const { return false; }
  virtual size_t Whole(std::string_view /*data*/, size_t /*at*/) { return 0; }
};

// The value of the attribute whose local name (LocalName of xml_text.h)
// is `name`, or nullptr.
const char* FindAttribute(const char** attributes, std::string_view name);

// An expat parser fed piece by piece, for callers that cut a part
// themselves. Feed throws what ParsePart throws.
class XmlStreamParser {
 public:
  XmlStreamParser(const std::string& part, XmlHandler& handler);
  ~XmlStreamParser();
  XmlStreamParser(const XmlStreamParser&) = delete;
  XmlStreamParser& operator=(const XmlStreamParser&) = delete;
  // `last` ends the document.
  void Feed(std::string_view piece, bool last);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Streams the zip entry `part` through expat into `handler`, a piece at a
// time. Throws ReadError: kDamaged for malformed XML or any document type
// declaration (package parts have none, and refusing them means no entity
// is ever expanded), naming the part, line and column; kTooLarge for
// nesting deeper than kMaxXmlDepth; whatever the zip or the handler throws.
void ParsePart(const ZipArchive& zip, const std::string& part,
               XmlHandler& handler);

// The same for a part held in memory.
void ParseXml(std::string_view xml, const std::string& part,
              XmlHandler& handler);

// Decodes the _xHHHH_ escapes with which the format writes characters XML
// cannot carry (such as _x000D_ for a carriage return); _x005F_ escapes
// the underscore that would otherwise start one. A NUL (_x0000_) ends the
// text, as it ends every cell text the import reads. Text without escapes
// is returned unchanged.
std::string DecodeEscapes(std::string text);

}  // namespace importer::xlsx
