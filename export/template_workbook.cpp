/*
 * Builds an empty workbook to be filled in with records: a record sheet with headings and input
 * rules, a sheet of instructions, and a hidden sheet of labels that the rules draw their choices
 * from. TemplateWriter does the work inside the callback given to WriteXlsxFile. The label lists
 * are written first, because the input rules use the formulas recorded along the way. Results of
 * the library's writing calls go through CheckXlsx together with the path.
 */
#include "export/template_workbook.h"

#include <optional>
#include <string_view>
#include <vector>

#include "conversion/code_table.h"
#include "conversion/notices.h"
#include "conversion/own_workbook.h"
#include "export/export_texts.h"
#include "export/headings.h"
#include "export/xlsx_file.h"

namespace exporter {
namespace {

// The last row the rules cover: the whole sheet.
constexpr lxw_row_t kLastRow = 1048575;

// Columns typed as text, not numbers (1-based): identity card number,
// birthday, telephone, mobile, post code.
constexpr int kTextColumns[] = {3, 5, 12, 13, 14};

bool IsTextColumn(int column) {
  for (const int c : kTextColumns) {
    if (c == column) return true;
  }
  return false;
}

double WidthOf(int column) {
  switch (column) {
    case 3:
      return 22;
    case 9:
    case 10:
    case 11:
    case 15:
      return 24;
    default:
      return 12;
  }
}

// Fills one workbook through a single call of Write, which creates the sheets and formats that the
// other methods use. It keeps a reference to the path, so the caller's string must outlive it.
class TemplateWriter {
 public:
  TemplateWriter(const std::string& path, lxw_workbook* workbook)
      : x_(Xlsx()), path_(path), workbook_(workbook) {}

  void Write() {
    // Names the instruction and list sheets but not the record sheet, which is the one holding the
    // user's data.
    const std::string own = std::string(kInstructionsSheet) +
                            conversion::kOwnSheetsSeparator +
                            std::string(kListsSheet);
    MarkOwnSheets(workbook_, own, path_);
    // Sheets appear in the order they are added, so the records come first.
    lxw_worksheet* records = AddSheet(kRecordSheet);
    lxw_worksheet* instructions = AddSheet(kInstructionsSheet);
    lxw_worksheet* lists = AddSheet(kListsSheet);
    text_ = x_.workbook_add_format(workbook_);
    x_.format_set_num_format(text_, "@");
    bold_ = x_.workbook_add_format(workbook_);
    x_.format_set_bold(bold_);
    x_.format_set_num_format(bold_, "@");
    wrap_ = x_.workbook_add_format(workbook_);
    x_.format_set_text_wrap(wrap_);
    // Must run before WriteRecords: Validate reads list_formulas_, and a formula still empty would
    // leave a labelled column without its drop-down list.
    WriteLists(lists);
    WriteRecords(records);
    WriteInstructions(instructions);
    x_.worksheet_activate(records);
    x_.worksheet_hide(lists);
  }

 private:
  lxw_worksheet* AddSheet(std::string_view name) {
    const std::string own(name);
    lxw_worksheet* sheet = x_.workbook_add_worksheet(workbook_, own.c_str());
    // The library reports a failed sheet by a null pointer instead of an error code, so a code is
    // supplied for the common check.
    if (sheet == nullptr) CheckXlsx(LXW_ERROR_MEMORY_MALLOC_FAILED, path_);
    return sheet;
  }

  void Put(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column,
           std::string_view text, lxw_format* format) {
    // The C library needs a terminating null, which a string_view does not promise; hence the
    // copy.
    const std::string value(text);
    CheckXlsx(
        x_.worksheet_write_string(sheet, row, column, value.c_str(), format),
        path_);
  }

  // The labels of each labelled column in a column of the list sheet,
  // with the formula that refers to them.
  void WriteLists(lxw_worksheet* lists) {
    // Advances for labelled columns alone, so the lists stand side by side without gaps and their
    // letters differ from those of the record sheet.
    lxw_col_t list_column = 0;
    for (int column = 1; column <= 15; ++column) {
      const std::optional<conversion::LabelRows> rows =
          conversion::LabelRowsOf(column);
      if (!rows) continue;
      Put(lists, 0, list_column, kHeadings[column - 1], bold_);
      lxw_row_t row = 1;
      for (int i = rows->first; i <= rows->last; ++i) {
        Put(lists, row++, list_column, conversion::kCodeTable[i].label, text_);
      }
      const std::string letters = conversion::ColumnLetters(list_column + 1);
      // After the loop, row equals the 1-based number of the last label's row. Three labels in the
      // first list fill rows 2 to 4, row ends at 4, and the range is $A$2:$A$4.
      list_formulas_[column - 1] = "='" + std::string(kListsSheet) + "'!$" +
                                   letters + "$2:$" + letters + "$" +
                                   std::to_string(row);
      ++list_column;
    }
  }

  void WriteRecords(lxw_worksheet* sheet) {
    for (int column = 1; column <= 15; ++column) {
      const lxw_col_t c = static_cast<lxw_col_t>(column - 1);
      // The text format on the whole column keeps typed digits as text. As a number, an 18-digit
      // identity card number would lose its last digits in a spreadsheet, and a post code its
      // leading zeros.
      CheckXlsx(x_.worksheet_set_column(sheet, c, c, WidthOf(column),
                                        IsTextColumn(column) ? text_ : nullptr),
                path_);
      Put(sheet, 0, c, kHeadings[column - 1], bold_);
      Validate(sheet, column);
    }
    x_.worksheet_freeze_panes(sheet, 1, 0);
  }

