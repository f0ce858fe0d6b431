/*
 * Reads the XML parts that describe an .xlsx package and turns the references between them into
 * zip entry names. A relationship's target goes through ResolveTarget to a part name, then through
 * PartIndex::Find to the entry as the zip spells it. The Read functions build a handler around
 * their result and let ParsePart drive it through the part, so the result is complete only once
 * ParsePart returns. Handlers that depend on nesting count depth, with the root element at 1, and
 * ignore known names at other levels.
 */
#include "import/xlsx/xlsx_package.h"

#include <algorithm>

#include "import/xlsx/xlsx_xml.h"

namespace importer::xlsx {
namespace {

// Folds ASCII letters only, independent of the locale; bytes of multi-byte UTF-8 characters pass
// unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Folding never changes the length, so unequal sizes settle the answer without making copies.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Lower(a) == Lower(b);
}

// Returns -1 for a character that is no hex digit, which PercentDecoded tests before it combines
// two digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass, so decoded output is not decoded again: "%2520" gives "%20", not a
// space. A "%" without two hex digits after it is copied as it stands.
std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 &&
        HexValue(s[i + 2]) >= 0) {
      // For "%2F" this is 2 * 16 + 15 = 47, the character "/".
      out.push_back(
          static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// A missing attribute and an empty one both give an empty string; callers that must tell them
// apart use FindAttribute.
std::string Value(const char** attributes, std::string_view name) {
  const char* value = FindAttribute(attributes, name);
  return value == nullptr ? std::string() : std::string(value);
}

// Accepts the two spellings XML Schema has for true. A missing attribute, and any other text,
// counts as false.
bool IsTrue(const char* value) {
  return value != nullptr &&
         (std::string_view(value) == "1" || std::string_view(value) == "true");
}

class RelationshipsHandler : public PartHandler {
 public:
  explicit RelationshipsHandler(std::vector<Relationship>& out) : out_(out) {}
  void StartElement(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    Relationship r;
    r.id = Value(attributes, "Id");
    r.type = Value(attributes, "Type");
    r.target = Value(attributes, "Target");
    // Without a TargetMode the relationship is internal, the default of the package format.
    r.external = Value(attributes, "TargetMode") == "External";
    out_.push_back(std::move(r));
  }
  void EndElement(std::string_view) override {}

 private:
  std::vector<Relationship>& out_;
};

// Collects the Override and the Default for one part separately, because they may come in either
// order and the Override must win. If several elements match, the last one stays.
class ContentTypesHandler : public PartHandler {
 public:
  ContentTypesHandler(std::string part_name, std::string extension)
      : part_name_(std::move(part_name)), extension_(std::move(extension)) {}
  void StartElement(std::string_view name, const char** attributes) override {
    if (name == "Override" &&
        EqualsIgnoringCase(Value(attributes, "PartName"), part_name_)) {
      override_ = Value(attributes, "ContentType");
    } else if (name == "Default" &&
               EqualsIgnoringCase(Value(attributes, "Extension"), extension_)) {
      default_ = Value(attributes, "ContentType");
    }
  }
  void EndElement(std::string_view) override {}
  // Meaningful only after the whole part is parsed, as an Override may still follow a matching
  // Default.
  std::optional<std::string> Result() const {
    return override_ ? override_ : default_;
  }

 private:
  std::string part_name_;  // with leading "/"
  std::string extension_;
  std::optional<std::string> override_;
  std::optional<std::string> default_;
};

class WorkbookHandler : public PartHandler {
 public:
  explicit WorkbookHandler(WorkbookInfo& info) : info_(info) {}
  void StartElement(std::string_view name, const char** attributes) override {
    ++depth_;
    // Only the root element decides this; a part without one leaves it false.
    if (depth_ == 1) info_.is_workbook = name == "workbook";
    if (depth_ == 2 && name == "workbookPr") {
      info_.date1904 = IsTrue(FindAttribute(attributes, "date1904"));
    } else if (depth_ == 2 && name == "sheets") {
      // Remembers that the open level 2 element is the sheet list, so that a "sheet" at level 3
      // under another parent is not taken for a tab.
      in_sheets_ = true;
    } else if (depth_ == 3 && in_sheets_ && name == "sheet") {
      const std::string state = Value(attributes, "state");
      info_.sheets.push_back({Value(attributes, "name"),
                              Value(attributes, "id"),
                              state == "hidden" || state == "veryHidden"});
    }
  }
  void EndElement(std::string_view) override {
    // The test sees the depth before the decrement, so it holds when a level 2 element closes, not
    // when a sheet at level 3 does.
    if (depth_-- == 2) in_sheets_ = false;
  }

 private:
  WorkbookInfo& info_;
  int depth_ = 0;
  bool in_sheets_ = false;
};

// <Properties><property name="..."><vt:lpwstr>value</vt:lpwstr></property>
class CustomPropertiesHandler : public PartHandler {
 public:
  explicit CustomPropertiesHandler(std::vector<CustomProperty>& out)
      : out_(out) {}
  void StartElement(std::string_view name, const char** attributes) override {
    ++depth_;
    // Once the limit is reached, in_property_ stays false for further properties, so their text
    // cannot run into the last one stored.
    if (depth_ == 2 && name == "property" &&
        out_.size() < kMaxCustomProperties) {
      std::string own = Value(attributes, "name");
      own.resize(std::min(own.size(), kMaxCustomPropertyBytes));
      out_.push_back({std::move(own), std::string()});
      in_property_ = true;
    } else if (depth_ == 3 && in_property_ &&
               (name == "lpwstr" || name == "lpstr")) {
      in_text_ = true;
    }
  }
  void EndElement(std::string_view) override {
    // The flags are cleared by the depth of the closing element, so the decrement has to come
    // last.
    if (depth_ == 3) in_text_ = false;
    if (depth_ == 2) in_property_ = false;
    --depth_;
  }
  void Characters(std::string_view text) override {
    if (!in_text_) return;
    std::string& value = out_.back().value;
    // Text may arrive in several pieces, so each is appended up to the room left: with 4090 bytes
    // stored, a piece of 10 adds 6. The inner min keeps the unsigned subtraction from wrapping.
    value.append(text.substr(
        0, std::min(text.size(),
                    kMaxCustomPropertyBytes -
                        std::min(value.size(), kMaxCustomPropertyBytes))));
  }

 private:
  std::vector<CustomProperty>& out_;
  int depth_ = 0;
  bool in_property_ = false;
  bool in_text_ = false;
};

// <coreProperties><keywords>...</keywords>
class CoreKeywordsHandler : public PartHandler {
 public:
  explicit CoreKeywordsHandler(std::vector<CustomProperty>& out) : out_(out) {}
  void StartElement(std::string_view name, const char**) override {
    ++depth_;
    // Only the first keywords element is taken: once it is stored, out_ is no longer empty.
    if (depth_ == 2 && name == "keywords" && out_.empty()) {
      out_.push_back({"keywords", std::string()});
      in_text_ = true;
    }
  }
  void EndElement(std::string_view) override {
    // Clears the flag only when the keywords element itself closes, so text in elements nested
    // within it is collected too.
    if (depth_-- == 2) in_text_ = false;
  }
  void Characters(std::string_view text) override {
    if (!in_text_) return;
    std::string& value = out_.back().value;
    const size_t room = kMaxCustomPropertyBytes -
                        std::min(value.size(), kMaxCustomPropertyBytes);
    value.append(text.substr(0, std::min(text.size(), room)));
  }

 private:
  std::vector<CustomProperty>& out_;
  int depth_ = 0;
  bool in_text_ = false;
};

}  // namespace

bool HasKind(const Relationship& relationship, std::string_view kind) {
  const std::string_view type = relationship.type;
  // The strict size comparison leaves at least one character before `kind`, which makes the index
  // of the "/" test valid. That test keeps a longer last segment that merely ends in `kind` from
  // matching.
  return type.size() > kind.size() &&
         type.substr(type.size() - kind.size()) == kind &&
         type[type.size() - kind.size() - 1] == '/';
}

PartIndex::PartIndex(const ZipArchive& zip) : zip_(zip) {
  // When two entries differ only in letter case, emplace keeps the first; the other is still found
  // by its exact name.
  for (const std::string& name : zip.Names())
    folded_.emplace(Lower(name), name);
}

std::optional<std::string> PartIndex::Find(const std::string& name) const {
  if (zip_.Has(name)) return name;
  const std::string decoded = PercentDecoded(name);
  if (zip_.Has(decoded)) return decoded;
  // The name as written goes before its decoded form here as well, so a literal "%" in an entry
  // name takes precedence.
  for (const std::string* candidate : {&name, &decoded}) {
    auto it = folded_.find(Lower(*candidate));
    if (it != folded_.end()) return it->second;
  }
  return std::nullopt;
}

std::string ResolveTarget(const std::string& source,
                          const std::string& target) {
  std::string path;
  if (!target.empty() && target[0] == '/') {
    path = target.substr(1);
  } else {
    // A relative target starts from the folder of the source: "worksheets/sheet1.xml" from
    // "xl/workbook.xml" gives "xl/worksheets/sheet1.xml". A source without a slash adds no folder.
    const size_t slash = source.rfind('/');
    path = (slash == std::string::npos ? std::string()
                                       : source.substr(0, slash + 1)) +
           target;
  }
  // Drop a fragment or query, which name no part.
  path = path.substr(0, path.find_first_of("#?"));
  // From "xl/worksheets/sheet1.xml", the target "../media/a.png" pushes xl and worksheets, pops
  // worksheets, then pushes media and a.png, giving "xl/media/a.png".
  std::vector<std::string> segments;
  size_t start = 0;
  // With no further slash, end becomes path.size() and start moves one past it, which ends the
  // loop. An empty path makes one round and yields no segment.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

std::string RelationshipsPartOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  // The folder keeps its trailing slash, so a part at the root gets "_rels/" with nothing before
  // it.
  const std::string folder =
      slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  const std::string file =
      slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

std::vector<Relationship> ReadRelationships(const ZipArchive& zip,
                                            const PartIndex& parts,
                                            const std::string& part) {
  std::vector<Relationship> out;
  const std::optional<std::string> entry =
      parts.Find(RelationshipsPartOf(part));
  if (!entry) return out;
  RelationshipsHandler handler(out);
  ParsePart(zip, *entry, handler);
  return out;
}

std::optional<std::string> ContentTypeOf(const ZipArchive& zip,
                                         const PartIndex& parts,
                                         const std::string& part) {
  const std::optional<std::string> entry = parts.Find("[Content_Types].xml");
  if (!entry) return std::nullopt;
  const size_t slash = part.rfind('/');
  // A dot counts only after the last slash: in "a.b/part" it belongs to the folder, and the part
  // has no extension.
  const size_t dot = part.rfind('.');
  const std::string extension =
      dot == std::string::npos || (slash != std::string::npos && dot < slash)
          ? std::string()
          : part.substr(dot + 1);
  // Override elements write part names with a leading "/", which part names in this code lack.
  ContentTypesHandler handler("/" + part, extension);
  ParsePart(zip, *entry, handler);
  return handler.Result();
}

bool IsXmlWorkbookType(std::string_view content_type) {
  const std::string type = Lower(content_type);
  if (type == "application/xml" || type == "text/xml") return true;
  // The tail alone would also admit the main part of a text document, and the spreadsheet words
  // alone a worksheet or the binary workbook, whose type lacks "+xml"; so both are required.
  const bool spreadsheet = type.find("spreadsheetml") != std::string::npos ||
                           type.find("ms-excel") != std::string::npos;
  const std::string_view tail = ".main+xml";
  return spreadsheet && type.size() > tail.size() &&
         std::string_view(type).substr(type.size() - tail.size()) == tail;
}

WorkbookInfo ReadWorkbook(const ZipArchive& zip, const std::string& part) {
  WorkbookInfo info;
  WorkbookHandler handler(info);
  ParsePart(zip, part, handler);
  return info;
}

std::vector<CustomProperty> ReadCustomProperties(const ZipArchive& zip,
                                                 const std::string& part) {
  std::vector<CustomProperty> out;
  CustomPropertiesHandler handler(out);
  ParsePart(zip, part, handler);
  return out;
}

std::vector<CustomProperty> ReadCoreKeywords(const ZipArchive& zip,
                                             const std::string& part) {
  std::vector<CustomProperty> out;
  CoreKeywordsHandler handler(out);
  ParsePart(zip, part, handler);
  return out;
}

}  // namespace importer::xlsx
