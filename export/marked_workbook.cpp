/*
 * Writes the checked table back as an .xlsx workbook whose cells are coloured and commented where
 * there is a problem, a hint or content that was not read, with a second sheet that lists the
 * problems and links to the cells. Marking first turns the report and the notices into one mark
 * for each table cell and a sparse set of notes. MarkedWriter then writes the record sheet from
 * the table and these marks, lays the unread cells over it, and fills the list sheet from
 * ProblemEntries. Positions in the input's cells count from 1, while RecordTable::Cell and the
 * library count from 0, so the code converts at each boundary. The input is held by reference and
 * its texts partly as views, so it must stay unchanged until the writing is done.
 */
#include "export/marked_workbook.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "conversion/own_workbook.h"
#include "conversion/saved_file.h"
#include "conversion/strip_blanks.h"
#include "export/export_texts.h"
#include "export/problem_list.h"
#include "export/xlsx_file.h"

namespace exporter {
namespace {

using conversion::SheetCell;

// The most report lines a cell's comment shows; the rest are counted.
constexpr size_t kMaxCommentLines = 10;
// The most links a worksheet holds.
constexpr size_t kMaxLinks = 65530;
// Fills: light red for problems, light yellow for hints, grey for what
// was not read.
constexpr lxw_color_t kProblemFill = 0xFFC7CE;
constexpr lxw_color_t kHintFill = 0xFFEB9C;
constexpr lxw_color_t kUnreadFill = 0xD9D9D9;
// Column widths, in characters, that show most content without making
// a sheet unwieldy.
constexpr double kMinWidth = 6;
// Widen stops measuring a column once it is this wide, and WriteRecords caps the width here before
// adding one for the margin, so the widest column is set to 61.
constexpr double kMaxWidth = 60;

// Stored as single bytes in Marking::marks_. kPlain has to stay 0, because that vector starts out
// zeroed.
enum Mark : uint8_t { kPlain = 0, kProblem = 1, kHint = 2 };

// The row fills the upper 32 bits and the column the lower, so keys sort by row first and then by
// column: row 2, column 3 gives 0x200000003. Going through uint32_t keeps a negative column from
// spilling its sign into the row's half.
uint64_t Key(int row, int column) {
  return static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32 |
         static_cast<uint32_t>(column);
}

// What a cell's comment says.
struct Note {
  // Views of the strings in MarkedInput::report, not copies.
  std::vector<std::string_view> lines;   // report lines, at most 10
  size_t more = 0;                       // report lines not shown
  std::vector<std::string_view> others;  // hints, or why it was not read
};

// The width a text takes on screen, in characters of a Latin letter's
// width: a character beyond ASCII (Chinese, mostly) takes two.
double DisplayWidth(std::string_view text) {
  double width = 0;
  // Counts the first byte of each UTF-8 character and passes over its continuation bytes
  // (10xxxxxx): "张a" is four bytes long and 3 wide.
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      width += 1;
    } else if ((b & 0xC0) != 0x80) {
      width += 2;
    }
  }
  return width;
}

// The formats belong to the workbook, which frees them when it is closed; nothing here may free
// them or use them after that.
struct Formats {
  lxw_format* text;
  lxw_format* heading;
  lxw_format* problem;
  lxw_format* hint;
  lxw_format* unread;
  lxw_format* link;
};

// The number format "@" marks a cell as text, so that long numbers such as those of certificates
// keep all their digits when a user edits them. A fill of 0 means none, so black cannot be asked
// for.
lxw_format* TextFormat(const XlsxLibrary& x, lxw_workbook* workbook,
                       lxw_color_t fill) {
  lxw_format* format = x.workbook_add_format(workbook);
  x.format_set_num_format(format, "@");
  if (fill != 0) {
    x.format_set_pattern(format, LXW_PATTERN_SOLID);
    x.format_set_bg_color(format, fill);
  }
  return format;
}

