#pragma once

// The body of a table (its rows and columns) read straight from the bytes
// in the forms office suites write: rows of cells with paragraphs, spans
// and blanks. It reads several times faster than the general path (a
// scanner or expat, prefixes resolved, a handler per event) because it
// knows the few names it meets and skips attributes it does not need
// without building them. Whatever it does not know (comments, notes,
// shapes, other elements, a form a parser would have to normalise) it
// refuses, and the caller reads those bytes with the general path, which
// also reports every error exactly. What it does accept it delivers as the
// general path does: the same rows, cells and values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/cells/cell_value.h"
#include "import/ods/ods_content.h"
#include "import/xml/xml_text.h"

namespace importer {

// The attributes of a table:table-cell that decide its value, as written.
struct OdsCellFacts {
  std::string_view value_type;
  std::string_view calc_value_type;
  std::string_view value;
  std::string_view date_value;
  std::string_view time_value;
  std::string_view boolean_value;
  std::optional<std::string_view> string_value;
  std::string_view style_name;
  bool has_formula = false;
};

// The value of a cell of these attributes that shows `text`; nullopt for an
// empty cell. `styles` may be nullptr.
std::optional<CellValue> OdsCellValue(const OdsCellFacts& facts,
                                      std::string text,
                                      const OdsCurrencyStyles* styles);

// Whether the namespace declarations in effect at a table (prefix, URI,
// outermost first) bind the prefixes table, text and office as office
// suites do, and give no other prefix their namespaces or calcext's: the
// condition for OdsTableScanner, which knows names by their prefixes.
bool OdsUsualPrefixes(
    const std::vector<std::pair<std::string, std::string>>& bindings);
// Whether calcext names LibreOffice's extension namespace there (else its
// attributes count for nothing).
bool OdsCalcExtBound(
    const std::vector<std::pair<std::string, std::string>>& bindings);

class OdsTableScanner {
 public:
  // Why Scan stopped.
  enum class Stop {
    kMore,     // the bytes end, maybe inside a child it will read again
    kEnded,    // at the table's end tag
    kRefused,  // at a child it does not read
  };
  struct Result {
    size_t used;  // the bytes read: the children read whole
    Stop stop;
  };

  // `styles` may be nullptr; `calcext`: as OdsCalcExtBound.
  OdsTableScanner(RowReceiver& rows, const OdsCurrencyStyles* styles,
                  bool calcext);

  // Reads the children of the table in `data`, which begins between two of
  // them, and delivers each row as it ends. Throws what the receiver throws.
  Result Scan(std::string_view data);

  // Whether the position Scan stopped at is outside every row group.
  bool AtTableLevel() const { return groups_.empty(); }

  // One attribute as written: its name and its value between the quotes.
  struct Attribute {
    std::string_view name;
    std::string_view raw;
    bool references;  // the value holds references to decode
  };
  static constexpr size_t kMaxAttributes = 24;

 private:
  // Each reads a construct beginning at `p` and returns the position after
  // it, throwing NeedMore when the bytes end first and ScanRefused for what
  // it does not read.
  size_t Child(std::string_view d, size_t p);
  size_t Row(std::string_view d, size_t p);
  size_t Cell(std::string_view d, size_t p, bool covered);
  // A cell's attributes from `p`, right after its name, into facts_.
  size_t ReadCellTag(std::string_view d, size_t p, bool& empty,
                     uint64_t& repeat);
  size_t Paragraph(std::string_view d, size_t p);
  void EndCell(bool covered, uint64_t repeat);

  RowReceiver& rows_;
  const OdsCurrencyStyles* const styles_;
  const bool calcext_;
  std::array<Attribute, kMaxAttributes> attributes_;  // of the tag read
  std::vector<unsigned char> groups_;  // the open row and column groups
  OdsRow run_;
  uint64_t column_ = 1;
  uint64_t spaces_ = 0;  // blanks of text:s in the rows delivered
  int paragraphs_ = 0;
  // The cell's text, when it is one simple paragraph (text_ then empty).
  bool simple_ = false;
  std::string_view simple_text_;
  OdsCellFacts facts_;
  bool references_ = false;  // the tag's values held references
  // The last few cell start tags read without references, from after
  // their names, and what they told, the values pointing into `tag`.
  struct KnownTag {
    std::string tag;
    bool covered = false;
    bool empty = false;
    uint64_t repeat = 1;
    OdsCellFacts facts;
  };
  std::array<KnownTag, 4> known_;
  size_t next_known_ = 0;
  std::string decoded_[9];  // attribute values with references, decoded
  CellTextBuilder text_{CellTextBuilder::NoBreakSpace::kKept};
};

}  // namespace importer
