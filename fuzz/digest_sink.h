#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "import/cells/cell_sink.h"
#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"

namespace fuzzing {

// A digest of the cells as the sink ends up holding them: a reader that
// reads again after a failure (the scanner's refusal, a cut that does not
// suit) delivers the cells before it again, with the same values.
class DigestSink : public importer::CellSink {
 public:
  void Put(uint32_t row, uint32_t column, importer::CellValue value) override {
    uint64_t cell = kStart;
    Mix(cell, static_cast<uint64_t>(value.kind));
    for (const char c : value.text) Mix(cell, static_cast<unsigned char>(c));
    uint64_t bits = 0;
    std::memcpy(&bits, &value.number, sizeof bits);
    Mix(cell, bits);
    Mix(cell, value.boolean);
    if (value.kind != importer::CellKind::kError) importer::SheetText(value);
    cells_[{row, column}] = cell;
  }
  uint64_t Digest() const {
    uint64_t digest = kStart;
    for (const auto& [at, cell] : cells_) {
      Mix(digest, at.first);
      Mix(digest, at.second);
      Mix(digest, cell);
    }
    return digest;
  }

 private:
  static constexpr uint64_t kStart = 1469598103934665603ull;
  static void Mix(uint64_t& digest, uint64_t v) {
    digest = (digest ^ v) * 1099511628211ull;
  }
  std::map<std::pair<uint32_t, uint32_t>, uint64_t> cells_;
};

// The outcome of one reading: the digest of its cells, or the problem and
// its message.
struct Outcome {
  bool ok = false;
  importer::ReadProblem problem = importer::ReadProblem::kDamaged;
  std::string message;
  uint64_t digest = 0;
};

// Runs `read` on a fresh DigestSink.
template <typename Read>
Outcome Run(Read read) {
  Outcome out;
  DigestSink sink;
  try {
    read(sink);
    out.ok = true;
    out.digest = sink.Digest();
  } catch (const importer::ReadError& e) {
    out.problem = e.problem();
    out.message = e.what();
  }
  return out;
}

}  // namespace fuzzing
