#include "cli/cli.h"

#include <cstdio>
#include <exception>
#include <iterator>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "cli/batch.h"
#include "conversion/build_xml.h"
#include "conversion/check_field.h"
#include "conversion/hints.h"
#include "conversion/notice_texts.h"
#include "conversion/notices.h"
#include "conversion/saved_file.h"
#include "conversion/texts.h"
#include "export/marked_workbook.h"
#include "export/template_workbook.h"
#include "import/worksheet_import.h"

#ifndef E2X_VERSION
#define E2X_VERSION "0"
#endif

namespace cli {
namespace {

constexpr std::string_view kUsage =
    "Usage: excel2xml [-o FILE] [--table] [--marked FILE.xlsx] INPUT\n"
    "       excel2xml -d DIR [-j N] [--marked] INPUT...\n"
    "       excel2xml --template FILE.xlsx\n"
    "Converts the first worksheet of INPUT (.xls, .xlsx, .xlsm, .et, .ods,\n"
    "CSV, or a web page saved as .xls) into the exam registration XML (GBK).\n"
    "\n"
    "  -o FILE          write the XML to FILE instead of standard output\n"
    "  --table          print the imported record table as JSON and stop\n"
    "  -d DIR           convert every INPUT (a folder: the workbooks in it)\n"
    "                   into DIR: NAME.xml, or NAME.problems.txt\n"
    "  -j N             convert N inputs at once (default: one a processor)\n"
    "  --marked FILE.xlsx  also write a copy of the records with every "
    "problem\n"
    "                   and hint marked at its cell, and a list of them, to\n"
    "                   send back to whoever filled them in; with -d, write\n"
    "                   NAME.problems.xlsx beside NAME.problems.txt (and\n"
    "                   beside NAME.xml when there are hints)\n"
    "  --template FILE.xlsx  write a blank workbook to fill in, with the\n"
    "                   headings, drop-down lists and rules, and stop\n"
    "  --current-year=YYYY  check birth years against YYYY, not this year\n"
    "  --notices=off    leave out the notices and hints on standard error\n"
    "                   (what was not read, how to fix the data; lines\n"
    "                   beginning \"提示：\")\n"
    "  --help           show this help\n"
    "  --version        show the version\n"
    "\n"
    "Exit codes: 0 converted, 1 problems in the data (listed on standard\n"
    "error, at most 100,000 of them, then how many more there are), 2 the\n"
    "input could not be read or the output not written.\n";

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
  int current_year = 0;
  std::string marked;         // the marked workbook to write
  bool batch_marked = false;  // -d with --marked
  std::string template_file;
};

// Parses `args`; returns an error text for a usage error, empty when fine.
std::string Parse(const std::vector<std::string>& args, Options& options) {
  // With -d, --marked names no file: each input's goes beside its outputs.
  bool batch = false;
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "-d" || a == "--output-dir" || a.rfind("--output-dir=", 0) == 0)
      batch = true;
  }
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
      if (i + 1 >= args.size()) return "option " + a + " needs a file name";
      (a == "--marked" ? options.marked : options.template_file) = args[++i];
    } else if (a.rfind("--marked=", 0) == 0 && !batch) {
      options.marked = a.substr(9);
    } else if (a.rfind("--template=", 0) == 0) {
      options.template_file = a.substr(11);
    } else if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size()) return "option " + a + " needs a file name";
      options.output = args[++i];
    } else if (a == "-d" || a == "--output-dir") {
      if (i + 1 >= args.size()) return "option " + a + " needs a folder name";
      options.output_dir = args[++i];
    } else if (a.rfind("--output-dir=", 0) == 0) {
      options.output_dir = a.substr(13);
    } else if (a == "-j" || a.rfind("--jobs=", 0) == 0 ||
               (a.rfind("-j", 0) == 0 && a.size() > 2)) {
      std::string n;
      if (a == "-j") {
        if (i + 1 >= args.size()) return "option -j needs a number";
        n = args[++i];
      } else {
        n = a.rfind("--jobs=", 0) == 0 ? a.substr(7) : a.substr(2);
      }
      if (n.empty() || n.size() > 4 ||
          n.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(n) == 0) {
        return "-j takes a number from 1 to 9999";
      }
      options.jobs = static_cast<unsigned>(std::stoi(n));
    } else if (a.rfind("--output=", 0) == 0) {
      options.output = a.substr(9);
    } else if (a == "--notices=off" || a == "--notices=on") {
      options.notices = a == "--notices=on";
    } else if (a.rfind("--current-year=", 0) == 0) {
      const std::string year = a.substr(15);
      if (year.size() != 4 ||
          year.find_first_not_of("0123456789") != std::string::npos) {
        return "--current-year takes a four-digit year";
      }
      options.current_year = std::stoi(year);
    } else if (a == "--") {
      options.inputs.insert(options.inputs.end(), args.begin() + i + 1,
                            args.end());
      break;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return "unknown option " + a;
    } else {
      options.inputs.push_back(a);
    }
  }
  if (!options.template_file.empty()) {
    if (!options.inputs.empty() || batch) {
      return "--template takes no input file";
    }
    return std::string();
  }
  if (!options.help && !options.version && options.inputs.empty()) {
    return "no input file given";
  }
  if (!options.output_dir.empty()) {
    if (options.table) return "--table and -d cannot be used together";
    if (!options.output.empty()) return "-o and -d cannot be used together";
    return std::string();
  }
  if (options.inputs.size() > 1) {
    return "more than one input file (use -d DIR to convert several)";
  }
  if (!options.inputs.empty()) options.input = options.inputs[0];
  if (options.table && !options.output.empty()) {
    return "--table and -o cannot be used together";
  }
  if (options.table && !options.marked.empty()) {
    return "--table and --marked cannot be used together";
  }
  return std::string();
}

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
  static const std::vector<std::string> kNoLines;
  static const std::vector<conversion::ProblemCell> kNoCells;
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

