#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "base/failure.h"
#include "base/huge_pages.h"
#include "base/process_memory.h"
#include "base/processors.h"
#include "base/workers.h"
#include "cli/cli_texts.h"
#include "cli/reason_text.h"
#include "conversion/build_xml.h"
#include "conversion/check_field.h"
#include "conversion/hints.h"
#include "conversion/id_index.h"
#include "conversion/notice_texts.h"
#include "conversion/notices.h"
#include "conversion/record_table.h"
#include "conversion/saved_file.h"
#include "conversion/strip_blanks.h"
#include "conversion/texts.h"
#include "export/marked_workbook.h"
#include "import/cells/read_error.h"
#include "import/import_result.h"
#include "import/sniff.h"
#include "import/worksheet_import.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

volatile std::sig_atomic_t batch_running = 0;
volatile std::sig_atomic_t stop_requested = 0;

// What one input may take at the most (the import's bound for any input
// that holds no more than 65,535 records); the batch runs no more inputs at
// once than the free memory holds at this size.
constexpr size_t kInputMemoryBound = size_t{700} << 20;

// Most identity numbers listed as found in several inputs.
constexpr size_t kMaxSharedIds = 100;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kXmlEnding = ".xml";
constexpr std::string_view kProblemsEnding = ".problems.txt";
constexpr std::string_view kNoticesEnding = ".notices.txt";
constexpr std::string_view kMarkedEnding = ".problems.xlsx";

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::string PathText(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Up to `limit` first bytes of the file, cut after its last line end when
// there is one, so that a text is not judged by a character cut in two;
// nothing when the file cannot be opened.
std::optional<std::string> ReadHead(const fs::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  std::string head(limit, '\0');
  in.read(head.data(), static_cast<std::streamsize>(limit));
  head.resize(static_cast<size_t>(in.gcount()));
  if (head.size() == limit) {
    const size_t end = head.rfind('\n');
    if (end != std::string::npos) head.resize(end + 1);
  }
  return head;
}

// True when a file's first bytes are the saved XML document of this tool.
bool IsOwnDocument(std::string_view head) {
  return head.substr(0, conversion::kXmlDeclaration.size()) ==
         conversion::kXmlDeclaration;
}

bool StartsWith(std::string_view s, std::string_view start) {
  return s.substr(0, start.size()) == start;
}

bool Holds(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// What a file is that is no workbook, by its first bytes.
std::string_view OtherKind(std::string_view head) {
  switch (importer::BinaryKindOf(head)) {
    case importer::BinaryKind::kPdf:
      return kKindPdf;
    case importer::BinaryKind::kPicture:
      return kKindPicture;
    default:
      return kKindUnknown;
  }
}

// What a zip archive holds when its first entries show a document of
// another kind and no workbook; empty otherwise.
std::string_view ZipKind(std::string_view head) {
  if (Holds(head, "xl/") || Holds(head, "opendocument.spreadsheet")) return {};
  if (Holds(head, "word/")) return kKindWord;
  if (Holds(head, "ppt/")) return kKindPowerPoint;
  if (Holds(head, "application/vnd.oasis.opendocument.text")) {
    return kKindOpenDocumentText;
  }
  if (Holds(head, "application/vnd.oasis.opendocument.presentation")) {
    return kKindOpenDocumentPresentation;
  }
  return {};
}

// The same for a compound file whose directory lies among its first bytes.
std::string_view CompoundKind(std::string_view head) {
  const auto wide = [](std::string_view ascii) {
    std::string text;
    for (const char c : ascii) {
      text.push_back(c);
      text.push_back('\0');
    }
    return text;
  };
  if (Holds(head, wide("Workbook")) || Holds(head, wide("Book"))) return {};
  if (Holds(head, wide("WordDocument"))) return kKindWord;
  if (Holds(head, wide("PowerPoint Document"))) return kKindPowerPoint;
  return {};
}

// Empty when a folder's file, by its first bytes, is a workbook the import
// reads: a container it knows, markup, or text whose first line is
// delimited. Otherwise what it is.
std::string_view NotWorkbookKind(std::string_view head) {
  switch (importer::SniffFile(head)) {
    case importer::FileKind::kUnknown:
      return OtherKind(head);
    case importer::FileKind::kMarkup:
      return IsOwnDocument(head) ? kKindOwnDocument : std::string_view();
    case importer::FileKind::kText: {
      const std::string_view first_line = head.substr(0, head.find('\n'));
      if (first_line.find_first_of(",\t") != std::string_view::npos ||
          (head.size() >= 2 && (head[0] == '\xFF' || head[0] == '\xFE'))) {
        return {};
      }
      return StartsWith(head, "%PDF-") ? kKindPdf : kKindText;
    }
    case importer::FileKind::kZip:
      return ZipKind(head);
    case importer::FileKind::kCompoundFile:
      return CompoundKind(head);
    default:
      return {};
  }
}

bool PassedOver(const std::string& name) {
  return name.empty() || name[0] == '.' || name.rfind("~$", 0) == 0 ||
         EndsWith(name, kProblemsEnding) || EndsWith(name, kNoticesEnding) ||
         name == kSummaryName || EndsWith(Lower(name), kMarkedEnding);
}

// The identity numbers of an input's records, entry i for sheet row i + 2,
// in one block of text, while the input is converted.
class IdList {
 public:
  void Reserve(size_t entries, size_t bytes) {
    starts_.reserve(entries + 1);
    text_.reserve(bytes);
  }
  void Add(std::string_view id) {
    text_.append(id);
    starts_.push_back(text_.size());
  }
  size_t size() const { return starts_.size() - 1; }
  std::string_view operator[](size_t i) const {
    return std::string_view(text_.data() + starts_[i],
                            starts_[i + 1] - starts_[i]);
  }

 private:
  std::string text_;
  std::vector<size_t> starts_{0};  // entry i from starts_[i] to starts_[i + 1]
};

// What became of one input.
struct Outcome {
  int exit_code = 0;  // 0 converted, 1 problems, 2 failed
  size_t records = 0;
  size_t problems = 0;
  std::string failure;
  std::vector<std::string> notices;
  // The names of the files written into the output folder.
  std::vector<std::string> outputs;
  size_t id_hints = 0;         // of the notices, those about identity numbers
  std::string marked_failure;  // why the marked workbook was not written
};

// The identity numbers of the batch's inputs, indexed as each input is
// converted, on the lane that converted it, and kept as each entry's
// number rather than its text: a batch holds millions of entries, and
// few numbers when its inputs share many. The numbers are split in parts
// by hash, each part behind a lock of its own, holding each of its numbers
// once with the place it was first seen (the first entry of the least
// input) and whether another input holds it too.
class BatchIds {
 public:
  // Where a number was first seen.
  struct Seen {
    uint32_t first_input;
    uint32_t first_entry;
    bool shared;
  };
  // An entry's number: its part and its place there; kNone for an empty
  // number.
  using Ref = uint64_t;
  static constexpr Ref kNone = ~Ref{0};

  BatchIds(size_t inputs, size_t parts)
      : refs_(inputs), parts_(std::clamp<size_t>(parts, 1, 256)) {}

  size_t PartCount() const { return parts_.size(); }
  size_t PartOf(Ref ref) const { return static_cast<size_t>(ref & 0xFF); }
  size_t PlaceOf(Ref ref) const { return static_cast<size_t>(ref >> 8); }
  const std::vector<Seen>& Numbers(size_t p) const { return parts_[p].seen; }
  std::string_view Text(size_t p, size_t place) const {
    return parts_[p].Text(place);
  }
  const std::vector<Ref>& Refs(size_t i) const { return refs_[i]; }

  // Indexes the numbers of input `i`; from any lane, inputs in any order,
  // once each.
  void Add(size_t i, const IdList& ids) {
    std::vector<Ref>& refs = refs_[i];
    refs.assign(ids.size(), kNone);
    // The entries by part, each part's in order, so that a part's lock is
    // taken once for the input.
    const size_t parts = parts_.size();
    std::vector<uint32_t> hashes(ids.size());
    std::vector<uint32_t> starts(parts + 1, 0);
    for (size_t r = 0; r < ids.size(); ++r) {
      hashes[r] = HashOf(ids[r]);
      if (!ids[r].empty()) ++starts[PartOfHash(hashes[r]) + 1];
    }
    for (size_t p = 1; p <= parts; ++p) starts[p] += starts[p - 1];
    std::vector<uint32_t> order(starts[parts]);
    std::vector<uint32_t> at(starts.begin(), starts.end() - 1);
    for (size_t r = 0; r < ids.size(); ++r) {
      if (!ids[r].empty())
        order[at[PartOfHash(hashes[r])]++] = static_cast<uint32_t>(r);
    }
    // Each input starts at a part of its own, so that lanes seldom wait.
    for (size_t k = 0; k < parts; ++k) {
      const size_t p = (i + k) % parts;
      if (starts[p] == starts[p + 1]) continue;
      Part& part = parts_[p];
      const std::lock_guard<std::mutex> lock(part.mutex);
      for (uint32_t n = starts[p]; n < starts[p + 1]; ++n) {
        const uint32_t r = order[n];
        refs[r] =
            (Ref{part.Note(ids[r], hashes[r], static_cast<uint32_t>(i), r)}
             << 8) |
            p;
      }
    }
  }

 private:
  static uint32_t HashOf(std::string_view id) {
    const size_t h = std::hash<std::string_view>()(id);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  size_t PartOfHash(uint32_t hash) const {
    return (hash >> 24) % parts_.size();
  }

  struct Part {
    std::mutex mutex;
    // By text; a number's entry is its place in `seen` and `text`.
    conversion::IdIndex index;
    std::vector<Seen> seen;
    std::string text;
    std::vector<size_t> starts{0};
    std::string_view Text(size_t place) const {
      return std::string_view(text.data() + starts[place],
                              starts[place + 1] - starts[place]);
    }
    // The place of `number`, seen at entry `entry` of input `input`.
    uint32_t Note(std::string_view number, uint32_t hash, uint32_t input,
                  uint32_t entry) {
      const auto text_of = [this](uint32_t, int place) {
        return Text(static_cast<size_t>(place));
      };
      const auto place = static_cast<uint32_t>(seen.size());
      const conversion::IdIndex::Number before =
          index.See(number, hash, 0, static_cast<int>(place), text_of);
      if (before.count == 0) {
        text.append(number);
        starts.push_back(text.size());
        seen.push_back(Seen{input, entry, false});
        return place;
      }
      Seen& s = seen[static_cast<size_t>(before.first_entry)];
      if (s.first_input != input) {
        s.shared = true;
        if (input < s.first_input) {
          s.first_input = input;
          s.first_entry = entry;
        }
      }
      return static_cast<uint32_t>(before.first_entry);
    }
  };
  std::vector<std::vector<Ref>> refs_;  // by input, entry r for row r + 2
  std::vector<Part> parts_;
};

// The problems of a report: its lines after the heading, or, when the last
// line counts those not listed, the listed ones and that count.
size_t ProblemCount(const conversion::BuildXMLResult& report) {
  if (report.lines.size() < 2) return 0;
  size_t problems = report.lines.size() - 1;
  if (!report.cells.back().NamesACell()) {
    const std::string& last = report.lines.back();
    const size_t digits = last.find_first_of("0123456789");
    if (digits != std::string::npos) {
      problems += std::stoull(last.substr(digits)) - 1;
    }
  }
  return problems;
}

void AddNoticeLines(const std::vector<conversion::Notice>& notices,
                    std::vector<std::string>& lines) {
  for (const conversion::Notice& notice : notices) {
    lines.push_back(std::string(conversion::kNoticePrefix) +
                    conversion::NoticeText(notice));
  }
}

std::string OutputText(const std::vector<std::string>& lines,
                       const std::vector<std::string>& notices) {
  std::string text(kUtf8Bom);
  for (const std::vector<std::string>* part : {&lines, &notices}) {
    for (const std::string& line : *part) {
      text += line;
      text += "\r\n";
    }
  }
  return text;
}

void RemoveIfThere(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  if (error) {
    throw base::Failure(Filled(kCannotRemoveFile, PathText(path)) +
                        std::string(kReasonSeparator) + ReasonText(error));
  }
}

// The outputs of one input, written into temporary files and on their way
// to the disk. They are put in place a group of inputs at a time: one
// SyncFileSystem forces the bytes of the whole group to disk (a wait for
// each file would queue on the disk one file after another), then each
// output replaces its earlier one. So after a crash each output is the old
// file or the new one, whole (or absent); the folder is forced to disk
// once, after the last save and removal of the batch, before the summary
// reports them done.
struct PendingOutputs {
  std::vector<std::unique_ptr<conversion::AtomicFileWriter>> saves;
  std::vector<fs::path> removals;  // the other kind, from an earlier run
  std::vector<std::string> names;  // of the saves, in the output folder
};

// Adds the save of `parts` to `path`, into `file` when given (a save begun
// while the document was made).
void AddSave(PendingOutputs& pending, const fs::path& path,
             const std::vector<std::string_view>& parts,
             std::unique_ptr<conversion::AtomicFileWriter> file = nullptr) {
  if (file == nullptr) {
    file = std::make_unique<conversion::AtomicFileWriter>(PathText(path));
  }
  for (const std::string_view bytes : parts) file->Write(bytes);
  file->StartWriteback();
  pending.saves.push_back(std::move(file));
  pending.names.push_back(PathText(path.filename()));
}

// Puts the outputs in place; `synced` when SyncFileSystem has forced the
// bytes written into `dir`'s file system to disk since they were written.
void FinishOutputs(PendingOutputs& pending, bool synced = false,
                   const fs::path& dir = {}) {
  for (const auto& file : pending.saves) {
    if (synced && file->OnFileSystemOf(PathText(dir))) {
      file->CommitSynced();
    } else {
      file->Commit(conversion::FolderSync::kCaller);
    }
  }
  for (const fs::path& path : pending.removals) RemoveIfThere(path);
  pending.saves.clear();
  pending.removals.clear();
}

fs::path XmlOutput(const fs::path& dir, const BatchInput& input) {
  return dir / PathOf(input.stem + std::string(kXmlEnding));
}

// The outputs of `input` in `dir`: the one that applies written, the others
// to be removed. A document's file may have been begun (`xml_file`, which
// holds the document's parts before document->saved).
PendingOutputs PrepareOutputs(
    const fs::path& dir, const BatchInput& input,
    const conversion::BuildXMLResult* document,
    const std::vector<std::string>* report,
    const std::vector<std::string>& notices,
    std::unique_ptr<conversion::AtomicFileWriter> xml_file = nullptr) {
  const fs::path xml = XmlOutput(dir, input);
  const fs::path problems =
      dir / PathOf(input.stem + std::string(kProblemsEnding));
  const fs::path notes = dir / PathOf(input.stem + std::string(kNoticesEnding));
  PendingOutputs pending;
  if (document != nullptr) {
    AddSave(pending, xml,
            std::vector<std::string_view>(document->saved.begin(),
                                          document->saved.end()),
            std::move(xml_file));
    pending.removals.push_back(problems);
    if (notices.empty()) {
      pending.removals.push_back(notes);
    } else {
      AddSave(pending, notes, {OutputText({}, notices)});
    }
    return pending;
  }
  AddSave(pending, problems, {OutputText(*report, notices)});
  pending.removals.push_back(xml);
  pending.removals.push_back(notes);
  return pending;
}

// The outcome of an input that failed with `e`, its report written at once
// when it can be.
Outcome FailedOutcome(const BatchInput& input, const BatchOptions& options,
                      const std::exception& e) {
  Outcome outcome;
  outcome.exit_code = 2;
  outcome.failure = e.what();
  const auto* failure = dynamic_cast<const importer::ImportFailure*>(&e);
  if (failure != nullptr && options.notices) {
    AddNoticeLines(failure->notices(), outcome.notices);
  }
  try {
    const std::vector<std::string> report{outcome.failure};
    PendingOutputs pending = PrepareOutputs(PathOf(options.output_dir), input,
                                            nullptr, &report, outcome.notices);
    FinishOutputs(pending);
    outcome.outputs = std::move(pending.names);
  } catch (const std::exception&) {
    // The failure line says what went wrong; the outputs stay as they were.
  }
  return outcome;
}

// Writes the marked workbook of a checked input to `path` when it has
// problems, notices or hints, and removes one left from an earlier run
// when it has none. Returns why it could not, empty when done.
std::string WriteMarked(const fs::path& path,
                        const conversion::RecordTable& table,
                        const conversion::BuildXMLResult& result,
                        const std::vector<conversion::Notice>& notices,
                        const std::vector<conversion::UnreadCell>& unread,
                        int year, bool& written) {
  written = false;
  static const std::vector<std::string> kNoLines;
  static const std::vector<conversion::ProblemCell> kNoCells;
  try {
    if (result.document && notices.empty()) {
      RemoveIfThere(path);
      return std::string();
    }
    exporter::WriteMarkedWorkbook(
        PathText(path),
        {table, result.document ? kNoLines : result.lines,
         result.document ? kNoCells : result.cells, notices, unread, year});
    written = true;
    return std::string();
  } catch (const std::bad_alloc&) {
    return conversion::WithPath(conversion::kOutOfMemorySaving, PathText(path));
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Converts one input; its outputs are left in `pending`, and, with the
// notices, its identity numbers in `ids`.
Outcome ConvertOne(const BatchInput& input, const BatchOptions& options,
                   int year, PendingOutputs& pending, IdList& ids) {
  Outcome outcome;
  const fs::path dir = PathOf(options.output_dir);
  try {
    try {
      conversion::BuildXMLResult result;
      conversion::StrictFindings strict;
      bool marked_written = false;
      static const std::vector<std::string> kNoLines;
      auto xml_file = std::make_unique<conversion::AtomicFileWriter>(
          PathText(XmlOutput(dir, input)));
      conversion::FileSavedSink sink(*xml_file);
      {
        importer::ImportResult imported = importer::ImportWorkbookWithNotices(
            PathText(input.path), options.sheet);
        const conversion::RecordTable& table = imported.table;
        outcome.records = static_cast<size_t>(table.RowCount() - 1);
        if (options.notices) {
          size_t bytes = 0;
          for (int r = 1; r < table.RowCount(); ++r)
            bytes += table.Cell(2, r).size();
          ids.Reserve(outcome.records, bytes);
          std::string room;
          for (int r = 1; r < table.RowCount(); ++r) {
            ids.Add(conversion::StripBlanks(table.Cell(2, r), room));
          }
        }
        result = conversion::BuildXML(table, year,
                                      conversion::XmlForm::kSavedBytes, &sink);
        if (options.notices || options.strict || options.marked) {
          std::vector<conversion::Notice> all = std::move(imported.notices);
          std::vector<conversion::Notice> hints = conversion::FindHints(
              table, imported.long_numbers, result.plain_rows, year);
          all.insert(all.end(), std::make_move_iterator(hints.begin()),
                     std::make_move_iterator(hints.end()));
          if (options.strict) strict = conversion::FindStrictFindings(all);
          if (options.notices) {
            AddNoticeLines(all, outcome.notices);
            outcome.id_hints = conversion::CountIdNumberHints(all);
          }
          if (options.marked) {
            outcome.marked_failure = WriteMarked(
                dir / PathOf(input.stem + std::string(kMarkedEnding)), table,
                result, all, imported.unread, year, marked_written);
          }
        }
      }
      // The marked workbook, when one was written, is named after the others.
      const auto name_outputs = [&] {
        outcome.outputs = pending.names;
        if (marked_written) {
          outcome.outputs.push_back(input.stem + std::string(kMarkedEnding));
        }
      };
      if (strict.Any()) {
        // Refused: the report when there is one, the notices, and why.
        outcome.problems = (result.document ? 0 : ProblemCount(result)) +
                           strict.id_hints + strict.unread_rows +
                           (strict.heading ? 1 : 0);
        std::vector<std::string> lines = outcome.notices;
        lines.push_back(conversion::StrictRefusal(strict));
        pending =
            PrepareOutputs(dir, input, nullptr,
                           result.document ? &kNoLines : &result.lines, lines);
        name_outputs();
        outcome.exit_code = 1;
      } else if (result.document) {
        sink.Check();
        pending = PrepareOutputs(dir, input, &result, nullptr, outcome.notices,
                                 std::move(xml_file));
        name_outputs();
        outcome.exit_code = 0;
      } else {
        outcome.problems = ProblemCount(result);
        pending =
            PrepareOutputs(dir, input, nullptr, &result.lines, outcome.notices);
        name_outputs();
        outcome.exit_code = 1;
      }
      return outcome;
    } catch (const std::bad_alloc&) {
      throw base::Failure(conversion::WithPath(
          conversion::kOutOfMemoryConverting, PathText(input.path)));
    }
  } catch (const std::exception& e) {
    pending = PendingOutputs();
    ids = IdList();  // a failed input's records are no part of the batch
    return FailedOutcome(input, options, e);
  }
}

// The input's line: its path, the outputs it wrote, what became of it.
std::string SummaryLine(const BatchInput& input, const Outcome& o) {
  std::string line = PathText(input.path);
  for (size_t k = 0; k < o.outputs.size(); ++k) {
    line += k == 0 ? kLineOutputs : kLineOutputSeparator;
    line += o.outputs[k];
  }
  line += kLineColon;
  if (o.exit_code == 2) return line + std::string(kLineFailed) + o.failure;
  line += std::to_string(o.records) + std::string(kLineRecords);
  if (o.exit_code == 0) {
    line += kLineConverted;
  } else {
    line += kLineComma;
    line += std::to_string(o.problems) + std::string(kLineProblems);
  }
  if (!o.notices.empty()) {
    line += kLineComma;
    line += std::to_string(o.notices.size()) + std::string(kLineHints);
    if (o.exit_code == 0 && o.id_hints > 0) {
      line += std::string(kLineIdHintsOpen) + std::to_string(o.id_hints) +
              std::string(kLineIdHintsTail);
    }
  }
  if (!o.marked_failure.empty()) {
    line += std::string(kLineMarkedFailure) + o.marked_failure;
  }
  return line;
}

// One row of the summary: the input, its outputs, the result, the counts
// (empty where they do not apply) and what more there is to say.
struct SummaryRow {
  std::string input;
  std::string outputs;
  std::string_view result;
  std::string records;
  std::string problems;
  std::string hints;
  std::string detail;
};

SummaryRow RowOf(const BatchInput& input, const Outcome& o) {
  SummaryRow row;
  row.input = PathText(input.path);
  for (size_t k = 0; k < o.outputs.size(); ++k) {
    if (k > 0) row.outputs += kLineOutputSeparator;
    row.outputs += o.outputs[k];
  }
  if (o.exit_code == 2) {
    row.result = kResultFailed;
    row.detail = o.failure;
    return row;
  }
  row.result = o.exit_code == 0 ? kResultConverted : kResultProblems;
  row.records = std::to_string(o.records);
  row.problems = std::to_string(o.problems);
  row.hints = std::to_string(o.notices.size());
  return row;
}

// A field of a CSV line, quoted when it holds a comma, a quote or a line
// break.
void AppendCsvField(std::string& line, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line += field;
    return;
  }
  line += '"';
  for (const char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// The summary's bytes: UTF-8 with BOM, a heading, a line a row, CR LF.
std::string SummaryText(const std::vector<SummaryRow>& rows) {
  std::string text(kUtf8Bom);
  text += kSummaryHeading;
  text += "\r\n";
  for (const SummaryRow& row : rows) {
    const std::string_view fields[] = {row.input,   row.outputs,  row.result,
                                       row.records, row.problems, row.hints,
                                       row.detail};
    for (size_t k = 0; k < std::size(fields); ++k) {
      if (k > 0) text += ',';
      AppendCsvField(text, fields[k]);
    }
    text += "\r\n";
  }
  return text;
}

// Identity numbers that stand in more than one input, each with every file
// and row where it stands, as notice lines; at most kMaxSharedIds numbers,
// then a count of the rest.
std::vector<std::string> SharedIdNotices(const std::vector<BatchInput>& inputs,
                                         const BatchIds& ids) {
  // The shared numbers in order of first sight; the first kMaxSharedIds
  // are listed.
  struct Shared {
    const BatchIds::Seen* seen;
    size_t part;
    size_t place;
  };
  std::vector<Shared> shared_numbers;
  for (size_t p = 0; p < ids.PartCount(); ++p) {
    const std::vector<BatchIds::Seen>& numbers = ids.Numbers(p);
    for (size_t n = 0; n < numbers.size(); ++n) {
      if (numbers[n].shared) shared_numbers.push_back({&numbers[n], p, n});
    }
  }
  const size_t shared = shared_numbers.size();
  const auto first_seen = [](const Shared& a, const Shared& b) {
    return a.seen->first_input != b.seen->first_input
               ? a.seen->first_input < b.seen->first_input
               : a.seen->first_entry < b.seen->first_entry;
  };
  const size_t listed = std::min(shared, kMaxSharedIds);
  std::partial_sort(shared_numbers.begin(), shared_numbers.begin() + listed,
                    shared_numbers.end(), first_seen);
  shared_numbers.resize(listed);
  // By part and place: a number's place among the listed ones, or -1.
  std::vector<std::vector<int32_t>> listed_at(ids.PartCount());
  for (size_t k = 0; k < listed; ++k) {
    std::vector<int32_t>& at = listed_at[shared_numbers[k].part];
    if (at.empty()) at.assign(ids.Numbers(shared_numbers[k].part).size(), -1);
    at[shared_numbers[k].place] = static_cast<int32_t>(k);
  }
  // Each listed number's places, in input and row order: the inputs in
  // runs, each run's places found on a worker, then joined in order.
  using Places = std::vector<std::vector<std::pair<size_t, size_t>>>;
  Places places(listed);
  if (listed > 0) {
    const size_t runs =
        std::clamp<size_t>(inputs.size(), 1, base::WorkerCount());
    std::vector<Places> found(runs, Places(listed));
    base::ForEach(runs, [&](size_t run) {
      const size_t from = inputs.size() * run / runs;
      const size_t to = inputs.size() * (run + 1) / runs;
      for (size_t i = from; i < to; ++i) {
        const std::vector<BatchIds::Ref>& refs = ids.Refs(i);
        for (size_t r = 0; r < refs.size(); ++r) {
          if (refs[r] == BatchIds::kNone) continue;
          const std::vector<int32_t>& at = listed_at[ids.PartOf(refs[r])];
          if (at.empty()) continue;
          const int32_t k = at[ids.PlaceOf(refs[r])];
          if (k >= 0) found[run][static_cast<size_t>(k)].emplace_back(i, r + 2);
        }
      }
    });
    for (Places& run : found) {
      for (size_t k = 0; k < listed; ++k) {
        places[k].insert(places[k].end(), run[k].begin(), run[k].end());
      }
    }
  }
  std::vector<std::string> lines;
  for (size_t k = 0; k < listed; ++k) {
    const auto& at = places[k];
    std::string line =
        std::string(conversion::kNoticePrefix) + std::string(kSharedIdOpen) +
        std::string(ids.Text(shared_numbers[k].part, shared_numbers[k].place)) +
        std::string(kSharedIdTail);
    for (size_t k = 0; k < at.size(); ++k) {
      if (k > 0) line += kSharedIdPlaceSeparator;
      line += PathText(inputs[at[k].first].path) +
              std::string(kSharedIdRowOpen) + std::to_string(at[k].second) +
              std::string(kSharedIdRowTail);
    }
    lines.push_back(std::move(line));
  }
  if (shared > kMaxSharedIds) {
    lines.push_back(std::string(conversion::kNoticePrefix) +
                    std::string(kSharedIdMoreOpen) +
                    std::to_string(shared - kMaxSharedIds) +
                    std::string(kSharedIdMoreTail));
  }
  return lines;
}

// The failure of a folder's symbolic link that leads to no file: one
// that leads nowhere, or round in a loop; nothing for one that leads to a
// file or folder.
std::optional<PassedInput> BrokenLink(const fs::path& link) {
  std::error_code error;
  const fs::file_status target = fs::status(link, error);
  if (!error && fs::exists(target)) return std::nullopt;
  const std::string path = PathText(link);
  if (error == std::errc::too_many_symbolic_link_levels) {
    return PassedInput{path, Filled(kLinkLoop, path), true};
  }
  if (!error || error == std::errc::no_such_file_or_directory) {
    return PassedInput{path, Filled(kLinkBroken, path), true};
  }
  return PassedInput{path,
                     Filled(kCannotReachFile, path) +
                         std::string(kReasonSeparator) + ReasonText(error),
                     true};
}

// The path of the file itself, links and "." and ".." resolved, so that a
// file reached twice is known; the path made absolute where it leads to no
// file.
fs::path OwnPath(const fs::path& path) {
  std::error_code error;
  fs::path own = fs::weakly_canonical(path, error);
  if (error) own = fs::absolute(path, error).lexically_normal();
  return error ? path : own;
}

}  // namespace

std::vector<BatchInput> ExpandBatchInputs(const std::vector<std::string>& args,
                                          std::vector<PassedInput>& passed) {
  std::vector<fs::path> paths;
  for (const std::string& arg : args) {
    const fs::path path = PathOf(arg);
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      paths.push_back(path);
      continue;
    }
    std::vector<fs::path> entries;
    fs::directory_iterator it(path, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      const fs::directory_entry& entry = *it;
      if (PassedOver(PathText(entry.path().filename()))) continue;
      std::error_code kind_error;
      if (entry.is_symlink(kind_error)) {
        std::optional<PassedInput> broken = BrokenLink(entry.path());
        if (broken) {
          passed.push_back(std::move(*broken));
          continue;
        }
      }
      if (!entry.is_regular_file(kind_error)) continue;
      entries.push_back(entry.path());
    }
    if (error) {
      passed.push_back({arg,
                        Filled(kCannotReadFolder, arg) +
                            std::string(kReasonSeparator) + ReasonText(error),
                        true});
    }
    std::sort(entries.begin(), entries.end());
    // The files' first bytes, read on the workers: a folder of hundreds of
    // workbooks would otherwise be read one head after another before the
    // first conversion begins.
    std::vector<std::string> kinds(entries.size());
    base::ForEach(entries.size(), [&](size_t k) {
      const std::optional<std::string> head = ReadHead(entries[k], 64 << 10);
      // A file that cannot be opened is an input: its failure is the
      // import's, as when it is named alone.
      if (!head) return;
      if (head->empty()) {
        kinds[k] = importer::kEmptyFileDetail;
      } else {
        const std::string_view kind = NotWorkbookKind(*head);
        if (!kind.empty()) {
          kinds[k] = std::string(kSkipNotWorkbook) +
                     std::string(kSkipKindOpen) + std::string(kind) +
                     std::string(kSkipKindClose);
        }
      }
    });
    for (size_t k = 0; k < entries.size(); ++k) {
      if (kinds[k].empty()) {
        paths.push_back(entries[k]);
      } else {
        passed.push_back({PathText(entries[k]), std::move(kinds[k]), false});
      }
    }
  }
  std::vector<BatchInput> inputs;
  std::map<std::string, int> taken;    // stems in use, letter case ignored
  std::map<std::string, size_t> seen;  // the files' own paths, to inputs
  for (const fs::path& path : paths) {
    const auto [at, added] =
        seen.emplace(PathText(OwnPath(path)), inputs.size());
    if (!added) {
      passed.push_back(
          {PathText(path),
           Filled(kSkipSameFile, PathText(inputs[at->second].path)), false});
      continue;
    }
    const std::string base = PathText(path.stem());
    std::string stem = base;
    for (int n = 2; taken.count(Lower(stem)) != 0; ++n) {
      stem = base + " (" + std::to_string(n) + ")";
    }
    taken[Lower(stem)] = 1;
    inputs.push_back({path, stem});
  }
  return inputs;
}

unsigned BatchJobs(unsigned requested, size_t available_memory,
                   size_t per_input) {
  unsigned jobs = requested != 0 ? requested : base::UsableProcessors();
  const size_t fit = per_input == 0 ? jobs : available_memory / per_input;
  if (fit < jobs) jobs = static_cast<unsigned>(fit);
  return std::max(jobs, 1u);
}

bool RequestBatchStop() {
  if (batch_running == 0) return false;
  stop_requested = 1;
  return true;
}

int RunBatch(const std::vector<std::string>& args, const BatchOptions& options,
             std::ostream& out, std::ostream& err) {
  std::error_code error;
  const fs::path dir = PathOf(options.output_dir);
  fs::create_directories(dir, error);
  std::error_code kind_error;
  if (!fs::is_directory(dir, kind_error)) {
    err << kUsageErrorOpen
        << Filled(kCannotMakeOutputFolder, options.output_dir);
    if (error) err << kReasonSeparator << ReasonText(error);
    err << "\n";
    return 2;
  }
  std::vector<PassedInput> passed;
  const std::vector<BatchInput> inputs = ExpandBatchInputs(args, passed);
  const int year = options.current_year != 0 ? options.current_year
                                             : conversion::CurrentYear();
  const unsigned jobs =
      BatchJobs(options.jobs, base::AvailableMemory(), kInputMemoryBound);

  stop_requested = 0;
  batch_running = 1;
  std::vector<Outcome> outcomes(inputs.size());
  // The identity numbers of each input, indexed as it is converted.
  BatchIds batch_ids(inputs.size(), base::WorkerCount());
  std::vector<char> done(inputs.size(), 0);
  std::atomic<size_t> next{0};
  std::mutex progress_mutex;
  size_t finished = 0;
  const size_t lanes =
      std::min<size_t>(jobs, std::max<size_t>(inputs.size(), 1));
  // Inputs whose outputs wait to be put in place, and how many make a group.
  std::mutex group_mutex;
  std::vector<std::pair<size_t, PendingOutputs>> waiting;
  const size_t group_size = std::clamp<size_t>(2 * lanes, 8, 64);
  const auto commit =
      [&](std::vector<std::pair<size_t, PendingOutputs>>& group) {
        if (group.empty()) return;
        const bool synced = conversion::SyncFileSystem(PathText(dir));
        for (auto& [i, pending] : group) {
          try {
            FinishOutputs(pending, synced, dir);
          } catch (const std::exception& e) {
            pending = PendingOutputs();
            outcomes[i] = FailedOutcome(inputs[i], options, e);
          }
          const std::lock_guard<std::mutex> lock(progress_mutex);
          done[i] = 1;
          ++finished;
          if (options.progress) {
            err << "\r" << finished << "/" << inputs.size() << " "
                << std::flush;
          }
        }
        group.clear();
      };
  const auto lane = [&](size_t) {
    // Many lanes at once share one map of memory: their buffers come from
    // the heap, which each lane's next input reuses, rather than from
    // mappings of their own that every lane would queue to make and undo.
    std::optional<base::HeapBuffersScope> heap_buffers;
    if (lanes > 1) heap_buffers.emplace();
    // With a lane on every processor, an input's own parallel work would
    // only wait for threads busy with other lanes: it stays on this one.
    std::optional<base::OneThreadScope> one_thread;
    if (lanes > 1 && lanes >= base::UsableProcessors()) one_thread.emplace();
    for (;;) {
      if (stop_requested != 0) break;
      const size_t i = next.fetch_add(1);
      if (i >= inputs.size()) break;
      PendingOutputs outputs;
      IdList ids;
      outcomes[i] = ConvertOne(inputs[i], options, year, outputs, ids);
      if (options.notices) batch_ids.Add(i, ids);
      std::vector<std::pair<size_t, PendingOutputs>> group;
      {
        const std::lock_guard<std::mutex> lock(group_mutex);
        waiting.emplace_back(i, std::move(outputs));
        if (waiting.size() >= group_size) group.swap(waiting);
      }
      commit(group);
    }
  };
  base::ForEach(lanes, lane);
  commit(waiting);
  batch_running = 0;
  conversion::SyncFolder(PathText(dir));
  if (options.progress) err << "\r" << std::string(24, ' ') << "\r";

  std::vector<SummaryRow> rows;
  int worst = 0;
  size_t converted = 0, with_problems = 0, failed = 0, skipped = 0, not_run = 0,
         passed_failures = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string path = PathText(inputs[i].path);
    if (done[i] == 0) {
      ++not_run;
      out << path << kLineColon << kLineInterrupted << "\n";
      rows.push_back({path,
                      {},
                      kResultNotRun,
                      {},
                      {},
                      {},
                      std::string(kResultInterrupted)});
      worst = 2;
      continue;
    }
    const Outcome& o = outcomes[i];
    out << SummaryLine(inputs[i], o) << "\n";
    rows.push_back(RowOf(inputs[i], o));
    worst = std::max(worst, o.exit_code);
    (o.exit_code == 0   ? converted
     : o.exit_code == 1 ? with_problems
                        : failed)++;
  }
  for (const PassedInput& p : passed) {
    out << p.path << kLineColon << (p.failure ? kLineFailed : kLineSkipped)
        << p.reason << "\n";
    rows.push_back({p.path,
                    {},
                    p.failure ? kResultFailed : kResultSkipped,
                    {},
                    {},
                    {},
                    p.reason});
    if (p.failure) {
      ++passed_failures;
      ++failed;
      worst = 2;
    } else {
      ++skipped;
    }
  }
  if (options.notices) {
    for (const std::string& line : SharedIdNotices(inputs, batch_ids)) {
      out << line << "\n";
    }
  }
  const fs::path summary = dir / PathOf(std::string(kSummaryName));
  bool summary_written = true;
  try {
    conversion::WriteFileAtomic(PathText(summary), SummaryText(rows));
  } catch (const std::exception& e) {
    summary_written = false;
    worst = 2;
    out << PathText(summary) << kLineColon << kLineFailed << e.what() << "\n";
  }
  out << kTotalOpen << inputs.size() + passed_failures << kTotalFiles
      << converted << kTotalConverted << with_problems << kTotalProblems
      << failed << kTotalFailed;
  if (skipped != 0) out << kTotalComma << skipped << kTotalSkipped;
  if (not_run != 0) out << kTotalComma << not_run << kTotalNotRun;
  if (summary_written) out << kTotalSummary << PathText(summary);
  out << "\n";
  out.flush();
  return worst;
}

}  // namespace cli
