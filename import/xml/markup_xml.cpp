/*
 * Turns XML bytes into start, end and text calls on one XmlHandler, with names resolved to
 * namespaces. The constructor picks expat or the fast scanner, and both feed the same static
 * callbacks, which keep the depth, the namespace bindings and the first error. An exception from
 * the handler is stored rather than let through expat's C frames, and Feed rethrows it once the
 * parser has returned. A start binds before it resolves names; an end unbinds before the depth
 * drops.
 */
#include "import/xml/markup_xml.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "import/cells/read_error.h"
#include "import/xml/fast_scan.h"

namespace importer {
namespace {

XML_Parser Parser(void* p) { return static_cast<XML_Parser>(p); }

// XML_Parse takes its length as an int, so larger input goes in by pieces of 1,048,576 bytes, far
// inside that range.
constexpr size_t kPieceBytes = 1 << 20;
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
constexpr std::string_view kXmlNamespace =
    "http://www.w3.org/XML/1998/namespace";

// The prefix an xmlns attribute declares ("" for the default namespace),
// or nullptr for other attributes.
const char* DeclaredPrefix(const char* name) {
  // "xmlns" gives "", "xmlns:x" gives "x", and "xmlnsx" gives nullptr. The result points into
  // `name` and lives no longer than it.
  if (std::strncmp(name, "xmlns", 5) != 0) return nullptr;
  if (name[5] == '\0') return name + 5;
  if (name[5] == ':') return name + 6;
  return nullptr;
}

}  // namespace

// `raw` alternates names and values up to a null pointer: for a="1" b="2", raw[4] is null and the
// count is 2. The array is not copied, so this object is good only during the callback that made
// it.
XmlAttributes::XmlAttributes(const XmlStream& stream, const char** raw)
    : stream_(stream), raw_(raw) {
  while (raw_[2 * count_] != nullptr) ++count_;
}

XmlName XmlAttributes::name(size_t i) const {
  return stream_.Resolve(raw_[2 * i], true);
}

// Matches by namespace, not by prefix; an unprefixed attribute is found with an empty `ns`. A null
// result means absent, which differs from an empty value.
const char* XmlAttributes::Find(std::string_view ns,
                                std::string_view local) const {
  for (size_t i = 0; i < count_; ++i) {
    const XmlName n = name(i);
    if (n.local == local && n.ns == ns) return value(i);
  }
  return nullptr;
}

// The scanner's events into the same callbacks expat calls; once the
// handler stopped the stream or failed, scanning is broken off.
class XmlStream::ScannerEvents : public FastXmlScanner::Events {
 public:
  explicit ScannerEvents(XmlStream& stream)
      : stream_(stream), scanner(*this, kMaxDepth) {}
  void Start(std::string_view name, const char** attributes) override {
    // OnStart takes a C string, so the name must have a NUL right after it, as the scanner's
    // stored names do.
    XmlStream::OnStart(&stream_, name.data(), attributes);
    BreakOffIfDone();
  }
  void End(std::string_view name) override {
    XmlStream::OnEnd(&stream_, name.data());
    BreakOffIfDone();
  }
  void Text(std::string_view text) override {
    // Expat's lengths are ints; a scanner's piece never comes near.
    XmlStream::OnText(&stream_, text.data(), static_cast<int>(text.size()));
    BreakOffIfDone();
  }

 private:
  // The scanner has no counterpart to XML_StopParser, so an exception unwinds it; Feed catches it
  // and looks at the flags.
  void BreakOffIfDone() const {
    if (stream_.stopped_ || stream_.error_) throw StopScanning();
  }
  XmlStream& stream_;

