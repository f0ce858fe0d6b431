// Converts a record table made of the input (lines of tab-separated cells,
// at most 15 a line) the ways BuildXML makes a document: its saved bytes
// made straight, whole or through a sink, must be the saved bytes of its
// lines, and a report must be the same report each way; the hints must be
// the same with the rows the conversion marks plain passed over. A difference
// aborts, as a crash or bad memory access would.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/build_xml.h"
#include "conversion/hints.h"
#include "conversion/record_table.h"
#include "conversion/saved_file.h"

namespace {

class CollectingSink : public conversion::SavedSink {
 public:
  bool Take(std::string_view part) override {
    bytes += part;
    return true;
  }
  std::string bytes;
};

std::string Joined(const std::vector<std::string>& parts) {
  std::string bytes;
  for (const std::string& part : parts) bytes += part;
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first 64 KB: longer cells and more rows only slow the runs down.
  const std::string_view bytes(reinterpret_cast<const char*>(data),
                               std::min<size_t>(size, 1 << 16));
  std::vector<std::vector<std::string_view>> rows;
  size_t columns = 1;
  for (size_t pos = 0; pos <= bytes.size() && rows.size() < 100;) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::vector<std::string_view> cells;
    for (size_t at = pos; at <= end && cells.size() < 15;) {
      size_t tab = bytes.find('\t', at);
      if (tab == std::string_view::npos || tab > end) tab = end;
      cells.push_back(bytes.substr(at, tab - at));
      at = tab + 1;
    }
    if (cells.size() > columns) columns = cells.size();
    rows.push_back(std::move(cells));
    pos = end + 1;
  }
  conversion::RecordTable table(static_cast<int>(rows.size()) + 1,
                                static_cast<int>(columns));
  for (size_t c = 0; c < columns; ++c)
    table.SetCell(static_cast<int>(c), 0, "h");
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      table.SetCell(static_cast<int>(c), static_cast<int>(r) + 1, rows[r][c]);
    }
  }
  constexpr int kYear = 2026;
  const conversion::BuildXMLResult lines = conversion::BuildXML(table, kYear);
  const conversion::BuildXMLResult saved =
      conversion::BuildXML(table, kYear, conversion::XmlForm::kSavedBytes);
  CollectingSink sink;
  const conversion::BuildXMLResult streamed = conversion::BuildXML(
      table, kYear, conversion::XmlForm::kSavedBytes, &sink);
  if (lines.document != saved.document || lines.document != streamed.document) {
    std::abort();
  }
  if (lines.document) {
    const std::string expected = conversion::SavedFileBytes(lines.lines);
    if (Joined(saved.saved) != expected ||
        sink.bytes + Joined(streamed.saved) != expected) {
      std::abort();
    }
  } else if (saved.lines != lines.lines || streamed.lines != lines.lines ||
             saved.cells != lines.cells) {
    std::abort();
  }
  // The rows the conversion marks plain have no hint.
  if (conversion::FindHints(table, {}, saved.plain_rows) !=
      conversion::FindHints(table, {})) {
    std::abort();
  }
  return 0;
}
