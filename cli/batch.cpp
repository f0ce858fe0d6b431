#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <exception>
#include <fstream>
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
#include "base/processors.h"
#include "base/workers.h"
#include "conversion/build_xml.h"
#include "conversion/check_field.h"
#include "conversion/hints.h"
#include "conversion/notice_texts.h"
#include "conversion/notices.h"
#include "conversion/record_table.h"
#include "conversion/saved_file.h"
#include "conversion/strip_blanks.h"
#include "conversion/texts.h"
#include "export/marked_workbook.h"
#include "import/import_result.h"
#include "import/sniff.h"
#include "import/worksheet_import.h"

#ifdef _WIN32
#include <windows.h>
#endif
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
// there is one, so that a text is not judged by a character cut in two.
std::string ReadHead(const fs::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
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

// True when a folder's file, by its first bytes, is a workbook the import
// reads: a container it knows, markup, or text whose first line is
// delimited.
bool LooksLikeWorkbook(std::string_view head) {
  switch (importer::SniffFile(head)) {
    case importer::FileKind::kUnknown:
      return false;
    case importer::FileKind::kMarkup:
      return !IsOwnDocument(head);
    case importer::FileKind::kText: {
      const std::string_view first_line = head.substr(0, head.find('\n'));
      return first_line.find_first_of(",\t") != std::string_view::npos ||
             (head.size() >= 2 && (head[0] == '\xFF' || head[0] == '\xFE'));
    }
    default:
      return true;
  }
}

bool PassedOver(const std::string& name) {
  return name.empty() || name[0] == '.' || name.rfind("~$", 0) == 0 ||
         EndsWith(name, kProblemsEnding) || EndsWith(name, kNoticesEnding) ||
         EndsWith(Lower(name), kMarkedEnding);
}

size_t AvailableMemory() {
#ifdef _WIN32
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    return static_cast<size_t>(status.ullAvailPhys);
  }
#else
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  size_t kilobytes = 0;
  std::string unit;
  while (meminfo >> key >> kilobytes >> unit) {
    if (key == "MemAvailable:") return kilobytes * 1024;
  }
#endif
  return std::numeric_limits<size_t>::max();
}

// The identity numbers of an input's records, entry i for sheet row i + 2,
// in one block of text (a batch holds millions of them).
class IdList {
 public:
  void Reserve(size_t entries) {
    ends_.reserve(entries);
    hashes_.reserve(entries);
  }
  void Add(std::string_view id) {
    text_.append(id);
    ends_.push_back(text_.size());
    hashes_.push_back(HashOf(id));
  }
  // A hash of entry i, made while its input was converted.
  uint32_t Hash(size_t i) const { return hashes_[i]; }
  static uint32_t HashOf(std::string_view id) {
    const size_t h = std::hash<std::string_view>()(id);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  size_t size() const { return ends_.size(); }
  std::string_view operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }

 private:
  std::string text_;
  std::vector<size_t> ends_;
  std::vector<uint32_t> hashes_;
};

