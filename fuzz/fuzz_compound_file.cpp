// Opens the input as a compound file and reads every root stream; a damaged
// file must end in ReadError, never in a crash, hang or bad memory access.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "import/compound_file.h"
#include "import/read_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const importer::CompoundFile file(bytes);
    for (const std::string& name : file.RootStreamNames()) {
      file.HasStream(name);
      file.ReadStream(name);
    }
  } catch (const importer::ReadError&) {
  }
  return 0;
}
