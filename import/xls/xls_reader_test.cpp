#include "import/xls/xls_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"
#include "import/testing/biff_builder.h"
#include "import/xls/compound_file.h"

namespace importer {
namespace {

using namespace importer::testing;

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kFatSector = 0xFFFFFFFD;

// One 128-byte directory entry.
std::string DirectoryEntry(const std::string& name, uint8_t type,
                           uint32_t right, uint32_t child, uint32_t start,
                           uint64_t size) {
  std::string entry = Utf16(name) + U16(0);
  entry.resize(64, '\0');
  entry += U16(static_cast<uint16_t>(name.empty() ? 0 : 2 * name.size() + 2));
  entry += U8(type) + U8(1);  // black
  entry += U32(kFree) + U32(right) + U32(child);
  entry += std::string(16 + 4 + 8 + 8, '\0');
  entry += U32(start) + U32(static_cast<uint32_t>(size)) +
           U32(static_cast<uint32_t>(size >> 32));
  return entry;
}

// A compound file with `sector_size`-byte sectors (512: version 3, 4096:
// version 4) whose root storage holds `streams`, each at least 4096 bytes
// long so that it lives in regular sectors. Layout: FAT, directory, then
// the streams one after the other.
std::string CompoundFile(
    uint32_t sector_size,
    const std::vector<std::pair<std::string, std::string>>& streams) {
  std::vector<uint32_t> fat = {kFatSector, kEndOfChain};
  std::string directory =
      DirectoryEntry("Root Entry", 5, kFree, 1, kEndOfChain, 0);
  std::string data;
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string& bytes = streams[i].second;
    const uint32_t start = static_cast<uint32_t>(fat.size());
    const size_t sectors = (bytes.size() + sector_size - 1) / sector_size;
    for (size_t s = 0; s + 1 < sectors; ++s)
      fat.push_back(start + static_cast<uint32_t>(s) + 1);
    fat.push_back(kEndOfChain);
    const uint32_t right =
        i + 1 < streams.size() ? static_cast<uint32_t>(i + 2) : kFree;
    directory +=
        DirectoryEntry(streams[i].first, 2, right, kFree, start, bytes.size());
    std::string padded = bytes;
    padded.resize(sectors * sector_size, '\0');
    data += padded;
  }
  while (directory.size() % sector_size != 0) {
    directory += DirectoryEntry("", 0, kFree, kFree, 0, 0);
  }
  EXPECT_EQ(directory.size(), sector_size);  // one directory sector
  std::string fat_sector;
  for (uint32_t entry : fat) fat_sector += U32(entry);
  EXPECT_LE(fat_sector.size(), sector_size);
  while (fat_sector.size() < sector_size) fat_sector += U32(kFree);