Formats MakeFormats(const XlsxLibrary& x, lxw_workbook* workbook) {
  Formats f;
  f.text = TextFormat(x, workbook, 0);
  f.heading = TextFormat(x, workbook, 0);
  x.format_set_bold(f.heading);
  f.problem = TextFormat(x, workbook, kProblemFill);
  f.hint = TextFormat(x, workbook, kHintFill);
  f.unread = TextFormat(x, workbook, kUnreadFill);
  f.link = x.workbook_add_format(workbook);
  x.format_set_font_color(f.link, LXW_COLOR_BLUE);
  x.format_set_underline(f.link, LXW_UNDERLINE_SINGLE);
  return f;
}

// The marks and notes of the record table's cells.
class Marking {
 public:
  // The three passes run in this order so that a cell's hints stand before the reasons for not
  // reading it. All marks and notes are complete once the constructor returns, and At and NoteAt
  // only look them up.
  explicit Marking(const MarkedInput& input)
      : input_(input),
        columns_(input.table.ColumnCount()),
        marks_(static_cast<size_t>(input.table.RowCount()) * columns_) {
    MarkReport();
    MarkHints();
    MarkNotRead();
  }

  // Takes positions counted from 1 and gives kPlain for one outside the table. The marks lie row
  // by row: with 15 columns, row 3, column 2 is at 2 * 15 + 1 = 31.
  Mark At(int row, int column) const {
    if (row < 1 || column < 1 || row > input_.table.RowCount() ||
        column > columns_) {
      return kPlain;
    }
    return static_cast<Mark>(
        marks_[static_cast<size_t>(row - 1) * columns_ + (column - 1)]);
  }
  // Null when the cell has no note. The pointer stays good as long as the Marking lives, since the
  // notes do not change after construction.
  const Note* NoteAt(int row, int column) const {
    if (notes_.empty()) return nullptr;
    const auto it = notes_.find(Key(row, column));
    return it == notes_.end() ? nullptr : &it->second;
  }

 private:
  // A problem overrides a hint, whichever comes first, and a hint marks only a plain cell. A
  // position outside the table is passed over, though its caller may still keep a note for it.
  void Set(int row, int column, Mark mark) {
    if (row < 1 || column < 1 || row > input_.table.RowCount() ||
        column > columns_) {
      return;
    }
    uint8_t& m = marks_[static_cast<size_t>(row - 1) * columns_ + (column - 1)];
    if (mark == kProblem || m == kPlain) m = mark;
  }

  void MarkReport() {
    const std::vector<std::string>& report = input_.report;
    const std::vector<conversion::ProblemCell>& cells = input_.report_cells;
    size_t listed = 0;
    int last_row = 0;
    // report[i] and cells[i] belong together, hence the double bound. Entry 0 is passed over.
    for (size_t i = 1; i < report.size() && i < cells.size(); ++i) {
      if (!cells[i].NamesACell()) continue;
      ++listed;
      const conversion::ProblemCell cell = cells[i];
      Set(cell.sheet_row, cell.column, kProblem);
      last_row = cell.sheet_row;
      Note& note = notes_[Key(cell.sheet_row, cell.column)];
      // A cell with 13 report lines keeps the first 10 and counts 3 more.
      if (note.lines.size() < kMaxCommentLines) {
        note.lines.push_back(report[i]);
      } else {
        ++note.more;
      }
    }
    // Reaching the limit means that the report may have been cut short, so later problems may have
    // no line in it.
    if (listed >= conversion::ErrorList::kMaxListed && last_row > 0) {
      MarkUnlisted(last_row);
    }
  }

  // The report lists only its first problems: the cells from the row of
  // the last listed one on are checked again for their fills.
  void MarkUnlisted(int from_row) {
    const conversion::RecordTable& table = input_.table;
    conversion::IdCardList ids;
    std::string room;
    // The numbers of all rows are gathered first, also of those above from_row, because a row
    // checked below may repeat one of them. Row 0 is the heading row.
    for (int r = 1; r < table.RowCount(); ++r) {
      ids.Append(conversion::StripBlanks(table.Cell(2, r), room));
    }
    // from_row counts from 1 and r from 0, so a from_row of 5 starts at r = 4, the same row. That
    // row is checked again because columns after its last listed problem may hold others. The
    // lower bound of 1 keeps the heading out.
    for (int r = std::max(from_row - 1, 1); r < table.RowCount(); ++r) {
      for (int c = 0; c < columns_; ++c) {
        // A new list for each cell, so that empty() speaks of this cell alone.
        conversion::ErrorList errors(0);
        conversion::CheckField(conversion::StripBlanks(table.Cell(c, r), room),
                               r + 1, c + 1, errors, ids, input_.current_year);
        // Only the fill is set: there is no report line to put into a note.
        if (!errors.empty()) Set(r + 1, c + 1, kProblem);
      }
    }
  }

