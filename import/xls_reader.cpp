// Placeholder until this format's reader lands.

#include "import/read_error.h"
#include "import/readers.h"

namespace importer {

void ReadXls(std::string_view, CellSink&) {
  throw ReadError(ReadProblem::kNotWorkbook, "");
}

}  // namespace importer
