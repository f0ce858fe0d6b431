#include "conversion/build_xml.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "base/failure.h"
#include "base/text_arena.h"
#include "base/workers.h"
#include "conversion/check_field.h"
#include "conversion/field_tags.h"
#include "conversion/saved_file.h"
#include "conversion/strip_blanks.h"
#include "conversion/texts.h"
#include "text/gbk.h"

namespace conversion {
namespace {

constexpr int kIdCardColumnIndex = 2;
// Tables smaller than this are converted on the calling thread alone.
constexpr int kRowsPerThread = 4096;
// With a sink, the rows converted before their saved bytes go to it: at
// about 500 bytes a record, some 32 MB held at once.
constexpr int kRowsPerRound = 65536;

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
  // A segment of markup: its whole room copied, only its bytes kept.
  template <typename Segment>
  void PutSegment(const Segment& segment) {
    std::memcpy(p_, segment.bytes, Segment::kSize);
    p_ += segment.size;
  }
  // `value` escaped and in the saved file's GBK; `common` is cleared when
  // it holds a character beyond ASCII other than the common Chinese ones.
  void PutGbkEscaped(std::string_view value, bool& common) {
    p_ = text::WriteGbkEscapedForXml(p_, value, common);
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

// The rows of share `part` of `parts` of the records: grid rows first to
// last - 1.
struct Share {
  int first;
  int last;
};
Share ShareOf(int records, size_t part, size_t parts) {
  const long long p = static_cast<long long>(part);
  const long long n = static_cast<long long>(parts);
  return {1 + static_cast<int>(records * p / n),
          1 + static_cast<int>(records * (p + 1) / n)};
}

// The cleaned identity card number of every record and its hash: views
// into the table, or into `copies` for numbers that had blanks.
struct Numbers {
  std::vector<std::string_view> views;  // record r at r - 1
  std::vector<size_t> hashes;
  std::vector<base::TextArena> copies;  // one for each share
};

Numbers CleanedNumbers(const RecordTable& table, size_t parts) {
  const int records = table.RowCount() - 1;
  Numbers numbers;
  numbers.views.resize(static_cast<size_t>(records));
  numbers.hashes.resize(static_cast<size_t>(records));
  numbers.copies.resize(parts);
  base::ForEach(parts, [&](size_t part) {
    const Share share = ShareOf(records, part, parts);
    std::string room;
    for (int r = share.first; r < share.last; ++r) {
      const std::string_view cell = table.Cell(kIdCardColumnIndex, r);
      std::string_view number = StripBlanks(cell, room);
      if (number.data() != cell.data()) {
        number = numbers.copies[part].Copy(number);
      }
      numbers.views[static_cast<size_t>(r) - 1] = number;
      numbers.hashes[static_cast<size_t>(r) - 1] =
          std::hash<std::string_view>()(number);
    }
  });
  return numbers;
}

// Gives saved parts to the sink for as long as the document may still
// stand and the sink takes them; once it has refused one, none.
class Giver {
 public:
  Giver(SavedSink* sink, const std::atomic<bool>& any_problem)
      : sink_(sink), any_problem_(any_problem) {}
  void Give(std::string_view part) {
    if (sink_ == nullptr || any_problem_.load()) return;
    if (!sink_->Take(part)) sink_ = nullptr;  // the sink says what failed
  }

 private:
  SavedSink* sink_;
  const std::atomic<bool>& any_problem_;
};

struct Job {
  const RecordTable& table;
  int current_year;
  const IdCardList& id_cards;
  // The document's lines, record r at r + 2; null when only the saved
  // bytes are made.
  std::vector<std::string>* lines;
  // Set once any row has a problem: the report will replace the document,
  // so no further record lines need be made.
  std::atomic<bool>& any_problem;
  // With the saved bytes, each record's plain-row mark (record r at r - 1).
  std::vector<uint8_t>* plain_rows;
  // When set, the share's saved parts go to it as each fills (its rows are
  // the whole round, so they follow what was given before): one part's
  // memory serves the whole share.
  Giver* giver;
};

// Records whose cells hold more text than this are written slice by slice
// (kSliceBytes of a cell at a time).
constexpr size_t kLargeRecordBytes = size_t{1} << 20;
constexpr size_t kSliceBytes = size_t{1} << 16;

// How many rows ahead of the one converted its cells' text is fetched.
constexpr int kRowsAhead = 4;

// The saved bytes of a share are made in parts of about this size.
constexpr size_t kPartBytes = size_t{1} << 20;

// What converting a share of the rows leaves: its problems and, when the
// saved bytes are made, the parts of its record lines not given away.
struct ShareResult {
  ErrorList errors;
  std::vector<std::string> saved;
};

// Collects the saved bytes of a share's record lines in parts.
class Parts {
 public:
  Parts(std::vector<std::string>& done, Giver* giver)
      : done_(done), giver_(giver) {}
  void Add(const char* bytes, size_t n) {
    if (part_.capacity() - part_.size() < n) End(n);
    part_.append(bytes, n);
  }
  // Ends the part being made, with room for `next` bytes in the next.
  void End(size_t next) {
    if (!part_.empty()) {
      if (giver_ != nullptr) {
        giver_->Give(part_);
        part_.clear();
      } else {
        done_.push_back(std::move(part_));
        part_ = std::string();
      }
    }
    if (next > 0) part_.reserve(std::max(kPartBytes, next));
  }

 private:
  std::vector<std::string>& done_;
  Giver* giver_;
  std::string part_;
};

// The markup between two cells of a record line (and before the first,
// after the last), at most kSize bytes, copied kSize bytes at once.
struct Segment {
  static constexpr size_t kSize = 48;
  char bytes[kSize] = {};
  size_t size = 0;
  void Append(std::string_view s) {
    // The longest: a closing tag of 16 bytes, the record's of 17 and CR LF.
    if (size + s.size() > kSize) throw std::length_error("segment");
    std::memcpy(bytes + size, s.data(), s.size());
    size += s.size();
  }
};

void ConvertRows(const Job& job, Share share, ShareResult& result) {
  const Tags& tags = FieldTagTexts();
  const bool saving = job.lines == nullptr;
  Parts parts(result.saved, job.giver);
  const int columns = job.table.ColumnCount();
  // segments[c] stands before cell c, segments[columns] after the last.
  Segment segments[kFieldTags.size() + 1];
  segments[0].Append(kRecordOpen);
  for (int c = 0; c < columns; ++c) {
    segments[c].Append(tags.open[c]);
    segments[c + 1].Append(tags.close[c]);
  }
  segments[columns].Append(kRecordClose);
  if (saving) segments[columns].Append("\r\n");
  // The bytes of a record line beyond its cells' (whose codes are shorter
  // than 16 bytes), with room for the last segment's whole copy.
  const size_t fixed = (columns + 1) * Segment::kSize + 16 * columns;
  std::string room;
  ErrorList& errors = result.errors;
  // The record line is made in room for its longest form, then copied into
  // a line (or part) of its own.
  std::string record;
  std::string_view cells[kFieldTags.size()];
  for (int r = share.first; r < share.last; ++r) {
    const bool write = !job.any_problem.load(std::memory_order_relaxed);
    // The cells' text lies wherever the reader left it (a workbook's table
    // of strings): it is fetched a few rows ahead.
    if (r + kRowsAhead < share.last) {
      for (int c = 0; c < columns; ++c) {
        __builtin_prefetch(job.table.Cell(c, r + kRowsAhead).data());
      }
    }
    size_t bytes = 0;
    for (int c = 0; c < columns; ++c) {
      cells[c] = job.table.Cell(c, r);
      bytes += cells[c].size();
    }
    // A record of common size gets room for its longest form at once; a
    // larger one grows its room slice by slice as its line is made, so that
    // a cell of many megabytes does not take eight times its size.
    const bool large = bytes > kLargeRecordBytes;
    if (write) {
      const size_t bound = large ? fixed : fixed + text::GbkEscapedBound(bytes);
      if (record.size() < bound) record.resize(bound);
    }
    Writer out(record.data());
    const auto make_room = [&](size_t more) {
      const size_t used = static_cast<size_t>(out.end() - record.data());
      if (record.size() - used >= more) return;
      record.resize(std::max(used + more, record.size() + record.size() / 2));
      out = Writer(record.data() + used);
    };
    bool plain = true;
    for (int c = 0; c < columns; ++c) {
      const std::string_view cleaned = StripBlanks(cells[c], room);
      if (cleaned.data() != cells[c].data()) plain = false;
      const std::string_view converted = CheckField(
          cleaned, r + 1, c + 1, errors, job.id_cards, job.current_year);
      // A share with a problem writes no further line.
      if (!write || !errors.empty()) continue;
      if (large) make_room(Segment::kSize);
      out.PutSegment(segments[c]);
      const auto put = [&](std::string_view text) {
        if (saving) {
          out.PutGbkEscaped(text, plain);
        } else {
          out.PutEscaped(text);
        }
      };
      if (!large) {
        put(converted);
        continue;
      }
      for (size_t at = 0; at < converted.size();) {
        size_t n = std::min(kSliceBytes, converted.size() - at);
        // A slice ends before a character, not inside one.
        size_t whole = n;
        while (at + whole < converted.size() && whole > 0 &&
               (static_cast<unsigned char>(converted[at + whole]) & 0xC0) ==
                   0x80) {
          --whole;
        }
        if (whole > 0) n = whole;
        make_room(text::GbkEscapedBound(n));
        put(converted.substr(at, n));
        at += n;
      }
    }
    if (!errors.empty()) {
      job.any_problem.store(true, std::memory_order_relaxed);
      if (large) std::string().swap(record);
    } else if (write) {
      if (large) make_room(Segment::kSize);
      out.PutSegment(segments[columns]);
      const size_t size = static_cast<size_t>(out.end() - record.data());
      if (saving) {
        parts.Add(record.data(), size);
        (*job.plain_rows)[static_cast<size_t>(r) - 1] = plain ? 1 : 0;
      } else {
        (*job.lines)[static_cast<size_t>(r) + 2].assign(record.data(), size);
      }
      if (large) std::string().swap(record);
    }
  }
  if (saving) parts.End(0);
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

BuildXMLResult BuildXML(const RecordTable& table, int current_year,
                        XmlForm form, SavedSink* sink) {
  const int rows = table.RowCount();
  const int columns = table.ColumnCount();
  // The cells of a column beyond the last tag would be checked and then
  // fail the tag lookup; checking has no effect that outlives the failure.
  if (rows > 1 && columns > static_cast<int>(kFieldTags.size())) {
    ThrowListIndex(static_cast<int>(kFieldTags.size()));
  }
  const int records = rows - 1;
  const size_t parts = static_cast<size_t>(std::clamp(
      records / kRowsPerThread, 1, static_cast<int>(base::WorkerCount())));

  std::vector<std::string> lines;
  if (form == XmlForm::kLines) lines.resize(static_cast<size_t>(records) + 5);

  // Every record's number is known before any row is checked, so that the
  // rows can be checked in parallel, each against the numbers above it.
  Numbers numbers;
  IdCardList id_cards;
  if (columns > kIdCardColumnIndex && records > 0) {
    numbers = CleanedNumbers(table, parts);
    id_cards = IdCardList(std::move(numbers.views), numbers.hashes);
    std::vector<size_t>().swap(numbers.hashes);
  }

  std::atomic<bool> any_problem{false};
  if (form != XmlForm::kSavedBytes) sink = nullptr;
  std::vector<uint8_t> plain_rows;
  if (form == XmlForm::kSavedBytes)
    plain_rows.resize(static_cast<size_t>(records));
  Giver giver(sink, any_problem);
  const std::string_view head[] = {kXmlDeclaration, kExamInfoOpen,
                                   kExamScoreOpen};
  const std::string_view tail[] = {kExamScoreClose, kExamInfoClose};

  BuildXMLResult result;
  ErrorList errors;
  // The saved parts made so far and not given to the sink.
  std::vector<std::string> saved;
  if (form == XmlForm::kSavedBytes) {
    std::string bytes;
    for (const std::string_view line : head) AppendSavedLine(bytes, line);
    saved.push_back(std::move(bytes));
  }
  // Gives the parts made so far to the sink while the document may still
  // stand and the sink takes them; once it has failed, they go unkept.
  const auto give = [&] {
    if (sink != nullptr) {
      for (const std::string& part : saved) giver.Give(part);
    }
    std::vector<std::string>().swap(saved);
  };
  // Without a sink, one round of all records; with one, rounds of
  // kRowsPerRound records, each split into `parts` shares.
  const int round_rows = sink != nullptr ? kRowsPerRound : std::max(records, 1);
  if (sink != nullptr) give();
  for (int first = 0; first < records; first += round_rows) {
    const int count = std::min(round_rows, records - first);
    const size_t round_parts = static_cast<size_t>(
        std::clamp(count / kRowsPerThread, 1, static_cast<int>(parts)));
    // A round of one share gives its parts to the sink as they fill.
    const Job job{table,
                  current_year,
                  id_cards,
                  form == XmlForm::kLines ? &lines : nullptr,
                  any_problem,
                  &plain_rows,
                  sink != nullptr && round_parts == 1 ? &giver : nullptr};
    std::vector<ShareResult> shares(round_parts);
    base::ForEach(round_parts, [&](size_t part) {
      Share share = ShareOf(count, part, round_parts);
      share.first += first;
      share.last += first;
      ConvertRows(job, share, shares[part]);
    });
    for (ShareResult& share : shares) {
      errors.Append(std::move(share.errors));
      for (std::string& part : share.saved) saved.push_back(std::move(part));
    }
    if (!errors.empty()) std::vector<std::string>().swap(saved);
    if (sink != nullptr) give();
  }
  if (!errors.empty()) {
    std::vector<std::string>().swap(lines);  // the report replaces the document
    ErrorReport report = std::move(errors).TakeReport();
    result.lines = std::move(report.lines);
    result.cells = std::move(report.cells);
    result.plain_rows = std::move(plain_rows);
    return result;
  }

  result.document = true;
  if (form == XmlForm::kLines) {
    std::copy(std::begin(head), std::end(head), lines.begin());
    std::copy(std::begin(tail), std::end(tail), lines.end() - 2);
    result.lines = std::move(lines);
    return result;
  }
  std::string bytes;
  for (const std::string_view line : tail) AppendSavedLine(bytes, line);
  saved.push_back(std::move(bytes));
  result.saved = std::move(saved);
  result.plain_rows = std::move(plain_rows);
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
