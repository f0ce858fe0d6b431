// A web page's first table, as web systems export "Excel" files: an HTML
// page with an .xls ending. libxml2's HTML parser copes with tag soup; it
// runs in push mode with SAX callbacks, so no tree is built and parsing
// ends with the first table.

#include "import/markup/html_table_reader.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "import/cells/read_error.h"
#include "import/xml/xml_text.h"

namespace importer {
namespace {

// Counts open elements from the page's root, not from the table. An element that would be the
// 4097th open at once ends the import with kTooLarge.
constexpr int kMaxHtmlDepth = 4096;
// A piece this small fits the int length htmlParseChunk takes, and the loop can stop soon after
// the first table ends without handing over the rest of a long page.
constexpr size_t kPieceBytes = 256 * 1024;
constexpr uint64_t kMaxColspan = 1000;  // as browsers clamp them
// The clamps also keep sums such as row_ + rowspan - 1 far from overflow.
constexpr uint64_t kMaxRowspan = 65534;

// The comparison is exact. libxml2's HTML parser reports element and attribute names in lower
// case, so <TABLE> matches "table" here.
bool Is(const xmlChar* name, const char* tag) {
  return std::strcmp(reinterpret_cast<const char*>(name), tag) == 0;
}

bool IsAnyOf(const xmlChar* name, std::initializer_list<const char*> tags) {
  for (const char* tag : tags) {
    if (Is(name, tag)) return true;
  }
  return false;
}

// Elements that start and end a line of the text browsers show.
bool IsBlock(const xmlChar* n) {
  return IsAnyOf(
      n, {"p",       "div",     "li",         "ul",     "ol",       "dl",
          "dt",      "dd",      "h1",         "h2",     "h3",       "h4",
          "h5",      "h6",      "blockquote", "center", "pre",      "address",
          "article", "aside",   "section",    "header", "footer",   "nav",
          "main",    "figure",  "figcaption", "form",   "fieldset", "hr",
          "table",   "caption", "tr"});
}

// Elements whose content a browser does not show as text; office suites
// write cell comments as <comment>, hidden by their style sheet.
bool IsHidden(const xmlChar* n) {
  return IsAnyOf(n, {"script", "style", "template", "title", "head", "noscript",
                     "comment"});
}

bool IsCell(const xmlChar* n) { return Is(n, "td") || Is(n, "th"); }

// A span attribute as browsers read it: leading digits; 0 or none is 1.
uint64_t SpanAttribute(const xmlChar** attributes, const char* name,
                       uint64_t max) {
  if (attributes == nullptr) return 1;
  // libxml2 passes attributes as name and value pointers in turn, ended by a null name; a value
  // may be null too, for an attribute written without one.
  for (size_t i = 0; attributes[i] != nullptr; i += 2) {
    if (!Is(attributes[i], name) || attributes[i + 1] == nullptr) continue;
    const char* v = reinterpret_cast<const char*>(attributes[i + 1]);
    while (*v == ' ' || *v == '\t' || *v == '\n' || *v == '\r') ++v;
    uint64_t n = 0;
    while (*v >= '0' && *v <= '9') {
      // Clamping at every digit keeps n from overflowing however long the number is: with max
      // 1000, "99999" goes 9, 99, 999, 1000, 1000.
      n = std::min<uint64_t>(max, n * 10 + static_cast<uint64_t>(*v - '0'));
      ++v;
    }
    // "3abc" gives 3, while "0", "-2" and an empty value give 1, so a cell takes at least one
    // column and one row.
    return n == 0 ? 1 : n;
  }
  return 1;
}

class HtmlTableHandler {
 public:
  // `wanted`: the 1-based number of the table read among the page's tables
  // that stand in no other (0: none, as for a name).
  HtmlTableHandler(CellSink& sink, uint32_t wanted)
      : sink_(sink), wanted_(wanted) {}

  void set_context(htmlParserCtxtPtr context) { context_ = context; }
  bool found_table() const { return found_table_; }
  // The tables that stand in no other, up to the one read.
  uint32_t tables() const { return tables_; }
  // The table to read has begun (a page may end before it does).
  bool reached() const { return wanted_ != 0 && tables_ >= wanted_; }
  bool done() const { return done_; }
  const std::exception_ptr& error() const { return error_; }

  // Ends a cell the page left open at its end.
  void Finish() {
    Guard([](HtmlTableHandler& h) { h.EndCell(); });
  }

