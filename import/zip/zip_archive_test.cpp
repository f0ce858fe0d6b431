#include "import/zip/zip_archive.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "import/cells/read_error.h"
#include "import/testing/zip_builder.h"

namespace importer {
namespace {

using testing::MakeZip;
using testing::ZipEntry;

// The problem ReadError reports for `action`, or nullopt when it succeeds.
template <typename F>
std::optional<ReadProblem> ProblemOf(F action) {
  try {
    action();
  } catch (const ReadError& e) {
    EXPECT_NE(std::string(e.what()), "");
    return e.problem();
  }
  return std::nullopt;
}

std::string Pattern(size_t n) {
  std::string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i)
    s.push_back(static_cast<char>('a' + (i * 7) % 23));
  return s;
}

TEST(ZipArchiveTest, ReadsStoredAndDeflatedEntries) {
  const std::string big = Pattern(300000);
  const std::string bytes = MakeZip({{"a.txt", "hello", true},
                                     {"dir/b.xml", big, false},
                                     {"empty", "", false}});
  ZipArchive zip(bytes);
  EXPECT_TRUE(zip.Has("a.txt"));
  EXPECT_TRUE(zip.Has("dir/b.xml"));
  EXPECT_FALSE(zip.Has("A.TXT"));  // exact comparison
  EXPECT_FALSE(zip.Has("b.xml"));
  EXPECT_EQ(zip.Names(),
            (std::vector<std::string>{"a.txt", "dir/b.xml", "empty"}));
  EXPECT_EQ(zip.ReadAll("a.txt"), "hello");
  EXPECT_EQ(zip.ReadAll("empty"), "");
  EXPECT_EQ(zip.ReadAll("dir/b.xml"), big);

  // Streaming hands over the same bytes in bounded pieces.
  std::string joined;
  size_t pieces = 0;
  zip.ReadChunks("dir/b.xml", [&](std::string_view piece) {
    EXPECT_LE(piece.size(), size_t{1} << 20);
    joined.append(piece);
    ++pieces;
  });
  EXPECT_EQ(joined, big);
  EXPECT_GT(pieces, 1u);
}

TEST(ZipArchiveTest, MissingEntryIsDamaged) {
  const std::string bytes = MakeZip({{"a.txt", "x", false}});
  ZipArchive zip(bytes);
  EXPECT_EQ(ProblemOf([&] { zip.ReadAll("b.txt"); }), ReadProblem::kDamaged);
}

TEST(ZipArchiveTest, BrokenArchivesAreDamaged) {
  const std::string good = MakeZip({{"a.txt", Pattern(5000), false}});
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"not a zip", "this is plain text, no archive at all"},
      {"only a local header signature",
       std::string("PK\x03\x04", 4) + std::string(40, '\0')},
      {"truncated to half", good.substr(0, good.size() / 2)},
      {"without its last byte", good.substr(0, good.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProblemOf([&] {
                ZipArchive zip(c.bytes);
                zip.ReadAll("a.txt");
              }),
              ReadProblem::kDamaged);
  }
}

TEST(ZipArchiveTest, CorruptedDataIsDamaged) {
  // Flip bytes inside the compressed data of the only entry: the inflater or
  // the CRC check must notice, never hand back silently wrong bytes.
  std::string noise;
  uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245 + 12345;
    noise.push_back(static_cast<char>('a' + (state >> 16) % 26));
  }
  const std::string good = MakeZip({{"a.txt", noise, false}});
  ASSERT_GT(good.size(), 1000u);
  const size_t name_length = 5;
  const size_t data_start = 30 + name_length;
  for (size_t offset : {size_t{0}, size_t{10}, size_t{100}}) {
    SCOPED_TRACE(offset);
    std::string bad = good;
    bad[data_start + offset] =
        static_cast<char>(bad[data_start + offset] ^ 0x5a);
    std::optional<ReadProblem> problem = ProblemOf([&] {
      ZipArchive zip(bad);
      zip.ReadAll("a.txt");
    });
    EXPECT_EQ(problem, ReadProblem::kDamaged);
  }
  // A stored entry whose byte changed fails its CRC.
  std::string stored = MakeZip({{"a.txt", "hello world", true}});
  stored[data_start + 3] = 'X';
  EXPECT_EQ(ProblemOf([&] {
              ZipArchive zip(stored);
              zip.ReadAll("a.txt");
            }),
            ReadProblem::kDamaged);
}

TEST(ZipArchiveTest, EncryptedEntryIsEncrypted) {
  std::string bytes;
  try {
    bytes = MakeZip({{"a.txt", "secret", false, "password"}});
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "this libzip cannot write encrypted entries";
  }
  ZipArchive zip(bytes);
  EXPECT_EQ(ProblemOf([&] { zip.ReadAll("a.txt"); }), ReadProblem::kEncrypted);
}

TEST(ZipArchiveTest, ZipBombsAreRefusedByTheBytesInflated) {
  // 110 MB of zeros deflate to about 110 KB: far over 200 times the
  // compressed size and over the 100 MB allowance.
  const std::string zeros(size_t{110} << 20, '\0');
  const std::string honest =
      MakeZip({{"xl/worksheets/sheet1.xml", zeros, false}});
  ASSERT_LT(honest.size(), size_t{1} << 20);
  // The same bomb with headers that claim a harmless 1000 bytes.
  const std::string lying = testing::WithClaimedSize(honest, 1000);
  for (const std::string* bytes : {&honest, &lying}) {
    SCOPED_TRACE(bytes == &honest ? "honest sizes" : "claimed 1000 bytes");
    uint64_t delivered = 0;
    std::optional<ReadProblem> problem = ProblemOf([&] {
      ZipArchive zip(*bytes);
      zip.ReadChunks("xl/worksheets/sheet1.xml", [&](std::string_view piece) {
        delivered += piece.size();
      });
    });
    ASSERT_TRUE(problem.has_value());
    // A lying header may be caught as an inconsistency before the limit.
    if (bytes == &honest) {
      EXPECT_EQ(problem, ReadProblem::kTooLarge);
    }
    EXPECT_LE(delivered, uint64_t{100} << 20);
  }
}

TEST(ZipArchiveTest, AWholeEntryIsRefusedPastItsLimitBeforeItIsHeld) {
  const std::string limit(ZipArchive::kMaxWholeEntryBytes, ' ');
  const std::string bytes = MakeZip(
      {{"mimetype", limit, false}, {"META-INF/manifest.xml", limit + " ", false}});
  ZipArchive zip(bytes);
  EXPECT_EQ(zip.ReadAll("mimetype").size(), limit.size());
  try {
    zip.ReadAll("META-INF/manifest.xml");
    FAIL() << "no failure";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.problem(), ReadProblem::kTooLarge);
    EXPECT_STREQ(e.what(),
                 "压缩包条目 META-INF/manifest.xml 超过 16 MB，"
                 "不是本工具能读取的内容");
  }
}

TEST(ZipArchiveTest, HighlyCompressibleSmallEntriesAreRead) {
  // 50 MB of one repeated row is far over 200:1 yet within the allowance.
  std::string rows;
  while (rows.size() < (size_t{50} << 20)) rows += "<row><c><v>1</v></c></row>";
  const std::string bytes = MakeZip({{"sheet.xml", rows, false}});
  ZipArchive zip(bytes);
  uint64_t total = 0;
  zip.ReadChunks("sheet.xml",
                 [&](std::string_view piece) { total += piece.size(); });
  EXPECT_EQ(total, rows.size());
}

}  // namespace
}  // namespace importer
