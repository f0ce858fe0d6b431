// OpenDocument spreadsheets (.ods) as LibreOffice and WPS write them: the
// package, and the first table of content.xml streamed through expat.

#include "import/ods/ods_reader.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "import/cells/read_error.h"
#include "import/ods/ods_content.h"
#include "import/ods/ods_document.h"
#include "import/ods/ods_table_scan.h"
#include "import/xml/fast_scan.h"
#include "import/xml/parallel_parse.h"
#include "import/xml/xml_text.h"
#include "import/zip/zip_archive.h"

namespace importer {
namespace {

constexpr std::string_view kOdsMimeType =
    "application/vnd.oasis.opendocument.spreadsheet";

// Thrown through ZipArchive::ReadChunks to stop inflating once the first
// table is done.
struct StopReading {};

void CheckPackage(const ZipArchive& zip) {
  if (zip.Has("mimetype")) {
    std::string mime = zip.ReadAll("mimetype");
    while (!mime.empty() && static_cast<unsigned char>(mime.back()) <= ' ')
      mime.pop_back();
    if (mime != kOdsMimeType &&
        mime != std::string(kOdsMimeType) + "-template") {
      throw ReadError(ReadProblem::kNotWorkbook,
                      "压缩包的类型为“" + mime.substr(0, 100) +
                          "”，不是 OpenDocument 电子表格");
    }
  } else if (!zip.Has("content.xml")) {
    throw ReadError(ReadProblem::kNotWorkbook,
                    "压缩包既不是 Office Open XML 也不是 OpenDocument 工作簿");
  }
  if (!zip.Has("content.xml")) {
    throw ReadError(ReadProblem::kDamaged,
                    "OpenDocument 电子表格中缺少 content.xml");
  }
  if (zip.Has("META-INF/manifest.xml") &&
      zip.ReadAll("META-INF/manifest.xml").find("encryption-data") !=
          std::string::npos) {
    throw ReadError(ReadProblem::kEncrypted,
                    "OpenDocument 电子表格已用密码加密");
  }
}

// Hands the chunks of content.xml to `consume` until it returns false.
void ReadContentChunks(const ZipArchive& zip,
                       const std::function<bool(std::string_view)>& consume) {
  try {
    zip.ReadChunks("content.xml", [&](std::string_view chunk) {
      if (!consume(chunk)) throw StopReading();
    });
  } catch (const StopReading&) {
  }
}

// --- Reading a large table on several threads ---
//
// expat reads about 100 MB a second, and LibreOffice writes some 130 bytes
// of content.xml for each cell, so a sheet of 65,535 records takes over a
// second in one parser. Past the first table's start tag the table's
// content is therefore cut into runs of its direct children (rows, row
// groups), each wrapped in an element that declares the namespaces in
// effect at the table and parsed by its own expat parser on the workers,
// and the rows come back to the emitter in document order (see
// import/xml/parallel_parse.h). Whenever a run holds anything else, or
// fails, the whole document is read again by the one-parser path, which
// then reports exactly what the file holds.

// Thrown to fall back to the one-parser path.
struct NeedSequential {};

// The threads from which a table's runs are parsed on the workers. Its
// content is inflated and cut on one worker, and each run's rows (a text
// for every cell) are made on the thread that parses it and let go on the
// taking thread: with two to four threads parsing, taking waited on the
// one producer and on the heap of the thread that made the rows, and a
// 65,535-record table took 0.17 to 0.23 s on 3 and 4 processors against
// 0.15 to 0.16 s in one pass. Below, the taking thread parses each run as
// it takes it while a worker inflates and cuts (0.13 s on 2 to 4
// processors, 0.16 s on 5); from 6 the parsing shared pays as much or
// more (0.11 s on 8).
constexpr unsigned kTableRunsOnWorkersFrom = 6;

constexpr size_t kMaxTagBytes = size_t{16} << 20;
constexpr std::string_view kWrapperClose = "</e2x:w>";

std::string EscapeAttribute(std::string_view v) {
  std::string out;
  for (const char c : v) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

class RunCollector : public RowReceiver {
 public:
  void Row(OdsRow& run) override { runs.push_back(std::move(run)); }
  std::vector<OdsRow> runs;
};

// The later tables that hold data, as kOtherTables finds them.
class SheetsSeen : public RowReceiver {
 public:
  void Row(OdsRow& /*run*/) override {}
  void OtherSheetWithData(std::string_view name, bool hidden, uint32_t row,
                          uint32_t column) override {
    sheets.push_back({std::string(name), hidden, row, column});
  }
  std::vector<SheetsInOrder::Other> sheets;
};

// Parses one run of table content, wrapped as above: the general path, the
// scanner first and expat for what it leaves.
std::vector<OdsRow> ParseTableRunInGeneral(
    const std::string& run,
    const std::shared_ptr<const OdsCurrencyStyles>& styles) {
  const auto parse = [&](bool scanned) {
    RunCollector collector;
    OdsContentReader reader(collector, OdsContentReader::Mode::kTablePiece,
                            "content.xml",
                            /*utf8=*/true, styles, scanned);
    reader.Feed(run, true);
    return std::move(collector.runs);
  };
  try {
    return parse(true);
  } catch (const ScanRefused&) {
  } catch (const ReadError&) {
  }
  return parse(false);
}

// How a table's children are read: the names they use, the wrapper a run
// of them is parsed in by the general path.
struct TableForm {
  std::string wrapper_open;
  bool usual = false;  // OdsTableScanner reads the children
  bool calcext = false;
};

// One run of table content, wrapped: OdsTableScanner when it reads the run
// whole, else the general path.
std::vector<OdsRow> ParseTableRun(
    const std::string& run, const TableForm& form,
    const std::shared_ptr<const OdsCurrencyStyles>& styles) {
  const size_t open = form.wrapper_open.size();
  if (form.usual && run.size() >= open + kWrapperClose.size()) {
    RunCollector collector;
    OdsTableScanner scanner(collector, styles.get(), form.calcext);
    const std::string_view body = std::string_view(run).substr(
        open, run.size() - open - kWrapperClose.size());
    const OdsTableScanner::Result read = scanner.Scan(body);
    if (read.stop == OdsTableScanner::Stop::kMore && read.used == body.size() &&
        scanner.AtTableLevel()) {
      return std::move(collector.runs);
    }
  }
  return ParseTableRunInGeneral(run, styles);
}

// The position of the '>' that ends the tag opened at `at`, quotes
// skipped, or npos when the text ends first.
size_t TagEnd(std::string_view text, size_t at) {
  char quote = 0;
  for (size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The name in a tag, from `from` to the first blank, '/' or '>'.
std::string_view TagName(std::string_view tag, size_t from) {
  size_t end = from;
  while (end < tag.size() && tag[end] != '>' && tag[end] != '/' &&
         static_cast<unsigned char>(tag[end]) > ' ') {
    ++end;
  }
  return tag.substr(from, end - from);
}

// The opening tag of the wrapper of pieces: the namespaces in effect at the
// table, innermost declaration winning.
std::string WrapperTag(
    const std::vector<std::pair<std::string, std::string>>& bindings) {
  std::map<std::string, std::string> in_effect;
  for (const auto& [prefix, uri] : bindings) in_effect[prefix] = uri;
  std::string open = "<e2x:w xmlns:e2x=\"urn:e2x\"";
  for (const auto& [prefix, uri] : in_effect) {
    if (prefix == "e2x") throw NeedSequential();
    open += prefix.empty() ? " xmlns" : " xmlns:" + prefix;
    open += "=\"" + EscapeAttribute(uri) + "\"";
  }
  return open + ">";
}

// The styles of styles.xml, which cells of content.xml may name. They only
// tell currency formats: a package without them, or with a broken styles
// part, is read without.
std::shared_ptr<const OdsCurrencyStyles> ReadStyles(const ZipArchive& zip) {
  if (!zip.Has("styles.xml")) return nullptr;
  RunCollector no_rows;
  OdsContentReader reader(no_rows, OdsContentReader::Mode::kStyles,
                          "styles.xml", /*utf8=*/false);
  try {
    bool more = true;
    zip.ReadChunks("styles.xml", [&](std::string_view chunk) {
      if (more) more = reader.Feed(chunk, false);
    });
    if (more) reader.Feed({}, true);
  } catch (const ReadError&) {
    return nullptr;
  }
  return reader.styles();
}

// What takes the first table's content, from right after its start tag.
class TableBody {
 public:
  virtual ~TableBody() = default;
  // Returns false once the table's end tag has come; Rest() then holds it
  // and the bytes after it.
  virtual bool Feed(std::string_view bytes) = 0;
  virtual std::string_view Rest() const = 0;
};

// The content cut into runs for the workers.
class CutTable : public TableBody {
 public:
  CutTable(RunCutter::Form form, const std::function<void(std::string)>& add)
      : cutter_(std::move(form), add) {}
  bool Feed(std::string_view bytes) override { return cutter_.Feed(bytes); }
  std::string_view Rest() const override { return cutter_.Rest(); }

 private:
  RunCutter cutter_;
};

constexpr std::string_view kRowEnd = "</table:table-row>";
// An unfinished child of the table kept across pieces; a longer one is
// left to the one-parser path.
constexpr size_t kMaxCarry = size_t{32} << 20;

// The content read by OdsTableScanner as it comes, on this thread, its rows
// straight to the emitter. A row the scanner does not read goes to the
// general path on its own, wrapped as a run; anything else it does not
// read throws NeedSequential.
class ScannedTable : public TableBody {
 public:
  ScannedTable(RowEmitter& emitter, const TableForm& form,
               std::shared_ptr<const OdsCurrencyStyles> styles)
      : emitter_(emitter),
        form_(form),
        styles_(std::move(styles)),
        scanner_(emitter, styles_.get(), form.calcext) {}

  bool Feed(std::string_view bytes) override {
    if (!carry_.empty()) {
      // The child begun in the pieces before is finished first, from the
      // bytes up to the next row's end, so that the rest is read in place.
      const size_t end = bytes.find(kRowEnd);
      const size_t take =
          end == std::string_view::npos ? bytes.size() : end + kRowEnd.size();
      carry_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      // A long child is read again only once its bytes have doubled.
      if (end == std::string_view::npos && carry_.size() < retry_at_) {
        return true;
      }
      if (!Settle()) {
        rest_.append(bytes);
        return false;
      }
      if (!carry_.empty()) {
        carry_.append(bytes);
        return carry_.size() < retry_at_ || Settle();
      }
    }
    const size_t used = Take(bytes);
    if (ended_) {
      rest_.assign(bytes.substr(used));
      return false;
    }
    carry_.assign(bytes.substr(used));
    Kept();
    return true;
  }
  std::string_view Rest() const override { return rest_; }

 private:
  // Reads the whole children at the start of `data`; returns the bytes
  // they take.
  size_t Take(std::string_view data) {
    size_t at = 0;
    for (;;) {
      const OdsTableScanner::Result read = scanner_.Scan(data.substr(at));
      at += read.used;
      if (read.stop == OdsTableScanner::Stop::kEnded) {
        ended_ = true;
        return at;
      }
      if (read.stop == OdsTableScanner::Stop::kMore) return at;
      const std::string_view rest = data.substr(at);
      if (rest.substr(0, 16) != "<table:table-row") throw NeedSequential();
      const size_t end = rest.find(kRowEnd);
      if (end == std::string_view::npos) return at;  // when more has come
      const size_t cut = end + kRowEnd.size();
      std::string run = form_.wrapper_open;
      run.append(rest.substr(0, cut));
      run.append(kWrapperClose);
      std::vector<OdsRow> rows;
      try {
        rows = ParseTableRunInGeneral(run, styles_);
      } catch (const ReadError&) {
        throw NeedSequential();  // which says exactly what is wrong
      }
      for (OdsRow& row : rows) emitter_.Row(row);
      at += cut;
    }
  }
  // Reads what carry_ holds whole; false once the table has ended.
  bool Settle() {
    const size_t used = Take(carry_);
    if (ended_) {
      rest_ = carry_.substr(used);
      carry_.clear();
      return false;
    }
    carry_.erase(0, used);
    Kept();
    return true;
  }
  void Kept() {
    if (carry_.size() > kMaxCarry) throw NeedSequential();
    retry_at_ = 2 * carry_.size();
  }

  RowEmitter& emitter_;
  const TableForm& form_;
  const std::shared_ptr<const OdsCurrencyStyles> styles_;
  OdsTableScanner scanner_;
  std::string carry_;
  size_t retry_at_ = 0;
  std::string rest_;
  bool ended_ = false;
};

// The first table of content.xml: its content read past the prologue by
// OdsTableScanner on this thread (one processor) or cut into runs parsed
// on the workers (`parallel`). Throws NeedSequential or CannotCut when the
// document does not suit that, possibly after the rows of earlier runs
// reached the sink (reading again delivers them again, unchanged);
// ReadError as the one-parser path does. `delivered` tells, in the end,
// whether rows reached the sink.
void ReadContentByTable(
    const ZipArchive& zip, CellSink& sink,
    const std::shared_ptr<const OdsCurrencyStyles>& common_styles,
    bool parallel, bool& delivered) {
  RowEmitter emitter(sink);
  struct NoteDelivered {
    const RowEmitter& emitter;
    bool& delivered;
    ~NoteDelivered() { delivered = emitter.Delivered(); }
  } note{emitter, delivered};
  RunCollector no_rows;  // the prologue holds no rows of the first table
  OdsContentReader prologue(no_rows, OdsContentReader::Mode::kFindTable,
                            "content.xml",
                            /*utf8=*/false, common_styles);
  // The styles before the table and the form of its children, set before
  // the first run is parsed.
  std::shared_ptr<const OdsCurrencyStyles> styles;
  TableForm form;
  using Pipeline = RunPipeline<std::vector<OdsRow>>;
  // The tables after the first, looked into for data on the producing
  // thread, and told to the sink once the rows are all in.
  SheetsSeen tables;
  bool found = false;
  const auto produce = [&](const Pipeline::Add* add) {
    std::unique_ptr<TableBody> body;
    std::string start_tag;  // the table's start tag, once it has begun
    bool done = false;
    // After the table: the tables that follow, looked into for data by a
    // parser of their own; a failure there ends only the looking.
    std::optional<OdsContentReader> others;
    bool looking = true;
    auto look = [&](std::string_view bytes) {
      if (!looking) return;
      try {
        looking = others->Feed(bytes, false);
      } catch (const ReadError&) {
        looking = false;
      }
    };
    std::string table_end_tag;
    // What follows the table's end tag in the bytes the body has seen.
    auto after_end_tag = [&]() {
      const std::string_view rest = body->Rest();
      return rest.substr(std::min(rest.size(), table_end_tag.size()));
    };
    auto begin_looking = [&](std::string_view rest) {
      others.emplace(tables, OdsContentReader::Mode::kOtherTables,
                     "content.xml", /*utf8=*/true);
      others->set_hidden_table_styles(prologue.hidden_table_styles());
      look(WrapperTag(prologue.Bindings()));
      look(rest);
    };
    uint64_t fed = 0;
    std::string previous;  // the chunk before, should the table's tag span both
    // The table's start tag, with what follows it in the bytes so far.
    auto begin_table = [&](std::string_view bytes) {
      start_tag.append(bytes);
      const size_t gt = TagEnd(start_tag, 0);
      if (gt == std::string::npos) {
        if (start_tag.size() > kMaxTagBytes) throw NeedSequential();
        return;
      }
      if (start_tag[gt - 1] == '/') {  // an empty table
        done = true;
        begin_looking(std::string_view(start_tag).substr(gt + 1));
        return;
      }
      const std::string name(TagName(start_tag, 1));
      const std::string prefix = name.substr(0, name.find(':') + 1);
      table_end_tag = "</" + name + ">";
      const std::vector<std::pair<std::string, std::string>> bindings =
          prologue.Bindings();
      form.wrapper_open = WrapperTag(bindings);
      form.usual = OdsUsualPrefixes(bindings) && name == "table:table";
      form.calcext = OdsCalcExtBound(bindings);
      styles = prologue.styles();
      if (add != nullptr) {
        RunCutter::Form cut{
            form.wrapper_open, std::string(kWrapperClose), table_end_tag, {}};
        for (const char* child : {"table-row", "table-row-group",
                                  "table-header-rows", "table-rows"}) {
          cut.child_ends.push_back("</" + prefix + child + ">");
        }
        body = std::make_unique<CutTable>(std::move(cut), *add);
      } else {
        if (!form.usual) throw NeedSequential();
        body = std::make_unique<ScannedTable>(emitter, form, styles);
      }
      done = !body->Feed(std::string_view(start_tag).substr(gt + 1));
      std::string().swap(start_tag);
      if (done) begin_looking(after_end_tag());
    };
    auto feed_table = [&](std::string_view bytes) {
      if (done) {
        look(bytes);
      } else if (body) {
        done = !body->Feed(bytes);
        if (done) begin_looking(after_end_tag());
      } else {
        begin_table(bytes);
      }
    };
    ReadContentChunks(zip, [&](std::string_view chunk) {
      if (found) {
        feed_table(chunk);
        return !done || looking;
      }
      if (fed == 0) {
        const std::string encoding = DeclaredEncoding(chunk, /*html=*/false);
        if ((!encoding.empty() && encoding != "utf-8") ||
            chunk.substr(0, 2) == "\xFF\xFE" ||
            chunk.substr(0, 2) == "\xFE\xFF") {
          throw NeedSequential();
        }
      }
      if (prologue.Feed(chunk, false)) {
        fed += chunk.size();
        previous.assign(chunk);
        return true;
      }
      if (!prologue.table_offset()) throw NeedSequential();
      found = true;
      const uint64_t at = *prologue.table_offset();
      if (at >= fed) {
        if (at - fed > chunk.size()) throw NeedSequential();
        feed_table(chunk.substr(at - fed));
      } else {
        if (fed - at > previous.size()) throw NeedSequential();
        feed_table(
            std::string_view(previous).substr(previous.size() - (fed - at)));
        feed_table(chunk);
      }
      return !done || looking;
    });
    if (!found) {
      prologue.Feed({}, true);
      prologue.CheckFound();
      return;
    }
    // The content ended before the table did: let the one-parser path say
    // what is wrong.
    if (!done) throw NeedSequential();
  };
  if (parallel) {
    Pipeline pipeline(
        [&styles, &form](const std::string& run) {
          return ParseTableRun(run, form, styles);
        },
        [&emitter](std::vector<OdsRow> runs) {
          for (OdsRow& run : runs) emitter.Row(run);
        },
        RunWorkers() >= kTableRunsOnWorkersFrom
            ? Pipeline::Parsing::kOnWorkers
            : Pipeline::Parsing::kByTheTaker);
    // Inflating and cutting go on a worker while this thread takes the rows.
    pipeline.Run([&](const Pipeline::Add& add) { produce(&add); });
  } else {
    produce(nullptr);
  }
  if (!found) return;
  sink.SheetRead(prologue.table_name(), prologue.table_hidden());
  for (const SheetsInOrder::Other& other : tables.sheets) {
    sink.OtherSheetWithData(other.name, other.hidden, other.row, other.column);
  }
}

}  // namespace

void ReadOds(std::string_view bytes, CellSink& sink,
             const SheetChoice& choice) {
  const ZipArchive zip(bytes);
  CheckPackage(zip);
  const std::shared_ptr<const OdsCurrencyStyles> styles = ReadStyles(zip);
  // The runs on the workers for a large table, else OdsTableScanner on this
  // thread; the one parser for what they leave. Each reading again stores
  // the cells delivered before it once more: the scanner follows failed
  // runs only when they delivered none.
  const bool runs = WorthRuns(zip.DeclaredSize("content.xml"));
  bool delivered = false;
  // A table other than the first is read by the one parser.
  for (const bool parallel : {true, false}) {
    if (!choice.IsFirst()) break;
    if (parallel && !runs) continue;
    if (!parallel && delivered) break;
    try {
      ReadContentByTable(zip, sink, styles, parallel, delivered);
      return;
    } catch (const NeedSequential&) {
    } catch (const CannotCut&) {
    } catch (const std::bad_alloc&) {
      // The one parser needs less memory than the runs under way.
    } catch (const ReadError&) {
      // Cells already delivered are delivered again, with the same values.
    }
  }
  const auto read = [&](bool scanned) {
    ReadOdsContent(
        [&](const std::function<bool(std::string_view)>& piece) {
          ReadContentChunks(zip, piece);
        },
        "content.xml", /*utf8=*/false, sink, styles, scanned, choice);
  };
  // The fast scanner first; expat for what it leaves, and to say exactly
  // what is wrong. Cells the scanner delivered are delivered again, with
  // the same values.
  try {
    read(true);
    return;
  } catch (const ScanRefused&) {
  } catch (const ReadError&) {
  }
  read(false);
}

bool LooksLikeFlatOds(std::string_view bytes) {
  return RootElementName(bytes) == "office:document";
}

void ReadFlatOds(std::string_view bytes, CellSink& sink,
                 const SheetChoice& choice, const PassedBytes& passed) {
  ReadOdsContent(
      [&](const std::function<bool(std::string_view)>& piece) {
        DecodeMarkupInSteps(bytes, /*html=*/false, passed, piece);
      },
      "OpenDocument 文档", /*utf8=*/true, sink, nullptr, false, choice);
}

}  // namespace importer