  static void OnStart(void* self, const xmlChar* name,
                      const xmlChar** attributes) {
    static_cast<HtmlTableHandler*>(self)->Guard(
        [&](HtmlTableHandler& h) { h.Start(name, attributes); });
  }
  static void OnEnd(void* self, const xmlChar* name) {
    static_cast<HtmlTableHandler*>(self)->Guard(
        [&](HtmlTableHandler& h) { h.End(name); });
  }
  static void OnText(void* self, const xmlChar* text, int length) {
    static_cast<HtmlTableHandler*>(self)->Guard([&](HtmlTableHandler& h) {
      h.Text(std::string_view(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(length)));
    });
  }

 private:
  template <typename F>
  void Guard(F&& f) {
    if (done_ || error_) return;
    try {
      f(*this);
    } catch (...) {
      error_ = std::current_exception();
      xmlStopParser(context_);
    }
  }

  void Start(const xmlChar* name, const xmlChar** attributes) {
    if (++depth_ > kMaxHtmlDepth) {
      throw ReadError(
          ReadProblem::kTooLarge,
          "网页的元素嵌套超过 " + std::to_string(kMaxHtmlDepth) + " 层");
    }
    if (Is(name, "table")) {
      if (table_depth_ == 0) {
        ++tables_;
        skipping_ = tables_ != wanted_;  // a table before the one read
      }
      found_table_ = true;
      ++table_depth_;
      if (table_depth_ == 1) return;
    }
    if (table_depth_ == 0 || skipping_) return;
    if (table_depth_ == 1 && Is(name, "tr")) {
      EndCell();
      StartRow();
      return;
    }
    if (table_depth_ == 1 && IsCell(name)) {
      EndCell();
      if (!in_row_) StartRow();
      StartCell(attributes);
      return;
    }
    if (!in_cell_) return;
    if (IsHidden(name)) ++hidden_depth_;
    if (Is(name, "pre") || Is(name, "textarea")) ++pre_depth_;
    last_was_break_ = Is(name, "br");
    if (last_was_break_) {
      text_.AddLineBreak();
    } else if (IsBlock(name)) {
      text_.AddBlockBoundary();
    } else if (IsCell(name)) {
      text_.AddCollapsible(" ");  // cells of a nested table
    }
  }

  void End(const xmlChar* name) {
    --depth_;
    if (table_depth_ == 0) return;
    if (Is(name, "table")) {
      if (--table_depth_ == 0) {
        if (skipping_) {
          skipping_ = false;
          return;
        }
        EndCell();
        done_ = true;
        xmlStopParser(context_);
        return;
      }
    }
    if (skipping_) return;
    if (table_depth_ == 1 && Is(name, "tr")) {
      EndCell();
      in_row_ = false;
      return;
    }
    if (table_depth_ == 1 && IsCell(name)) {
      EndCell();
      return;
    }
    if (!in_cell_) return;
    if (IsHidden(name) && hidden_depth_ > 0) --hidden_depth_;
    if ((Is(name, "pre") || Is(name, "textarea")) && pre_depth_ > 0)
      --pre_depth_;
    if (IsBlock(name)) text_.AddBlockBoundary();
  }

  void Text(std::string_view text) {
    if (!in_cell_ || hidden_depth_ > 0) return;
    // White space alone leaves the flag set, so "<br>\n</td>" is treated like "<br></td>".
    if (text.find_first_not_of(" \t\r\n\f") != std::string_view::npos)
      last_was_break_ = false;
    if (pre_depth_ == 0) {
      text_.AddCollapsible(text);
      return;
    }
    std::string kept;
    // Inside <pre>, "\r\n" and a lone "\r" each become one "\n"; blanks and tabs stay as they are.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        kept.push_back('\n');
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        kept.push_back(text[i]);
      }
    }
    text_.AddLiteral(kept);
  }

  void StartRow() {
    ++row_;
    column_ = 1;
    in_row_ = true;
  }

  bool Covered(uint64_t column) const {
    // Columns count from 1. After a cell with rowspan=2 colspan=2 at row 1, column 1, the vector
    // is {2, 2}: in row 2 the first free column is 3, and in row 3 it is 1 again.
    return column <= covered_until_.size() &&
           covered_until_[column - 1] >= row_;
  }

  void StartCell(const xmlChar** attributes) {
    while (Covered(column_)) ++column_;
    const uint64_t colspan = SpanAttribute(attributes, "colspan", kMaxColspan);
    const uint64_t rowspan = SpanAttribute(attributes, "rowspan", kMaxRowspan);
    // The start position is stored because column_ moves past the colspan at once, while the text
    // is put only when the cell ends.
    cell_row_ = row_;
    cell_column_ = column_;
    // Spans are recorded up to kMaxColumns only, which bounds the vector whatever the page asks
    // for.
    if (rowspan > 1 && column_ <= kMaxColumns) {
      const uint64_t last =
          std::min<uint64_t>(column_ + colspan - 1, kMaxColumns);
      if (covered_until_.size() < last) covered_until_.resize(last, 0);
      for (uint64_t c = column_; c <= last; ++c) {
        // A colspan can reach into a column that an earlier, longer rowspan still holds; max keeps
        // the later of the two last rows.
        covered_until_[c - 1] =
            std::max(covered_until_[c - 1], row_ + rowspan - 1);
      }
    }
    column_ += colspan;
    in_cell_ = true;
    last_was_break_ = false;
    hidden_depth_ = 0;
    pre_depth_ = 0;
  }