// What became of one input.
struct Outcome {
  int exit_code = 0;  // 0 converted, 1 problems, 2 failed
  size_t records = 0;
  size_t problems = 0;
  std::string failure;
  std::vector<std::string> notices;
  std::string marked_failure;  // why the marked workbook was not written
  // Identity numbers of the records, cleaned as the check cleans them:
  // entry i belongs to sheet row i + 2.
  IdList ids;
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
    throw base::Failure("Cannot remove file \"" + PathText(path) + "\". " +
                        error.message());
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
  pending = PendingOutputs();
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
                        int year) {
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
    return std::string();
  } catch (const std::bad_alloc&) {
    return conversion::WithPath(conversion::kOutOfMemorySaving, PathText(path));
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Converts one input; its outputs are left in `pending`.
Outcome ConvertOne(const BatchInput& input, const BatchOptions& options,
                   int year, PendingOutputs& pending) {
  Outcome outcome;
  const fs::path dir = PathOf(options.output_dir);
  try {
    try {
      conversion::BuildXMLResult result;
      auto xml_file = std::make_unique<conversion::AtomicFileWriter>(
          PathText(XmlOutput(dir, input)));
      conversion::FileSavedSink sink(*xml_file);
      {
        importer::ImportResult imported =
            importer::ImportWorkbookWithNotices(PathText(input.path));
        const conversion::RecordTable& table = imported.table;
        outcome.records = static_cast<size_t>(table.RowCount() - 1);
        outcome.ids.Reserve(outcome.records);
        std::string room;
        for (int r = 1; r < table.RowCount(); ++r) {
          outcome.ids.Add(conversion::StripBlanks(table.Cell(2, r), room));
        }
        result = conversion::BuildXML(table, year,
                                      conversion::XmlForm::kSavedBytes, &sink);
        if (options.notices || options.marked) {
          std::vector<conversion::Notice> notices = std::move(imported.notices);
          std::vector<conversion::Notice> hints = conversion::FindHints(
              table, imported.long_numbers, result.plain_rows);
          if (options.notices) {
            AddNoticeLines(notices, outcome.notices);
            AddNoticeLines(hints, outcome.notices);
          }
          if (options.marked) {
            notices.insert(notices.end(), hints.begin(), hints.end());
            outcome.marked_failure = WriteMarked(
                dir / PathOf(input.stem + std::string(kMarkedEnding)), table,
                result, notices, imported.unread, year);
          }
        }
      }
      if (result.document) {
        sink.Check();
        pending = PrepareOutputs(dir, input, &result, nullptr, outcome.notices,
                                 std::move(xml_file));
        outcome.exit_code = 0;
      } else {
        outcome.problems = ProblemCount(result);
        pending =
            PrepareOutputs(dir, input, nullptr, &result.lines, outcome.notices);
        outcome.exit_code = 1;
      }
      return outcome;
    } catch (const std::bad_alloc&) {
      throw base::Failure(conversion::WithPath(
          conversion::kOutOfMemoryConverting, PathText(input.path)));
    }
  } catch (const std::exception& e) {
    pending = PendingOutputs();
    return FailedOutcome(input, options, e);
  }
}

std::string SummaryLine(const BatchInput& input, const Outcome& o) {
  const std::string name = PathText(input.path);
  if (o.exit_code == 2) return name + "：失败：" + o.failure;
  std::string line = name + "：" + std::to_string(o.records) + " 条记录";
  line += o.exit_code == 0 ? "，已转换"
                           : "，" + std::to_string(o.problems) + " 个问题";
  if (!o.notices.empty()) {
    line += "，" + std::to_string(o.notices.size()) + " 条提示";
  }
  if (!o.marked_failure.empty()) line += "；" + o.marked_failure;
  return line;
}

// Identity numbers that stand in more than one input, each with every file
// and row where it stands, as notice lines; at most kMaxSharedIds numbers,
// then a count of the rest.
std::vector<std::string> SharedIdNotices(const std::vector<BatchInput>& inputs,
                                         const std::vector<Outcome>& outcomes) {
  // Every number once, found through a table of its own (open addressing:
  // a batch of hundreds of inputs holds millions of numbers, and one
  // allocation for each would be most of the work). The numbers are split
  // by hash among the workers, each looking at all inputs in order for its
  // own: each number is then in one part, with the place it was first seen.
  struct Number {
    std::string_view id;
    uint32_t first_input;
    uint32_t first_row;
    bool shared = false;  // also stands in another input
    int32_t listed = -1;  // its place among the listed numbers
  };
  struct Part {
    std::vector<Number> numbers;
    std::vector<uint32_t> table;  // index + 1 into numbers; 0 free
    // The places of the part's listed numbers, in input and row order.
    std::vector<std::vector<std::pair<size_t, size_t>>> places;
  };
  size_t total = 0;
  for (const Outcome& o : outcomes) total += o.ids.size();
  const size_t part_count =
      std::clamp<size_t>(total / 65536, 1, base::WorkerCount());
  std::vector<Part> parts(part_count);
  const auto part_of = [part_count](uint32_t hash) {
    return (hash >> 24) % part_count;
  };
  // The number of `id` (of hash `hash`) in `part`, made when new.
  const auto find = [](Part& part, std::string_view id, uint32_t hash,
                       size_t input, size_t row) -> Number& {
    const size_t mask = part.table.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const uint32_t at = part.table[slot];
      if (at == 0) {
        part.numbers.push_back(
            {id, static_cast<uint32_t>(input), static_cast<uint32_t>(row)});
        part.table[slot] = static_cast<uint32_t>(part.numbers.size());
        return part.numbers.back();
      }
      if (part.numbers[at - 1].id == id) return part.numbers[at - 1];
    }
  };
  base::ForEach(part_count, [&](size_t p) {
    Part& part = parts[p];
    size_t slots = 16;
    while (slots < 2 * (total / part_count + 1)) slots *= 2;
    part.table.assign(slots, 0);
    for (size_t i = 0; i < outcomes.size(); ++i) {
      const IdList& ids = outcomes[i].ids;
      for (size_t r = 0; r < ids.size(); ++r) {
        const std::string_view id = ids[r];
        if (id.empty() || part_of(ids.Hash(r)) != p) continue;
        if (part.numbers.size() + 1 > slots / 2) {
          // More numbers than the part's share: a larger table.
          slots *= 2;
          part.table.assign(slots, 0);
          for (size_t n = 0; n < part.numbers.size(); ++n) {
            size_t slot = IdList::HashOf(part.numbers[n].id) & (slots - 1);
            while (part.table[slot] != 0) slot = (slot + 1) & (slots - 1);
            part.table[slot] = static_cast<uint32_t>(n + 1);
          }
        }
        Number& number = find(part, id, ids.Hash(r), i, r);
        if (number.first_input != i) number.shared = true;
      }
    }
  });
  // The shared numbers in order of first sight; the first kMaxSharedIds
  // are listed.
  std::vector<Number*> shared_numbers;
  for (Part& part : parts) {
    for (Number& number : part.numbers) {
      if (number.shared) shared_numbers.push_back(&number);
    }
  }
  const size_t shared = shared_numbers.size();
  const auto first_seen = [](const Number* a, const Number* b) {
    return a->first_input != b->first_input ? a->first_input < b->first_input
                                            : a->first_row < b->first_row;
  };
  const size_t listed = std::min(shared, kMaxSharedIds);
  std::partial_sort(shared_numbers.begin(), shared_numbers.begin() + listed,
                    shared_numbers.end(), first_seen);
  shared_numbers.resize(listed);
  for (size_t k = 0; k < listed; ++k) {
    shared_numbers[k]->listed = static_cast<int32_t>(k);
  }
  std::vector<std::vector<std::pair<size_t, size_t>>> places(listed);
  if (listed > 0) {
    // Each listed number's places, found by its own part.
    base::ForEach(part_count, [&](size_t p) {
      Part& part = parts[p];
      for (size_t i = 0; i < outcomes.size(); ++i) {
        const IdList& ids = outcomes[i].ids;
        for (size_t r = 0; r < ids.size(); ++r) {
          const std::string_view id = ids[r];
          if (id.empty() || part_of(ids.Hash(r)) != p) continue;
          const Number& number = find(part, id, ids.Hash(r), i, r);
          if (number.listed >= 0) {
            places[static_cast<size_t>(number.listed)].emplace_back(i, r + 2);
          }
        }
      }
    });
  }
  std::vector<std::string> lines;
  for (const Number* listed_number : shared_numbers) {
    const Number& number = *listed_number;
    const auto& at = places[static_cast<size_t>(number.listed)];
    std::string line = std::string(conversion::kNoticePrefix) + "身份证号" +
                       std::string(number.id) + "出现在多个文件中：";
    for (size_t k = 0; k < at.size(); ++k) {
      if (k > 0) line += "，";
      line += PathText(inputs[at[k].first].path) + " 第" +
              std::to_string(at[k].second) + "行";
    }
    lines.push_back(std::move(line));
  }
  if (shared > kMaxSharedIds) {
    lines.push_back(std::string(conversion::kNoticePrefix) + "另有" +
                    std::to_string(shared - kMaxSharedIds) +
                    "个身份证号出现在多个文件中，未列出。");
  }
  return lines;
}

}  // namespace

