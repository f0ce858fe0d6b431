#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace importer {

// Which worksheet a reader reads. Worksheets are counted from 1 in workbook
// order, hidden ones included, chart and macro sheets not; a CSV file has
// one, a web page's tables are its worksheets. Every worksheet is read by
// the same rules as the first.
struct SheetChoice {
  uint32_t number = 0;  // 1-based; 0 when the choice is by name or none
  std::string name;     // the worksheet's name, exactly; empty for none

  // The first worksheet, chosen or not.
  bool IsFirst() const {
    return (number == 0 && name.empty()) || (number == 1 && name.empty());
  }
  bool operator==(const SheetChoice&) const = default;
};

// The 0-based position in `names` (the worksheets' names in workbook order;
// empty for worksheets without a name) of the worksheet `choice` names. Throws
// ReadError(kNoSuchSheet) naming the worksheets there are when there is no such
// worksheet.
size_t ChosenSheet(const SheetChoice& choice,
                   const std::vector<std::string>& names);

// The detail of a ReadError(kNoSuchSheet): the sheet asked for, then those
// there are ("第3张、“报名表”以外的工作表：1“说明”、2“名单”").
std::string NoSuchSheetDetail(const SheetChoice& choice,
                              const std::vector<std::string>& names);

// The worksheets of a reader that meets them one after another and reads
// the one a choice other than the first names: it counts them, keeps their
// names (the first kMaxNames) for a failure that names them, tells which is
// the chosen one, and keeps the other worksheets with data met before it,
// for the reader to tell once the chosen one has been read (a sink hears of
// the others after the worksheet it reads).
class SheetsInOrder {
 public:
  // Another worksheet that holds data, and where its first value stands.
  struct Other {
    std::string name;
    bool hidden;
    uint32_t row;
    uint32_t column;
  };
  static constexpr size_t kMaxNames = 100000;

  SheetsInOrder() = default;
  explicit SheetsInOrder(SheetChoice choice) : choice_(std::move(choice)) {}

  const SheetChoice& choice() const { return choice_; }
  // The next worksheet, named `name` (empty for none): true when it is the
  // chosen one.
  bool Next(const std::string& name) {
    if (names_.size() < kMaxNames) names_.push_back(name);
    ++count_;
    const bool chosen =
        !chosen_seen_ && (choice_.name.empty() ? count_ == choice_.number
                                               : name == choice_.name);
    if (chosen) chosen_seen_ = true;
    return chosen;
  }
  bool chosen_seen() const { return chosen_seen_; }
  bool chosen_missing() const { return !choice_.IsFirst() && !chosen_seen_; }
  // The names of the worksheets met so far.
  const std::vector<std::string>& names() const { return names_; }
  // Another worksheet holds data: `tell(other)` at once when the chosen
  // one has been met, else `other` is kept for TakeEarlier.
  template <typename Tell>
  void OtherWithData(Other other, const Tell& tell) {
    if (!chosen_missing()) {
      tell(other);
    } else if (earlier_.size() < kMaxNames) {
      earlier_.push_back(std::move(other));
    }
  }
  // The others with data met before the chosen one, in order; after it, none.
  std::vector<Other> TakeEarlier() {
    std::vector<Other> earlier;
    earlier.swap(earlier_);
    return earlier;
  }

 private:
  SheetChoice choice_;
  bool chosen_seen_ = false;
  uint32_t count_ = 0;
  std::vector<std::string> names_;
  std::vector<Other> earlier_;
};

}  // namespace importer