  // Each path that starts a cell, and the end of the table, passes through here first. All cells
  // share text_, so it has to be taken before the next cell adds to it.
  void EndCell() {
    if (!in_cell_) return;
    in_cell_ = false;
    std::string text = text_.Take();
    // A <br> that ends a cell starts no visible line ("<td><br></td>" is
    // how office suites write an empty cell).
    if (!text.empty() && text.back() == '\n' && last_was_break_)
      text.pop_back();
    // An empty cell is dropped before its position is checked, so blank cells beyond the worksheet
    // limits do no harm. Text there is checked before the 64-bit position is narrowed to 32 bits.
    if (text.empty()) return;
    CheckCellPosition(cell_row_, cell_column_);
    sink_.Put(static_cast<uint32_t>(cell_row_),
              static_cast<uint32_t>(cell_column_),
              CellValue::Text(std::move(text)));
  }

  CellSink& sink_;
  htmlParserCtxtPtr context_ = nullptr;
  std::exception_ptr error_;
  bool found_table_ = false;
  bool done_ = false;
  int depth_ = 0;
  int table_depth_ = 0;  // tables open, the first one included
  uint32_t wanted_ = 1;
  uint32_t tables_ = 0;
  bool skipping_ = false;  // inside a table before the one read
  uint64_t row_ = 0;
  uint64_t column_ = 1;
  bool in_row_ = false;
  std::vector<uint64_t>
      covered_until_;  // by column - 1: last row a rowspan takes

  bool in_cell_ = false;
  uint64_t cell_row_ = 0;
  uint64_t cell_column_ = 0;
  int hidden_depth_ = 0;
  int pre_depth_ = 0;
  bool last_was_break_ = false;  // nothing shown since the last <br>
  CellTextBuilder text_;
};

struct ContextDeleter {
  void operator()(htmlParserCtxtPtr c) const { htmlFreeParserCtxt(c); }
};

}  // namespace

void ReadHtmlTable(std::string_view bytes, CellSink& sink,
                   const SheetChoice& choice, const PassedBytes& passed) {
  HtmlTableHandler handler(sink, !choice.name.empty() ? 0
                                 : choice.number == 0 ? 1
                                                      : choice.number);
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = &HtmlTableHandler::OnStart;
  sax.endElement = &HtmlTableHandler::OnEnd;
  sax.characters = &HtmlTableHandler::OnText;
  sax.ignorableWhitespace = &HtmlTableHandler::OnText;
  std::unique_ptr<htmlParserCtxt, ContextDeleter> context(
      htmlCreatePushParserCtxt(&sax, &handler, nullptr, 0, nullptr,
                               XML_CHAR_ENCODING_UTF8));
  if (!context) throw std::bad_alloc();
  htmlCtxtUseOptions(context.get(), HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                        HTML_PARSE_NOWARNING |
                                        HTML_PARSE_RECOVER |
                                        HTML_PARSE_IGNORE_ENC);
  handler.set_context(context.get());
  const auto going = [&] { return !handler.done() && !handler.error(); };
  // The parser copies what it is given: a piece is done with once parsed.
  DecodeMarkupInSteps(bytes, /*html=*/true, passed, [&](std::string_view utf8) {
    while (!utf8.empty() && going()) {
      const size_t n = std::min(utf8.size(), kPieceBytes);
      htmlParseChunk(context.get(), utf8.data(), static_cast<int>(n), 0);
      utf8.remove_prefix(n);
    }
    return going();
  });
  if (going()) htmlParseChunk(context.get(), nullptr, 0, 1);
  handler.Finish();
  if (handler.error()) std::rethrow_exception(handler.error());
  if (!handler.found_table()) {
    throw ReadError(ReadProblem::kNotWorkbook, "网页中没有表格");
  }
  if (!handler.reached()) {
    // The page's tables have no names: they are named by their numbers.
    throw ReadError(
        ReadProblem::kNoSuchSheet,
        NoSuchSheetDetail(choice, std::vector<std::string>(handler.tables())));
  }
}

}  // namespace importer
