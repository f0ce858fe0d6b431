#include "cli/cli.h"

#include <cstdio>
#include <exception>
#include <new>
#include <ostream>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "conversion/build_xml.h"
#include "conversion/check_field.h"
#include "conversion/saved_file.h"
#include "conversion/texts.h"
#include "import/worksheet_import.h"

#ifndef E2X_VERSION
#define E2X_VERSION "0"
#endif

namespace cli {
namespace {

constexpr std::string_view kUsage =
    "Usage: excel2xml [-o FILE] [--table] INPUT\n"
    "Converts the first worksheet of INPUT (.xls, .xlsx, .xlsm, .et, .ods,\n"
    "CSV, or a web page saved as .xls) into the exam registration XML (GBK).\n"
    "\n"
    "  -o FILE          write the XML to FILE instead of standard output\n"
    "  --table          print the imported record table as JSON and stop\n"
    "  --current-year=YYYY  check birth years against YYYY, not this year\n"
    "  --help           show this help\n"
    "  --version        show the version\n"
    "\n"
    "Exit codes: 0 converted, 1 problems in the data (listed on standard\n"
    "error), 2 the input could not be read or the output not written.\n";

struct Options {
  std::string input;
  std::string output;
  bool table = false;
  bool help = false;
  bool version = false;
  int current_year = 0;
};

// Parses `args`; returns an error text for a usage error, empty when fine.
std::string Parse(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--table") {
      options.table = true;
    } else if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size()) return "option " + a + " needs a file name";
      options.output = args[++i];
    } else if (a.rfind("--output=", 0) == 0) {
      options.output = a.substr(9);
    } else if (a.rfind("--current-year=", 0) == 0) {
      const std::string year = a.substr(15);
      if (year.size() != 4 ||
          year.find_first_not_of("0123456789") != std::string::npos) {
        return "--current-year takes a four-digit year";
      }
      options.current_year = std::stoi(year);
    } else if (a == "--") {
      if (i + 2 != args.size()) return "expected one input file after --";
      if (!options.input.empty()) return "more than one input file";
      options.input = args[++i];
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return "unknown option " + a;
    } else {
      if (!options.input.empty()) return "more than one input file";
      options.input = a;
    }
  }
  if (!options.help && !options.version && options.input.empty()) {
    return "no input file given";
  }
  if (options.table && !options.output.empty()) {
    return "--table and -o cannot be used together";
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

}  // namespace

int RunExcel2Xml(const std::vector<std::string>& args, std::ostream& out,
                 std::ostream& err) {
  Options options;
  // What memory running out stops: reading the input (which the import
  // says itself), converting it, or saving the document.
  std::string_view out_of_memory = conversion::kOutOfMemoryConverting;
  std::string named;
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
    named = options.input;
    conversion::SavedXML result;
    {
      conversion::RecordTable table = importer::ImportWorkbook(options.input);
      if (options.table) {
        WriteTableJson(out, table);
        return out.good() ? 0 : 2;
      }
      const int year = options.current_year != 0 ? options.current_year
                                                 : conversion::CurrentYear();
      result = conversion::BuildSavedXML(table, year);
    }
    out_of_memory = conversion::kOutOfMemorySaving;
    if (!options.output.empty()) named = options.output;
    if (!conversion::IsXmlDocument(result.lines)) {
      for (const std::string& line : result.lines) err << line << "\n";
      return 1;
    }
    const std::vector<std::string>& parts = result.saved;
    if (!options.output.empty()) {
      conversion::WriteFileAtomic(options.output, parts);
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
    return 0;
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
