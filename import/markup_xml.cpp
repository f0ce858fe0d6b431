/*
 * Drives expat over a document and passes its events to an XmlHandler. Feed hands the bytes to the
 * parser, whose static callbacks find the stream again through the user data pointer. An exception
 * raised during a callback is kept in `error_` while expat stops, and Feed throws it again once
 * the parser has returned. A stop asked for by the handler takes the same way but ends quietly,
 * with false.
 */
#include "import/markup_xml.h"

#include <expat.h>

#include <algorithm>
#include <new>

#include "import/read_error.h"

namespace importer {
namespace {

XML_Parser Parser(void* p) { return static_cast<XML_Parser>(p); }

// XML_Parse takes its length as an int, so larger input has to be split.
constexpr size_t kPieceBytes = 1 << 20;

}  // namespace

XmlStream::XmlStream(XmlHandler& handler, std::string part, bool utf8)
    : handler_(handler), part_(std::move(part)) {
  XML_Parser p = XML_ParserCreateNS(utf8 ? "UTF-8" : nullptr, ' ');
  if (p == nullptr) throw std::bad_alloc();
  parser_ = p;
  XML_SetUserData(p, this);
  XML_SetElementHandler(p, &XmlStream::OnStart, &XmlStream::OnEnd);
  XML_SetCharacterDataHandler(p, &XmlStream::OnText);
  XML_SetEntityDeclHandler(p, &XmlStream::OnEntityDeclaration);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() { XML_ParserFree(Parser(parser_)); }

void XmlStream::Abort(std::exception_ptr error) {
  // The first error is kept, since it is the cause of the stop.
  if (!error_) error_ = std::move(error);
  XML_StopParser(Parser(parser_), XML_FALSE);
}

void XmlStream::Stop() {
  if (stopped_ || error_) return;
  stopped_ = true;
  XML_StopParser(Parser(parser_), XML_FALSE);
}

void XmlStream::OnStart(void* self, const char* name, const char** attributes) {
  auto* s = static_cast<XmlStream*>(self);
  // Expat may still deliver some events after XML_StopParser, and the handler must not see them.
  if (s->stopped_ || s->error_) return;
  if (++s->depth_ > kMaxDepth) {
    s->Abort(std::make_exception_ptr(ReadError(
        ReadProblem::kTooLarge, s->part_ + " 的元素嵌套超过 " +
                                    std::to_string(kMaxDepth) + " 层")));
    return;
  }
  // Exceptions must not pass through expat's C code, so they are caught here and kept for Feed.
  try {
    s->handler_.StartElement(name, attributes);
  } catch (...) {
    s->Abort(std::current_exception());
  }
}

void XmlStream::OnEnd(void* self, const char* name) {
  auto* s = static_cast<XmlStream*>(self);
  if (s->stopped_ || s->error_) return;
  --s->depth_;
  try {
    s->handler_.EndElement(name);
  } catch (...) {
    s->Abort(std::current_exception());
  }
}

void XmlStream::OnText(void* self, const char* text, int length) {
  auto* s = static_cast<XmlStream*>(self);
  if (s->stopped_ || s->error_) return;
  try {
    s->handler_.CharacterData(std::string_view(text, static_cast<size_t>(length)));
  } catch (...) {
    s->Abort(std::current_exception());
  }
}

void XmlStream::OnEntityDeclaration(void* self, const char*, int, const char*,
                                    int, const char*, const char*, const char*,
                                    const char*) {
  auto* s = static_cast<XmlStream*>(self);
  s->Abort(std::make_exception_ptr(ReadError(
      ReadProblem::kTooLarge,
      s->part_ + " 的文档类型声明定义了实体，本工具不展开实体")));
}

bool XmlStream::Feed(std::string_view piece, bool last) {
  if (stopped_) return false;
  XML_Parser p = Parser(parser_);
  // With `last` set, an empty piece still goes through once, because expat has to be told that the
  // document is over.
  while (!piece.empty() || last) {
    const size_t n = std::min(piece.size(), kPieceBytes);
    const bool final_piece = last && n == piece.size();
    const XML_Status status =
        XML_Parse(p, piece.data(), static_cast<int>(n), final_piece ? XML_TRUE : XML_FALSE);
    piece.remove_prefix(n);
    // Must come before the status check: a stopped parser reports an error too, which would
    // otherwise be taken for malformed XML.
    if (error_) std::rethrow_exception(error_);
    if (stopped_) return false;
    if (status != XML_STATUS_OK) {
      // Expat counts columns from 0, hence the + 1.
      throw ReadError(ReadProblem::kDamaged,
                      part_ + " 第" + std::to_string(XML_GetCurrentLineNumber(p)) +
                          "行第" + std::to_string(XML_GetCurrentColumnNumber(p) + 1) +
                          "列：XML 格式错误（" +
                          XML_ErrorString(XML_GetErrorCode(p)) + "）");
    }
    if (final_piece) break;
  }
  return true;
}

void XmlStream::FeedAll(std::string_view document) { Feed(document, true); }

}  // namespace importer
