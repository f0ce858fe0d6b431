/*
 * Checks CompoundFile against files that Build writes in memory, against stored fixtures and
 * against a folder of real workbooks. Build lays out the FAT, directory and streams itself and
 * records in Built where each piece went, so a test can overwrite one field with Put16 or Put32
 * before the reader sees the bytes. Most tests then go through ReadAll, which parses the bytes and
 * reads the root streams by name, and either compare the content with the source data or expect a
 * ReadError. The reader keeps a view of the bytes, so the string must stay alive and unchanged
 * while a CompoundFile uses it.
 */
#include "import/xls/compound_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "import/cells/read_error.h"
#include "import/testing/read_file.h"
#include "text/utf8.h"

namespace importer {
namespace {

using importer::testing::ReadFileBytes;

// Ends a chain in the FAT or mini FAT. The writer also stores it as the start of something that
// has no sectors, such as an empty stream or an absent mini FAT.
constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
// The same bits as kFree, but used in directory entries for a missing sibling or child rather than
// in sector tables.
constexpr uint32_t kNone = 0xFFFFFFFF;

// The size of `data` decides where Build puts it: empty takes no sector, below 4096 bytes goes to
// the mini stream, and the rest gets regular sectors.
struct StreamSpec {
  std::string name;
  std::string data;
  bool in_storage = false;  // below the storage "Storage", not the root
};

struct BuildOptions {
  // The power of two of the sector size: 9 gives 512 bytes, 12 gives 4096.
  int sector_shift = 9;
  // A smaller number pushes FAT sector numbers out into DIFAT sectors, so that path can be tested
  // without a file of several megabytes. It must not exceed 109, the slots the header has.
  size_t header_difat = 109;    // FAT sector numbers listed in the header
  size_t difat_per_sector = 0;  // FAT sector numbers per DIFAT sector; 0: full
};

// A compound file made by the test's own writer, with where it put things so
// that a test can damage one field.
struct Built {
  std::string bytes;
  uint32_t sector_size = 0;
  std::vector<uint32_t> fat_sectors;
  std::vector<uint32_t> difat_sectors;
  std::vector<uint32_t> directory_sectors;
  std::vector<uint32_t> mini_fat_sectors;
  // The number's meaning follows the stream's size: below 4096 bytes it belongs with MiniFatEntry,
  // from 4096 on with FatEntry and SectorOffset. It is kEnd for an empty stream.
  std::vector<uint32_t> first;  // per stream: first sector or mini sector

  // The header fills one whole sector in front of sector 0, hence the + 1: sector 0 starts at byte
  // 512 or 4096. Widening to size_t first keeps the product from being computed in 32 bits.
  size_t SectorOffset(uint32_t sector) const {
    return (size_t{sector} + 1) * sector_size;
  }
  // Byte offset of the FAT entry that describes `sector`. With 512-byte sectors a FAT sector holds
  // 128 entries, so sector 130 is entry 2 of the second FAT sector, 8 bytes into it. A sector
  // beyond the FAT makes at() throw.
  size_t FatEntry(uint32_t sector) const {
    const uint32_t per = sector_size / 4;
    return SectorOffset(fat_sectors.at(sector / per)) + 4 * (sector % per);
  }
  size_t MiniFatEntry(uint32_t mini) const {
    const uint32_t per = sector_size / 4;
    return SectorOffset(mini_fat_sectors.at(mini / per)) + 4 * (mini % per);
  }
  // Entries are 128 bytes, 4 to a 512-byte sector and 32 to a 4096-byte one. Entry 5 of a 512-byte
  // file is therefore 128 bytes into the second directory sector.
  size_t DirectoryEntry(uint32_t index) const {
    const uint32_t per = sector_size / 128;
    return SectorOffset(directory_sectors.at(index / per)) +
           128 * (index % per);
  }
};

// How many pieces a stream comes in depends on how its sectors lie, so tests compare the joined
// bytes and not the list.
std::string Joined(const std::vector<std::string_view>& pieces) {
  std::string out;
  for (const std::string_view piece : pieces) out += piece;
  return out;
}

// Little-endian whatever the host: 0x0102 is stored as 02 01 00 00. It overwrites in place, and
// at() throws if a test aims past the end of the file.
void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes.at(at + i) = static_cast<char>(value >> (8 * i));
  }
}

void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes.at(at) = static_cast<char>(value);
  bytes.at(at + 1) = static_cast<char>(value >> 8);
}

uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    // The cast to unsigned char matters where char is signed: a byte of 0xFF would otherwise widen
    // to 0xFFFFFFFF and overwrite the bytes already gathered.
    v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
  }
  return v;
}

// Repeatable bytes for a seed, so expected content needs no storing. Different seeds make it
// visible when the reader returns another stream's sectors.
std::string Pattern(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23 of the generator because its low bits repeat quickly. The lowest byte
    // has a period of at most 256, which would make all 512-byte sectors of a stream alike and
    // hide sectors read in the wrong order.
    c = static_cast<char>(x >> 16);
  }
  return out;
}

