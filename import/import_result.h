#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "conversion/notices.h"
#include "conversion/record_table.h"

namespace importer {

// What an import gives: the record table, and beside it what the operator
// should know that the table does not show.
struct ImportResult {
  conversion::RecordTable table;
  // What the workbook holds that was not read: rows below the end of the
  // row scan, columns past the 15th, other worksheets.
  std::vector<conversion::Notice> notices;
  // The table's cells that were read from number cells of 10^15 or more,
  // which a spreadsheet keeps to 15 significant digits; in row order.
  std::vector<conversion::SheetCell> long_numbers;
  // The worksheet read, as the workbook names it (empty when the format has
  // no names), and whether it is hidden; the other worksheets that hold
  // data, in workbook order.
  std::string sheet_name;
  bool sheet_hidden = false;
  std::vector<std::string> other_sheets;
  // The cells with data that were not read, in row order: those of the
  // rows below the end of the row scan and those past the 15th column, of
  // at most kMaxUnreadRows rows.
  std::vector<conversion::UnreadCell> unread;
};

// The most rows whose unread cells an import hands over.
inline constexpr size_t kMaxUnreadRows = 10000;

// A failure of the import that comes with notices (the cell and error value
// that ended it). Its message is the failure's text alone.
class ImportFailure : public base::Failure {
 public:
  ImportFailure(const std::string& message,
                std::vector<conversion::Notice> notices)
      : base::Failure(message), notices_(std::move(notices)) {}
  const std::vector<conversion::Notice>& notices() const { return notices_; }

 private:
  std::vector<conversion::Notice> notices_;
};

}  // namespace importer
