/*
 * Draws one table of texts from a seeded generator and turns such tables into the bytes of three
 * spreadsheet formats, all in memory. The rows of MadeUpRecords go to RecordsXls, RecordsXlsx or
 * RecordsOds, which keep no state between calls. For .xls the texts become a string table and
 * cells that point into it, OneSheet makes a BIFF8 stream of them, and CompoundFileOf puts that
 * stream in its container. The two XML formats escape the texts with EscapedXml and pass their
 * parts to MakeZip.
 */
#pragma once

// Workbooks of made-up registration records, as large as a test needs, in
// .xls (BIFF8 with a shared string table, in a compound file), .xlsx (with
// shared strings) and .ods, written by the test builders. Every record is
// sound, so the whole file converts into a document.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "import/testing/biff_builder.h"
#include "import/testing/zip_builder.h"

namespace importer::testing {

// The heading row and `count` records of 15 text cells, the same for the
// same count.
inline std::vector<std::vector<std::string>> MadeUpRecords(int count) {
  static const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨",
                                          "黄", "赵", "吴", "周", "徐", "孙"};
  static const char* const kGiven[] = {"伟", "芳", "娜", "秀英", "敏", "静",
                                       "丽", "强", "磊", "军",   "洋", "勇"};
  // Repeats weight the draw: 汉族 fills three of the eight places, so it comes up about three times
  // in eight.
  static const char* const kNations[] = {"汉族", "汉族", "汉族", "蒙古族",
                                         "回族", "藏族", "壮族", "满族"};
  static const char* const kPolitics[] = {"群众", "共青团员", "中共党员",
                                          "中共预备党员"};
  static const char* const kEducation[] = {"本科", "大专", "高中",
                                           "硕士", "博士", "中专"};
  // `region` opens the id and `post` the postcode, so that a record's place, id and postcode
  // agree.
  struct Place {
    const char* name;
    const char* region;
    const char* post;
  };
  static const Place kPlaces[] = {
      {"北京市", "110101", "100"},       {"上海市", "310101", "200"},
      {"广东省广州市", "440103", "510"}, {"四川省成都市", "510104", "610"},
      {"湖北省武汉市", "420102", "430"}, {"浙江省杭州市", "330102", "310"}};
  static const char* const kSchools[] = {"北京大学", "清华大学", "复旦大学",
                                         "浙江大学", "武汉大学", "第一中学"};
  // Weights and check characters of the resident identity number: the 17 digits times their
  // weights are summed, and the sum modulo 11 picks the 18th character, 0 giving '1' and 2 giving
  // 'X'.
  static const int kWeights[] = {7, 9, 10, 5,  8, 4, 2, 1, 6,
                                 3, 7, 9,  10, 5, 8, 4, 2};
  static const char kCheck[] = "10X98765432";
  // All draws advance this one state, so a draw added or removed changes the values that come
  // after it.
  uint64_t state = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(count);
  auto next = [&state](uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat in short cycles, so only the upper 31 are used.
    // `below` must therefore stay within 2^31; the largest asked for is 10^9.
    return (state >> 33) % below;
  };
  auto pick = [&next](const auto& list) { return list[next(std::size(list))]; };
  // Pads with zeros on the left: 7 at width 3 gives "007". A value longer than `width` stays
  // whole, as max keeps the count of zeros from going negative.
  auto digits = [](uint64_t value, int width) {
    std::string s = std::to_string(value);
    return std::string(static_cast<size_t>(std::max<int>(
                           0, width - static_cast<int>(s.size()))),
                       '0') +
           s;
  };
  std::vector<std::vector<std::string>> rows = {
      {"姓名", "证件类型", "身份证号", "性别", "出生日期", "民族", "政治面貌",
       "学历", "毕业学校", "户籍所在地", "通讯地址", "联系电话", "手机",
       "邮政编码", "电子邮箱"}};
  std::set<std::string> used;
  for (int r = 0; r < count; ++r) {
    const bool male = next(2) == 0;
    const Place& place = pick(kPlaces);
    // Years run from 1960 to 2005, and days stop at 28 so that each exists in every month.
    const std::string birthday = std::to_string(1960 + next(46)) + "-" +
                                 digits(1 + next(12), 2) + "-" +
                                 digits(1 + next(28), 2);
    std::string id;
    // When an id is taken, only the serial is drawn again; place, birthday and sex stay. One such
    // combination has 500 ids to give.
    do {
      // Six region digits, eight of the birthday without its dashes and three of the serial make
      // the 17 that kWeights covers. The serial is odd for a man and even for a woman: a draw of
      // 123 gives 247 or 246.
      const std::string body = place.region + birthday.substr(0, 4) +
                               birthday.substr(5, 2) + birthday.substr(8, 2) +
                               digits(next(500) * 2 + (male ? 1 : 0), 3);
      int sum = 0;
      for (size_t i = 0; i < body.size(); ++i)
        sum += (body[i] - '0') * kWeights[i];
      id = body + kCheck[sum % 11];
    } while (!used.insert(id).second);
    // The cells follow the order of the heading row, so a column added or moved must change in
    // both places.
    rows.push_back(
        {std::string(pick(kSurnames)) + pick(kGiven), "身份证", id,
         male ? "男" : "女", birthday, pick(kNations), pick(kPolitics),
         pick(kEducation), pick(kSchools), place.name,
         std::string(place.name) + "人民路" + std::to_string(1 + next(998)) +
             "号" + std::to_string(101 + next(2898)) + "室",
         "0" + std::to_string(10 + next(989)) + "-" +
             std::to_string(20000000 + next(69999999)),
         "1" + std::to_string(3 + 2 * next(3)) + digits(next(1000000000), 9),
         std::string(place.post) + digits(next(1000), 3),
         "user" + std::to_string(next(100000000)) + "@example.com"});
  }
  return rows;
}