// ASCII names only: each byte becomes one UTF-16 code unit.
void PutEntry(std::string& bytes, size_t at, const std::string& name, int type,
              uint32_t left, uint32_t right, uint32_t child, uint32_t start,
              uint64_t size) {
  for (size_t i = 0; i < name.size(); ++i) {
    Put16(bytes, at + 2 * i, static_cast<unsigned char>(name[i]));
  }
  // The length field counts bytes and includes the terminating zero unit: "Tiny" gives 2 * 4 + 2 =
  // 10. The name area is 64 bytes, so a name may have at most 31 characters before it runs into
  // this field.
  Put16(bytes, at + 0x40, static_cast<uint16_t>(2 * name.size() + 2));
  bytes[at + 0x42] = static_cast<char>(type);
  bytes[at + 0x43] = 1;  // black
  Put32(bytes, at + 0x44, left);
  Put32(bytes, at + 0x48, right);
  Put32(bytes, at + 0x4C, child);
  Put32(bytes, at + 0x74, start);
  Put32(bytes, at + 0x78, static_cast<uint32_t>(size));
  Put32(bytes, at + 0x7C, static_cast<uint32_t>(size >> 32));
}

// Layout: FAT sectors, DIFAT sectors, directory, mini FAT, mini stream, then
// the regular streams in order (so the file ends with the last one).
Built Build(const std::vector<StreamSpec>& streams,
            const BuildOptions& options = {}) {
  Built b;
  const uint32_t ss = uint32_t{1} << options.sector_shift;
  const uint32_t per = ss / 4;
  b.sector_size = ss;
  // Division rounded up: 4097 bytes in units of 512 need 9 sectors, and 0 bytes need none.
  auto sectors_for = [&](size_t n, size_t unit) {
    return (n + unit - 1) / unit;
  };

  std::string mini_stream;
  std::vector<uint32_t> mini_fat;
  std::vector<size_t> regular;  // indexes of regular streams
  b.first.assign(streams.size(), kEnd);
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string& data = streams[i].data;
    if (data.empty()) continue;
    // The cutoff matches the 4096 written to the header at 0x38. A stream of 4095 bytes takes 64
    // mini sectors, one of 4096 bytes takes regular sectors.
    if (data.size() >= 4096) {
      regular.push_back(i);
      continue;
    }
    const uint32_t first = static_cast<uint32_t>(mini_fat.size());
    const size_t count = sectors_for(data.size(), 64);
    for (size_t k = 0; k < count; ++k) {
      // Each mini sector points to the one after it and the last holds kEnd. A 100-byte stream
      // starting at mini sector 5 writes 6 and then kEnd.
      mini_fat.push_back(k + 1 < count ? first + k + 1 : kEnd);
    }
    b.first[i] = first;
    mini_stream += data;
    // Pads to a whole mini sector, so the next stream's bytes begin exactly at the mini sector
    // number that mini_fat.size() will give it.
    mini_stream.resize(mini_fat.size() * 64, '\0');
  }
  const bool has_storage = std::any_of(streams.begin(), streams.end(),
                                       [](auto& s) { return s.in_storage; });
  // The root entry comes first, then one entry per stream, then the storage if a stream asks for
  // it.
  const size_t entry_count = 1 + streams.size() + (has_storage ? 1 : 0);
  const size_t dir_count = sectors_for(entry_count * 128, ss);
  const size_t mini_fat_count = sectors_for(mini_fat.size() * 4, ss);
  const size_t mini_stream_count = sectors_for(mini_stream.size(), ss);
  size_t other = dir_count + mini_fat_count + mini_stream_count;
  for (size_t i : regular) other += sectors_for(streams[i].data.size(), ss);

  const size_t dps =
      options.difat_per_sector ? options.difat_per_sector : per - 1;
  size_t fat_count = 1, difat_count = 0;
  // The FAT must also describe its own sectors and the DIFAT sectors, whose number depends on the
  // FAT's size, so the count grows until everything fits. With 589 other sectors of 512 bytes, one
  // header slot and two per DIFAT sector, four FAT sectors give 512 entries, too few; five give
  // 640 for 589 + 5 + 2 = 596.
  for (;; ++fat_count) {
    difat_count = fat_count > options.header_difat
                      ? sectors_for(fat_count - options.header_difat, dps)
                      : 0;
    if (fat_count * per >= other + fat_count + difat_count) break;
  }
  const size_t total = fat_count + difat_count + other;
  // Entries beyond the last sector in use stay kFree, which leaves room for tests that append a
  // sector.
  std::vector<uint32_t> fat(fat_count * per, kFree);
  uint32_t next = 0;
  // Takes the next `count` sectors, marked in the FAT with `marker` or,
  // when it is 0, chained one to the next.
  auto take = [&](size_t count, uint32_t marker) {
    std::vector<uint32_t> list;
    for (size_t k = 0; k < count; ++k) {
      list.push_back(next);
      fat[next] = marker != 0 ? marker : (k + 1 < count ? next + 1 : kEnd);
      ++next;
    }
    return list;
  };
  // The order of these calls is the layout of the file, since each takes the next sector numbers.
  // FAT and DIFAT sectors get a marker instead of a link, because they are found through the DIFAT
  // and not by following a FAT chain.
  b.fat_sectors = take(fat_count, 0xFFFFFFFD);
  b.difat_sectors = take(difat_count, 0xFFFFFFFC);
  b.directory_sectors = take(dir_count, 0);
  b.mini_fat_sectors = take(mini_fat_count, 0);
  const std::vector<uint32_t> mini_sectors = take(mini_stream_count, 0);
  for (size_t i : regular) {
    // Taking element 0 is possible because a regular stream has at least 4096 bytes and so at
    // least one sector.
    b.first[i] = take(sectors_for(streams[i].data.size(), ss), 0)[0];
  }

  std::string& out = b.bytes;
  // One sector more than the FAT counts, for the header. The zero fill doubles as padding after
  // short last sectors.
  out.assign((total + 1) * ss, '\0');
  out.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  Put16(out, 0x18, 0x3E);
  Put16(out, 0x1A, options.sector_shift == 12 ? 4 : 3);
  Put16(out, 0x1C, 0xFFFE);
  Put16(out, 0x1E, static_cast<uint16_t>(options.sector_shift));
  Put16(out, 0x20, 6);
  // The directory sector count is a field of version 4; version 3 files keep it zero.
  if (options.sector_shift == 12) Put32(out, 0x28, dir_count);
  Put32(out, 0x2C, fat_count);
  Put32(out, 0x30, b.directory_sectors[0]);
  Put32(out, 0x38, 4096);
  Put32(out, 0x3C, mini_fat_count ? b.mini_fat_sectors[0] : kEnd);
  Put32(out, 0x40, mini_fat_count);
  Put32(out, 0x44, difat_count ? b.difat_sectors[0] : kEnd);
  Put32(out, 0x48, difat_count);
  for (size_t i = 0; i < 109; ++i) {
    Put32(out, 0x4C + 4 * i,
          i < std::min(fat_count, options.header_difat) ? b.fat_sectors[i]
                                                        : kFree);
  }
  for (size_t d = 0; d < difat_count; ++d) {
    const size_t at = b.SectorOffset(b.difat_sectors[d]);
    for (size_t k = 0; k < per - 1; ++k) {
      // FAT sector numbers continue where the header and the earlier DIFAT sectors stopped. With
      // one in the header and two per sector, slot 0 of the second DIFAT sector gets index 1 + 1 *
      // 2 + 0 = 3.
      const size_t index = options.header_difat + d * dps + k;
      Put32(out, at + 4 * k,
            k < dps && index < fat_count ? b.fat_sectors[index] : kFree);
    }
    // The last slot of a DIFAT sector is no FAT sector number but the link to the next DIFAT
    // sector. That is why a full one lists per - 1 numbers, 127 at 512 bytes.
    Put32(out, at + 4 * (per - 1),
          d + 1 < difat_count ? b.difat_sectors[d + 1] : kEnd);
  }
  for (size_t i = 0; i < fat.size(); ++i) {
    Put32(out, b.FatEntry(static_cast<uint32_t>(i)), fat[i]);
  }
  for (size_t i = 0; i < mini_fat_count * per; ++i) {
    Put32(out, b.MiniFatEntry(static_cast<uint32_t>(i)),
          i < mini_fat.size() ? mini_fat[i] : kFree);
  }
  for (size_t k = 0; k < mini_stream_count; ++k) {
    // The replaced length equals the length of the inserted slice, also for a short last slice.
    // Otherwise the string would grow or shrink and shift everything behind it.
    out.replace(b.SectorOffset(mini_sectors[k]),
                std::min<size_t>(ss, mini_stream.size() - k * ss),
                mini_stream.substr(k * ss, ss));
  }
  for (size_t i : regular) {
    const std::string& data = streams[i].data;
    for (size_t k = 0; k * ss < data.size(); ++k) {
      const std::string part = data.substr(k * ss, ss);
      // Adding k to the first sector works because `take` hands out consecutive numbers, so the
      // writer need not follow the FAT.
      out.replace(b.SectorOffset(b.first[i] + k), part.size(), part);
    }
  }

  // Directory: root, the streams, then the storage. Siblings are linked
  // through their right pointers, a valid if unbalanced tree.
  for (size_t i = 0; i < dir_count * ss / 128; ++i) {
    // Fills all slots as unused first, including those left over in the last directory sector; the
    // real entries are written over them below.
    PutEntry(out, b.DirectoryEntry(i), "", 0, kNone, kNone, kNone, 0, 0);
  }
  // Stream i has directory entry i + 1, after the root, so the storage gets the number after the
  // last stream.
  const uint32_t storage = static_cast<uint32_t>(1 + streams.size());
  std::vector<uint32_t> root_children, storage_children;
  for (size_t i = 0; i < streams.size(); ++i) {
    (streams[i].in_storage ? storage_children : root_children)
        .push_back(static_cast<uint32_t>(i + 1));
  }
  if (has_storage) root_children.push_back(storage);
  auto sibling_after = [](const std::vector<uint32_t>& list, uint32_t index) {
    auto it = std::find(list.begin(), list.end(), index);
    // `index` has to be in `list`, as it is for both callers' lists. The last sibling gets kNone.
    return it + 1 < list.end() ? *(it + 1) : kNone;
  };
  // The root entry's start and size describe the mini stream, and the size includes the padding of
  // each stream to 64 bytes. Its child link is the top of the tree of root siblings.
  PutEntry(out, b.DirectoryEntry(0), "Root Entry", 5, kNone, kNone,
           root_children.empty() ? kNone : root_children[0],
           mini_stream_count ? mini_sectors[0] : kEnd, mini_stream.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    const uint32_t index = static_cast<uint32_t>(i + 1);
    PutEntry(
        out, b.DirectoryEntry(index), streams[i].name, 2, kNone,
        sibling_after(streams[i].in_storage ? storage_children : root_children,
                      index),
        kNone, b.first[i], streams[i].data.size());
  }
  if (has_storage) {
    // The storage exists only if some stream asked for it, so storage_children has a first element
    // here.
    PutEntry(out, b.DirectoryEntry(storage), "Storage", 1, kNone, kNone,
             storage_children[0], 0, 0);
  }
  return b;
}

