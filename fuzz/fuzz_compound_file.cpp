// Opens the input as a compound file, reads every root stream and, for a
// stream that holds a FILEPASS record, decrypts it. A damaged file must end
// in ReadError, never in a crash, hang or bad memory access.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "import/cells/read_error.h"
#include "import/xls/biff_decrypt.h"
#include "import/xls/compound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const importer::CompoundFile file(bytes);
    for (const std::string& name : file.RootStreamNames()) {
      if (!file.HasStream(name)) __builtin_trap();
      const std::string stream = file.ReadStream(name);
      if (stream.size() > bytes.size()) __builtin_trap();
      // The stream's runs of sectors, read one after the other, are the
      // stream.
      importer::StreamBuffer storage;
      std::string joined;
      for (const std::string_view piece : file.ReadStreamPieces(name, storage))
        joined += piece;
      if (joined != stream) __builtin_trap();
      if (importer::HasFilePass(stream)) {
        try {
          importer::DecryptWorkbookStream(stream);
        } catch (const importer::ReadError&) {
        }
      }
    }
  } catch (const importer::ReadError&) {
  }
  return 0;
}
