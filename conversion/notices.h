#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace conversion {

// A worksheet cell by its 1-based row and column numbers; column 0 names the
// row as a whole.
struct SheetCell {
  int row = 0;
  int column = 0;
  bool operator==(const SheetCell&) const = default;
};

// The letters of a 1-based column number: "A" for 1, "O" for 15, "AA" for 27.
std::string ColumnLetters(int column);

// The cell's address as the sheet shows it ("B10"), or "第10行" for a row.
std::string CellAddress(SheetCell cell);

// A cell with data that the import did not read (below the end of the row
// scan, or past the 15th column), with its text as the sheet shows it.
struct UnreadCell {
  SheetCell cell;
  std::string text;
  bool operator==(const UnreadCell&) const = default;
};

// What a notice or hint is about. Notices tell what the workbook holds that
// the import did not read; hints tell how to fix the data.
enum class NoticeKind {
  kRowsNotRead,
  kColumnNotRead,
  kOtherSheet,
  kErrorValue,
  kDamaged,
  kHeading,
  kLongNumber,
  kIdNumber,
  kIdSamePerson,
  kFullWidth,
  kLabel,
  kNotGbk,
};

bool IsHint(NoticeKind kind);

// One notice or hint: what it says and the cells it names, in sheet order
// of their finding. A kind's last line may say how many cells it lists no
// more; that line names no cell. None of this goes into the XML document or
// the error report.
struct Notice {
  NoticeKind kind;
  std::string message;
  std::vector<SheetCell> cells;
  bool operator==(const Notice&) const = default;
};

// True for a hint about an identity number: its rules, one person in two
// forms, lost digits, or full-width characters in the number's column.
bool IsIdNumberHint(const Notice& notice);
size_t CountIdNumberHints(const std::vector<Notice>& notices);

// What --strict counts as problems beside the report: identity number
// hints, rows that were not read, and a heading row out of place.
struct StrictFindings {
  size_t id_hints = 0;
  size_t unread_rows = 0;
  bool heading = false;
  bool Any() const { return id_hints > 0 || unread_rows > 0 || heading; }
};
StrictFindings FindStrictFindings(const std::vector<Notice>& notices);

// The line that says --strict refused the conversion, and why.
std::string StrictRefusal(const StrictFindings& findings);

// The notice as one line of text: its message, then its cells
// ("……：F2、F3"), without the "提示：" that printed lines begin with.
std::string NoticeText(const Notice& notice);

// Most cells a kind lists; the rest are counted.
inline constexpr size_t kMaxNoticeCells = 100;

// Collects the cells of one kind grouped by distinct value: a line for each
// value in the order values are first met, at most kMaxNoticeCells cells in
// all, then a line that counts the cells not listed. Keeps no more than the
// cells it lists.
class NoticeGroups {
 public:
  explicit NoticeGroups(NoticeKind kind) : kind_(kind) {}

  // True once no more cells are listed: Add then only counts, and the
  // caller need not make a message.
  bool Full() const { return listed_ >= kMaxNoticeCells; }
  // Adds `cell` to the group of `key`; `message` is used when the group is
  // new (and may be empty otherwise).
  void Add(std::string_view key, SheetCell cell, std::string message);
  // Counts `cells` more that are not listed.
  void Count(size_t cells) { rest_ += cells; }

  // The lines, appended to `out`.
  void AppendTo(std::vector<Notice>& out) const;
  size_t total() const { return listed_ + rest_; }

 private:
  NoticeKind kind_;
  std::vector<Notice> groups_;
  std::unordered_map<std::string, size_t> by_key_;
  size_t listed_ = 0;
  size_t rest_ = 0;
};

// The line that ends a kind whose cells were not all listed.
Notice MoreCellsNotice(NoticeKind kind, size_t rest);

}  // namespace conversion
