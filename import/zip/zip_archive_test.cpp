#include "import/zip/zip_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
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

// An entry of an archive written byte by byte, for what libzip's writer
// never writes: zip64 records, other code pages, forged fields.
struct RawZipEntry {
  std::string name;
  std::string data;  // stored as it is
  uint16_t flags = 0;
  uint16_t method = 0;
  bool zip64 = false;       // sizes and offset in a zip64 field
  bool zip64_field = true;  // with zip64: whether the field is there
  std::string extra;        // more extra fields of the directory entry
  std::optional<uint32_t> crc;
  std::optional<uint64_t> compressed_size;
  std::optional<uint64_t> local_offset;

  RawZipEntry(std::string n, std::string d)
      : name(std::move(n)), data(std::move(d)) {}
  RawZipEntry& Flags(uint16_t f) {
    flags = f;
    return *this;
  }
  RawZipEntry& Method(uint16_t m) {
    method = m;
    return *this;
  }
  RawZipEntry& Zip64(bool field = true) {
    zip64 = true;
    zip64_field = field;
    return *this;
  }
  RawZipEntry& Extra(std::string e) {
    extra = std::move(e);
    return *this;
  }
  RawZipEntry& Crc(uint32_t c) {
    crc = c;
    return *this;
  }
  RawZipEntry& CompressedSize(uint64_t n) {
    compressed_size = n;
    return *this;
  }
  RawZipEntry& LocalOffset(uint64_t n) {
    local_offset = n;
    return *this;
  }
};

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
void Put64(std::string& s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v));
  Put32(s, static_cast<uint32_t>(v >> 32));
}
uint32_t Crc(std::string_view s) {
  return static_cast<uint32_t>(crc32(0,
                                     reinterpret_cast<const Bytef*>(s.data()),
                                     static_cast<uInt>(s.size())));
}

