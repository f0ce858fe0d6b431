// Reads the input as a markup file (a web page's table, XML Spreadsheet
// 2003 or a flat OpenDocument file, the last routed to the OpenDocument
// reader as the import routes it) into a sink that looks at every cell;
// a bad file must end in ReadError, never in a crash, hang or bad memory
// access.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/counting_sink.h"
#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"
#include "import/markup/markup_reader.h"
#include "import/ods/ods_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzzing::CountingSink sink;
  try {
    if (importer::LooksLikeFlatOds(bytes)) {
      importer::ReadFlatOds(bytes, sink);
    } else {
      importer::ReadMarkup(bytes, sink);
    }
  } catch (const importer::ReadError&) {
  }
  return 0;
}
