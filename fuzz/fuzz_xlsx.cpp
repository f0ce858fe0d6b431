// libFuzzer target over the xlsx reader. An input that is a zip file is
// read as it is. Any other input is taken as the worksheet, shared strings
// and styles parts of a package (split at the first two NUL bytes) and put
// into a package of stored entries first, so that the fuzzer reaches the
// XML handlers without having to forge deflate streams and CRCs.
//
// Seeds: the .xlsx files of the corpus and of import/xlsx/testdata.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/counting_sink.h"
#include "import/cells/read_error.h"
#include "import/testing/zip_builder.h"
#include "import/xlsx/xlsx_reader.h"

namespace {

std::string Package(std::string_view input) {
  const size_t first = input.find('\0');
  const std::string_view sheet = input.substr(0, first);
  std::string_view strings;
  std::string_view styles;
  if (first != std::string_view::npos) {
    const std::string_view rest = input.substr(first + 1);
    const size_t second = rest.find('\0');
    strings = rest.substr(0, second);
    if (second != std::string_view::npos) styles = rest.substr(second + 1);
  }
  const std::string rel =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  using importer::testing::ZipEntry;
  return importer::testing::MakeZip({
      {"[Content_Types].xml",
       "<Types "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
       "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></"
       "Types>",
       true},
      {"_rels/.rels",
       "<Relationships><Relationship Id=\"r\" Type=\"" + rel +
           "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
       true},
      {"xl/workbook.xml",
       "<workbook><workbookPr date1904=\"0\"/><sheets><sheet name=\"s\" "
       "sheetId=\"1\" "
       "r:id=\"a\"/></sheets></workbook>",
       true},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"a\" Type=\"" + rel +
           "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship "
           "Id=\"b\" Type=\"" +
           rel +
           "sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship "
           "Id=\"c\" Type=\"" +
           rel + "styles\" Target=\"styles.xml\"/></Relationships>",
       true},
      {"xl/worksheets/sheet1.xml", std::string(sheet), true},
      {"xl/sharedStrings.xml", std::string(strings), true},
      {"xl/styles.xml", std::string(styles), true},
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool is_zip = input.substr(0, 2) == "PK";
  const std::string package = is_zip ? std::string(input) : Package(input);
  fuzzing::CountingSink sink;
  try {
    importer::ReadXlsx(package, sink);
  } catch (const importer::ReadError&) {
    // Refusing a bad file is the expected outcome.
  }
  return 0;
}