  void MarkHints() {
    for (const conversion::Notice& notice : input_.notices) {
      if (!conversion::IsHint(notice.kind)) continue;
      for (const SheetCell& cell : notice.cells) {
        // Column 0 names no single cell that could be filled.
        if (cell.column == 0) continue;
        Set(cell.row, cell.column, kHint);
        // Added even where a problem keeps its own fill, so that cell's comment shows both the
        // problem and the hint.
        notes_[Key(cell.row, cell.column)].others.push_back(notice.message);
      }
    }
  }

  // The first cell of what was not read tells why.
  void MarkNotRead() {
    for (const conversion::Notice& notice : input_.notices) {
      if (notice.kind != conversion::NoticeKind::kRowsNotRead &&
          notice.kind != conversion::NoticeKind::kColumnNotRead) {
        continue;
      }
      for (const SheetCell& cell : notice.cells) {
        // Only a note is made here; the grey fill comes from the list of unread cells in
        // WriteRecords. A position without a column gets its note in the first one: row 40, column
        // 0 is noted at row 40, column 1.
        notes_[Key(cell.row, std::max(cell.column, 1))].others.push_back(
            notice.message);
      }
    }
  }

  const MarkedInput& input_;
  // Must stay declared before marks_, whose initializer multiplies by it.
  int columns_;
  std::vector<uint8_t> marks_;
  std::unordered_map<uint64_t, Note> notes_;
};

// Puts the report lines first, then the count of those not shown, the hints and reasons, and last
// the remark on a cut text. The whole is cut to the library's limit at the end, so an overlong
// comment loses its last lines first.
std::string NoteText(const Note& note, bool cut) {
  std::string text;
  auto add = [&text](std::string_view line) {
    if (!text.empty()) text.push_back('\n');
    text += line;
  };
  for (const std::string_view line : note.lines) add(line);
  if (note.more > 0) {
    add(std::string(kMoreLinesOpen) + std::to_string(note.more) +
        std::string(kMoreLinesTail));
  }
  for (const std::string_view line : note.others) add(line);
  if (cut) add(kCutNote);
  return std::string(CutToCharacters(text, kMaxCellCharacters));
}

class MarkedWriter {
 public:
  MarkedWriter(const std::string& path, const MarkedInput& input,
               lxw_workbook* workbook)
      : x_(Xlsx()),
        path_(path),
        input_(input),
        workbook_(workbook),
        formats_(MakeFormats(x_, workbook)),
        marking_(input),
        texts_(input.table, input.unread) {
    unread_.reserve(input.unread.size());
    for (const conversion::UnreadCell& cell : input.unread) {
      unread_.push_back(&cell);
    }
    // WriteRecords goes through these cells with an index that only moves forward, which needs
    // them ordered by row.
    std::sort(unread_.begin(), unread_.end(), [](const auto* a, const auto* b) {
      return Key(a->cell.row, a->cell.column) <
             Key(b->cell.row, b->cell.column);
    });
  }

  void Write() {
    const std::string own(kProblemSheet);
    MarkOwnSheets(workbook_, own, path_);
    const std::string records(kRecordSheet);
    lxw_worksheet* sheet =
        x_.workbook_add_worksheet(workbook_, records.c_str());
    const std::string problems(kProblemSheet);
    // Added after the record sheet, which thereby stays the workbook's first sheet.
    lxw_worksheet* list =
        x_.workbook_add_worksheet(workbook_, problems.c_str());
    if (sheet == nullptr || list == nullptr) {
      CheckXlsx(LXW_ERROR_MEMORY_MALLOC_FAILED, path_);
    }
    WriteRecords(sheet);
    WriteList(list);
  }