// Opens `bytes` and reads every root stream.
std::map<std::string, std::string> ReadAll(std::string_view bytes) {
  CompoundFile file(bytes);
  std::map<std::string, std::string> out;
  for (const std::string& name : file.RootStreamNames()) {
    out[name] = file.ReadStream(name);
  }
  return out;
}

// One regular stream, two in the mini stream and one without sectors. With the root that makes
// five entries, so the directory spans two 512-byte sectors. Together they need 25 sectors of 512
// bytes, which one FAT sector covers.
std::vector<StreamSpec> SampleStreams() {
  return {{"Workbook", Pattern(10000, 1)},
          {"\x05SummaryInformation", Pattern(300, 2)},
          {"Empty", ""},
          {"Tiny", "x"}};
}

TEST(CompoundFileTest, ReadsEveryStreamAtBothSectorSizes) {
  // Sizes sit on the edges: 4095, 4096 and 4097 around the cutoff, 64 for exactly one mini sector,
  // 1 for the smallest content. The name with \x01 is split into two literals because C is a
  // hexadecimal digit and would join the escape.
  const std::vector<StreamSpec> streams = {{"Workbook", Pattern(100000, 1)},
                                           {"Small", Pattern(100, 2)},
                                           {"Empty", ""},
                                           {"Below", Pattern(4095, 3)},
                                           {"AtCutoff", Pattern(4096, 4)},
                                           {"OneMini", Pattern(64, 5)},
                                           {"Above", Pattern(4097, 6)},
                                           {"\x01"
                                            "CompObj",
                                            Pattern(1, 7)}};
  for (const int shift : {9, 12}) {
    SCOPED_TRACE(shift);
    const Built built = Build(streams, {.sector_shift = shift});
    const CompoundFile file(built.bytes);
    std::vector<std::string> names;
    for (const auto& s : streams) names.push_back(s.name);
    EXPECT_EQ(file.RootStreamNames(), names);
    for (const auto& s : streams) {
      SCOPED_TRACE(s.name);
      EXPECT_TRUE(file.HasStream(s.name));
      EXPECT_EQ(file.ReadStream(s.name), s.data);
      // Each read gets its own fresh buffer, so a correct result cannot be left over from the
      // previous call. The buffer must live until the comparison is done, as the view may point
      // into it.
      StreamBuffer storage;
      EXPECT_EQ(file.ReadStreamView(s.name, storage), s.data);
      StreamBuffer held;
      EXPECT_EQ(Joined(file.ReadStreamPieces(s.name, held)), s.data);
    }
  }
}

