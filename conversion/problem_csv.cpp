/*
 * Writes the problems and notices as CSV text, one cell to a line, and completes the name of the
 * file it goes to. ProblemListCsv walks the report first and the notices second, and passes each
 * line through AppendLine, which keeps five fields whatever the cell holds; AppendField does the
 * quoting for message and kind.
 */
#include "conversion/problem_csv.h"

#include <cctype>

#include "conversion/notice_texts.h"

namespace conversion {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kColumns = "行,列,单元格,内容,类别";

// A field quoted when it holds a separator, a quote or a line break.
void AppendField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    // A quote inside a quoted field is doubled, so a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendLine(std::string& out, const std::optional<SheetCell>& cell,
                std::string_view message, std::string_view kind) {
  if (cell) {
    out += std::to_string(cell->row);
    out.push_back(',');
    if (cell->column > 0) {
      out += std::to_string(cell->column);
      out.push_back(',');
      out += CellAddress(*cell);
    } else {
      // With the comma after the branches this leaves both column and address empty: row 9 gives
      // "9,,," before the message.
      out.push_back(',');
    }
  } else {
    out += ",,";
  }
  out.push_back(',');
  AppendField(out, message);
  out.push_back(',');
  AppendField(out, kind);
  out += "\r\n";
}

}  // namespace

std::string ProblemListCsv(
    const std::vector<std::string>& report,
    const std::vector<std::optional<SheetCell>>& report_cells,
    const std::vector<Notice>& notices) {
  std::string out(kBom);
  out += kColumns;
  out += "\r\n";
  // Index 0 is the report's heading.
  for (size_t i = 1; i < report.size(); ++i) {
    // A cell list shorter than the report is allowed; the lines past its end get empty cell
    // fields.
    const std::optional<SheetCell> cell =
        i < report_cells.size() ? report_cells[i] : std::nullopt;
    AppendLine(out, cell, report[i], kKindProblem);
  }
  for (const Notice& notice : notices) {
    const std::string_view kind = IsHint(notice.kind) ? kKindHint : kKindNotice;
    // Without this a notice that names no cell would vanish, as the loop below writes nothing for
    // it.
    if (notice.cells.empty()) {
      AppendLine(out, std::nullopt, notice.message, kind);
    }
    for (const SheetCell& cell : notice.cells) {
      AppendLine(out, cell, notice.message, kind);
    }
  }
  return out;
}

std::string WithCsvSuffix(std::string path) {
  const std::string_view suffix = ".csv";
  bool has = path.size() >= suffix.size();
  for (size_t i = 0; has && i < suffix.size(); ++i) {
    // The cast keeps bytes of 128 and more, as in UTF-8 names, from reaching tolower as negative
    // values.
    has = std::tolower(static_cast<unsigned char>(
              path[path.size() - suffix.size() + i])) == suffix[i];
  }
  if (!has) path += suffix;
  return path;
}

}  // namespace conversion
