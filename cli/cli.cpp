/*
 * Parses the command line, then prints help or the version, writes a template workbook, hands a
 * folder run to RunBatch, or converts a single workbook. The single workbook is imported into a
 * table, which is printed as JSON or built into XML whose saved parts go through a SavedSink to a
 * file or a stream. A file is filled in one pass, while standard output gets a checking pass and
 * then a writing pass. Problems and notices go to the error stream, and the handlers at the end of
 * RunExcel2Xml turn exceptions into exit code 2.
 */
#include "cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include "base/failure.h"
#include "base/path_kind.h"
#include "cli/batch.h"
#include "cli/cli_texts.h"
#include "cli/reason_text.h"
#include "conversion/build_xml.h"
#include "conversion/check_field.h"
#include "conversion/hints.h"
#include "conversion/notice_texts.h"
#include "conversion/notices.h"
#include "conversion/saved_file.h"
#include "conversion/texts.h"
#include "export/marked_workbook.h"
#include "export/template_workbook.h"
#include "import/import_texts.h"
#include "import/messages.h"
#include "import/worksheet_import.h"

#ifndef E2X_VERSION
// Used by --version when the build defines no version of its own.
#define E2X_VERSION "0"
#endif

namespace cli {
namespace {

// What Parse found. `inputs` holds every input named, while `input` is set only for a run without
// an output folder. Zero in `jobs`, `current_year` or `sheet.number` means that the option was not
// given.
struct Options {
  std::string input;
  std::vector<std::string> inputs;
  std::string output;
  std::string output_dir;
  unsigned jobs = 0;
  bool table = false;
  bool help = false;
  bool version = false;
  bool notices = true;
  bool strict = false;
  int current_year = 0;
  importer::SheetChoice sheet;
  std::string marked;         // the marked workbook to write
  bool batch_marked = false;  // -d with --marked
  std::string template_file;
};

// Parses `args`; returns an error text for a usage error, empty when fine.
std::string Parse(const std::vector<std::string>& args, Options& options) {
  // With -d, --marked names no file: each input's goes beside its outputs.
  bool batch = false;
  // This needs a pass of its own because -d may follow --marked: in "--marked a.xls -d out", a.xls
  // must already be taken as an input when --marked is read. What follows -- is input, so the scan
  // stops there.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "-d" || a == "--output-dir" || a.rfind("--output-dir=", 0) == 0)
      batch = true;
  }
  // Options with a separate value step `i` past it, so that the value is not read as an argument
  // itself. The test for unknown options has to stay behind the tests for known ones, because it
  // matches anything that starts with a dash.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--table") {
      options.table = true;
    } else if (a == "--marked" && batch) {
      options.batch_marked = true;
    } else if (a == "--marked" || a == "--template") {
      if (i + 1 >= args.size()) return Filled(kNeedsFileName, a);
      (a == "--marked" ? options.marked : options.template_file) = args[++i];
    } else if (a.rfind("--marked=", 0) == 0 && !batch) {
      // With -d this form is not accepted and falls through to the unknown option error, since a
      // batch run has no single marked file to name.
      options.marked = a.substr(9);
    } else if (a.rfind("--template=", 0) == 0) {
      options.template_file = a.substr(11);
    } else if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size()) return Filled(kNeedsFileName, a);
      options.output = args[++i];
    } else if (a == "-d" || a == "--output-dir") {
      if (i + 1 >= args.size()) return Filled(kNeedsFolderName, a);
      options.output_dir = args[++i];
    } else if (a.rfind("--output-dir=", 0) == 0) {
      options.output_dir = a.substr(13);
    } else if (a == "-j" || a.rfind("--jobs=", 0) == 0 ||
               (a.rfind("-j", 0) == 0 && a.size() > 2)) {
      // "-j 4", "-j4" and "--jobs=4" all leave "4" in `n`, so one range check serves the three
      // spellings.
      std::string n;
      if (a == "-j") {
        if (i + 1 >= args.size()) return Filled(kNeedsNumber, a);
        n = args[++i];
      } else {
        n = a.rfind("--jobs=", 0) == 0 ? a.substr(7) : a.substr(2);
      }
      // The order matters: std::stoi throws on an empty or non-numeric text and on a value too
      // large for int, so length and digits are checked first. Four digits give 1 to 9999, and
      // "0000" is refused by the last test.
      if (n.empty() || n.size() > 4 ||
          n.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(n) == 0) {
        return std::string(kJobsRange);
      }
      options.jobs = static_cast<unsigned>(std::stoi(n));
    } else if (a.rfind("--output=", 0) == 0) {
      options.output = a.substr(9);
    } else if (a == "--strict") {
      options.strict = true;
    } else if (a == "--notices=off" || a == "--notices=on") {
      options.notices = a == "--notices=on";
    } else if (a.rfind("--current-year=", 0) == 0) {
      const std::string year = a.substr(15);
      // Exactly four digits, so "26" is refused instead of being read as the year 26.
      if (year.size() != 4 ||
          year.find_first_not_of("0123456789") != std::string::npos) {
        return std::string(kYearForm);
      }
      options.current_year = std::stoi(year);
    } else if (a.rfind("--sheet=", 0) == 0) {
      const std::string n = a.substr(8);
      // At most five digits keeps std::stoi within int, which gives 1 to 99999. Zero has to be
      // refused because it stands for "not given" in the check after the loop.
      if (n.empty() || n.size() > 5 ||
          n.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(n) < 1) {
        return std::string(kSheetRange);
      }
      options.sheet.number = static_cast<uint32_t>(std::stoi(n));
    } else if (a.rfind("--sheet-name=", 0) == 0) {
      options.sheet.name = a.substr(13);
      if (options.sheet.name.empty()) return std::string(kSheetNameEmpty);
    } else if (a == "--") {
      // Everything behind -- is an input, even a name that starts with a dash, so the loop ends
      // here.
      options.inputs.insert(options.inputs.end(), args.begin() + i + 1,
                            args.end());
      break;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Filled(kUnknownOption, a);
    } else {
      // A lone "-" and an empty argument also arrive here and count as inputs.
      options.inputs.push_back(a);
    }
  }
  if (options.sheet.number != 0 && !options.sheet.name.empty()) {
    return std::string(kSheetBoth);
  }
  // Must come before the check for a missing input, because a template is written without one.
  if (!options.template_file.empty()) {
    if (!options.inputs.empty() || batch) {
      return std::string(kTemplateWithInput);
    }
    return std::string();
  }
  if (!options.help && !options.version && options.inputs.empty()) {
    return std::string(kNoInput);
  }
  // Several inputs are allowed here, so this returns before the single-input checks and leaves
  // `input` empty.
  if (!options.output_dir.empty()) {
    if (options.table) return std::string(kTableWithFolder);
    if (!options.output.empty()) return std::string(kOutputWithFolder);
    return std::string();
  }
  if (options.inputs.size() > 1) {
    return std::string(kSeveralInputs);
  }
  // `inputs` can be empty at this point only with --help or --version, which never look at
  // `input`.
  if (!options.inputs.empty()) options.input = options.inputs[0];
  if (options.table && !options.output.empty()) {
    return std::string(kTableWithOutput);
  }
  if (options.table && !options.marked.empty()) {
    return std::string(kTableWithMarked);
  }
  return std::string();
}