TEST(CompoundFileTest, NamesCompareWithoutAsciiCase) {
  const Built built = Build(SampleStreams());
  const CompoundFile file(built.bytes);
  EXPECT_TRUE(file.HasStream("WORKBOOK"));
  EXPECT_TRUE(file.HasStream("workbook"));
  EXPECT_EQ(file.ReadStream("wOrKbOoK"), SampleStreams()[0].data);
  // A name must match as a whole: neither the tail "Book" nor the shortened "Workboo" finds
  // "Workbook".
  EXPECT_FALSE(file.HasStream("Book"));
  EXPECT_FALSE(file.HasStream("Workboo"));
}

TEST(CompoundFileTest, MissingStreamIsNotAWorkbook) {
  const Built built = Build(SampleStreams());
  const CompoundFile file(built.bytes);
  try {
    file.ReadStream("Book");
    FAIL() << "no error";
  } catch (const ReadError& e) {
    // An intact container without the stream is reported as kNotWorkbook, which callers can tell
    // from kDamaged, and the message names the stream that was sought.
    EXPECT_EQ(e.problem(), ReadProblem::kNotWorkbook);
    EXPECT_NE(std::string(e.what()).find("Book"), std::string::npos);
  }
}

TEST(CompoundFileTest, SignatureDecidesWhatIsACompoundFile) {
  const Built built = Build(SampleStreams());
  EXPECT_TRUE(CompoundFile::HasSignature(built.bytes));
  // Seven bytes are one short of the signature, so this also checks that a short input is answered
  // with false.
  EXPECT_FALSE(CompoundFile::HasSignature(built.bytes.substr(0, 7)));
  EXPECT_FALSE(CompoundFile::HasSignature("PK\x03\x04 not a compound file"));
  try {
    CompoundFile file("\x09\x08\x10\x00\x00\x06\x05\x00");
    FAIL() << "no error";
  } catch (const ReadError& e) {
    // Bytes without the signature are refused by the constructor as kNotWorkbook. A file that has
    // the signature but a broken structure gives kDamaged instead.
    EXPECT_EQ(e.problem(), ReadProblem::kNotWorkbook);
  }
}

TEST(CompoundFileTest, StreamsInsideAStorageAreNotRootStreams) {
  std::vector<StreamSpec> streams = SampleStreams();
  streams.push_back({"Inner", "inside", true});
  streams.push_back({"Workbook2", Pattern(5000, 9), true});
  const Built built = Build(streams);
  const CompoundFile file(built.bytes);
  EXPECT_EQ(file.RootStreamNames(),
            (std::vector<std::string>{"Workbook", "\x05SummaryInformation",
                                      "Empty", "Tiny"}));
  // Both inner streams hang from the storage's child link and not among the root's siblings. The
  // storage itself is an entry of type 1, so it does not count as a stream either.
  EXPECT_FALSE(file.HasStream("Inner"));
  EXPECT_FALSE(file.HasStream("Storage"));
}

