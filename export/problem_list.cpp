/*
 * Turns an import's report, notices and hints into one flat list of entries, and that list into
 * CSV text. ProblemEntries fixes the order of the entries, EntryFields looks up the record's data
 * for an entry through SheetTexts, and ProblemListCsv joins the two and does the quoting. Entries
 * and SheetTexts hold views and references into the caller's data, which must outlive them; the
 * text is copied when the fields are filled.
 */
#include "export/problem_list.h"

#include "conversion/notice_texts.h"
#include "conversion/saved_file.h"
#include "export/export_texts.h"
#include "export/headings.h"

namespace exporter {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Row in the high 32 bits, column in the low: row 2, column 16 gives 0x200000010. The casts to
// uint32_t come first, since a negative column widened directly would set the row's bits too.
uint64_t Key(int row, int column) {
  return static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32 |
         static_cast<uint32_t>(column);
}

// A field quoted when it holds a separator, a quote or a line break.
void AppendField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    // A quote inside a quoted field is doubled: 1,2"3 becomes "1,2""3".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendLine(std::string& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendField(out, fields[i]);
  }
  out += "\r\n";
}

}  // namespace

SheetTexts::SheetTexts(const conversion::RecordTable& table,
                       const std::vector<conversion::UnreadCell>& unread)
    : table_(table) {
  unread_.reserve(unread.size());
  for (const conversion::UnreadCell& cell : unread) {
    // The map keeps a view of the text, and for a cell listed twice the first text stays.
    unread_.emplace(Key(cell.cell.row, cell.cell.column), cell.text);
  }
}

std::string_view SheetTexts::At(int row, int column) const {
  // Row or column 0 means that no cell is named, and must not reach the table, where subtracting 1
  // would give a negative index.
  if (row <= 0 || column <= 0) return {};
  if (row <= table_.RowCount() && column <= table_.ColumnCount()) {
    // The table counts from 0 and takes the column first. Its answer is final, even when the cell
    // is empty.
    return table_.Cell(column - 1, row - 1);
  }
  if (unread_.empty()) return {};
  const auto it = unread_.find(Key(row, column));
  return it == unread_.end() ? std::string_view() : it->second;
}

std::string_view SheetTexts::Heading(int column) const {
  const std::string_view own = At(1, column);
  // The bounds are tested before the index is formed, so a column past the usual headings, such as
  // 16, gets the sheet's own text or nothing.
  if (!own.empty() || column < 1 || column > static_cast<int>(kHeadings.size()))
    return own;
  return kHeadings[static_cast<size_t>(column - 1)];
}

std::vector<ProblemEntry> ProblemEntries(
    const std::vector<std::string>& report,
    const std::vector<conversion::ProblemCell>& report_cells,
    const std::vector<conversion::Notice>& notices) {
  std::vector<ProblemEntry> entries;
  // The test for an empty report keeps size() - 1 from wrapping round. Notices with several cells
  // may still grow the vector beyond this.
  entries.reserve(report.empty() ? notices.size()
                                 : report.size() - 1 + notices.size());
  // Lines naming no cell (the report's bound) go last.
  std::vector<ProblemEntry> last;
  for (size_t i = 1; i < report.size(); ++i) {
    ProblemEntry entry{{}, report[i], conversion::kKindProblem};
    if (i < report_cells.size() && report_cells[i].NamesACell()) {
      entry.cell = {report_cells[i].sheet_row, report_cells[i].column};
      entries.push_back(entry);
    } else {
      last.push_back(entry);
    }
  }
  for (const conversion::Notice& notice : notices) {
    const std::string_view kind = conversion::IsHint(notice.kind)
                                      ? conversion::kKindHint
                                      : conversion::kKindNotice;
    if (notice.cells.empty()) entries.push_back({{}, notice.message, kind});
    for (const conversion::SheetCell& cell : notice.cells) {
      entries.push_back({cell, notice.message, kind});
    }
  }
  entries.insert(entries.end(), last.begin(), last.end());
  return entries;
}

std::vector<std::string> EntryFields(const ProblemEntry& entry,
                                     const SheetTexts& texts) {
  std::vector<std::string> fields;
  EntryFields(entry, texts, fields);
  return fields;
}

void EntryFields(const ProblemEntry& entry, const SheetTexts& texts,
                 std::vector<std::string>& fields) {
  fields.resize(std::size(kListColumns));
  // clear() drops the last entry's text but keeps the capacity; without it, fields skipped below
  // would show the previous record.
  for (std::string& field : fields) field.clear();
  const conversion::SheetCell cell = entry.cell;
  if (cell.row > 0) {
    fields[0] = std::to_string(cell.row);
    if (cell.column > 0) {
      fields[1] = std::to_string(cell.column);
      fields[2] = conversion::CellAddress(cell);
      fields[3] = texts.Heading(cell.column);
      fields[6] = texts.At(cell.row, cell.column);
    }
    // Row 1 is the heading row, so its cells would give heading words in place of a person's name
    // and number.
    if (cell.row > 1) {
      fields[4] = texts.At(cell.row, 1);
      fields[5] = texts.At(cell.row, 3);
    }
  }
  fields[7] = entry.message;
  fields[8] = entry.kind;
}

std::string ProblemListCsv(
    const conversion::RecordTable& table,
    const std::vector<std::string>& report,
    const std::vector<conversion::ProblemCell>& report_cells,
    const std::vector<conversion::Notice>& notices,
    const std::vector<conversion::UnreadCell>& unread) {
  const SheetTexts texts(table, unread);
  std::string out(kBom);
  AppendLine(out, std::vector<std::string>(std::begin(kListColumns),
                                           std::end(kListColumns)));
  // One vector serves the whole loop, so its strings are reused from line to line.
  std::vector<std::string> fields;
  for (const ProblemEntry& entry :
       ProblemEntries(report, report_cells, notices)) {
    EntryFields(entry, texts, fields);
    AppendLine(out, fields);
  }
  return out;
}

std::string WithCsvSuffix(std::string path) {
  return conversion::WithSuffix(path, ".csv");
}

}  // namespace exporter
