/*
 * Sits between a parsing engine and a handler: the xmlns attributes of each start tag go onto a
 * stack of bindings, names are resolved against that stack, and the handler gets the result. A
 * binding carries the depth of its element and is taken off when the element ends, so depth and
 * stack must change in step. A small cache holds views into the stack and has to be emptied
 * whenever the stack changes. Feed drives the engine, which calls back into Start, End and Text.
 */
#include "import/xml/xml_stream.h"

#include <algorithm>
#include <cstring>

namespace importer {
namespace {

constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
constexpr std::string_view kXmlNamespace =
    "http://www.w3.org/XML/1998/namespace";

// The prefix an xmlns attribute declares ("" for the default namespace),
// or nullptr for other attributes.
const char* DeclaredPrefix(const char* name) {
  if (std::strncmp(name, "xmlns", 5) != 0) return nullptr;
  // Points at the terminating NUL, an empty string rather than nullptr, so a default namespace
  // still counts as a declaration. A name such as "xmlnsx" falls through to nullptr.
  if (name[5] == '\0') return name + 5;
  if (name[5] == ':') return name + 6;
  return nullptr;
}

}  // namespace

XmlAttributes::XmlAttributes(const XmlStream& stream, const char** raw)
    : stream_(stream), raw_(raw) {
  while (raw_[2 * count_] != nullptr) ++count_;
}

XmlName XmlAttributes::name(size_t i) const {
  return stream_.Resolve(raw_[2 * i], true);
}

const char* XmlAttributes::Find(std::string_view ns,
                                std::string_view local) const {
  for (size_t i = 0; i < count_; ++i) {
    const XmlName n = name(i);
    if (n.local == local && n.ns == ns) return value(i);
  }
  return nullptr;
}

XmlStream::XmlStream(XmlHandler& handler, std::string part, bool utf8,
                     bool scanned)
    : handler_(handler) {
  if (scanned) {
    // XmlEvents is a private base, so the cast has to be made here, inside the class; make_unique
    // could not convert the reference.
    scanner_ = std::make_unique<FastXmlScanner>(static_cast<XmlEvents&>(*this),
                                                kMaxDepth);
  } else {
    // Pieces go to expat 1 MB at a time, so that a whole document fed at
    // once is not copied whole.
    expat_ = std::make_unique<ExpatParser>(
        static_cast<XmlEvents&>(*this), std::move(part),
        ExpatRules{kMaxDepth, utf8, ExpatRules::Dtd::kEntitiesRefused,
                   size_t{1} << 20});
  }
}

XmlStream::~XmlStream() = default;

void XmlStream::Stop() {
  if (stopped_) return;
  stopped_ = true;
  if (expat_ != nullptr) expat_->Stop();
}

uint64_t XmlStream::CurrentByteIndex() const {
  if (expat_ == nullptr) throw ScanRefused();
  return expat_->CurrentByteIndex();
}

std::vector<std::pair<std::string, std::string>> XmlStream::Bindings() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Binding& b : bindings_) out.emplace_back(b.prefix, b.uri);
  return out;
}

void XmlStream::Bind(const char** attributes) {
  for (size_t i = 0; attributes[i] != nullptr; i += 2) {
    if (const char* prefix = DeclaredPrefix(attributes[i])) {
      bindings_.push_back({prefix, attributes[i + 1], depth_});
      // The new binding may hide an outer one of the same prefix that is still cached.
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
  // Cached views may point into the strings just destroyed, and an outer binding of the same
  // prefix may be in effect again.
  if (changed) {
    cache_next_ = 0;
    std::fill(std::begin(cache_), std::end(cache_), CacheEntry{});
  }
}

std::string_view XmlStream::Lookup(std::string_view prefix) const {
  for (const CacheEntry& entry : cache_) {
    // An unused entry has a null data pointer. The empty URI of xmlns="" views a std::string,
    // whose pointer is not null, so it counts as a hit.
    if (entry.uri.data() != nullptr && entry.prefix == prefix) return entry.uri;
  }
  std::string_view uri = kUnboundNamespace;
  if (prefix == "xml") {
    uri = kXmlNamespace;
  } else if (prefix == "xmlns") {
    uri = kXmlnsNamespace;
  } else {
    // Innermost first, so that the latest declaration of a prefix wins.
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

void XmlStream::BreakOffIfStopped() const {
  // Expat, stopped, gives no more events; the scanner has no such stop.
  if (stopped_ && scanner_ != nullptr) throw StopScanning();
}

void XmlStream::Start(std::string_view name, const char** attributes) {
  // Counted before Bind, so that Unbind in End, which runs before the count goes down, finds the
  // same depth. Bind precedes Resolve because a tag's declarations apply to its own name too.
  ++depth_;
  Bind(attributes);
  handler_.StartElement(Resolve(name.data(), false),
                        XmlAttributes(*this, attributes));
  BreakOffIfStopped();
}

void XmlStream::End(std::string_view) {
  // Called before Unbind, so the handler can still resolve names with the declarations of the
  // element that is ending.
  handler_.EndElement();
  Unbind();
  --depth_;
  BreakOffIfStopped();
}

void XmlStream::Text(std::string_view text) {
  handler_.CharacterData(text);
  BreakOffIfStopped();
}

bool XmlStream::Feed(std::string_view piece, bool last) {
  if (expat_ != nullptr) return expat_->Feed(piece, last);
  if (error_) std::rethrow_exception(error_);
  if (stopped_) return false;
  try {
    scanner_->Feed(piece, last);
  } catch (const StopScanning&) {
  } catch (...) {
    // Kept so that a later Feed throws the same exception again instead of resuming a scan that
    // broke off midway.
    error_ = std::current_exception();
    throw;
  }
  return !stopped_;
}

void XmlStream::FeedAll(std::string_view document) { Feed(document, true); }

}  // namespace importer
