// Reads the input as an .xls file (compound file or bare BIFF stream) into
// a sink that counts cells; a damaged file must end in ReadError, never in
// a crash, hang or bad memory access. A bare BIFF stream is read a second
// time cut into pieces, as a stream whose sectors lie in several runs is
// read: it must give the same cells or the same error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/counting_sink.h"
#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"
#include "import/xls/biff_reader.h"
#include "import/xls/biff_records.h"
#include "import/xls/compound_file.h"
#include "import/xls/xls_reader.h"

namespace {

// The sink's count, or the error's text.
template <typename Stream>
std::string Outcome(const Stream& stream) {
  fuzzing::CountingSink sink;
  try {
    importer::ReadBiffWorkbook(stream, sink);
  } catch (const importer::ReadError& e) {
    return std::string("error: ") + e.what();
  }
  return std::to_string(sink.cells());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzzing::CountingSink sink;
  try {
    importer::ReadXls(bytes, sink);
  } catch (const importer::ReadError&) {
  }
  if (importer::CompoundFile::HasSignature(bytes) || size < 2) return 0;
  // Pieces whose lengths the last byte picks: 1 to 16 bytes, then long.
  std::vector<std::string_view> pieces;
  const size_t step = 1 + data[size - 1] % 16;
  for (size_t at = 0, n = 0; at < size; ++n) {
    const size_t length = n % 3 == 2 ? 97 * step : step;
    pieces.push_back(bytes.substr(at, length));
    at += length;
  }
  if (Outcome(importer::BiffStream(pieces)) != Outcome(bytes)) __builtin_trap();
  return 0;
}
