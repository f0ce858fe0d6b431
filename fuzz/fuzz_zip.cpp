// Reads the input as a zip archive: its directory, every entry whole and in
// pieces. Whatever the bytes, the reading ends in the entries' bytes or in
// ReadError (or std::bad_alloc), never in a crash, hang or bad memory
// access; the pieces of an entry are the whole entry cut up.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "import/cells/read_error.h"
#include "import/zip/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    importer::ZipArchive zip(bytes);
    for (const std::string& name : zip.Names()) {
      if (!zip.Has(name)) std::abort();
      std::string whole;
      bool read = true;
      try {
        whole = zip.ReadAll(name);
      } catch (const importer::ReadError&) {
        read = false;
      }
      std::string joined;
      try {
        zip.ReadChunks(name, [&](std::string_view piece) {
          joined.append(piece);
          if (joined.size() > importer::ZipArchive::kMaxWholeEntryBytes) {
            throw importer::ReadError(importer::ReadProblem::kTooLarge, "");
          }
        });
      } catch (const importer::ReadError&) {
        if (read) std::abort();  // read whole, but not in pieces
        continue;
      }
      if (read && joined != whole) std::abort();
    }
  } catch (const importer::ReadError&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
