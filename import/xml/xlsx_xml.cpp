/*
 * Runs a workbook part's XML through expat and turns its callbacks into calls on an XmlHandler.
 * Bytes come in whole, from a ZipArchive in chunks, or piece by piece from the caller; each way
 * ends in the same Feed, and the call marked last must come at the end. Expat calls back from
 * inside that Feed, and the first failure is kept there and thrown once expat's frames are gone.
 * Handlers can use the two helpers below, for looking up attributes and for decoding escaped
 * characters in text.
 */
#include "import/xml/xlsx_xml.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "import/cells/read_error.h"
#include "import/xml/markup_text.h"
#include "text/utf8.h"

namespace importer::xlsx {
namespace {

// One expat parser over one part. Handler exceptions cannot cross expat's
// C frames, so a callback keeps the first one, stops the parser, and Feed
// throws it once XML_Parse has returned.
class Parser {
 public:
  Parser(const std::string& part, XmlHandler& handler)
      : part_(part), handler_(handler), parser_(XML_ParserCreate(nullptr)) {
    if (parser_ == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Parser::OnStart, &Parser::OnEnd);
    XML_SetCharacterDataHandler(parser_, &Parser::OnCharacters);
    XML_SetStartDoctypeDeclHandler(parser_, &Parser::OnDoctype);
    XML_SetEntityDeclHandler(parser_, &Parser::OnEntityDecl);
  }
  ~Parser() { XML_ParserFree(parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Only the remainder after the loop carries `last`, so expat never sees an early end. The
  // recursion is one level deep: a slice of exactly INT_MAX / 2 bytes doesn't enter the loop
  // again.
  void Feed(std::string_view piece, bool last) {
    // XML_Parse takes an int length.
    while (piece.size() > INT_MAX / 2) {
      Feed(piece.substr(0, INT_MAX / 2), false);
      piece.remove_prefix(INT_MAX / 2);
    }
    if (failure_) std::rethrow_exception(failure_);
    const XML_Status status =
        XML_Parse(parser_, piece.data(), static_cast<int>(piece.size()), last);
    // Comes before the status check: a stopped parser also returns an error status, and the
    // handler's own exception would be lost behind a syntax error.
    if (failure_) std::rethrow_exception(failure_);
    if (status != XML_STATUS_OK) ThrowSyntaxError();
  }

 private:
  void ThrowSyntaxError() const {
    // Memory running short is no fault of the part.
    if (XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY)
      throw std::bad_alloc();
    const std::string where =
        part_ + " 第 " + std::to_string(XML_GetCurrentLineNumber(parser_)) +
        " 行第 " + std::to_string(XML_GetCurrentColumnNumber(parser_) + 1) +
        " 列";
    throw ReadError(ReadProblem::kDamaged,
                    where + "的 XML 有误（" +
                        XML_ErrorString(XML_GetErrorCode(parser_)) + "）");
  }

  void Stop(std::exception_ptr failure) {
    if (!failure_) failure_ = std::move(failure);
    XML_StopParser(parser_, XML_FALSE);
  }

  static void XMLCALL OnStart(void* data, const XML_Char* name,
                              const XML_Char** attributes) {
    auto* self = static_cast<Parser*>(data);
    // Expat may still deliver a few callbacks after XML_StopParser, such as the end of an empty
    // element, and the handler must not see them.
    if (self->failure_) return;
    // The root has depth 1, so an element at depth kMaxXmlDepth still passes and the next one
    // inside it is refused.
    if (++self->depth_ > kMaxXmlDepth) {
      self->Stop(std::make_exception_ptr(ReadError(
          ReadProblem::kTooLarge, self->part_ + " 的元素嵌套超过 " +
                                      std::to_string(kMaxXmlDepth) + " 层")));
      return;
    }
    try {
      self->handler_.StartElement(LocalName(name), attributes);
    } catch (...) {
      self->Stop(std::current_exception());
    }
  }

  static void XMLCALL OnEnd(void* data, const XML_Char* name) {
    auto* self = static_cast<Parser*>(data);
    if (self->failure_) return;
    --self->depth_;
    try {
      self->handler_.EndElement(LocalName(name));
    } catch (...) {
      self->Stop(std::current_exception());
    }
  }

  // Expat may split one run of text over several calls, so a handler has to join the pieces
  // itself.
  static void XMLCALL OnCharacters(void* data, const XML_Char* text,
                                   int length) {
    auto* self = static_cast<Parser*>(data);
    if (self->failure_) return;
    try {
      self->handler_.Characters(
          std::string_view(text, static_cast<size_t>(length)));
    } catch (...) {
      self->Stop(std::current_exception());
    }
  }

  void RefuseDtd() {
    Stop(std::make_exception_ptr(ReadError(
        ReadProblem::kDamaged,
        part_ +
            " 含有文档类型声明（DTD），工作簿的部件不应有，为安全不予读取")));
  }

  static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*,
                                const XML_Char*, int) {
    static_cast<Parser*>(data)->RefuseDtd();
  }

  static void XMLCALL OnEntityDecl(void* data, const XML_Char*, int,
                                   const XML_Char*, int, const XML_Char*,
                                   const XML_Char*, const XML_Char*,
                                   const XML_Char*) {
    static_cast<Parser*>(data)->RefuseDtd();
  }

  // Held by reference, like the handler: both must outlive the parser.
  const std::string& part_;
  XmlHandler& handler_;
  XML_Parser parser_;
  int depth_ = 0;
  std::exception_ptr failure_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 code unit of an escape "_xHHHH_" at `at`, if there is one.
std::optional<unsigned> EscapeAt(const std::string& text, size_t at) {
  // The length check also covers an `at` past the end, which lets DecodeEscapes probe for a second
  // escape without checking first. "_x0041_" gives 0x41, the letter A.
  if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' ||
      text[at + 6] != '_') {
    return std::nullopt;
  }
  unsigned unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

}  // namespace

// `attributes` alternates names and values up to a null name. The first match wins, whatever its
// prefix: "id" finds "r:id". Expat's strings last only for the callback, so copy a value that must
// be kept.
const char* FindAttribute(const char** attributes, std::string_view name) {
  // As LocalName(a[0]) == name, without measuring each name first: sheets
  // ask this of every cell.
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    const char* local = a[0];
    for (const char* c = local; *c != '\0'; ++c) {
      if (*c == ':') {
        local = c + 1;
        break;
      }
    }
    // Equal first bytes prove `local` is at least that long, so reading the next byte stays in
    // bounds; it tells "id" from "ids".
    if (std::strncmp(local, name.data(), name.size()) == 0 &&
        local[name.size()] == '\0') {
      return a[1];
    }
  }
  return nullptr;
}

class XmlStreamParser::Impl : public Parser {
 public:
  using Parser::Parser;
};

XmlStreamParser::XmlStreamParser(const std::string& part, XmlHandler& handler)
    : impl_(std::make_unique<Impl>(part, handler)) {}

XmlStreamParser::~XmlStreamParser() = default;

void XmlStreamParser::Feed(std::string_view piece, bool last) {
  impl_->Feed(piece, last);
}

void ParsePart(const ZipArchive& zip, const std::string& part,
               XmlHandler& handler) {
  Parser parser(part, handler);
  zip.ReadChunks(
      part, [&parser](std::string_view piece) { parser.Feed(piece, false); });
  // The chunks can't tell which is last, so an empty final piece ends the document; without it a
  // truncated part would go unreported.
  parser.Feed(std::string_view(), true);
}

void ParseXml(std::string_view xml, const std::string& part,
              XmlHandler& handler) {
  Parser parser(part, handler);
  parser.Feed(xml, true);
}

std::string DecodeEscapes(std::string text) {
  size_t at = text.find("_x");
  if (at == std::string::npos) return text;
  std::string out(text, 0, at);
  while (at < text.size()) {
    const std::optional<unsigned> unit = EscapeAt(text, at);
    if (!unit) {
      // Moves on one byte only, since an escape may start inside a failed one: "_x_x0041_" gives
      // "_xA". Decoded output isn't scanned again, so "_x005F_x0041_" gives the literal "_x0041_".
      out.push_back(text[at++]);
      continue;
    }
    if (*unit == 0) return out;  // a NUL ends the text
    if (*unit >= 0xD800 && *unit < 0xDC00) {
      const std::optional<unsigned> low = EscapeAt(text, at + 7);
      if (low && *low >= 0xDC00 && *low < 0xE000) {
        // "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, one character from 14
        // bytes.
        text::AppendUtf8(out,
                         0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        at += 14;
        continue;
      }
    }
    if (*unit >= 0xD800 && *unit < 0xE000) {
      // A lone surrogate has no character: keep the escape as written.
      out.append(text, at, 7);
    } else {
      text::AppendUtf8(out, *unit);
    }
    at += 7;
  }
  return out;
}

}  // namespace importer::xlsx