 private:
  void WriteRecords(lxw_worksheet* sheet) {
    const conversion::RecordTable& table = input_.table;
    int columns = table.ColumnCount();
    int rows = table.RowCount();
    // Unread cells may lie beyond the table: with 15 columns in the table and an unread cell in
    // column 18, the sheet gets 18. The widths below are indexed by these columns, so this has to
    // come first.
    for (const conversion::UnreadCell* cell : unread_) {
      columns = std::max(columns, cell->cell.column);
      rows = std::max(rows, cell->cell.row);
    }
    std::vector<double> widths(static_cast<size_t>(columns), kMinWidth);
    for (int r = 0; r < table.RowCount(); ++r) {
      for (int c = 0; c < table.ColumnCount(); ++c) {
        const std::string_view text = table.Cell(c, r);
        if (!text.empty()) Widen(widths[c], text);
      }
    }
    for (const conversion::UnreadCell* cell : unread_) {
      Widen(widths[static_cast<size_t>(cell->cell.column - 1)], cell->text);
    }
    for (int c = 0; c < columns; ++c) {
      CheckXlsx(x_.worksheet_set_column(
                    sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                    std::min(widths[c], kMaxWidth) + 1, formats_.text),
                path_);
    }
    x_.worksheet_freeze_panes(sheet, 1, 0);
    // The range is given by its last row and column, counted from 0. Without the lower bound, no
    // rows at all would give -1, which wraps to a huge unsigned row.
    CheckXlsx(x_.worksheet_autofilter(
                  sheet, 0, 0, static_cast<lxw_row_t>(std::max(rows - 1, 0)),
                  static_cast<lxw_col_t>(columns - 1)),
              path_);
    size_t next_unread = 0;
    for (int r = 1; r <= rows; ++r) {
      if (r <= table.RowCount()) {
        for (int c = 1; c <= table.ColumnCount(); ++c) {
          const Mark mark = marking_.At(r, c);
          // The first row keeps the heading format whatever its marks say.
          lxw_format* format = r == 1             ? formats_.heading
                               : mark == kProblem ? formats_.problem
                               : mark == kHint    ? formats_.hint
                                                  : formats_.text;
          // A marked cell is written even when it is empty, since a required value that is missing
          // has to show its colour.
          PutCell(sheet, r, c, table.Cell(c - 1, r - 1), format,
                  mark != kPlain);
        }
      }
      // Runs for rows past the end of the table too, where the unread cells are all there is to
      // write.
      while (next_unread < unread_.size() &&
             unread_[next_unread]->cell.row == r) {
        const conversion::UnreadCell& cell = *unread_[next_unread++];
        PutCell(sheet, r, cell.cell.column, cell.text, formats_.unread, true);
      }
    }
  }

  void Widen(double& width, std::string_view text) {
    if (width >= kMaxWidth) return;
    // 256 bytes are enough to pass the widest column: even in characters of four bytes they hold
    // 64, which is 128 wide. Cutting inside a character does no harm, as DisplayWidth counts first
    // bytes only.
    width = std::max(width, DisplayWidth(text.substr(0, 256)));
  }

  void PutCell(lxw_worksheet* sheet, int row, int column, std::string_view text,
               lxw_format* format, bool always) {
    const Note* note = marking_.NoteAt(row, column);
    // An empty cell is left out unless it has a fill to show or a note to carry.
    if (text.empty() && !always && note == nullptr) return;
    bool cut = false;
    // The library takes text that ends in a zero byte, which a view does not promise, hence the
    // copy.
    value_.assign(CutToCharacters(text, kMaxCellCharacters, &cut));
    const lxw_row_t r = static_cast<lxw_row_t>(row - 1);
    const lxw_col_t c = static_cast<lxw_col_t>(column - 1);
    CheckXlsx(x_.worksheet_write_string(sheet, r, c, value_.c_str(), format),
              path_);
    // A cut text gets a comment even without a note, so that the reader learns that the end is
    // missing.
    if (note == nullptr && !cut) return;
    const std::string comment = NoteText(note != nullptr ? *note : Note{}, cut);
    // Fields left at zero keep the library's defaults.
    lxw_comment_options options{};
    options.author = const_cast<char*>("excel2xml");
    options.width = 320;
    options.height = 120;
    CheckXlsx(
        x_.worksheet_write_comment_opt(sheet, r, c, comment.c_str(), &options),
        path_);
  }