// A compound file (version 4, 4096-byte sectors) whose root holds the one
// stream "Workbook": FAT sectors, the directory, then the stream.
inline std::string CompoundFileOf(std::string stream) {
  constexpr uint32_t kSector = 4096;
  constexpr uint32_t kEnd = 0xFFFFFFFE;
  constexpr uint32_t kFree = 0xFFFFFFFF;
  constexpr uint32_t kFatSector = 0xFFFFFFFD;
  // The header below sets 4096 bytes as the size under which a stream belongs in the mini stream.
  // The directory then records the padded size.
  if (stream.size() < kSector) stream.resize(kSector, '\0');  // no mini stream
  const uint32_t stream_sectors =
      static_cast<uint32_t>((stream.size() + kSector - 1) / kSector);
  uint32_t fat_sectors = 1;
  // Each FAT sector holds 1024 entries, and the FAT must also cover itself and the directory. A
  // stream of 1022 sectors still fits one (1 + 1 + 1022 = 1024); 1023 need two.
  while (fat_sectors * (kSector / 4) < fat_sectors + 1 + stream_sectors)
    ++fat_sectors;
  std::vector<uint32_t> fat(fat_sectors, kFatSector);
  fat.push_back(kEnd);  // the directory
  const uint32_t start = fat_sectors + 1;
  // Each entry names the sector that follows it in the stream. With one FAT sector and three
  // stream sectors, start is 2 and entries 2, 3 and 4 hold 3, 4 and kEnd.
  for (uint32_t s = 0; s + 1 < stream_sectors; ++s)
    fat.push_back(start + s + 1);
  fat.push_back(kEnd);
  // Filling the last FAT sector keeps the directory, written right after it, on a sector boundary.
  fat.resize(static_cast<size_t>(fat_sectors) * (kSector / 4), kFree);

  // One directory entry of exactly 128 bytes. The name's length is in bytes with its final NUL, 18
  // for "Workbook", and counts on ASCII names. kFree here means no sibling or child.
  auto entry = [](const std::string& name, uint8_t type, uint32_t child,
                  uint32_t first, uint64_t size) {
    std::string e = Utf16(name) + U16(0);
    e.resize(64, '\0');
    e += U16(static_cast<uint16_t>(name.empty() ? 0 : 2 * name.size() + 2));
    e += U8(type) + U8(1);
    e += U32(kFree) + U32(kFree) + U32(child);
    e += std::string(16 + 4 + 8 + 8, '\0');
    e += U32(first) + U32(static_cast<uint32_t>(size)) +
         U32(static_cast<uint32_t>(size >> 32));
    return e;
  };
  // The root's child, 1, is the index of the "Workbook" entry. Blank entries then fill the
  // sector's 32 places.
  std::string directory = entry("Root Entry", 5, 1, kEnd, 0) +
                          entry("Workbook", 2, kFree, start, stream.size());
  while (directory.size() < kSector) directory += entry("", 0, kFree, 0, 0);

  std::string header =
      "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0');
  // Sector sizes are given as powers of two: 12 for 4096 bytes, 6 for mini sectors of 64.
  header += U16(0x003E) + U16(4) + U16(0xFFFE) + U16(12) + U16(6) +
            std::string(6, '\0');
  // The FAT takes sectors 0 to fat_sectors - 1, so the directory's sector number equals
  // fat_sectors.
  header += U32(1) + U32(fat_sectors) + U32(fat_sectors) + U32(0);
  header += U32(4096) + U32(kEnd) + U32(0) + U32(kEnd) + U32(0);
  // The header has room for 109 FAT sector numbers and no further list is written, which limits
  // the file to 109 * 1024 sectors, about 436 MiB.
  for (uint32_t i = 0; i < 109; ++i) header += U32(i < fat_sectors ? i : kFree);
  // Sector 0 begins at byte 4096, so the header must fill a whole sector too.
  header.resize(kSector, '\0');
  std::string out = header;
  for (const uint32_t f : fat) out += U32(f);
  out += directory;
  // Padded only after the directory has taken the stream's own length, so the filler is not
  // counted as data.
  stream.resize(static_cast<size_t>(stream_sectors) * kSector, '\0');
  return out + stream;
}

