// make_record_workbooks OUT RECORDS: writes a workbook of RECORDS made-up
// sound records (import/testing/record_workbooks.h), as .xls, .xlsx or .ods
// by OUT's ending, for timing whole runs of excel2xml.

#include <cstdio>
#include <fstream>
#include <string>

#include "import/testing/record_workbooks.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: make_record_workbooks OUT.xls|.xlsx|.ods RECORDS\n");
    return 2;
  }
  const std::string out = argv[1];
  const int records = std::stoi(argv[2]);
  const auto rows = importer::testing::MadeUpRecords(records);
  auto ends = [&out](const std::string& suffix) {
    return out.size() >= suffix.size() &&
           out.compare(out.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  std::string bytes;
  if (ends(".xls")) {
    bytes = importer::testing::RecordsXls(rows);
  } else if (ends(".xlsx")) {
    bytes = importer::testing::RecordsXlsx(rows);
  } else if (ends(".ods")) {
    bytes = importer::testing::RecordsOds(rows);
  } else {
    std::fprintf(stderr,
                 "make_record_workbooks: %s is no .xls, .xlsx or .ods\n",
                 out.c_str());
    return 2;
  }
  std::ofstream(out, std::ios::binary) << bytes;
  return 0;
}
