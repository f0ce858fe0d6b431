#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/xml/expat_parser.h"
#include "import/xml/fast_scan.h"
#include "import/xml/xml_events.h"

namespace importer {

// A name of an element or attribute with its prefix resolved: `ns` is the
// namespace's URI (empty for none; an attribute without a prefix has none),
// `local` the part after the prefix. A prefix that no xmlns attribute
// declares resolves to kUnboundNamespace.
struct XmlName {
  std::string_view ns;
  std::string_view local;
};

inline constexpr std::string_view kUnboundNamespace = "\x01unbound";

class XmlStream;

// The attributes of one start tag, valid during the StartElement call.
class XmlAttributes {
 public:
  size_t size() const { return count_; }
  XmlName name(size_t i) const;
  const char* value(size_t i) const { return raw_[2 * i + 1]; }
  // The value of the attribute `local` in namespace `ns`, or nullptr.
  const char* Find(std::string_view ns, std::string_view local) const;

 private:
  friend class XmlStream;
  XmlAttributes(const XmlStream& stream, const char** raw);
  const XmlStream& stream_;
  const char** raw_;
  size_t count_ = 0;
};

// Receives the events of an XmlStream, names resolved. A handler may throw;
// the stream stops and passes the exception on from Feed.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void StartElement(const XmlName& name,
                            const XmlAttributes& attributes) = 0;
  virtual void EndElement() = 0;
  virtual void CharacterData(std::string_view text) = 0;
};

// The namespace layer over the events of one engine (xml_events.h): an XML
// document read piece by piece with expat (import/xml/expat_parser.h) or
// the fast scanner, so that no document need be held whole in memory, and
// made safe for hostile files: a document that declares entities in its DTD
// is refused (nothing gets expanded), external entities are never loaded,
// and nesting deeper than kMaxDepth is refused.
// Namespace prefixes are resolved here rather than by expat, which is much
// faster for the large documents of office suites. `part` names the
// document in messages ("content.xml").
class XmlStream : private XmlEvents {
 public:
  static constexpr int kMaxDepth = 1000;

  // `utf8` true: the bytes are UTF-8 whatever their declaration says.
  // `scanned` true: the fast scanner (import/xml/fast_scan.h) reads the
  // bytes instead of expat, and Feed throws ScanRefused for what it leaves
  // to expat; the caller then reads the document again with expat.
  // CurrentByteIndex is not to be asked of it.
  XmlStream(XmlHandler& handler, std::string part, bool utf8,
            bool scanned = false);
  ~XmlStream() override;
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Parses the next piece; `last` for the final one. Returns false once the
  // handler has called Stop. Throws ReadError: kDamaged for malformed XML
  // (with line and column), kTooLarge for entity declarations and nesting;
  // and whatever the handler threw.
  bool Feed(std::string_view piece, bool last);

  // For the handler: parsing ends after the current event.
  void Stop();

  // Feeds a whole document in pieces; stops early when the handler does.
  void FeedAll(std::string_view document);

  // For the handler: the offset in the document of the event being
  // reported (the '<' of a start tag).
  uint64_t CurrentByteIndex() const;

  // The namespace declarations in effect, outermost first: prefix ("" for
  // the default namespace) and URI.
  std::vector<std::pair<std::string, std::string>> Bindings() const;

  // The resolved form of a qualified name; attributes take no default
  // namespace.
  XmlName Resolve(const char* qualified, bool attribute) const;

 private:
  struct Binding {
    std::string prefix;  // empty for the default namespace
    std::string uri;
    int depth;
  };
  struct CacheEntry {
    std::string_view prefix;
    std::string_view uri;
  };

  // The engine's events.
  void Start(std::string_view name, const char** attributes) override;
  void End(std::string_view name) override;
  void Text(std::string_view text) override;
  // Once the handler stopped the stream, scanning is broken off.
  void BreakOffIfStopped() const;
  void Bind(const char** attributes);
  void Unbind();
  std::string_view Lookup(std::string_view prefix) const;

  struct StopScanning {};

  XmlHandler& handler_;
  std::unique_ptr<ExpatParser> expat_;  // unless scanned
  std::unique_ptr<FastXmlScanner> scanner_;
  int depth_ = 0;
  bool stopped_ = false;
  std::exception_ptr error_;
  std::deque<Binding> bindings_;  // a deque keeps the strings in place
  static constexpr size_t kCacheSize = 8;
  mutable CacheEntry cache_[kCacheSize];
  mutable size_t cache_next_ = 0;
};

}  // namespace importer
