#pragma once

// Helpers the readers of XML and web pages share: the text of a document as
// UTF-8, the text of a cell as a browser or an office suite shows it, ISO
// durations, counts, names, positions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "import/cells/passed_bytes.h"

namespace importer {

// The encoding a document names for itself, lower case: the `encoding` of an
// XML declaration, or for a web page the charset of a <meta charset> or
// <meta http-equiv content="...; charset=..."> within its first 64 KB.
// Empty when it names none.
std::string DeclaredEncoding(std::string_view bytes, bool html);

// The document as UTF-8, handed to `each` in consecutive pieces: a UTF-8
// byte-order mark wins; then the declared encoding, through the code page
// text::CodePageOfLabel gives for it (GB2312, GBK and their aliases as GBK,
// GB18030, Big5, the Windows and ISO code pages, ...); without one, UTF-8
// when the bytes are valid UTF-8, else GBK. Bytes that the encoding cannot
// map become U+FFFD, so every piece is valid UTF-8. A label outside that
// table, or one the system cannot convert, reads as UTF-8 the same way.
// Each piece is what about kPassedStep bytes of the input up to a line end
// decode to (no encoding among these has a character that spans a line
// end), so that the whole is never copied; `passed` is told of the input's
// bytes behind each piece once `each` has taken it, and of those a check of
// the whole has gone over. A piece is valid only during its call; decoding
// ends early when `each` returns false.
using MarkupPiece = std::function<bool(std::string_view utf8)>;
void DecodeMarkupInSteps(std::string_view bytes, bool html,
                         const PassedBytes& passed, const MarkupPiece& each);

// Builds the text of one cell from character data, with white space
// collapsed as browsers and OpenDocument readers do: a run of blanks, tabs
// and line ends counts as one blank; blanks at the start or end of a line
// are dropped. Literal text (a no-break space, an OpenDocument text:s)
// is kept as it is.
class CellTextBuilder {
 public:
  // What a no-break space (U+00A0) in collapsible text becomes: an ordinary
  // blank that does not collapse, as a browser copies it, or itself, as
  // OpenDocument keeps every character but space, tab, CR and LF.
  enum class NoBreakSpace { kBlank, kKept };
  explicit CellTextBuilder(NoBreakSpace no_break = NoBreakSpace::kBlank)
      : no_break_(no_break) {}

  // Character data whose white space collapses.
  void AddCollapsible(std::string_view utf8);
  // Text kept exactly, blanks included.
  void AddLiteral(std::string_view utf8);
  // A line break (<br>, text:line-break, between paragraphs).
  void AddLineBreak();
  // A block boundary (<p>, <div>, ...): a line break before the next text,
  // but none at the start or end of the cell and never two in a row.
  void AddBlockBoundary();

  bool empty() const { return text_.empty(); }
  // The text so far, with a pending blank dropped; resets the builder.
  std::string Take();

 private:
  void BeforeContent();

  NoBreakSpace no_break_;
  std::string text_;
  bool pending_blank_ = false;
  bool pending_block_ = false;
  bool at_line_start_ = true;
};

// The length in days of an ISO 8601 duration "P[nD]T[nH][nM][n[.f]S]"
// (OpenDocument's time values, "PT12H30M00S"). nullopt when malformed,
// negative or longer than the calendar up to 9999-12-31.
std::optional<double> IsoDurationToDays(std::string_view iso);

// A count or index attribute: its decimal digits, saturating at 2^62;
// nullopt when it is not a plain non-negative number.
std::optional<uint64_t> ParseCount(std::string_view text);

// The qualified name of a markup document's first element ("Workbook",
// "ss:Workbook", "office:document", "html"), found past a byte-order mark,
// white space, the XML declaration, processing instructions, comments and a
// document type declaration. Empty when there is none.
std::string_view RootElementName(std::string_view bytes);

// `text` without the XML white space around it: space, tab, line feed and
// carriage return. Text that an XML parser delivers holds no other byte
// below 0x21, so this is also every blank a reader of XML can meet. (The
// conversion's TrimBlanks has a rule of its own.)
inline std::string_view TrimXmlSpace(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The part of a qualified name after its prefix.
std::string_view LocalName(std::string_view qualified);

// Throws ReadError(kTooLarge) when a cell with content lies beyond the
// worksheet's last row or column.
void CheckCellPosition(uint64_t row, uint64_t column);

}  // namespace importer