std::vector<BatchInput> ExpandBatchInputs(const std::vector<std::string>& args,
                                          std::vector<std::string>& skipped) {
  std::vector<fs::path> paths;
  for (const std::string& arg : args) {
    const fs::path path = PathOf(arg);
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      paths.push_back(path);
      continue;
    }
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(path, error)) {
      std::error_code kind_error;
      if (!entry.is_regular_file(kind_error)) continue;
      if (PassedOver(PathText(entry.path().filename()))) continue;
      entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    // The files' first bytes, read on the workers: a folder of hundreds of
    // workbooks would otherwise be read one head after another before the
    // first conversion begins.
    std::vector<char> workbook(entries.size(), 0);
    base::ForEach(entries.size(), [&](size_t k) {
      workbook[k] = LooksLikeWorkbook(ReadHead(entries[k], 64 << 10)) ? 1 : 0;
    });
    for (size_t k = 0; k < entries.size(); ++k) {
      if (workbook[k] != 0) {
        paths.push_back(entries[k]);
      } else {
        skipped.push_back(PathText(entries[k]));
      }
    }
  }
  std::vector<BatchInput> inputs;
  std::map<std::string, int> taken;  // stems in use, letter case ignored
  for (const fs::path& path : paths) {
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
  if (!fs::is_directory(dir, error)) {
    err << "excel2xml: cannot create the output folder \"" << options.output_dir
        << "\"\n";
    return 2;
  }
  std::vector<std::string> skipped;
  const std::vector<BatchInput> inputs = ExpandBatchInputs(args, skipped);
  const int year = options.current_year != 0 ? options.current_year
                                             : conversion::CurrentYear();
  const unsigned jobs =
      BatchJobs(options.jobs, AvailableMemory(), kInputMemoryBound);

  stop_requested = 0;
  batch_running = 1;
  std::vector<Outcome> outcomes(inputs.size());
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
      outcomes[i] = ConvertOne(inputs[i], options, year, outputs);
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

  int worst = 0;
  size_t converted = 0, with_problems = 0, failed = 0, not_run = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (done[i] == 0) {
      ++not_run;
      out << PathText(inputs[i].path) << "：未转换（已中断）\n";
      worst = 2;
      continue;
    }
    const Outcome& o = outcomes[i];
    out << SummaryLine(inputs[i], o) << "\n";
    worst = std::max(worst, o.exit_code);
    (o.exit_code == 0   ? converted
     : o.exit_code == 1 ? with_problems
                        : failed)++;
  }
  for (const std::string& name : skipped) {
    out << name << "：已跳过（不是工作簿）\n";
  }
  out << "共 " << inputs.size() << " 个文件：" << converted << " 个已转换，"
      << with_problems << " 个有问题，" << failed << " 个失败";
  if (!skipped.empty()) out << "，" << skipped.size() << " 个已跳过";
  if (not_run != 0) out << "，" << not_run << " 个未转换";
  out << "\n";
  if (options.notices) {
    for (const std::string& line : SharedIdNotices(inputs, outcomes)) {
      out << line << "\n";
    }
  }
  out.flush();
  return worst;
}

}  // namespace cli