// Whether `path` (UTF-8) names a folder, or a link to one.
bool IsFolder(const std::string& path) {
  return base::KindOfPath(path).kind == base::PathKind::kFolder;
}

// Writes `s` as a quoted JSON string. Bytes from 0x20 up, other than the quote and the backslash,
// pass unchanged, so UTF-8 text stays as it is.
void WriteJsonString(std::ostream& out, std::string_view s) {
  std::string json = "\"";
  for (const char c : s) {
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x",
                        static_cast<unsigned char>(c));
          json += buffer;
        } else {
          json.push_back(c);
        }
    }
  }
  json.push_back('"');
  out << json;
}

// Writes one array of strings for each row. Cell takes the column first, then the row. The last
// row gets no comma, and a table without rows gives just the two outer brackets.
void WriteTableJson(std::ostream& out, const conversion::RecordTable& table) {
  out << "[\n";
  for (int r = 0; r < table.RowCount(); ++r) {
    out << " [";
    for (int c = 0; c < table.ColumnCount(); ++c) {
      if (c > 0) out << ", ";
      WriteJsonString(out, table.Cell(c, r));
    }
    out << (r + 1 < table.RowCount() ? "],\n" : "]\n");
  }
  out << "]\n";
}

// The notices and hints, one line each, after whatever else was printed.
// Writes the marked workbook of `table` to `path`; returns the failure's
// text, empty when written.
std::string WriteMarked(const std::string& path,
                        const conversion::RecordTable& table,
                        const conversion::BuildXMLResult& result,
                        const std::vector<conversion::Notice>& notices,
                        const std::vector<conversion::UnreadCell>& unread,
                        int year) {
  // When there is a document these stand in for the problem lines and cells, so the marked
  // workbook then gets only notices and unread cells.
  static const std::vector<std::string> kNoLines;
  static const std::vector<conversion::ProblemCell> kNoCells;
  // Failures become text here instead of passing on, so the caller can still deliver the document
  // or the report. std::bad_alloc is itself a std::exception and has to be caught first.
  try {
    exporter::WriteMarkedWorkbook(
        path,
        {table, result.document ? kNoLines : result.lines,
         result.document ? kNoCells : result.cells, notices, unread, year});
    return std::string();
  } catch (const std::bad_alloc&) {
    return conversion::WithPath(conversion::kOutOfMemorySaving, path);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Also prints the notices that a failed import carries with its exception.
void WriteNotices(std::ostream& err,
                  const std::vector<conversion::Notice>& notices) {
  for (const conversion::Notice& notice : notices) {
    err << conversion::kNoticePrefix << conversion::NoticeText(notice) << "\n";
  }
}

// Takes the saved parts of a pass that only finds whether the table makes
// a document, and keeps none of them.
class DiscardingSink : public conversion::SavedSink {
 public:
  // Returning true lets the conversion run on to the last record.
  bool Take(std::string_view) override { return true; }
};

// Writes the saved parts to a stream as they are made; false once it fails.
class StreamSink : public conversion::SavedSink {
 public:
  // Keeps only a reference, so the stream must outlive the sink.
  explicit StreamSink(std::ostream& out) : out_(out) {}
  bool Take(std::string_view part) override {
    out_.write(part.data(), static_cast<std::streamsize>(part.size()));
    return out_.good();
  }

 private:
  std::ostream& out_;
};

}  // namespace

int RunExcel2Xml(const std::vector<std::string>& args, std::ostream& out,
                 std::ostream& err, bool progress) {
  // This and the next few variables stand outside the try block because the handlers below read
  // them.
  Options options;
  // What memory running out stops: reading the input (which the import
  // says itself), converting it, or saving the document.
  std::string_view out_of_memory = conversion::kOutOfMemoryConverting;
  // The file that an out-of-memory message names: the template or the input at first, the output
  // once saving begins.
  std::string named;
  // What the operator is told beside the output: what was not read, then
  // how to fix the data.
  std::vector<conversion::Notice> notices;
  // Why the marked workbook could not be written, told after the rest.
  std::string marked_failure;
  try {
    const std::string usage_error = Parse(args, options);
    if (!usage_error.empty()) {
      err << kUsageErrorOpen << usage_error << kUsageErrorTail << "\n";
      return 2;
    }
    if (options.help) {
      out << kUsage;
      return 0;
    }
    if (options.version) {
      out << "excel2xml " << E2X_VERSION << "\n";
      return 0;
    }
    if (!options.template_file.empty()) {
      named = options.template_file;
      exporter::WriteTemplateWorkbook(options.template_file);
      return 0;
    }
    if (!options.output_dir.empty()) {
      BatchOptions batch;
      batch.marked = options.batch_marked;
      batch.output_dir = options.output_dir;
      batch.jobs = options.jobs;
      batch.current_year = options.current_year;
      batch.notices = options.notices;
      batch.strict = options.strict;
      batch.sheet = options.sheet;
      batch.progress = progress;
      return RunBatch(options.inputs, batch, out, err);
    }
    // Tested before the output writer is made, so a folder given by mistake leaves no output file
    // behind.
    if (IsFolder(options.input)) {
      err << kUsageErrorOpen << Filled(kFolderNeedsBatch, options.input)
          << kUsageErrorTail << "\n";
      return 2;
    }
    named = options.input;
    conversion::BuildXMLResult result;
    std::optional<conversion::AtomicFileWriter> file;
    std::optional<conversion::FileSavedSink> sink;
    // The writer is made before the import, so an output that cannot be created is reported before
    // a large input is read. `sink` is declared after `file` and is therefore destroyed before the
    // writer it was made from.
    if (!options.output.empty() && !options.table) {
      file.emplace(options.output);
      sink.emplace(*file);
    }
    // Bytes on standard output cannot be taken back when a later record
    // turns out to have a problem, and holding the whole document until
    // then would double the memory of a large table: the first pass only
    // checks, and a second, once the table is known to make a document,
    // writes its lines as they are made.
    DiscardingSink checking;
    // Stays without findings unless --strict is given, so Any() can be tested below without asking
    // for the option again.
    conversion::StrictFindings strict;
    {
      // The imported table lives only in this block, so its memory is given back before the rest
      // of the document is saved.
      importer::ImportResult imported =
          importer::ImportWorkbookWithNotices(options.input, options.sheet);
      // --strict looks at the notices and hints whether or not they are
      // printed.
      if (options.notices || options.strict || !options.marked.empty()) {
        notices = std::move(imported.notices);
      }
      conversion::RecordTable& table = imported.table;
      // The JSON view ends here: nothing is converted, so neither hints nor --strict have an
      // effect on it.
      if (options.table) {
        WriteTableJson(out, table);
        if (options.notices) WriteNotices(err, notices);
        return out.good() ? 0 : 2;
      }
      const int year = options.current_year != 0 ? options.current_year
                                                 : conversion::CurrentYear();
      // With an output file the first pass already writes the document; without one its parts are
      // dropped.
      conversion::SavedSink* const first_sink =
          sink ? static_cast<conversion::SavedSink*>(&*sink) : &checking;
      result = conversion::BuildXML(
          table, year, conversion::XmlForm::kSavedBytes, first_sink);
      if (options.notices || options.strict || !options.marked.empty()) {
        std::vector<conversion::Notice> hints = conversion::FindHints(
            table, imported.long_numbers, result.plain_rows, year);
        notices.insert(notices.end(), std::make_move_iterator(hints.begin()),
                       std::make_move_iterator(hints.end()));
      }
      if (options.strict) strict = conversion::FindStrictFindings(notices);
      // The second pass runs only when nothing stands against the document. `errno` is cleared so
      // that a reason reported later does not stem from an earlier call. Only `saved` is taken
      // over, since the first pass has already settled the rest of the result.
      if (!file && result.document && !strict.Any()) {
        out_of_memory = conversion::kOutOfMemorySaving;
        errno = 0;
        StreamSink writing(out);
        result.saved =
            conversion::BuildXML(table, year, conversion::XmlForm::kSavedBytes,
                                 &writing)
                .saved;
      }
      // Written for a refused table too, before the exit code is chosen. A failure here is only
      // told and does not change that code.
      if (!options.marked.empty()) {
        marked_failure = WriteMarked(options.marked, table, result, notices,
                                     imported.unread, year);
      }
    }
    out_of_memory = conversion::kOutOfMemorySaving;
    if (!options.output.empty()) named = options.output;
    // Notices gathered just for --strict or --marked have served by now and must not be printed
    // under --notices=off.
    if (!options.notices) notices.clear();
    // The table has problems or --strict refuses it. The report comes first, then the notices, the
    // reason for the refusal and the marked workbook's failure. Returning here skips Commit, so no
    // output file is put in place.
    if (!result.document || strict.Any()) {
      if (!result.document) {
        for (const std::string& line : result.lines) err << line << "\n";
      }
      WriteNotices(err, notices);
      if (strict.Any()) err << conversion::StrictRefusal(strict) << "\n";
      if (!marked_failure.empty()) err << marked_failure << "\n";
      return 1;
    }
    const std::vector<std::string>& parts = result.saved;
    if (file) {
      // The sink took the earlier parts during the conversion, so these remaining ones must follow
      // them, and Commit comes last, when the file is complete.
      sink->Check();
      for (const std::string& part : parts) file->Write(part);
      file->Commit();
    } else {
      // The parts the writing pass did not give to the stream: its tail.
      if (out.good()) {
        for (const std::string& part : parts) {
          out.write(part.data(), static_cast<std::streamsize>(part.size()));
        }
      }
      // A buffered stream may fail only when it is flushed, so the state is tested after this.
      out.flush();
      if (!out.good()) {
        // Saved before anything is written to `err`, since that output may change errno. Zero
        // means no reason is known, and none is added.
        const int error = errno;
        err << "excel2xml: " << conversion::kStreamWriteError
            << kReasonSeparator << kStandardOutput;
        if (error != 0) err << kReasonSeparator << ReasonText(error);
        err << "\n";
        return 2;
      }
    }
    WriteNotices(err, notices);
    if (!marked_failure.empty()) err << marked_failure << "\n";
    return 0;
  } catch (const importer::ImportFailure& e) {
    // Handlers are tried in order, so this one, which also prints the notices gathered before the
    // import stopped, stays ahead of the broader ones.
    err << e.what() << "\n";
    if (options.notices) WriteNotices(err, e.notices());
    return 2;
  } catch (const base::Failure& e) {
    err << e.what() << "\n";
    return 2;
  } catch (const std::bad_alloc&) {
    // Must precede the std::exception handler, which would otherwise take it and lose what was
    // being done and to which file.
    err << conversion::WithPath(out_of_memory, named) << "\n";
    return 2;
  } catch (const std::exception& e) {
    err << "excel2xml: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace cli