// The rows as an .xls workbook: every text in a shared string table, split
// over CONTINUE records between strings, each cell a LABELSST.
inline std::string RecordsXls(
    const std::vector<std::vector<std::string>>& rows) {
  std::map<std::string, uint32_t> index;
  // Texts in order of first use, which is the order the indexes count in. Pointers to a map's keys
  // stay valid as it grows.
  std::vector<const std::string*> strings;
  std::string cells;
  uint32_t total = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      auto [it, added] =
          index.try_emplace(rows[r][c], static_cast<uint32_t>(strings.size()));
      if (added) strings.push_back(&it->first);
      ++total;
      // Row numbers have 16 bits here, so `rows` may hold at most 65536, heading included.
      cells += Record(
          0x00FD, Cell(static_cast<uint16_t>(r), static_cast<uint16_t>(c), 0) +
                      U32(it->second));
    }
  }
  std::string sst;
  std::string body = U32(total) + U32(static_cast<uint32_t>(strings.size()));
  uint16_t type = 0x00FC;
  for (const std::string* s : strings) {
    // Only ASCII goes compressed: that form takes one byte per character, and would split a UTF-8
    // character into several.
    bool ascii = true;
    for (const char ch : *s)
      ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    const std::string piece = Biff8String(*s, !ascii);
    // 8224 bytes is the most a BIFF8 record's body holds. A string that would pass it moves whole
    // to the next record, so each text must fit a record by itself.
    if (body.size() + piece.size() > 8224) {
      sst += Record(type, body);
      type = 0x003C;  // CONTINUE
      body.clear();
    }
    body += piece;
  }
  sst += Record(type, body);
  return CompoundFileOf(OneSheet(sst, cells));
}

// Escapes in one pass, so the "&" of an entity is not escaped again: "a<b&c" gives "a&lt;b&amp;c".
// Quotes stay as they are, which suits element text but not attribute values.
inline std::string EscapedXml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// The rows as an .xlsx workbook whose cells refer to shared strings.
inline std::string RecordsXlsx(
    const std::vector<std::vector<std::string>>& rows) {
  const std::string ns =
      R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  std::map<std::string, uint32_t> index;
  std::string sst;
  std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet" +
                      ns + "><sheetData>";
  for (size_t r = 0; r < rows.size(); ++r) {
    sheet += "<row r=\"" + std::to_string(r + 1) + "\">";
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // The size is taken before the insertion, so a new text gets the position of the <si>
      // appended for it just below.
      auto [it, added] =
          index.try_emplace(rows[r][c], static_cast<uint32_t>(index.size()));
      if (added) sst += "<si><t>" + EscapedXml(rows[r][c]) + "</t></si>";
      // One letter names the column, 0 giving A and 14 giving O, so a row may have at most 26
      // cells.
      std::string column(1, static_cast<char>('A' + c));
      sheet += "<c r=\"" + column + std::to_string(r + 1) + "\" t=\"s\"><v>" +
               std::to_string(it->second) + "</v></c>";
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  const std::string rels_ns =
      R"( xmlns="http://schemas.openxmlformats.org/package/2006/relationships")";
  const std::string kind =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // The parts find each other by relationship: rId1 in the workbook must match the id that leads
  // to sheet1.xml, and the shared strings are found by their type.
  return MakeZip({
      {"[Content_Types].xml",
       R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)"},
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships" + rels_ns +
           "><Relationship Id=\"rId1\" Type=\"" + kind +
           "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\"?><workbook" + ns +
           R"(><sheets><sheet name="考生信息" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\"?><Relationships" + rels_ns +
           "><Relationship Id=\"rId1\" Type=\"" + kind +
           "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship "
           "Id=\"rId2\" Type=\"" +
           kind +
           "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet},
      {"xl/sharedStrings.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst" + ns + " count=\"" +
           std::to_string(index.size()) + "\">" + sst + "</sst>"},
  });
}

// The rows as an .ods workbook.
inline std::string RecordsOds(
    const std::vector<std::vector<std::string>>& rows) {
  std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content"
      " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
      "<office:body><office:spreadsheet><table:table table:name=\"考生信息\">"
      "<table:table-column table:number-columns-repeated=\"15\"/>";
  // Cells carry no row or column number, so their order alone places them; an empty text still
  // needs its cell.
  for (const std::vector<std::string>& row : rows) {
    content += "<table:table-row>";
    for (const std::string& text : row) {
      content += "<table:table-cell office:value-type=\"string\"><text:p>" +
                 EscapedXml(text) + "</text:p></table:table-cell>";
    }
    content += "</table:table-row>";
  }
  content +=
      "</table:table></office:spreadsheet></office:body></"
      "office:document-content>";
  // OpenDocument wants the mimetype as the package's first entry, so its place in this list
  // matters.
  return MakeZip(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
       {"content.xml", content}});
}

}  // namespace importer::testing