TEST(CompoundFileTest, FollowsDifatSectors) {
  // Five FAT sectors, one listed in the header and two in each of two
  // chained DIFAT sectors.
  const std::vector<StreamSpec> streams = {{"Workbook", Pattern(300000, 1)},
                                           {"Small", Pattern(200, 2)}};
  const Built built =
      Build(streams, {.header_difat = 1, .difat_per_sector = 2});
  ASSERT_EQ(built.fat_sectors.size(), 5u);
  ASSERT_EQ(built.difat_sectors.size(), 2u);
  EXPECT_EQ(ReadAll(built.bytes).at("Workbook"), streams[0].data);

  // A full header DIFAT and one more FAT sector in a DIFAT sector: more
  // than 109 * 128 sectors of 512 bytes.
  const std::vector<StreamSpec> large = {{"Workbook", Pattern(7200000, 3)}};
  // 7200000 bytes take 14063 sectors. With one directory sector, one DIFAT sector and the FAT
  // itself, that needs 111 FAT sectors of 128 entries, more than the 109 slots of the header.
  const Built big = Build(large);
  ASSERT_EQ(big.difat_sectors.size(), 1u);
  EXPECT_EQ(ReadAll(big.bytes).at("Workbook"), large[0].data);
}

TEST(CompoundFileTest, AcceptsWhatOtherReadersAccept) {
  const std::vector<StreamSpec> streams = SampleStreams();
  struct Case {
    const char* what;
    std::function<void(Built&)> change;
  };
  // Workbook is the last thing in the file and fills 19 sectors and 272 bytes of a twentieth.
  // Cutting the file 272 bytes into that sector therefore removes padding and no content.
  const Case cases[] = {
      {"byte-order field other than FFFE",
       [](Built& b) { Put16(b.bytes, 0x1C, 0xFEFF); }},
      {"mini stream cutoff field other than 4096",
       [](Built& b) { Put32(b.bytes, 0x38, 0); }},
      {"major version other than 3 or 4",
       [](Built& b) { Put16(b.bytes, 0x1A, 0); }},
      {"last sector cut right after the stream's last byte",
       [](Built& b) { b.bytes.resize(b.bytes.size() - 512 + 10000 % 512); }},
      {"chain longer than the stream needs",
       [](Built& b) {
         const uint32_t last = b.first[0] + 10000 / 512;
         // The last sector's entry should be kEnd but now leads on into the directory. The content
         // must still be right because 20 sectors satisfy the stream's size and the walk stops
         // there.
         Put32(b.bytes, b.FatEntry(last), b.directory_sectors[0]);
       }},
      {"header FAT count larger than the FAT sectors listed",
       [](Built& b) { Put32(b.bytes, 0x2C, 7); }},
      {"FAT sectors listed past the end of a truncated file",
       [](Built& b) {
         Put32(b.bytes, 0x2C, 2);
         // The second header slot names a sector far beyond the end. Nothing is lost, since the
         // first FAT sector's 128 entries already cover the whole file.
         Put32(b.bytes, 0x4C + 4, 5000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh file for each case, so that one change does not carry over into the next.
    Built built = Build(streams);
    c.change(built);
    std::map<std::string, std::string> read;
    ASSERT_NO_THROW(read = ReadAll(built.bytes));
    for (const auto& s : streams) EXPECT_EQ(read.at(s.name), s.data);
  }
}

TEST(CompoundFileTest, DamagedFilesFailNamingWhatAndWhere) {
  // Workbook takes 20 regular sectors and Last 10. Small takes mini sectors 0 to 4 and Other 5 and
  // 6, so the mini stream has 7. Last ends the file, which lets the truncation cases cut it first.
  const std::vector<StreamSpec> streams = {{"Workbook", Pattern(10000, 1)},
                                           {"Small", Pattern(300, 2)},
                                           {"Other", Pattern(100, 3)},
                                           {"Last", Pattern(5000, 4)}};
  struct Case {
    const char* what;
    std::function<void(Built&)> change;
    const char* detail;  // part of the message
  };
  // Offset of Workbook's last sector from its first: 10000 / 512 = 19.
  const uint32_t wb_last = 10000 / 512;
  // Each case breaks one structure and pins a piece of the message, with the sector or entry
  // number where the change fixes it. Last has 392 bytes in its final sector, so the truncation to
  // 391 loses exactly one byte of content, unlike the accepted case above that cuts only padding.
  const Case cases[] = {
      {"FAT chain loops back",
       [&](Built& b) {
         // The fourth sector points back to the second, so the walk goes 0, 1, 2, 3, 1 and so on
         // within the stream, long before the 20 sectors it needs.
         Put32(b.bytes, b.FatEntry(b.first[0] + 3), b.first[0] + 1);
       },
       "流“Workbook”的扇区链在第"},
      {"FAT chain leaves the file",
       [&](Built& b) { Put32(b.bytes, b.FatEntry(b.first[0] + 2), 0xFFFFFF); },
       "超出了文件范围"},
      {"FAT chain ends too early",
       [&](Built& b) { Put32(b.bytes, b.FatEntry(b.first[0] + 2), kEnd); },
       "不够它的长度"},
      {"FAT chain runs into a free sector",
       [&](Built& b) { Put32(b.bytes, b.FatEntry(b.first[0] + 2), kFree); },
       "中断"},
      {"chain into a sector the FAT has but the file has not",
       [&](Built& b) {
         // The file has 35 sectors but its single FAT sector has 128 entries. Sector 100 thus
         // passes a check against the FAT's size and must be caught by one against the file's.
         Put32(b.bytes, b.FatEntry(b.first[0] + wb_last - 1), 100);
       },
       "第 100 个扇区超出了文件范围"},
      {"stream size beyond the file",
       [](Built& b) { Put32(b.bytes, b.DirectoryEntry(1) + 0x78, 0x7FFFFFF0); },
       "超过了文件大小"},
      {"directory tree cycle",
       [](Built& b) { Put32(b.bytes, b.DirectoryEntry(3) + 0x48, 2); },
       "目录树在第 2 项处成环"},
      {"directory tree back to the root",
       [](Built& b) { Put32(b.bytes, b.DirectoryEntry(2) + 0x44, 0); }, "成环"},
      {"directory tree points outside the directory",
       [](Built& b) { Put32(b.bytes, b.DirectoryEntry(1) + 0x44, 1000); },
       "第 1000 项，超出了目录范围"},
      {"directory chain loops",
       [](Built& b) {
         // Five entries need two directory sectors, so there is a second one whose link can lead
         // back to the first.
         Put32(b.bytes, b.FatEntry(b.directory_sectors[1]),
               b.directory_sectors[0]);
       },
       "目录的扇区链在第"},
      {"no root entry",
       [](Built& b) { b.bytes[b.DirectoryEntry(0) + 0x42] = 1; }, "根项"},
      {"FAT sector listed twice",
       [](Built& b) {
         Put32(b.bytes, 0x2C, 2);
         Put32(b.bytes, 0x4C + 4, Get32(b.bytes, 0x4C));
       },
       "两次"},
      {"first FAT sector outside the file",
       [](Built& b) { Put32(b.bytes, 0x4C, 5000); },
       "第 5000 个扇区超出了文件范围"},
      {"mini FAT chain loops",
       [&](Built& b) {
         // Small needs five mini sectors, and this sends its third back to its first.
         Put32(b.bytes, b.MiniFatEntry(b.first[1] + 2), b.first[1]);
       },
       "流“Small”的扇区链在第"},
      {"mini sector outside the mini stream",
       [&](Built& b) { Put32(b.bytes, b.MiniFatEntry(b.first[1] + 3), 60); },
       "超出了迷你流"},
      {"mini stream size beyond the file",
       [](Built& b) { Put32(b.bytes, b.DirectoryEntry(0) + 0x78, 0x7FFFFFF0); },
       "迷你流长度"},
      {"mini FAT chain leaves the file",
       [](Built& b) { Put32(b.bytes, 0x3C, 4000); }, "迷你 FAT"},
      {"sector shift neither 9 nor 12",
       [](Built& b) { Put16(b.bytes, 0x1E, 10); }, "扇区大小无效"},
      {"mini sector shift not 6", [](Built& b) { Put16(b.bytes, 0x20, 7); },
       "迷你扇区大小无效"},
      {"header cut short", [](Built& b) { b.bytes.resize(300); },
       "文件头不完整"},
      {"stream cut by the end of the file",
       [](Built& b) { b.bytes.resize(b.bytes.size() - 512 + 5000 % 512 - 1); },
       "流“Last”在第"},
      {"file cut inside a stream's sectors",
       [](Built& b) { b.bytes.resize(b.bytes.size() - 2048); },
       "超出了文件范围"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built built = Build(streams);
    c.change(built);
    try {
      // Some of the damage shows while the constructor parses, some only when a stream is read.
      // ReadAll does both, so the cases need not say which.
      ReadAll(built.bytes);
      ADD_FAILURE() << "no error";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.problem(), ReadProblem::kDamaged);
      EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos)
          << e.what();
      // The messages contain stream names and Chinese text, so this guards against text that is
      // cut or converted wrongly.
      EXPECT_TRUE(text::IsValidUtf8(e.what()));
    }
  }
}

TEST(CompoundFileTest, DifatLoopIsDamaged) {
  const std::vector<StreamSpec> streams = {{"Workbook", Pattern(300000, 1)}};
  Built built = Build(streams, {.header_difat = 1, .difat_per_sector = 2});
  // The link to the next DIFAT sector is in the last four bytes of the 512, at 508. The second
  // sector's link normally holds kEnd and is turned back to the first.
  const size_t last_link = built.SectorOffset(built.difat_sectors[1]) + 508;
  Put32(built.bytes, last_link, built.difat_sectors[0]);
  Put32(built.bytes, 0x2C, 9);  // more FAT sectors than listed: keep walking
  try {
    ReadAll(built.bytes);
    FAIL() << "no error";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.problem(), ReadProblem::kDamaged);
    EXPECT_NE(std::string(e.what()).find("DIFAT 扇区链在第"), std::string::npos)
        << e.what();
  }
}

// No single changed byte makes the reader crash, hang or read out of bounds
// (run under the sanitizers); it reads or throws ReadError.
TEST(CompoundFileTest, EveryChangedByteReadsOrThrows) {
  for (const int shift : {9, 12}) {
    SCOPED_TRACE(shift);
    Built built = Build(SampleStreams(), {.sector_shift = shift});
    std::string& bytes = built.bytes;
    for (size_t at = 0; at < bytes.size(); ++at) {
      // At 512-byte sectors this skips nothing. At 4096 it tries just the first 512 bytes of each
      // sector, which keeps the number of full reads per run down, as each position costs four.
      if (at % built.sector_size >= 512) continue;  // mostly data or zeros
      const char original = bytes[at];
      for (const unsigned char value : {0x00, 0x01, 0x7F, 0xFF}) {
        bytes[at] = static_cast<char>(value);
        try {
          ReadAll(bytes);
        } catch (const ReadError&) {
        }
      }
      // Restores the byte so that each attempt differs from the intact file in one place.
      bytes[at] = original;
    }
  }
}

// A file cut short anywhere, inside the mini stream's sectors too, reads or
// throws ReadError, never anything else.
TEST(CompoundFileTest, EveryTruncationReadsOrThrows) {
  for (const int shift : {9, 12}) {
    SCOPED_TRACE(shift);
    const Built built = Build(SampleStreams(), {.sector_shift = shift});
    // A step of 7 shares no factor with the sector sizes, so successive cuts fall at shifting
    // offsets inside sectors instead of at the same ones.
    for (size_t size = 0; size < built.bytes.size(); size += 7) {
      SCOPED_TRACE(size);
      try {
        // The temporary string lives until ReadAll returns, and the map it returns holds copies,
        // so no view outlasts the bytes.
        ReadAll(built.bytes.substr(0, size));
      } catch (const ReadError&) {
      }
    }
  }
}

// The mini stream in the file's last sector, which the end of the file
// cuts short: its streams are damaged, named as such.
TEST(CompoundFileTest, MiniStreamCutByTheEndOfTheFile) {
  Built b = Build(SampleStreams());
  ASSERT_EQ(b.bytes.size() % b.sector_size, 0u);
  const size_t root = b.DirectoryEntry(0);
  const uint32_t old_start = Get32(b.bytes, root + 0x74);
  // The number the appended sector will have. The header counts as one sector of the file's size,
  // so 26 sectors' worth of bytes means sectors 0 to 24 exist and the new one is 25.
  const uint32_t moved =
      static_cast<uint32_t>(b.bytes.size() / b.sector_size - 1);
  // One sector is enough to copy: the six mini sectors of the sample streams make 384 bytes.
  b.bytes += b.bytes.substr(b.SectorOffset(old_start), b.sector_size);
  Put32(b.bytes, root + 0x74, moved);
  // The FAT entry for the new sector was kFree. It has to end the chain, or the moved mini stream
  // could not be read even before the cut.
  Put32(b.bytes, b.FatEntry(moved), kEnd);
  ASSERT_EQ(ReadAll(b.bytes).at("Tiny"), "x");  // moved, still whole
  // 100 bytes remain, which is mini sector 0 and part of mini sector 1. The 300-byte stream is cut
  // in its middle, and Tiny, at offset 320, is gone altogether.
  b.bytes.resize(b.SectorOffset(moved) + 100);
  for (const char* name : {"\x05SummaryInformation", "Tiny"}) {
    SCOPED_TRACE(name);
    try {
      CompoundFile(b.bytes).ReadStream(name);
      FAIL() << "no ReadError";
    } catch (const ReadError& e) {
      EXPECT_NE(std::string(e.what()).find("被文件末尾截断"), std::string::npos)
          << e.what();
    }
  }
}

// ---- Fixtures: workbooks written by xlwt, and the same BIFF8 streams in
// files with 4096-byte sectors (scripts/make_cfb_fixtures.py) ----

std::string SlurpFixture(const std::string& name) {
  std::ifstream in(std::string(E2X_FIXTURE_DIR) + "/xls/testdata/cfb/" + name,
                   std::ios::binary);
  // A failed EXPECT lets the function go on and return an empty string; ASSERT cannot be used in a
  // function that returns a value.
  EXPECT_TRUE(in) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CompoundFileFixtureTest, SectorsOf4096BytesHoldTheSameWorkbook) {
  struct Case {
    const char* v4;
    const char* xlwt;
    bool mini;  // the stream is below the cutoff, in the mini stream
  };
  const Case cases[] = {{"v4_mini.xls", "xlwt_small.xls", true},
                        {"v4_regular.xls", "xlwt_large.xls", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v4);
    const std::string v4_bytes = SlurpFixture(c.v4);
    const std::string xlwt_bytes = SlurpFixture(c.xlwt);
    EXPECT_EQ(static_cast<uint8_t>(v4_bytes.at(0x1E)), 12);  // 4096 bytes
    const CompoundFile v4(v4_bytes);
    const CompoundFile xlwt(xlwt_bytes);
    EXPECT_EQ(v4.RootStreamNames(), std::vector<std::string>{"Workbook"});
    const std::string stream = v4.ReadStream("Workbook");
    EXPECT_EQ(stream.size() < 4096, c.mini);
    // The length is passed because the literal contains zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(stream.substr(0, 6), std::string("\x09\x08\x10\x00\x00\x06", 6));
    // xlwt pads its stream with zeros to at least 4096 bytes.
    const std::string padded = xlwt.ReadStream("Workbook");
    ASSERT_GE(padded.size(), stream.size());
    EXPECT_EQ(padded.substr(0, stream.size()), stream);
    // Whatever follows the common content must be zeros. The search also gives npos when both
    // streams have the same length.
    EXPECT_EQ(padded.find_first_not_of('\0', stream.size()), std::string::npos);
  }
}

// ---- The corpus of real workbooks ----

// The JSON strings of one line of an expectation file.
std::vector<std::string> JsonStrings(const std::string& line) {
  // Collects strings from quote to quote without parsing the structure, so the keys of an object
  // come out as well, in order with the values.
  std::vector<std::string> out;
  size_t i = 0;
  while ((i = line.find('"', i)) != std::string::npos) {
    std::string s;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\') {
        s += line[i];
        continue;
      }
      const char e = line[++i];
      if (e == 'u') {
        text::AppendUtf8(s, std::stoul(line.substr(i + 1, 4), nullptr, 16));
        i += 4;
      } else {
        // Besides u, only n and t change the character; an escaped quote, backslash or slash
        // stands for itself.
        s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
    }
    out.push_back(s);
    // Steps past the closing quote, which the next search would otherwise take for the start of a
    // string.
    ++i;
  }
  return out;
}