void WriteNotices(std::ostream& err,
                  const std::vector<conversion::Notice>& notices) {
  for (const conversion::Notice& notice : notices) {
    err << conversion::kNoticePrefix << conversion::NoticeText(notice) << "\n";
  }
}

}  // namespace

int RunExcel2Xml(const std::vector<std::string>& args, std::ostream& out,
                 std::ostream& err, bool progress) {
  Options options;
  // What memory running out stops: reading the input (which the import
  // says itself), converting it, or saving the document.
  std::string_view out_of_memory = conversion::kOutOfMemoryConverting;
  std::string named;
  // What the operator is told beside the output: what was not read, then
  // how to fix the data.
  std::vector<conversion::Notice> notices;
  // Why the marked workbook could not be written, told after the rest.
  std::string marked_failure;
  try {
    const std::string usage_error = Parse(args, options);
    if (!usage_error.empty()) {
      err << "excel2xml: " << usage_error << " (try excel2xml --help)\n";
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
      batch.progress = progress;
      return RunBatch(options.inputs, batch, out, err);
    }
    named = options.input;
    conversion::BuildXMLResult result;
    std::optional<conversion::AtomicFileWriter> file;
    std::optional<conversion::FileSavedSink> sink;
    if (!options.output.empty() && !options.table) {
      file.emplace(options.output);
      sink.emplace(*file);
    }
    {
      importer::ImportResult imported =
          importer::ImportWorkbookWithNotices(options.input);
      const bool keep_notices = options.notices || !options.marked.empty();
      if (keep_notices) notices = std::move(imported.notices);
      conversion::RecordTable& table = imported.table;
      if (options.table) {
        WriteTableJson(out, table);
        WriteNotices(err, notices);
        return out.good() ? 0 : 2;
      }
      const int year = options.current_year != 0 ? options.current_year
                                                 : conversion::CurrentYear();
      result =
          conversion::BuildXML(table, year, conversion::XmlForm::kSavedBytes,
                               sink ? &*sink : nullptr);
      if (keep_notices) {
        std::vector<conversion::Notice> hints = conversion::FindHints(
            table, imported.long_numbers, result.plain_rows);
        notices.insert(notices.end(), std::make_move_iterator(hints.begin()),
                       std::make_move_iterator(hints.end()));
      }
      if (!options.marked.empty()) {
        marked_failure = WriteMarked(options.marked, table, result, notices,
                                     imported.unread, year);
      }
      if (!options.notices) notices.clear();
    }
    out_of_memory = conversion::kOutOfMemorySaving;
    if (!options.output.empty()) named = options.output;
    if (!result.document) {
      for (const std::string& line : result.lines) err << line << "\n";
      WriteNotices(err, notices);
      if (!marked_failure.empty()) err << marked_failure << "\n";
      return 1;
    }
    const std::vector<std::string>& parts = result.saved;
    if (file) {
      sink->Check();
      for (const std::string& part : parts) file->Write(part);
      file->Commit();
    } else {
      for (const std::string& part : parts) {
        out.write(part.data(), static_cast<std::streamsize>(part.size()));
      }
      out.flush();
      if (!out.good()) {
        err << "excel2xml: "
            << "Stream write error"
            << "\n";
        return 2;
      }
    }
    WriteNotices(err, notices);
    if (!marked_failure.empty()) err << marked_failure << "\n";
    return 0;
  } catch (const importer::ImportFailure& e) {
    err << e.what() << "\n";
    if (options.notices) WriteNotices(err, e.notices());
    return 2;
  } catch (const base::Failure& e) {
    err << e.what() << "\n";
    return 2;
  } catch (const std::bad_alloc&) {
    err << conversion::WithPath(out_of_memory, named) << "\n";
    return 2;
  } catch (const std::exception& e) {
    err << "excel2xml: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace cli
