#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/zip/zip_archive.h"

namespace importer::xlsx {

// One relationship of a package part (an element of a .rels part).
struct Relationship {
  std::string id;
  std::string type;    // the type URI
  std::string target;  // as written: relative to the source part, or absolute
  bool external = false;
};

// Whether the relationship's type URI ends in "/" + `kind` (such as
// "worksheet"), which covers the transitional and the strict namespaces.
bool HasKind(const Relationship& relationship, std::string_view kind);

// The zip entry names of a package, looked up as part names: exactly, then
// with %XX escapes decoded, then ignoring ASCII letter case, as part names
// compare.
class PartIndex {
 public:
  explicit PartIndex(const ZipArchive& zip);
  // The entry name of part `name` (no leading "/"), if the package has it.
  std::optional<std::string> Find(const std::string& name) const;

 private:
  const ZipArchive& zip_;
  std::unordered_map<std::string, std::string> folded_;  // lower case -> entry
};

// The part name (without leading "/") that `target` of a relationship of
// `source` points at; `source` empty for the package's own _rels/.rels.
// Dot segments are resolved; a target climbing above the root stays at it.
std::string ResolveTarget(const std::string& source, const std::string& target);

// The relationships part of `part`: "xl/workbook.xml" ->
// "xl/_rels/workbook.xml.rels"; "" -> "_rels/.rels".
std::string RelationshipsPartOf(const std::string& part);

// The relationships of `part`, in document order; none when the package has
// no relationships part for it.
std::vector<Relationship> ReadRelationships(const ZipArchive& zip,
                                            const PartIndex& parts,
                                            const std::string& part);

// The content type [Content_Types].xml gives part `part`: its Override, else
// the Default of its extension; nullopt when neither exists or the package
// has no content types part.
std::optional<std::string> ContentTypeOf(const ZipArchive& zip,
                                         const PartIndex& parts,
                                         const std::string& part);

// Whether a content type may be that of a spreadsheet's XML workbook part:
// those of .xlsx, .xlsm, .xltx, .xltm and .xlam, and plain XML, which a
// package without an Override for its workbook gives it. The binary .xlsb
// workbook and other documents' parts are not.
bool IsXmlWorkbookType(std::string_view content_type);

// A sheet of the workbook part, in tab order.
struct SheetEntry {
  std::string name;
  std::string relationship_id;
  bool hidden = false;  // state "hidden" or "veryHidden"
};

// What the reader needs of the workbook part.
struct WorkbookInfo {
  bool is_workbook = false;  // the root element is <workbook>
  bool date1904 = false;
  std::vector<SheetEntry> sheets;
};

WorkbookInfo ReadWorkbook(const ZipArchive& zip, const std::string& part);

// A custom document property of text value.
struct CustomProperty {
  std::string name;
  std::string value;
};
// The text-valued custom properties of the custom properties part `part`,
// in their order: at most kMaxCustomProperties, each name and value cut
// to kMaxCustomPropertyBytes.
inline constexpr size_t kMaxCustomProperties = 256;
inline constexpr size_t kMaxCustomPropertyBytes = 4096;
std::vector<CustomProperty> ReadCustomProperties(const ZipArchive& zip,
                                                 const std::string& part);
// The keywords of the core properties part `part`, named "keywords" (cut
// to kMaxCustomPropertyBytes); nothing when it has none.
std::vector<CustomProperty> ReadCoreKeywords(const ZipArchive& zip,
                                             const std::string& part);

}  // namespace importer::xlsx
