#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace importer {

// Receives the events of an XmlStream. Element and attribute names come as
// "namespace-uri local-name" (one blank between), or the bare local name
// when the name has no namespace. `attributes` is a null-terminated array of
// name, value pairs. A handler may throw; the stream stops and passes the
// exception on from Feed.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void StartElement(const char* name, const char** attributes) = 0;
  virtual void EndElement(const char* name) = 0;
  virtual void CharacterData(std::string_view text) = 0;
};

// An XML document read piece by piece with expat, so that no document need
// be held whole in memory, and made safe for hostile files: a document that
// declares entities in its DTD is refused (nothing gets expanded), external
// entities are never loaded, and nesting deeper than kMaxDepth is refused.
// `part` names the document in messages ("content.xml").
class XmlStream {
 public:
  static constexpr int kMaxDepth = 1000;

  // `utf8` true: the bytes are UTF-8 whatever their declaration says.
  XmlStream(XmlHandler& handler, std::string part, bool utf8);
  ~XmlStream();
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

 private:
  static void OnStart(void* self, const char* name, const char** attributes);
  static void OnEnd(void* self, const char* name);
  static void OnText(void* self, const char* text, int length);
  static void OnEntityDeclaration(void* self, const char* name, int is_parameter,
                                  const char* value, int value_length,
                                  const char* base, const char* system_id,
                                  const char* public_id, const char* notation);
  void Abort(std::exception_ptr error);

  XmlHandler& handler_;
  std::string part_;
  void* parser_;  // XML_Parser
  int depth_ = 0;
  bool stopped_ = false;
  std::exception_ptr error_;
};

}  // namespace importer
