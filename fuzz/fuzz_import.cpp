// Reads the input as the import does: sniffed by its content, then read by
// the reader it picks (delimited text among them) into the record table; a
// bad file must end in base::Failure, never in a crash, hang or bad memory
// access.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/failure.h"
#include "import/worksheet_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    importer::ImportWorkbookBytes(bytes, "fuzz");
  } catch (const base::Failure&) {
  }
  return 0;
}