  void WriteList(lxw_worksheet* list) {
    const size_t columns = std::size(kListColumns);
    // One width for each entry of kListColumns, in the same order. A column added there needs its
    // width here, or the loop below reads past the end.
    const double widths[] = {8, 6, 8, 12, 10, 20, 24, 60, 8};
    for (size_t c = 0; c < columns; ++c) {
      CheckXlsx(x_.worksheet_set_column(list, static_cast<lxw_col_t>(c),
                                        static_cast<lxw_col_t>(c), widths[c],
                                        formats_.text),
                path_);
    }
    for (size_t c = 0; c < columns; ++c) {
      const std::string heading(kListColumns[c]);
      CheckXlsx(x_.worksheet_write_string(list, 0, static_cast<lxw_col_t>(c),
                                          heading.c_str(), formats_.heading),
                path_);
    }
    x_.worksheet_freeze_panes(list, 1, 0);
    const std::vector<ProblemEntry> entries =
        ProblemEntries(input_.report, input_.report_cells, input_.notices);
    // The start of a link inside the workbook; the cell's reference is appended for each entry, as
    // in internal:'报名信息'!C12.
    const std::string target = "internal:'" + std::string(kRecordSheet) + "'!";
    std::string url;
    std::vector<std::string> fields;
    size_t links = 0;
    lxw_row_t row = 1;
    for (const ProblemEntry& entry : entries) {
      EntryFields(entry, texts_, fields);
      for (size_t c = 0; c < fields.size(); ++c) {
        // An empty field leaves its cell unwritten, so an entry without a row or column shows a
        // blank there and not a 0.
        if (fields[c].empty()) continue;
        const lxw_col_t col = static_cast<lxw_col_t>(c);
        if (c < 2) {
          // Row and column as numbers, to sort by.
          const int number = c == 0 ? entry.cell.row : entry.cell.column;
          CheckXlsx(x_.worksheet_write_number(list, row, col, number, nullptr),
                    path_);
          continue;
        }
        value_.assign(CutToCharacters(fields[c], kMaxCellCharacters));
        // Once the links are used up, the reference falls through to the plain text below: the
        // entry stays readable and only the jump is lost.
        if (c == 2 && links < kMaxLinks) {
          ++links;
          url.assign(target).append(value_);
          CheckXlsx(x_.worksheet_write_url_opt(list, row, col, url.c_str(),
                                               formats_.link, value_.c_str(),
                                               nullptr),
                    path_);
          continue;
        }
        CheckXlsx(
            x_.worksheet_write_string(list, row, col, value_.c_str(), nullptr),
            path_);
      }
      ++row;
    }
  }

  // Must stay declared before formats_, whose initializer uses it.
  const XlsxLibrary& x_;
  const std::string& path_;
  const MarkedInput& input_;
  lxw_workbook* workbook_;
  Formats formats_;
  Marking marking_;
  SheetTexts texts_;
  std::vector<const conversion::UnreadCell*> unread_;
  // A cell's text as the library takes it, its room kept from cell to cell.
  std::string value_;
};

}  // namespace

// The writer lives only for the one statement inside the callback, while path and input are used
// by reference throughout.
void WriteMarkedWorkbook(const std::string& path, const MarkedInput& input) {
  WriteXlsxFile(path, true, [&](lxw_workbook* workbook) {
    MarkedWriter(path, input, workbook).Write();
  });
}

std::string MarkedWorkbookName(const std::string& source) {
  const size_t slash = source.find_last_of("/\\");
  const size_t dot = source.rfind('.');
  // A dot counts as the start of an extension only after at least one character of the file name:
  // "data/list.xls" gives "data/list.problems.xlsx", while "a.b/list" and "data/.list" are kept
  // whole before the suffix is added.
  const bool has_extension = dot != std::string::npos && dot > 0 &&
                             (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? source.substr(0, dot) : source) + ".problems.xlsx";
}

std::string WithXlsxSuffix(std::string path) {
  return conversion::WithSuffix(path, ".xlsx");
}

}  // namespace exporter
