#pragma once

// The events of one XML reading written out as lines, so that the fast
// scanner and expat can be compared on the same bytes.

#include <optional>
#include <string>
#include <string_view>

#include "import/cells/read_error.h"
#include "import/xml/expat_parser.h"
#include "import/xml/fast_scan.h"
#include "import/xml/xml_events.h"

namespace importer::testing {

// The deepest nesting the two readings below take, that of a package part.
inline constexpr int kEventLogDepth = 256;

// Writes "<name a=v ...>", "</name>" and "text" lines; text pieces between
// two tags make one line.
class XmlEventLog : public XmlEvents {
 public:
  void Start(std::string_view name, const char** attributes) override {
    EndText();
    log += "<" + std::string(name);
    for (const char** a = attributes; *a != nullptr; a += 2) {
      log += " " + std::string(a[0]) + "=" + Escaped(a[1]);
    }
    log += ">\n";
  }
  void End(std::string_view name) override {
    EndText();
    log += "</" + std::string(name) + ">\n";
  }
  void Text(std::string_view text) override { text_.append(text); }

  std::string Take() {
    EndText();
    return std::move(log);
  }

 private:
  static std::string Escaped(std::string_view s) {
    std::string out;
    for (const char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || c == '\\') {
        out += "\\x" + std::to_string(u) + ";";
      } else {
        out.push_back(c);
      }
    }
    return out;
  }
  void EndText() {
    if (text_.empty()) return;
    log += "\"" + Escaped(text_) + "\"\n";
    text_.clear();
  }
  std::string log;
  std::string text_;
};

// The events expat reports for `xml`, or nullopt when it refuses it. As
// the scanner, it refuses any document type declaration.
inline std::optional<std::string> ExpatEvents(std::string_view xml) {
  XmlEventLog log;
  try {
    ExpatParser parser(
        log, "part.xml",
        ExpatRules{kEventLogDepth, /*utf8=*/false, ExpatRules::Dtd::kRefused});
    parser.Feed(xml, true);
  } catch (const ReadError&) {
    return std::nullopt;
  }
  return log.Take();
}

// The events the fast scanner reports for `xml` fed in pieces of
// `piece_bytes` (0: whole), or nullopt when it refuses it.
inline std::optional<std::string> ScannedEvents(std::string_view xml,
                                                size_t piece_bytes = 0) {
  XmlEventLog log;
  try {
    FastXmlScanner scanner(log, kEventLogDepth);
    if (piece_bytes == 0) {
      scanner.Feed(xml, true);
    } else {
      for (size_t at = 0; at < xml.size(); at += piece_bytes) {
        scanner.Feed(xml.substr(at, piece_bytes), false);
      }
      scanner.Feed({}, true);
    }
  } catch (const ScanRefused&) {
    return std::nullopt;
  }
  return log.Take();
}

}  // namespace importer::testing
