#pragma once

#include <string>
#include <string_view>

#include "import/xml/expat_parser.h"
#include "import/xml/xml_events.h"
#include "import/zip/zip_archive.h"

namespace importer::xlsx {

// Deepest element nesting a package part may have. Worksheets and shared
// strings nest six levels; extension lists add a few more.
inline constexpr int kMaxXmlDepth = 256;

// How expat reads a package part: nesting to kMaxXmlDepth, and any
// document type declaration refused (package parts have none, and refusing
// them means no entity is ever expanded).
ExpatRules PartRules();

// Receives the events of one XML part by local name: element and attribute
// names come without their namespace prefix ("x:c" arrives as "c"); the
// parts of a workbook package use one vocabulary each, so the local name
// decides. A layer over the engines' events (import/xml/xml_events.h).
class PartHandler : public XmlEvents {
 public:
  // `attributes` is expat's array: name, value, name, value, ..., nullptr.
  virtual void StartElement(std::string_view name, const char** attributes) = 0;
  virtual void EndElement(std::string_view name) = 0;
  // Character data, possibly split into several calls.
  virtual void Characters(std::string_view) {}
  // Whether the handler has the fast scanner's shortcut (XmlEvents::Whole).
  virtual bool HasWhole() const { return false; }

  void Start(std::string_view name, const char** attributes) final {
    StartElement(LocalPart(name), attributes);
  }
  void End(std::string_view name) final { EndElement(LocalPart(name)); }
  void Text(std::string_view text) final { Characters(text); }

 private:
  // As LocalName: the name after its first ':'. Names are short: a loop
  // beats a call to memchr.
  static std::string_view LocalPart(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
      if (name[i] == ':') return name.substr(i + 1);
    }
    return name;
  }
};

// The value of the attribute whose local name (LocalName of xml_text.h)
// is `name`, or nullptr.
const char* FindAttribute(const char** attributes, std::string_view name);

// Streams the zip entry `part` through expat into `handler`, a piece at a
// time. Throws ReadError: kDamaged for malformed XML or any document type
// declaration (package parts have none, and refusing them means no entity
// is ever expanded), naming the part, line and column; kTooLarge for
// nesting deeper than kMaxXmlDepth; whatever the zip or the handler throws.
void ParsePart(const ZipArchive& zip, const std::string& part,
               PartHandler& handler);

// The same for a part held in memory.
void ParseXml(std::string_view xml, const std::string& part,
              PartHandler& handler);

// Decodes the _xHHHH_ escapes with which the format writes characters XML
// cannot carry (such as _x000D_ for a carriage return); _x005F_ escapes
// the underscore that would otherwise start one. A NUL (_x0000_) ends the
// text, as it ends every cell text the import reads. Text without escapes
// is returned unchanged.
std::string DecodeEscapes(std::string text);

}  // namespace importer::xlsx
