#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_arena.h"
#include "conversion/id_index.h"

namespace conversion {

// The cell a line of the error report names, both numbers 1-based; zero
// for a line that names none (the heading, the count of unlisted problems).
struct ProblemCell {
  int sheet_row = 0;
  int column = 0;
  bool NamesACell() const { return sheet_row > 0; }
  friend bool operator==(const ProblemCell&, const ProblemCell&) = default;
};

// The lines and cells of an error report, heading first.
struct ErrorReport {
  std::vector<std::string> lines;
  std::vector<ProblemCell> cells;  // cells[i]: the cell lines[i] names
};

// The problems found, in the order found. The first `max_listed` are kept
// as lines, each with the cell it names; every further one is only
// counted, so that a table with a problem in every cell, or with one
// number in every record, gives a report of bounded size in linear time.
class ErrorList {
 public:
  // The most problem lines a report lists.
  static constexpr size_t kMaxListed = 100000;

  explicit ErrorList(size_t max_listed = kMaxListed)
      : max_listed_(max_listed) {}

  // True when a further problem would only be counted: a caller may then
  // skip making its line.
  bool Full() const { return lines_.size() >= max_listed_; }
  // A problem in `cell`, listed as `line` unless the list is full.
  void Add(ProblemCell cell, std::string line);
  // `problems` that are counted without a line.
  void Count(uint64_t problems) { unlisted_ += problems; }
  // Adds the problems of `later`, found after those of this list.
  void Append(ErrorList&& later);

  bool empty() const { return lines_.empty() && unlisted_ == 0; }
  const std::vector<std::string>& Lines() const { return lines_; }
  const std::vector<ProblemCell>& Cells() const { return cells_; }
  uint64_t Unlisted() const { return unlisted_; }

  // The report of these problems: the heading, the listed lines and, when
  // problems went unlisted, the line that says how many.
  ErrorReport TakeReport() &&;

 private:
  size_t max_listed_;
  std::vector<std::string> lines_;
  std::vector<ProblemCell> cells_;
  uint64_t unlisted_ = 0;
};

// The identity card numbers of the records, entry i the number of sheet row
// i + 2, with an index from each number to the entries that hold it.
class IdCardList {
 public:
  IdCardList() = default;
  // The list of `numbers`, whose views must outlive it; `hashes[i]` is
  // std::hash<std::string_view> of numbers[i]. The index is made on the
  // shared workers, the numbers split among them by hash.
  IdCardList(std::vector<std::string_view> numbers,
             const std::vector<size_t>& hashes);
  IdCardList(IdCardList&&) noexcept = default;
  IdCardList& operator=(IdCardList&&) noexcept = default;

  // Appends a copy of `number` as the next entry.
  void Append(std::string_view number);
  size_t size() const { return numbers_.size(); }

  // The entries before entry `before` that hold `number`: how many, and the
  // first of them (-1 for none); Next walks from it to the others.
  struct Repeats {
    int count;
    int first;
  };
  Repeats EarlierEqual(std::string_view number, int before) const;
  // The next entry after `entry` that holds the same number, or -1.
  int Next(int entry) const { return next_[static_cast<size_t>(entry)]; }

 private:
  // Enters entry `entry`, already in numbers_, into `index`.
  void Enter(IdIndex& index, int entry, size_t hash);
  const IdIndex::Number* Find(std::string_view number, size_t hash) const;
  // The text of an entry for the index (one input: the records').
  auto TextOf() const {
    return [this](uint32_t, int entry) {
      return numbers_[static_cast<size_t>(entry)];
    };
  }

  std::vector<std::string_view> numbers_;
  std::vector<int> next_;       // the next entry with the same number, or -1
  std::vector<int> earlier_;    // how many entries before it hold its number
  std::vector<IdIndex> parts_;  // numbers by hash % parts_.size()
  base::TextArena copies_;      // the numbers Append was given
};

// Checks one cleaned cell by the rule of its column (1-based `column`),
// adds a problem to `errors` for every problem found and returns the
// converted text: the code of a labelled field (a view into the code
// table), otherwise `cell`. An identity card number repeats the entries of
// `id_cards` before the cell's own entry (sheet_row - 2) that hold it, so a
// list of every record's number serves as well as one of the records
// above. `current_year` bounds the birth year.
std::string_view CheckField(std::string_view cell, int sheet_row, int column,
                            ErrorList& errors, const IdCardList& id_cards,
                            int current_year);

// The message for the identity card number in `sheet_row` repeating the one
// in `earlier_row`.
std::string DuplicateMessage(int sheet_row, int column, int earlier_row);

// The last line of a report that lists only some of its problems: how many
// further problems there are.
std::string UnlistedMessage(uint64_t problems);

// The four-digit year of the local date.
int CurrentYear();

}  // namespace conversion
