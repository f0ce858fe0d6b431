#include "conversion/build_xml.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "base/failure.h"
#include "base/text_arena.h"
#include "base/workers.h"
#include "conversion/check_field.h"
#include "conversion/field_tags.h"
#include "conversion/saved_file.h"
#include "conversion/strip_blanks.h"
#include "conversion/texts.h"

namespace conversion {
namespace {

constexpr int kIdCardColumnIndex = 2;
// Tables smaller than this are converted on the calling thread alone.
constexpr int kRowsPerThread = 4096;

// Appends to a buffer sized in advance for the worst case, without the
// capacity checks of std::string's append.
class Writer {
 public:
  explicit Writer(char* p) : p_(p) {}
  void Put(std::string_view s) {
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }
  void PutEscaped(std::string_view value) {
    for (const char c : value) {
      switch (c) {
        case '&':
          Put("&amp;");
          break;
        case '<':
          Put("&lt;");
          break;
        case '>':
          Put("&gt;");
          break;
        default:
          *p_++ = c;
      }
    }
  }
  char* end() const { return p_; }

 private:
  char* p_;
};

// "<tag>" and "</tag>" of every column, made once.
struct Tags {
  Tags() {
    for (size_t i = 0; i < kFieldTags.size(); ++i) {
      open[i] = "<" + std::string(kFieldTags[i]) + ">";
      close[i] = "</" + std::string(kFieldTags[i]) + ">";
    }
  }
  std::string open[kFieldTags.size()];
  std::string close[kFieldTags.size()];
};

const Tags& FieldTagTexts() {
  static const Tags tags;
  return tags;
}

// The problems of one record row, apart from repeated identity card
// numbers, whose messages go in at `duplicates_at`.
struct RowProblems {
  int row;  // grid row index
  std::vector<std::string> lines;
  size_t duplicates_at;
};

// What converting a range of rows leaves: the record lines go straight into
// the document; problems and identity card numbers are kept for the merge.
struct RangeResult {
  std::vector<RowProblems> problems;
  base::TextArena id_cards;  // the converted numbers the job's views point into
  std::string saved;  // the saved file's bytes of the range's record lines
};

struct Job {
  const RecordTable& table;
  int current_year;
  std::vector<std::string>& lines;  // document lines, record r at r + 2
  std::vector<std::string_view>&
      id_cards;  // converted id_card of record r at r - 1
  std::vector<size_t>& id_hashes;
  // Set once any row has a problem: the report will replace the document,
  // so no further record lines need be made.
  std::atomic<bool>& any_problem;
  // True when the record lines go straight into the saved file's bytes
  // (RangeResult::saved) instead of into `lines`.
  bool saved_form = false;
};

void ConvertRows(const Job& job, int first, int last, RangeResult& result) {
  const Tags& tags = FieldTagTexts();
  if (job.saved_form) {
    // GBK takes no more bytes than UTF-8 for these lines, but for the
    // references of characters it lacks.
    size_t bytes = 0;
    for (int r = first; r < last; ++r) {
      bytes += kRecordOpen.size() + kRecordClose.size() + 2;
      for (int c = 0; c < job.table.ColumnCount(); ++c) {
        bytes += tags.open[c].size() + tags.close[c].size() +
                 job.table.Cell(c, r).size();
      }
    }
    result.saved.reserve(bytes);
  }
  const int columns = job.table.ColumnCount();
  const IdCardList no_earlier_numbers;
  std::string cleaned;
  ErrorList errors;
  // The record line is made in room for its longest form, then copied into
  // a line of its own size.
  std::string record;
  for (int r = first; r < last; ++r) {
    const bool write = !job.any_problem.load(std::memory_order_relaxed);
    size_t bound = kRecordOpen.size() + kRecordClose.size();
    for (int c = 0; write && c < columns; ++c) {
      bound += tags.open[c].size() + tags.close[c].size() +
               5 * job.table.Cell(c, r).size();
    }
    if (record.size() < bound) record.resize(bound);
    Writer out(record.data());
    if (write) out.Put(kRecordOpen);
    size_t duplicates_at = 0;
    for (int c = 0; c < columns; ++c) {
      std::string_view cell = job.table.Cell(c, r);
      if (HasBlanks(cell)) {  // most cells have none and are used as they are
        StripBlanksInto(cell, cleaned);
        cell = cleaned;
      }
      const std::string_view converted = CheckFieldView(
          cell, r + 1, c + 1, errors, no_earlier_numbers, job.current_year);
      if (c == kIdCardColumnIndex) {
        job.id_cards[r - 1] = result.id_cards.Copy(converted);
        job.id_hashes[r - 1] = std::hash<std::string_view>()(converted);
        duplicates_at = errors.size();
      }
      if (!write) continue;
      out.Put(tags.open[c]);
      out.PutEscaped(converted);
      out.Put(tags.close[c]);
    }
    if (write) {
      out.Put(kRecordClose);
      const std::string_view line(
          record.data(), static_cast<size_t>(out.end() - record.data()));
      if (job.saved_form) {
        AppendSavedLine(result.saved, line);
      } else {
        job.lines[static_cast<size_t>(r) + 2].assign(line);
      }
    }
    if (!errors.empty()) {
      job.any_problem.store(true, std::memory_order_relaxed);
      if (columns <= kIdCardColumnIndex) duplicates_at = errors.size();
      result.problems.push_back({r, std::move(errors), duplicates_at});
      errors.clear();
    }
  }
}

// For every record, the record before it with the same identity card number
// (-1 for none). Numbers are split among the threads by hash, so each thread
// keeps the index of its share and every entry is written by one thread.
std::vector<int> EarlierEqualNumbers(const std::vector<std::string_view>& ids,
                                     const std::vector<size_t>& hashes,
                                     int threads) {
  std::vector<int> previous(ids.size(), -1);
  auto work = [&](int part) {
    std::unordered_map<std::string_view, int> last;
    last.reserve(ids.size() / static_cast<size_t>(threads) + 1);
    for (size_t i = 0; i < ids.size(); ++i) {
      if (static_cast<int>(hashes[i] % static_cast<size_t>(threads)) != part)
        continue;
      auto [it, inserted] = last.try_emplace(ids[i], static_cast<int>(i));
      if (!inserted) {
        previous[i] = it->second;
        it->second = static_cast<int>(i);
      }
    }
  };
  base::ForEach(static_cast<size_t>(threads),
                [&work](size_t part) { work(static_cast<int>(part)); });
  return previous;
}

// The error report: problems by row, within a row by column, the repeated
// numbers at the place of the identity card column.
std::vector<std::string> Report(std::vector<RangeResult>& ranges,
                                const std::vector<int>& previous) {
  std::vector<std::string> report{std::string(kReportHeading)};
  auto duplicates = [&](int record) {
    std::vector<int> earlier;
    for (int i = previous[record]; i >= 0; i = previous[i])
      earlier.push_back(i);
    std::reverse(earlier.begin(), earlier.end());
    for (const int e : earlier) {
      report.push_back(
          DuplicateMessage(record + 2, kIdCardColumnIndex + 1, e + 2));
    }
  };
  int record = 0;  // next record whose repeated numbers are not yet reported
  const int records = static_cast<int>(previous.size());
  for (RangeResult& range : ranges) {
    for (RowProblems& p : range.problems) {
      for (; record < p.row - 1; ++record) duplicates(record);
      for (size_t i = 0; i < p.lines.size(); ++i) {
        if (i == p.duplicates_at) duplicates(record);
        report.push_back(std::move(p.lines[i]));
      }
      if (p.duplicates_at >= p.lines.size()) duplicates(record);
      ++record;
    }
  }
  for (; record < records; ++record) duplicates(record);
  return report;
}

[[noreturn]] void ThrowListIndex(int index) {
  std::string message(kListIndexOutOfBounds);
  message.replace(message.find("%d"), 2, std::to_string(index));
  throw base::Failure(message);
}

}  // namespace

std::string EscapeMarkup(std::string_view value) {
  std::string out(value.size() * 5, '\0');
  Writer writer(out.data());
  writer.PutEscaped(value);
  out.resize(static_cast<size_t>(writer.end() - out.data()));
  return out;
}

namespace {

// BuildXML and BuildSavedXML: the lines of the document or report; in the
// saved form, the document's record lines go into `saved` instead, one part
// for each thread's rows, in order.
std::vector<std::string> Convert(const RecordTable& table, int current_year,
                                 std::vector<std::string>* saved) {
  const int rows = table.RowCount();
  const int columns = table.ColumnCount();
  // The cells of a column beyond the last tag would be checked and then
  // fail the tag lookup; checking has no effect that outlives the failure.
  if (rows > 1 && columns > static_cast<int>(kFieldTags.size())) {
    ThrowListIndex(static_cast<int>(kFieldTags.size()));
  }
  const int records = rows - 1;
  std::vector<std::string> lines(static_cast<size_t>(records) + 5);
  lines[0] = kXmlDeclaration;
  lines[1] = kExamInfoOpen;
  lines[2] = kExamScoreOpen;
  lines[lines.size() - 2] = kExamScoreClose;
  lines[lines.size() - 1] = kExamInfoClose;

  std::vector<std::string_view> id_cards(static_cast<size_t>(records));
  std::vector<size_t> id_hashes(static_cast<size_t>(records));
  std::atomic<bool> any_problem{false};
  const Job job{table,     current_year, lines,           id_cards,
                id_hashes, any_problem,  saved != nullptr};
  const int threads = std::clamp(records / kRowsPerThread, 1,
                                 static_cast<int>(base::WorkerCount()));
  std::vector<RangeResult> ranges(static_cast<size_t>(threads));
  base::ForEach(static_cast<size_t>(threads), [&](size_t t) {
    const long long part = static_cast<long long>(t);
    const int first = 1 + static_cast<int>(records * part / threads);
    const int last = 1 + static_cast<int>(records * (part + 1) / threads);
    ConvertRows(job, first, last, ranges[t]);
  });

  const bool has_id_column = columns > kIdCardColumnIndex;
  std::vector<int> previous =
      has_id_column ? EarlierEqualNumbers(id_cards, id_hashes, threads)
                    : std::vector<int>(static_cast<size_t>(records), -1);
  const bool problems =
      std::any_of(ranges.begin(), ranges.end(),
                  [](const RangeResult& r) { return !r.problems.empty(); }) ||
      std::any_of(previous.begin(), previous.end(),
                  [](int p) { return p >= 0; });
  if (problems) {
    std::vector<std::string>().swap(lines);  // the report replaces the document
    return Report(ranges, previous);
  }
  if (saved != nullptr) {
    for (RangeResult& range : ranges) saved->push_back(std::move(range.saved));
  }
  return lines;
}

}  // namespace

std::vector<std::string> BuildXML(const RecordTable& table, int current_year) {
  return Convert(table, current_year, nullptr);
}

SavedXML BuildSavedXML(const RecordTable& table, int current_year) {
  SavedXML result;
  std::vector<std::string> record_parts;
  result.lines = Convert(table, current_year, &record_parts);
  if (!IsXmlDocument(result.lines)) return result;
  // The lines hold the document's frame: three lines before the records,
  // two after them.
  auto frame = [&result](size_t first, size_t last) {
    std::string bytes;
    for (size_t i = first; i < last; ++i)
      AppendSavedLine(bytes, result.lines[i]);
    return bytes;
  };
  const size_t n = result.lines.size();
  result.saved.push_back(frame(0, 3));
  for (std::string& part : record_parts)
    result.saved.push_back(std::move(part));
  result.saved.push_back(frame(n - 2, n));
  return result;
}

bool IsXmlDocument(const std::vector<std::string>& lines) {
  if (lines.empty() || lines[0].size() != kXmlDeclaration.size()) return false;
  for (size_t i = 0; i < kXmlDeclaration.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(lines[0][i])) !=
        std::tolower(static_cast<unsigned char>(kXmlDeclaration[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace conversion
