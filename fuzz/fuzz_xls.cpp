// Reads the input as an .xls file (compound file or bare BIFF stream) into
// a sink that counts cells; a damaged file must end in ReadError, never in
// a crash, hang or bad memory access.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/counting_sink.h"
#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"
#include "import/xls/xls_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzzing::CountingSink sink;
  try {
    importer::ReadXls(bytes, sink);
  } catch (const importer::ReadError&) {
  }
  return 0;
}
