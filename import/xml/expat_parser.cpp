/*
 * Drives expat over one document and passes its element and text callbacks on to an XmlEvents. The
 * constructor wires the C callbacks to this object, and Feed pushes the bytes through XML_Parse.
 * Whatever goes wrong inside a callback is put in error_ and expat is told to stop, and Feed looks
 * at error_ as soon as XML_Parse returns and throws from there. Stop works the same way through
 * stopped_, without an error.
 */
#include "import/xml/expat_parser.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "import/cells/read_error.h"

namespace importer {
namespace {

XML_Parser Handle(void* p) { return static_cast<XML_Parser>(p); }

}  // namespace

// What a document type declaration meets.
struct ExpatParser::Declarations {
  static ExpatParser& Of(void* data) {
    return *static_cast<ExpatParser*>(data);
  }

  static void RefuseDtd(ExpatParser& self) {
    self.Fail(std::make_exception_ptr(ReadError(
        ReadProblem::kDamaged,
        self.part_ +
            " 含有文档类型声明（DTD），工作簿的部件不应有，为安全不予读取")));
  }

  static void XMLCALL Doctype(void* data, const XML_Char*, const XML_Char*,
                              const XML_Char*, int) {
    RefuseDtd(Of(data));
  }

  static void XMLCALL Entity(void* data, const XML_Char*, int, const XML_Char*,
                             int, const XML_Char*, const XML_Char*,
                             const XML_Char*, const XML_Char*) {
    ExpatParser& self = Of(data);
    // Under kRefused an entity gives the same message as the DTD itself, whichever of the two
    // callbacks fails first.
    if (self.rules_.dtd == ExpatRules::Dtd::kRefused) {
      RefuseDtd(self);
      return;
    }
    self.Fail(std::make_exception_ptr(
        ReadError(ReadProblem::kTooLarge,
                  self.part_ + " 的文档类型声明定义了实体，本工具不展开实体")));
  }
};

// Expat's callbacks into the events; none follows once the parser failed
// or was stopped.
struct ExpatParser::Dispatch {
  static void XMLCALL Start(void* data, const char* name,
                            const char** attributes) {
    ExpatParser& self = *static_cast<ExpatParser*>(data);
    if (!self.Enter()) return;
    try {
      self.events_.Start(name, attributes);
    } catch (...) {
      self.FailHere();
    }
  }
  static void XMLCALL End(void* data, const char* name) {
    ExpatParser& self = *static_cast<ExpatParser*>(data);
    // Expat may still deliver a few callbacks after XML_StopParser, such as the end of an empty
    // element stopped in its start callback, so each callback checks the state again.
    if (!self.Open()) return;
    self.Leave();
    try {
      self.events_.End(name);
    } catch (...) {
      self.FailHere();
    }
  }
  static void XMLCALL Text(void* data, const char* text, int length) {
    ExpatParser& self = *static_cast<ExpatParser*>(data);
    if (!self.Open()) return;
    try {
      self.events_.Text(std::string_view(text, static_cast<size_t>(length)));
    } catch (...) {
      self.FailHere();
    }
  }
};

ExpatParser::ExpatParser(XmlEvents& events, std::string part,
                         const ExpatRules& rules)
    : events_(events),
      part_(std::move(part)),
      rules_(rules),
      parser_(XML_ParserCreate(rules.utf8 ? "UTF-8" : nullptr)) {
  XML_Parser p = Handle(parser_);
  if (p == nullptr) throw std::bad_alloc();
  // A piece size of zero means no limit of the caller's own. The upper bound keeps the cast to int
  // in Feed within range.
  if (rules_.piece_bytes == 0 || rules_.piece_bytes > INT_MAX / 2) {
    rules_.piece_bytes = INT_MAX / 2;  // XML_Parse takes an int length
  }
  // Callbacks get this pointer back as their data argument, so the object may not move while expat
  // holds it.
  XML_SetUserData(p, this);
  XML_SetElementHandler(p, &Dispatch::Start, &Dispatch::End);
  XML_SetCharacterDataHandler(p, &Dispatch::Text);
  XML_SetEntityDeclHandler(p, &Declarations::Entity);
  // Without this handler a DTD passes, and only an entity declaration in it fails.
  if (rules.dtd == ExpatRules::Dtd::kRefused) {
    XML_SetStartDoctypeDeclHandler(p, &Declarations::Doctype);
  }
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  // Expat's guard against entity amplification (2.4 on) stays at its
  // defaults, on for every parser: at most 100 times the input once past
  // 8 MB. Setting those same values explicitly made expat some 7% slower
  // on every worksheet in measurement, and a document that declares an
  // entity is refused before any is expanded.
}

ExpatParser::~ExpatParser() { XML_ParserFree(Handle(parser_)); }

void ExpatParser::FailTooDeep() {
  Fail(std::make_exception_ptr(ReadError(
      ReadProblem::kTooLarge,
      part_ + " 的元素嵌套超过 " + std::to_string(rules_.max_depth) + " 层")));
}

void ExpatParser::Fail(std::exception_ptr error) {
  if (!error_) error_ = std::move(error);
  XML_StopParser(Handle(parser_), XML_FALSE);
}

void ExpatParser::Stop() {
  // After a failure this does nothing, so Feed still throws the error instead of returning false.
  if (stopped_ || error_) return;
  stopped_ = true;
  XML_StopParser(Handle(parser_), XML_FALSE);
}

uint64_t ExpatParser::CurrentByteIndex() const {
  const XML_Index index = XML_GetCurrentByteIndex(Handle(parser_));
  return index < 0 ? 0 : static_cast<uint64_t>(index);
}

void ExpatParser::ThrowSyntaxError() const {
  XML_Parser p = Handle(parser_);
  const XML_Error code = XML_GetErrorCode(p);
  // Memory running short is no fault of the document.
  if (code == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
  // Expat counts lines from 1 but columns from 0, hence the 1 added to the column only.
  throw ReadError(ReadProblem::kDamaged,
                  part_ + " " +
                      PositionText(XML_GetCurrentLineNumber(p),
                                   XML_GetCurrentColumnNumber(p) + 1) +
                      std::string(kXmlFaultDetail) + XML_ErrorString(code) +
                      std::string(kXmlFaultTail));
}

bool ExpatParser::Feed(std::string_view piece, bool last) {
  if (error_) std::rethrow_exception(error_);
  if (stopped_) return false;
  XML_Parser p = Handle(parser_);
  // An empty piece with `last` still makes one pass, since expat must be told that the document
  // ended; without `last` it does nothing.
  while (!piece.empty() || last) {
    const size_t n = std::min(piece.size(), rules_.piece_bytes);
    // With piece_bytes at 4, a last piece of 10 bytes goes in as 4, 4 and 2, and only the third
    // call is final.
    const bool final_piece = last && n == piece.size();
    const XML_Status status = XML_Parse(p, piece.data(), static_cast<int>(n),
                                        final_piece ? XML_TRUE : XML_FALSE);
    piece.remove_prefix(n);
    // The order matters: a stopped parser also returns an error status, which would otherwise be
    // thrown as a syntax error in place of the stored one.
    if (error_) std::rethrow_exception(error_);
    if (stopped_) return false;
    if (status != XML_STATUS_OK) ThrowSyntaxError();
    if (final_piece) break;
  }
  return true;
}

}  // namespace importer