// The archive; `zip64_end` adds the zip64 end record and its locator.
std::string MakeRawZip(const std::vector<RawZipEntry>& entries,
                       bool zip64_end = false) {
  std::string out;
  std::vector<uint64_t> offsets;
  for (const RawZipEntry& e : entries) {
    offsets.push_back(out.size());
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put32(out, 0);
    // Sizes and checksum in the local header stay zero, as after a data
    // descriptor: the directory's count.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);
    out += e.name;
    out += e.data;
  }
  const uint64_t directory = out.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const RawZipEntry& e = entries[i];
    const uint64_t compressed = e.compressed_size.value_or(e.data.size());
    const uint64_t local = e.local_offset.value_or(offsets[i]);
    std::string extra;
    if (e.zip64 && e.zip64_field) {
      Put16(extra, 1);
      Put16(extra, 24);
      Put64(extra, e.data.size());
      Put64(extra, compressed);
      Put64(extra, local);
    }
    extra += e.extra;
    Put32(out, 0x02014b50);
    Put16(out, 45);
    Put16(out, 45);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put32(out, 0);
    Put32(out, e.crc.value_or(Crc(e.data)));
    Put32(out, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(compressed));
    Put32(out, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(e.data.size()));
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, static_cast<uint32_t>(extra.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(local));
    out += e.name;
    out += extra;
  }
  const uint64_t directory_size = out.size() - directory;
  if (zip64_end) {
    const uint64_t record = out.size();
    Put32(out, 0x06064b50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, entries.size());
    Put64(out, entries.size());
    Put64(out, directory_size);
    Put64(out, directory);
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put64(out, record);
    Put32(out, 1);
  }
  Put32(out, 0x06054b50);
  Put32(out, 0);
  Put16(out, zip64_end ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  Put16(out, zip64_end ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  Put32(out, zip64_end ? 0xFFFFFFFF : static_cast<uint32_t>(directory_size));
  Put32(out, zip64_end ? 0xFFFFFFFF : static_cast<uint32_t>(directory));
  Put16(out, 0);
  return out;
}

// The message ReadError gives for `action`, empty when it succeeds.
template <typename F>
std::string MessageOf(F action) {
  try {
    action();
  } catch (const ReadError& e) {
    return e.what();
  }
  return "";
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

// A stored entry near the end may hold a whole archive of its own, end
// record and all (a workbook pasted into a document), here one whose
// directory offset counts from the start of the outer file, as a
// self-extracting archive's does: the archive's own end record is the one
// whose comment ends with the file.
TEST(ZipArchiveTest, AnArchiveStoredInsideAnEntryIsNotTheArchive) {
  const auto outer = [](const std::string& inner) {
    return MakeZip(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
         {"content.xml", "<a>" + inner + "</a>", true}});
  };
  std::string inner = MakeZip({{"[Content_Types].xml", "<Types/>", true}});
  const size_t placed = outer(inner).find(inner);
  ASSERT_NE(placed, std::string::npos);
  const size_t end = inner.size() - 22;
  std::string offset;
  Put32(offset, static_cast<uint32_t>(
                    static_cast<unsigned char>(inner[end + 16]) |
                    static_cast<unsigned char>(inner[end + 17]) << 8) +
                    static_cast<uint32_t>(placed));
  inner.replace(end + 16, 4, offset);
  const std::string bytes = outer(inner);
  ASSERT_EQ(bytes.find(inner), placed);
  ZipArchive zip(bytes);
  EXPECT_EQ(zip.Names(), (std::vector<std::string>{"mimetype", "content.xml"}));
  EXPECT_EQ(zip.ReadAll("content.xml"), "<a>" + inner + "</a>");
}

TEST(ZipArchiveTest, ReadsZip64RecordsAndDataDescriptors) {
  // Sizes and offset in the zip64 field, the directory found through the
  // zip64 end record, the local header's sizes left zero (bit 3).
  const std::string bytes =
      MakeRawZip({RawZipEntry("a.xml", "first").Flags(8).Zip64(),
                  RawZipEntry("b.xml", "second").Flags(8)},
                 /*zip64_end=*/true);
  ZipArchive zip(bytes);
  EXPECT_EQ(zip.Names(), (std::vector<std::string>{"a.xml", "b.xml"}));
  EXPECT_EQ(zip.ReadAll("a.xml"), "first");
  EXPECT_EQ(zip.ReadAll("b.xml"), "second");
  EXPECT_EQ(zip.DeclaredSize("a.xml"), 5u);
}

TEST(ZipArchiveTest, NamesAreGivenInUtf8) {
  std::string unicode_path;  // the Unicode path field for raw name "\x81"
  Put16(unicode_path, 0x7075);
  Put16(unicode_path, 5 + 3);
  unicode_path.push_back(1);
  Put32(unicode_path, Crc("\x81.xml"));
  unicode_path += "\xE8\xA1\xA8";  // 表
  const std::string bytes = MakeRawZip({
      RawZipEntry("caf\x82.xml", "1"),       // code page 437: é
      RawZipEntry("\xE8\xA1\xA8.xml", "2"),  // UTF-8 unflagged
      RawZipEntry("\xE5\x90\x8D", "3").Flags(1 << 11),
      RawZipEntry("\x81.xml", "4").Extra(unicode_path),
      RawZipEntry("caf\x82.xml", "a later twin"),
  });
  ZipArchive zip(bytes);
  EXPECT_EQ(zip.Names(),
            (std::vector<std::string>{"caf\xC3\xA9.xml", "\xE8\xA1\xA8.xml",
                                      "\xE5\x90\x8D", "\xE8\xA1\xA8",
                                      "caf\xC3\xA9.xml"}));
  EXPECT_EQ(zip.ReadAll("caf\xC3\xA9.xml"), "1");  // the first of the twins
  EXPECT_EQ(zip.ReadAll("\xE8\xA1\xA8"), "4");
  EXPECT_FALSE(zip.Has("caf\x82.xml"));
}

TEST(ZipArchiveTest, ForgedDirectoriesAndEntriesSayWhatIsWrong) {
  const std::string good = MakeRawZip({RawZipEntry("a", "hello")});
  std::string overlong = good;  // the directory reaches past the end record
  overlong[overlong.size() - 10] = 0x7F;
  std::string many = good;  // more entries declared than written
  many[many.size() - 14] = 2;
  many[many.size() - 12] = 2;
  // A stored entry that claims more bytes than the file holds yields the
  // rest of the file, from just after its 30-byte header and name.
  const std::string cut =
      MakeRawZip({RawZipEntry("a", "x").CompressedSize(1u << 20)});
  struct Case {
    const char* what;
    std::string bytes;
    ReadProblem problem;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no end record", std::string(40, 'x'), ReadProblem::kDamaged,
       "zip 压缩包的中央目录无法读取（Not a zip archive）"},
      {"directory past the end record", overlong, ReadProblem::kDamaged,
       "zip 压缩包的中央目录无法读取（Zip archive inconsistent）"},
      {"entries missing", many, ReadProblem::kDamaged,
       "zip 压缩包的中央目录无法读取（Zip archive inconsistent）"},
      {"zip64 sizes without their field",
       MakeRawZip({RawZipEntry("a", "x").Zip64(false)}), ReadProblem::kDamaged,
       "zip 压缩包的中央目录无法读取（No such file）"},
      {"flagged UTF-8, is not",
       MakeRawZip({RawZipEntry("a\xFF", "x").Flags(1 << 11)}),
       ReadProblem::kDamaged,
       "zip 压缩包的中央目录无法读取（Zip archive inconsistent）"},
      {"encrypted", MakeRawZip({RawZipEntry("a", "x").Flags(1)}),
       ReadProblem::kEncrypted, "压缩包条目 a 已加密"},
      {"bzip2", MakeRawZip({RawZipEntry("a", "x").Method(12)}),
       ReadProblem::kDamaged,
       "压缩包条目 a 无法打开（Compression method not supported）"},
      {"local header past the end",
       MakeRawZip({RawZipEntry("a", "x").LocalOffset(1u << 30)}),
       ReadProblem::kDamaged, "压缩包条目 a 无法打开（Invalid argument）"},
      {"data past the end", cut, ReadProblem::kDamaged,
       "压缩包条目 a 解压失败，已解出 " + std::to_string(cut.size() - 31) +
           " 字节（Premature end of file）"},
      {"checksum", MakeRawZip({RawZipEntry("a", "x").Crc(7)}),
       ReadProblem::kDamaged,
       "压缩包条目 a 解压失败，已解出 1 字节（CRC error）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ReadProblem> problem;
    const std::string message = MessageOf([&] {
      try {
        ZipArchive zip(c.bytes);
        zip.ReadAll("a");
      } catch (const ReadError& e) {
        problem = e.problem();
        throw;
      }
    });
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(message, c.message);
  }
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
  const std::string bytes =
      MakeZip({{"mimetype", limit, false},
               {"META-INF/manifest.xml", limit + " ", false}});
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

// `data` as a raw deflate stream.
std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// How many bytes the first `n` bytes of raw deflate stream `raw` inflate to.
size_t InflatedPrefix(const std::string& raw, size_t n, size_t most) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
  std::string out(most, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  stream.avail_in = static_cast<uInt>(n);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  inflate(&stream, Z_NO_FLUSH);
  const size_t got = stream.total_out;
  inflateEnd(&stream);
  return got;
}

TEST(ZipArchiveTest, StreamsCutShortHandOnEveryByteTheyHoldOnce) {
  // Several pieces of text of many words, deflated, then the directory gives
  // fewer compressed bytes at a few places: what the bytes held inflate to
  // is handed on once, in order, and the message counts exactly that, as
  // when one inflater gives up and another takes over.
  std::string text;
  uint32_t state = 99;
  while (text.size() < (size_t{3} << 20)) {
    state = state * 1103515245 + 12345;
    text += "<c r=\"A" + std::to_string(state % 70000) + "\"><v>" +
            std::to_string(state >> 7) + "</v></c>";
  }
  const std::string raw = RawDeflate(text);
  const auto text_crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uInt>(text.size())));
  for (size_t held : {size_t{1}, size_t{700}, raw.size() / 3,
                      raw.size() / 2 + 17, raw.size() - 40, raw.size() - 1}) {
    SCOPED_TRACE(held);
    const std::string bytes = MakeRawZip(
        {RawZipEntry("a", raw).Method(8).Crc(text_crc).CompressedSize(held)});
    const size_t expected = InflatedPrefix(raw, held, text.size());
    const ZipArchive zip(bytes);
    std::string handed;
    const std::string message = MessageOf([&] {
      zip.ReadChunks("a",
                     [&](std::string_view piece) { handed.append(piece); });
    });
    // Without its end the stream still counts when all its bytes are there.
    EXPECT_EQ(message, expected == text.size()
                           ? ""
                           : "压缩包条目 a 解压失败，已解出 " +
                                 std::to_string(expected) +
                                 " 字节（CRC error）");
    EXPECT_EQ(handed.size(), expected);
    EXPECT_TRUE(text.compare(0, handed.size(), handed) == 0);
  }
}

}  // namespace
}  // namespace importer
