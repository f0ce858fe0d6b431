// Takes the input as the content of an .ods file's first table, between
// the prologue LibreOffice writes and the table's end tag, and checks the
// table scanner (import/ods/ods_table_scan.h) against expat:
//  - OdsTableScanner alone: whenever it reads the bytes whole, expat must
//    read the same bytes, wrapped, into the same rows, cells and values;
//  - the whole document: ReadOds, which reads the table with the scanner
//    and hands what it refuses to the general path, must end as expat's
//    one parser does, with the same cells or the same problem.
// A bad file must end in ReadError, never a crash, hang or bad access.
// Inputs whose first byte is even are read as pieces of markup, a byte
// each (see Pieces), so that most inputs are rows and cells.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/digest_sink.h"
#include "import/cells/read_error.h"
#include "import/ods/ods_content.h"
#include "import/ods/ods_document.h"
#include "import/ods/ods_reader.h"
#include "import/ods/ods_table_scan.h"
#include "import/testing/zip_builder.h"

namespace {

constexpr std::string_view kPrologue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-content"
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:"
    "xmlns:calcext:1.0\" office:version=\"1.3\">"
    "<office:automatic-styles>"
    "<number:currency-style style:name=\"N1\"><number:number/>"
    "</number:currency-style>"
    "<style:style style:name=\"ce2\" style:family=\"table-cell\""
    " style:data-style-name=\"N1\"/>"
    "</office:automatic-styles>"
    "<office:body><office:spreadsheet><table:table table:name=\"S\">";
constexpr std::string_view kEpilogue =
    "</table:table></office:spreadsheet></office:body>"
    "</office:document-content>";

constexpr size_t kMaxInput = size_t{16} << 10;

const std::vector<std::pair<std::string, std::string>>& Bindings() {
  static const std::vector<std::pair<std::string, std::string>> bindings = {
      {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
      {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
      {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
      {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
      {"calcext",
       "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"},
  };
  return bindings;
}

// The markup a table's content is made of, the ordinary and the unusual.
constexpr std::string_view kPieces[] = {
    "<table:table-row>",
    "</table:table-row>",
    "<table:table-row table:number-rows-repeated=\"3\">",
    "<table:table-row table:style-name=\"ro1\"/>",
    "<table:table-cell>",
    "</table:table-cell>",
    "<table:table-cell/>",
    "<table:table-cell table:style-name=\"ce1\" office:value-type=\"string\""
    " calcext:value-type=\"string\">",
    "<table:table-cell office:value-type=\"float\" office:value=\"1.5\">",
    "<table:table-cell table:style-name=\"ce2\" office:value-type=\"float\""
    " office:value=\"",
    "<table:table-cell office:value-type=\"date\" office:date-value=\"",
    "2024-02-29T12:00:00",
    "PT12H30M00S",
    "\">",
    "\"/>",
    "\"",
    "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"",
    "<table:table-cell office:value-type=\"string\" office:string-value=\"",
    "<table:table-cell table:formula=\"of:=1/0\">",
    "<table:table-cell calcext:value-type=\"error\">",
    "<table:table-cell table:number-columns-repeated=\"",
    "16384",
    "2",
    "<table:covered-table-cell/>",
    "<table:covered-table-cell>",
    "</table:covered-table-cell>",
    "<text:p>",
    "</text:p>",
    "<text:p/>",
    "<text:span>",
    "</text:span>",
    "<text:s/>",
    "<text:s text:c=\"4\"/>",
    "<text:tab/>",
    "<text:line-break/>",
    "<text:a>",
    "</text:a>",
    "<table:table-column table:number-columns-repeated=\"3\"/>",
    "<table:table-row-group>",
    "</table:table-row-group>",
    "<table:table-header-rows>",
    "</table:table-header-rows>",
    "<office:forms/>",
    "<office:annotation>",
    "</office:annotation>",
    "</table:table>",
    "<table:table>",
    "<!-- c -->",
    "<![CDATA[x]]>",
    "<?pi x?>",
    "&amp;",
    "&lt;",
    "&#x4E2D;",
    "&#0;",
    "&bad;",
    " ",
    "\n",
    "\r\n",
    "\t",
    "text",
    "#DIV/0!",
    "Err:502",
    "\xE4\xB8\xAD",
    "\xC2\xA0",
    "\xFF",
    "]]>",
    "<",
    ">",
    "=",
    "'",
    "true",
    "1e308",
    "-0",
    "x:y=\"1\"",
    " table:style-name=\"ce1\"",
    " table:style-name=\"ce1\"",
};

// The input as markup: each byte below 0xF0 one of kPieces, each other the
// byte after it as it is.
std::string Pieces(std::string_view input) {
  std::string out;
  for (size_t i = 0; i < input.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(input[i]);
    if (c >= 0xF0) {
      if (++i < input.size()) out.push_back(input[i]);
    } else {
      out.append(kPieces[c % std::size(kPieces)]);
    }
  }
  return out;
}

class Collector : public importer::RowReceiver {
 public:
  void Row(importer::OdsRow& row) override { rows.push_back(std::move(row)); }
  std::vector<importer::OdsRow> rows;
};

bool SameValue(const importer::CellValue& a, const importer::CellValue& b) {
  return a.kind == b.kind && a.text == b.text &&
         std::memcmp(&a.number, &b.number, sizeof a.number) == 0 &&
         a.date_base == b.date_base && a.boolean == b.boolean;
}

bool SameRows(const std::vector<importer::OdsRow>& a,
              const std::vector<importer::OdsRow>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].repeat != b[i].repeat || a[i].spaces != b[i].spaces ||
        a[i].cells.size() != b[i].cells.size()) {
      return false;
    }
    for (size_t j = 0; j < a[i].cells.size(); ++j) {
      const importer::PendingCell& x = a[i].cells[j];
      const importer::PendingCell& y = b[i].cells[j];
      if (x.column != y.column || x.repeat != y.repeat ||
          !SameValue(x.value, y.value)) {
        return false;
      }
    }
  }
  return true;
}

// The scanner over the bytes, against expat over the same bytes wrapped.
void CheckScanner(
    std::string_view body,
    const std::shared_ptr<const importer::OdsCurrencyStyles>& styles) {
  Collector scanned;
  importer::OdsTableScanner scanner(scanned, styles.get(), /*calcext=*/true);
  const importer::OdsTableScanner::Result read = scanner.Scan(body);
  if (read.used != body.size() || !scanner.AtTableLevel() ||
      read.stop != importer::OdsTableScanner::Stop::kMore) {
    return;  // not read whole
  }
  std::string wrapped = "<w:w xmlns:w=\"urn:w\"";
  for (const auto& [prefix, uri] : Bindings()) {
    wrapped += " xmlns:" + prefix + "=\"" + uri + "\"";
  }
  wrapped += ">";
  wrapped.append(body);
  wrapped += "</w:w>";
  Collector general;
  try {
    importer::OdsContentReader reader(
        general, importer::OdsContentReader::Mode::kTablePiece, "content.xml",
        /*utf8=*/true, styles, /*scanned=*/false);
    reader.Feed(wrapped, true);
  } catch (const importer::ReadError&) {
    std::abort();  // the scanner read what expat refuses
  }
  if (!SameRows(scanned.rows, general.rows)) std::abort();
}

using fuzzing::Outcome;
using fuzzing::Run;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The seeds are whole workbooks; a table's worth of markup is enough.
  size = std::min(size, kMaxInput);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string body =
      !input.empty() && input[0] % 2 == 0
          ? Pieces(input.substr(1))
          : std::string(input.substr(std::min<size_t>(1, size)));
  std::string content(kPrologue);
  content.append(body);
  content.append(kEpilogue);
  // The styles as the prologue declares them, for currency cells.
  Collector no_rows;
  importer::OdsContentReader prologue(
      no_rows, importer::OdsContentReader::Mode::kFindTable, "content.xml",
      /*utf8=*/false);
  prologue.Feed(content, true);
  CheckScanner(body, prologue.styles());

  const std::string package = importer::testing::MakeZip(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
       {"content.xml", content, true}});
  const Outcome read =
      Run([&](importer::CellSink& sink) { importer::ReadOds(package, sink); });
  const Outcome one = Run([&](importer::CellSink& sink) {
    importer::ReadOdsContent(
        [&](const std::function<bool(std::string_view)>& piece) {
          piece(content);
        },
        "content.xml", /*utf8=*/false, sink);
  });
  if (read.ok != one.ok || (read.ok && read.digest != one.digest) ||
      (!read.ok &&
       (read.problem != one.problem || read.message != one.message))) {
    std::abort();
  }
  return 0;
}