  std::string header =
      "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0');
  header += U16(0x003E) + U16(sector_size == 4096 ? 4 : 3) + U16(0xFFFE);
  header += U16(sector_size == 4096 ? 12 : 9) + U16(6) + std::string(6, '\0');
  header += U32(sector_size == 4096 ? 1 : 0);  // directory sectors (version 4)
  header += U32(1) + U32(1) + U32(0);  // FAT sectors, directory, transaction
  header += U32(4096) + U32(kEndOfChain) + U32(0) + U32(kEndOfChain) + U32(0);
  header += U32(0);  // the FAT's one sector
  while (header.size() < 512) header += U32(kFree);
  header.resize(sector_size, '\0');
  return header + fat_sector + directory + data;
}

// A worksheet of `rows` rows, large enough for regular sectors.
std::string BigSheet(const std::string& label, int rows, bool biff5 = false) {
  std::string cells;
  for (int r = 0; r < rows; ++r) {
    cells += Record(0x0203, Cell(static_cast<uint16_t>(r), 1, 0) + F64(r));
  }
  const std::string text =
      biff5 ? U16(static_cast<uint16_t>(label.size())) + label
            : Biff8String(label);
  cells += Record(0x0204, Cell(0, 0, 0) + text);
  return OneSheet("", cells, biff5);
}

MapSink ReadAll(const std::string& bytes) {
  MapSink sink;
  ReadXls(bytes, sink);
  return sink;
}

TEST(XlsReaderTest, WorkbookStreamAtBothSectorSizes) {
  for (const uint32_t sector_size : {512u, 4096u}) {
    SCOPED_TRACE(sector_size);
    const std::string stream = BigSheet("sectors", 600);
    ASSERT_GT(stream.size(), 2 * sector_size);
    const MapSink sink =
        ReadAll(CompoundFile(sector_size, {{"Workbook", stream}}));
    EXPECT_EQ(SheetText(sink.cells.at({1, 1})), "sectors");
    EXPECT_EQ(SheetText(sink.cells.at({600, 2})), "599");
  }
}

// Excel 97 and later read "Workbook" when a file has both; an Excel 95 file
// has only "Book".
TEST(XlsReaderTest, WorkbookBeforeBook) {
  const std::string book = BigSheet("Excel 95", 600, /*biff5=*/true);
  const std::string workbook = BigSheet("Excel 97", 600);
  EXPECT_EQ(SheetText(ReadAll(CompoundFile(512, {{"Book", book},
                                                 {"Workbook", workbook}}))
                          .cells.at({1, 1})),
            "Excel 97");
  EXPECT_EQ(
      SheetText(ReadAll(CompoundFile(512, {{"Book", book}})).cells.at({1, 1})),
      "Excel 95");
}

TEST(XlsReaderTest, BareBiffStream) {
  EXPECT_EQ(SheetText(ReadAll(BigSheet("bare", 3)).cells.at({1, 1})), "bare");
}

TEST(XlsReaderTest, Refusals) {
  struct Case {
    std::string name;
    std::string bytes;
    ReadProblem problem;
  };
  const std::string padding(5000, 'x');
  const std::vector<Case> cases = {
      {"no workbook stream", CompoundFile(512, {{"WordDocument", padding}}),
       ReadProblem::kNotWorkbook},
      {"encrypted package",
       CompoundFile(
           512, {{"EncryptionInfo", padding}, {"EncryptedPackage", padding}}),
       ReadProblem::kEncrypted},
      {"workbook stream that is no BIFF",
       CompoundFile(512, {{"Workbook", padding}}), ReadProblem::kDamaged},
      {"neither compound file nor BIFF", "plain text, not a workbook",
       ReadProblem::kNotWorkbook},
      {"BIFF2 stream", Record(0x0009, U16(2) + U16(0x10)) + Record(0x000A, ""),
       ReadProblem::kTooOld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapSink sink;
    try {
      ReadXls(c.bytes, sink);
      ADD_FAILURE() << "no ReadError";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.problem(), c.problem) << e.what();
    }
  }
}

}  // namespace
}  // namespace importer

namespace importer {
namespace {

namespace fs = std::filesystem;

// `file`, made by CompoundFile with its first stream in `sectors` sectors,
// with those sectors laid out in reverse order and the FAT chained to
// match: the stream reads the same, but no two of its sectors follow one
// another in the file.
std::string Scattered(const std::string& file, uint32_t sector_size,
                      size_t sectors) {
  constexpr uint32_t kStart = 2;  // after the FAT and directory sectors
  std::string out = file;
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
  };
  for (size_t k = 0; k < sectors; ++k) {
    const uint32_t slot = kStart + static_cast<uint32_t>(sectors - 1 - k);
    out.replace((size_t{slot} + 1) * sector_size, sector_size, file,
                (kStart + k + 1) * sector_size, sector_size);
    put32(sector_size + 4 * size_t{slot},
          k + 1 < sectors ? slot - 1 : kEndOfChain);
  }
  put32(2 * size_t{sector_size} + 128 + 0x74,
        kStart + static_cast<uint32_t>(sectors - 1));
  return out;
}

// Everything ReadXls gave: cells and what was told of the sheets, or the
// error.
std::string Outcome(const std::string& bytes) {
  MapSink sink;
  try {
    ReadXls(bytes, sink);
  } catch (const ReadError& e) {
    return std::string("error: ") + e.what();
  }
  return Describe(sink);
}

// The workbook stream of every corpus .xls (plain, encrypted with the
// default password, damaged) reads the same from a file whose sectors
// follow one another as from one whose sectors are scattered.
TEST(XlsReaderTest, ScatteredSectorsReadAsConsecutiveOnes) {
  const fs::path files = fs::path(E2X_CORPUS_DIR) / "files";
  if (!fs::is_directory(files)) {
    GTEST_SKIP() << "corpus folder " << files << " is absent: skipped";
  }
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(files)) {
    if (entry.path().extension() != ".xls") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    std::string name;
    std::string stream;
    try {
      const importer::CompoundFile file(bytes);
      name = file.HasStream("Workbook") ? "Workbook" : "Book";
      stream = file.ReadStream(name);
    } catch (const ReadError&) {
      continue;
    }
    const uint32_t sector_size = stream.size() < 60000 ? 512 : 4096;
    const size_t sectors = (stream.size() + sector_size - 1) / sector_size;
    if (stream.size() < 4096 || sectors + 2 > sector_size / 4) continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string consecutive = CompoundFile(sector_size, {{name, stream}});
    const std::string expected = Outcome(consecutive);
    EXPECT_EQ(Outcome(Scattered(consecutive, sector_size, sectors)), expected);
    ++compared;
  }
  EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace importer