  void Validate(lxw_worksheet* sheet, int column) {
    const lxw_col_t c = static_cast<lxw_col_t>(column - 1);
    // The rule holds bare pointers into these strings, so they are declared at function level to
    // live until the library call at the end, and must not change once their pointer is taken.
    const std::string title(kRuleTitle);
    const std::string message(kColumnRules[column - 1]);
    const std::string error_title(kErrorTitle);
    std::string error;
    std::string formula;
    lxw_data_validation rule{};
    rule.show_input = LXW_VALIDATION_ON;
    rule.input_title = const_cast<char*>(title.c_str());
    rule.input_message = const_cast<char*>(message.c_str());
    rule.ignore_blank = LXW_VALIDATION_ON;
    const std::string letters = conversion::ColumnLetters(column);
    // A column with a label list takes this branch first; the others are told apart by their
    // 1-based number.
    if (!list_formulas_[column - 1].empty()) {
      formula = list_formulas_[column - 1];
      error = kListError;
      rule.validate = LXW_VALIDATION_TYPE_LIST_FORMULA;
      rule.value_formula = formula.data();
    } else if (column == 13 || column == 14) {
      error = column == 13 ? kMobileError : kPostError;
      rule.validate = LXW_VALIDATION_TYPE_LENGTH;
      rule.criteria = LXW_VALIDATION_CRITERIA_EQUAL_TO;
      // The text must be exactly 11 characters long for the mobile number and 6 for the post code.
      rule.value_number = column == 13 ? 11 : 6;
    } else if (column == 5) {
      // The form the birthday check takes: a "-" fifth, at most ten
      // characters.
      error = kBirthdayError;
      // Written for row 2, the first row of the range; the relative reference moves along with
      // each cell. 1990-03-07 passes with ten characters and a "-" in fifth place, while 1990/3/7
      // is refused.
      formula =
          "=AND(LEN(" + letters + "2)<=10,MID(" + letters + "2,5,1)=\"-\")";
      rule.validate = LXW_VALIDATION_TYPE_CUSTOM_FORMULA;
      rule.value_formula = formula.data();
    } else {
      // Accepts whatever is typed, but the rule still carries the input message.
      rule.validate = LXW_VALIDATION_TYPE_ANY;
    }
    // An empty error text marks a column without a restriction, which needs no stop message.
    if (!error.empty()) {
      rule.show_error = LXW_VALIDATION_ON;
      rule.error_type = LXW_VALIDATION_ERROR_TYPE_STOP;
      rule.error_title = const_cast<char*>(error_title.c_str());
      rule.error_message = error.data();
    }
    // Rows count from 0 here, so starting at 1 leaves the heading row out of the rule.
    CheckXlsx(
        x_.worksheet_data_validation_range(sheet, 1, c, kLastRow, c, &rule),
        path_);
  }

  void WriteInstructions(lxw_worksheet* sheet) {
    CheckXlsx(x_.worksheet_set_column(sheet, 0, 0, 8, nullptr), path_);
    CheckXlsx(x_.worksheet_set_column(sheet, 1, 1, 14, nullptr), path_);
    CheckXlsx(x_.worksheet_set_column(sheet, 2, 2, 90, wrap_), path_);
    lxw_row_t row = 0;
    for (const std::string_view line : kInstructionsIntro) {
      Put(sheet, row++, 0, line, nullptr);
    }
    // Leaves a blank row between the introduction and the table.
    ++row;
    for (lxw_col_t c = 0; c < std::size(kInstructionsHeading); ++c) {
      Put(sheet, row, c, kInstructionsHeading[c], bold_);
    }
    ++row;
    for (int column = 1; column <= 15; ++column, ++row) {
      Put(sheet, row, 0, conversion::ColumnLetters(column), nullptr);
      Put(sheet, row, 1, kHeadings[column - 1], nullptr);
      std::string rule(kColumnRules[column - 1]);
      // For a labelled column the choices are added to the rule text: labels A and B give
      // "可选：A、B。".
      if (const std::optional<conversion::LabelRows> rows =
              conversion::LabelRowsOf(column)) {
        rule += "可选：";
        for (int i = rows->first; i <= rows->last; ++i) {
          if (i > rows->first) rule += "、";
          rule += conversion::kCodeTable[i].label;
        }
        rule += "。";
      }
      Put(sheet, row, 2, rule, wrap_);
    }
  }

  const XlsxLibrary& x_;
  const std::string& path_;
  lxw_workbook* workbook_;
  lxw_format* text_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* wrap_ = nullptr;
  // Indexed by record column minus 1; empty for a column without labels, which is how Validate
  // tells them apart.
  std::string list_formulas_[15];
};

}  // namespace

void WriteTemplateWorkbook(const std::string& path) {
  WriteXlsxFile(path, false, [&](lxw_workbook* workbook) {
    TemplateWriter(path, workbook).Write();
  });
}

}  // namespace exporter
