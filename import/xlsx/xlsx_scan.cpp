#include "import/xlsx/xlsx_scan.h"

#include "import/cells/read_error.h"
#include "import/xml/fast_scan.h"

namespace importer::xlsx {
namespace {

// As LocalName: the name after its first ':'.
std::string_view Local(std::string_view name) {
  // Names are short: a loop beats a call to memchr.
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':') return name.substr(i + 1);
  }
  return name;
}

class HandlerEvents : public FastXmlScanner::Events {
 public:
  explicit HandlerEvents(XmlHandler& handler) : handler_(handler) {}
  void Start(std::string_view name, const char** attributes) override {
    handler_.StartElement(Local(name), attributes);
  }
  void End(std::string_view name) override { handler_.EndElement(Local(name)); }
  void Text(std::string_view text) override { handler_.Characters(text); }
  size_t Whole(std::string_view data, size_t at) override {
    return handler_.Whole(data, at);
  }

 private:
  XmlHandler& handler_;
};

}  // namespace

void ScanPart(const ZipArchive& zip, const std::string& part,
              XmlHandler& handler) {
  HandlerEvents events(handler);
  FastXmlScanner scanner(events, kMaxXmlDepth, handler.HasWhole());
  zip.ReadChunks(
      part, [&scanner](std::string_view piece) { scanner.Feed(piece, false); });
  scanner.Feed({}, true);
}

void ScanXml(std::string_view xml, XmlHandler& handler, size_t piece) {
  HandlerEvents events(handler);
  FastXmlScanner scanner(events, kMaxXmlDepth, handler.HasWhole());
  if (piece != 0) {
    for (; xml.size() > piece; xml.remove_prefix(piece)) {
      scanner.Feed(xml.substr(0, piece), false);
    }
  }
  scanner.Feed(xml, true);
}

void ScanOrParse(const std::function<void()>& scan,
                 const std::function<void()>& parse) {
  try {
    scan();
    return;
  } catch (const ScanRefused&) {
  } catch (const ReadError&) {
  }
  parse();
}

}  // namespace importer::xlsx