// The value of a top-level key, as the rest of its line; empty when the key is absent. It relies
// on the layout of the expectation files, with one key to a line behind a single space, so nested
// keys with deeper indentation do not match.
std::string JsonLine(const std::string& json, const std::string& key) {
  const size_t at = json.find("\n \"" + key + "\": ");
  if (at == std::string::npos) return "";
  // The 6 counts what surrounds the key in the search text: newline, space and quote before it,
  // quote, colon and space after it.
  const size_t start = at + key.size() + 6;
  return json.substr(start, json.find('\n', start) - start);
}

// The decimal number that follows the first `marker` in `line`.
size_t NumberAfter(const std::string& line, const std::string& marker) {
  const size_t at = line.find(marker);
  // SIZE_MAX equals no real stream size, so a missing marker shows up as a failed comparison.
  if (at == std::string::npos) return SIZE_MAX;
  return std::stoul(line.substr(at + marker.size()));
}

std::filesystem::path CorpusDir() { return E2X_CORPUS_DIR; }

TEST(CompoundFileCorpusTest, StreamNamesAndWorkbookSizes) {
  const auto files = CorpusDir() / "files";
  if (!std::filesystem::is_directory(files)) {
    GTEST_SKIP() << "corpus folder absent: " << files;
  }
  // Refused by the independent reader; they hold more than a damaged
  // container, so only the ones listed here must fail.
  const std::map<std::string, bool> damaged = {
      {"edr_corrupt_cfb_12556.xls", true},
      {"edr_truncated_cfb.xls", true},
      {"php_ole_msat_loop.xls", true},
  };
  int checked = 0;
  for (const auto& item : std::filesystem::directory_iterator(files)) {
    const std::string name = item.path().filename().string();
    if (item.path().extension() != ".xls") continue;
    SCOPED_TRACE(name);
    const std::string bytes = ReadFileBytes(item.path());
    const std::string json =
        ReadFileBytes(CorpusDir() / "expected" / (name + ".json"));
    const std::string streams_line = JsonLine(json, "cfb_streams");
    if (damaged.count(name)) {
      // First that the file is refused at all, then in a second read that the reason is kDamaged.
      EXPECT_THROW(ReadAll(bytes), ReadError);
      try {
        ReadAll(bytes);
      } catch (const ReadError& e) {
        EXPECT_EQ(e.problem(), ReadProblem::kDamaged);
      }
      continue;
    }
    // Some files named .xls are no compound files; for those the expectations must list no streams
    // either.
    if (!CompoundFile::HasSignature(bytes)) {
      EXPECT_TRUE(streams_line.empty());
      continue;
    }
    std::map<std::string, std::string> read;
    ASSERT_NO_THROW(read = ReadAll(bytes));
    ++checked;
    if (name == "php_bad_byte_order_mark.xls") {
      // The independent reader stopped at the byte-order field.
      EXPECT_TRUE(read.count("Workbook"));
      continue;
    }
    // Every root stream is one of the directory's streams.
    std::multiset<std::string> expected_names;
    for (const std::string& s : JsonStrings(streams_line)) {
      expected_names.insert(s);
    }
    const CompoundFile file(bytes);
    for (const auto& [stream, content] : read) {
      StreamBuffer storage;  // a view into the file where the sectors allow
      EXPECT_EQ(file.ReadStreamView(stream, storage), content) << stream;
      StreamBuffer held;
      EXPECT_EQ(Joined(file.ReadStreamPieces(stream, held)), content) << stream;
      auto it = expected_names.find(stream);
      EXPECT_NE(it, expected_names.end()) << stream;
      // Removes this one occurrence by iterator; erasing by name would drop all equal names at
      // once.
      if (it != expected_names.end()) expected_names.erase(it);
    }
    const std::string line = JsonLine(json, "workbook_stream");
    const std::vector<std::string> workbook = JsonStrings(line);
    ASSERT_GE(workbook.size(), 4u);  // name, Workbook, size, in_mini_stream
    ASSERT_TRUE(read.count(workbook[1]));
    EXPECT_EQ(read.at(workbook[1]).size(), NumberAfter(line, "\"size\": "));
    // [["WorkBook", 4723], ["Book", 4061]]
    const std::string both = JsonLine(json, "workbook_streams");
    const std::vector<std::string> both_names = JsonStrings(both);
    size_t at = 0;
    for (const std::string& stream : both_names) {
      // Finds the quote, comma and space that end each name, after which its size stands. The ++at
      // below moves past that match, so the next round finds the following pair: first 4723, then
      // 4061.
      at = both.find("\", ", at);
      ASSERT_NE(at, std::string::npos);
      ASSERT_TRUE(read.count(stream));
      EXPECT_EQ(read.at(stream).size(), NumberAfter(both.substr(at), "\", "));
      ++at;
    }
  }
  // Guards against a folder that exists but holds no readable workbook, with which the loop would
  // pass without testing anything.
  EXPECT_GT(checked, 0);
}

// The container is recognised by its content and not by the .xlsx extension. Its streams are found
// by name, and the absence of a Workbook stream separates it from an .xls file.
TEST(CompoundFileCorpusTest, EncryptedOoxmlIsACompoundFile) {
  const auto path = CorpusDir() / "files" / "edr_encrypted_aes128.xlsx";
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "corpus file absent: " << path;
  }
  const std::string bytes = ReadFileBytes(path);
  const CompoundFile file(bytes);
  EXPECT_TRUE(file.HasStream("EncryptionInfo"));
  EXPECT_TRUE(file.HasStream("EncryptedPackage"));
  EXPECT_FALSE(file.HasStream("Workbook"));
}

}  // namespace
}  // namespace importer