 public:
  FastXmlScanner scanner;
};

XmlStream::XmlStream(XmlHandler& handler, std::string part, bool utf8,
                     bool scanned)
    : handler_(handler), part_(std::move(part)) {
  if (scanned) {
    scanner_ = std::make_unique<ScannerEvents>(*this);
    return;
  }
  // "UTF-8" overrides whatever encoding the document declares; null leaves expat to detect it.
  XML_Parser p = XML_ParserCreate(utf8 ? "UTF-8" : nullptr);
  if (p == nullptr) throw std::bad_alloc();
  parser_ = p;
  XML_SetUserData(p, this);
  XML_SetElementHandler(p, &XmlStream::OnStart, &XmlStream::OnEnd);
  XML_SetCharacterDataHandler(p, &XmlStream::OnText);
  XML_SetEntityDeclHandler(p, &XmlStream::OnEntityDeclaration);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
  if (parser_ != nullptr) XML_ParserFree(Parser(parser_));
}

// Keeps the first error, since later ones may only follow from it. Expat can still make a few
// callbacks after being stopped, which is why they test the flags first.
void XmlStream::Abort(std::exception_ptr error) {
  if (!error_) error_ = std::move(error);
  if (parser_ != nullptr) XML_StopParser(Parser(parser_), XML_FALSE);
}

void XmlStream::Stop() {
  if (stopped_ || error_) return;
  stopped_ = true;
  if (parser_ != nullptr) XML_StopParser(Parser(parser_), XML_FALSE);
}

// The scanner keeps no position to report. Thrown inside a handler, ScanRefused is stored like
// other errors and leaves through Feed, so the caller can turn to expat.
uint64_t XmlStream::CurrentByteIndex() const {
  if (parser_ == nullptr) throw ScanRefused();
  const XML_Index index = XML_GetCurrentByteIndex(Parser(parser_));
  return index < 0 ? 0 : static_cast<uint64_t>(index);
}

// Outermost first, shadowed prefixes included: where a prefix appears twice, the later pair is the
// one in force.
std::vector<std::pair<std::string, std::string>> XmlStream::Bindings() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Binding& b : bindings_) out.emplace_back(b.prefix, b.uri);
  return out;
}

void XmlStream::Bind(const char** attributes) {
  for (size_t i = 0; attributes[i] != nullptr; i += 2) {
    if (const char* prefix = DeclaredPrefix(attributes[i])) {
      // `depth_` already counts the element being opened, so Unbind can find these entries at its
      // end. The cache is emptied because a new binding may shadow a cached one, and growing the
      // vector may move what cached views point to.
      bindings_.push_back({prefix, attributes[i + 1], depth_});
      cache_next_ = 0;
      std::fill(std::begin(cache_), std::end(cache_), CacheEntry{});
    }
  }
}

void XmlStream::Unbind() {
  bool changed = false;
  while (!bindings_.empty() && bindings_.back().depth == depth_) {
    bindings_.pop_back();
    changed = true;
  }
  // Elements that declared nothing leave the cache intact, which is what keeps it useful across
  // many siblings.
  if (changed) {
    cache_next_ = 0;
    std::fill(std::begin(cache_), std::end(cache_), CacheEntry{});
  }
}

std::string_view XmlStream::Lookup(std::string_view prefix) const {
  for (const CacheEntry& entry : cache_) {
    // An unused entry has an empty prefix and would otherwise match a lookup of the default
    // namespace; its null `uri` tells it apart.
    if (entry.uri.data() != nullptr && entry.prefix == prefix) return entry.uri;
  }
  std::string_view uri = kUnboundNamespace;
  if (prefix == "xml") {
    uri = kXmlNamespace;
  } else if (prefix == "xmlns") {
    uri = kXmlnsNamespace;
  } else {
    // Innermost first: with x bound to "u" outside and "v" inside, x gives "v" until the inner
    // element ends, then "u" again.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (it->prefix == prefix) {
        uri = it->uri;
        // The prefix may point into the parser's buffer; keep the binding's.
        cache_[cache_next_] = {it->prefix, uri};
        cache_next_ = (cache_next_ + 1) % kCacheSize;
        return uri;
      }
    }
    if (prefix.empty()) uri = {};  // no default namespace declared
  }
  return uri;
}

// "x:t" looks up "x" and keeps "t". Without a colon, an element takes the default namespace but an
// attribute takes none, except "xmlns" itself.
XmlName XmlStream::Resolve(const char* qualified, bool attribute) const {
  const char* colon = std::strchr(qualified, ':');
  if (colon == nullptr) {
    if (attribute) {
      return {std::strcmp(qualified, "xmlns") == 0 ? kXmlnsNamespace
                                                   : std::string_view(),
              qualified};
    }
    return {Lookup({}), qualified};
  }
  return {Lookup(std::string_view(qualified,
                                  static_cast<size_t>(colon - qualified))),
          colon + 1};
}

