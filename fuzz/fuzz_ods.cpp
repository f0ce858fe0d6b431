// Reads the input as an .ods file. Input that is no zip archive is taken as
// the content.xml of a package built around it, and then read twice: by
// ReadOds, which cuts the first table for worker threads, and by the one
// parser alone. Both must agree cell by cell; a bad file must end in
// ReadError, never in a crash, hang or bad memory access.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/digest_sink.h"
#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"
#include "import/ods/ods_document.h"
#include "import/ods/ods_reader.h"
#include "import/testing/zip_builder.h"

namespace {

using fuzzing::Outcome;
using fuzzing::Run;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.substr(0, 2) == "PK") {
    Run([&](importer::CellSink& sink) { importer::ReadOds(bytes, sink); });
    return 0;
  }
  const std::string content(bytes);
  const std::string package = importer::testing::MakeZip(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
       {"content.xml", content, true}});
  const Outcome cut =
      Run([&](importer::CellSink& sink) { importer::ReadOds(package, sink); });
  const Outcome one = Run([&](importer::CellSink& sink) {
    importer::ReadOdsContent(
        [&](const std::function<bool(std::string_view)>& piece) {
          piece(content);
        },
        "content.xml", /*utf8=*/false, sink);
  });
  // Cells delivered before a failure may differ (pieces are merged whole);
  // the outcome may not.
  if (cut.ok != one.ok || (cut.ok && cut.digest != one.digest) ||
      (!cut.ok && cut.problem != one.problem)) {
    std::abort();
  }
  return 0;
}
