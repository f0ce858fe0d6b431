#pragma once

#include <cstddef>
#include <string_view>

namespace importer {

// The events of one XML document, as each engine reports them: expat
// (ExpatParser, expat_parser.h) and the fast scanner (FastXmlScanner,
// fast_scan.h). Names are qualified names as written ("x:c"), each followed
// by a NUL; `attributes` is name, value, ..., nullptr, each ended by a NUL.
// Text is character data, in pieces of the engine's choosing. A handler may
// throw: the engine stops and passes the exception on. Namespace prefixes
// are left as written; XmlStream (xml_stream.h) is the layer over these
// events that resolves them.
class XmlEvents {
 public:
  virtual ~XmlEvents() = default;
  virtual void Start(std::string_view name, const char** attributes) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Text(std::string_view text) = 0;

  // The fast scanner's shortcut for the commonest elements of a large
  // document, asked (when the scanner was made with `whole` true) at each
  // start tag inside the root; expat never asks it. It may read the whole
  // element at `at` in `data` itself, end tag included, and return the
  // position after it; or return 0, and the scanner reads the element.
  // What it reads must be markup that expat reads as well-formed wherever
  // it stands, nesting at most FastXmlScanner::kWholeDepth levels, and it
  // must do with it what the events of that markup would have done. It
  // reads nothing that `data` does not hold whole. Building it of
  // import/xml/plain_markup.h keeps it so.
  virtual size_t Whole(std::string_view /*data*/, size_t /*at*/) { return 0; }
};

}  // namespace importer