void XmlStream::OnStart(void* self, const char* name, const char** attributes) {
  auto* s = static_cast<XmlStream*>(self);
  if (s->stopped_ || s->error_) return;
  if (++s->depth_ > kMaxDepth) {
    s->Abort(std::make_exception_ptr(ReadError(
        ReadProblem::kTooLarge,
        s->part_ + " 的元素嵌套超过 " + std::to_string(kMaxDepth) + " 层")));
    return;
  }
  try {
    // Binding comes first because an element's declarations apply to its own name and attributes,
    // as in <x:a xmlns:x="u"/>.
    s->Bind(attributes);
    s->handler_.StartElement(s->Resolve(name, false),
                             XmlAttributes(*s, attributes));
  } catch (...) {
    s->Abort(std::current_exception());
  }
}

void XmlStream::OnEnd(void* self, const char*) {
  auto* s = static_cast<XmlStream*>(self);
  if (s->stopped_ || s->error_) return;
  try {
    s->handler_.EndElement();
  } catch (...) {
    s->Abort(std::current_exception());
  }
  // The handler has run by now, so it still saw this element's bindings. Unbind compares with
  // `depth_` and has to come before the decrement.
  s->Unbind();
  --s->depth_;
}

void XmlStream::OnText(void* self, const char* text, int length) {
  auto* s = static_cast<XmlStream*>(self);
  if (s->stopped_ || s->error_) return;
  try {
    s->handler_.CharacterData(
        std::string_view(text, static_cast<size_t>(length)));
  } catch (...) {
    s->Abort(std::current_exception());
  }
}

void XmlStream::OnEntityDeclaration(void* self, const char*, int, const char*,
                                    int, const char*, const char*, const char*,
                                    const char*) {
  auto* s = static_cast<XmlStream*>(self);
  // Stopping at the declaration means no reference to the entity is ever expanded.
  s->Abort(std::make_exception_ptr(
      ReadError(ReadProblem::kTooLarge,
                s->part_ + " 的文档类型声明定义了实体，本工具不展开实体")));
}

bool XmlStream::Feed(std::string_view piece, bool last) {
  if (stopped_) return false;
  if (scanner_ != nullptr) {
    if (error_) std::rethrow_exception(error_);
    try {
      // ScanRefused passes through to the caller. The handler may already have received events by
      // then, so reading again with expat needs a fresh handler state.
      scanner_->scanner.Feed(piece, last);
    } catch (const StopScanning&) {
    }
    if (error_) std::rethrow_exception(error_);
    return !stopped_;
  }
  XML_Parser p = Parser(parser_);
  // An empty last piece still needs one call, so that expat can report a document that ended too
  // early.
  while (!piece.empty() || last) {
    const size_t n = std::min(piece.size(), kPieceBytes);
    // 2,500,000 bytes go in as 1,048,576 twice and then 402,848; only that third call may be
    // final.
    const bool final_piece = last && n == piece.size();
    const XML_Status status = XML_Parse(p, piece.data(), static_cast<int>(n),
                                        final_piece ? XML_TRUE : XML_FALSE);
    piece.remove_prefix(n);
    // A stopped parser also returns an error status, so the stored error and the stop are checked
    // before it is taken for damaged XML.
    if (error_) std::rethrow_exception(error_);
    if (stopped_) return false;
    if (status != XML_STATUS_OK) {
      // Memory running short is no fault of the document.
      if (XML_GetErrorCode(p) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
      throw ReadError(ReadProblem::kDamaged,
                      part_ + " 第" +
                          std::to_string(XML_GetCurrentLineNumber(p)) + "行第" +
                          std::to_string(XML_GetCurrentColumnNumber(p) + 1) +
                          "列：XML 格式错误（" +
                          XML_ErrorString(XML_GetErrorCode(p)) + "）");
    }
    if (final_piece) break;
  }
  return true;
}

void XmlStream::FeedAll(std::string_view document) { Feed(document, true); }

}  // namespace importer
