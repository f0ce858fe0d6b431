#include "import/xls/biff_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"
#include "import/testing/biff_builder.h"

namespace importer {
namespace {

using namespace importer::testing;

// Globals with XF 0 general, XF 1 built-in date 14, XF 2 custom format 164,
// XF 3 format 165, XF 4 built-in date 22 redefined by a FORMAT record.
std::string StyledGlobals(const std::string& code164,
                          const std::string& code165,
                          const std::string& extra = "") {
  return extra + Record(0x041E, U16(164) + Biff8String(code164, true)) +
         Record(0x041E, U16(165) + Biff8String(code165, true)) +
         Record(0x041E, U16(22) + Biff8String("0.00")) +
         Record(0x00E0, U16(0) + U16(0) + std::string(16, '\0')) +
         Record(0x00E0, U16(0) + U16(14) + std::string(16, '\0')) +
         Record(0x00E0, U16(0) + U16(164) + std::string(16, '\0')) +
         Record(0x00E0, U16(0) + U16(165) + std::string(16, '\0')) +
         Record(0x00E0, U16(0) + U16(22) + std::string(16, '\0'));
}

std::string Sst(const std::vector<std::string>& compressed) {
  std::string body = U32(static_cast<uint32_t>(compressed.size())) +
                     U32(static_cast<uint32_t>(compressed.size()));
  for (const std::string& s : compressed) body += Biff8String(s);
  return Record(0x00FC, body);
}

MapSink Read(const std::string& stream) {
  MapSink sink;
  ReadBiffWorkbook(stream, sink);
  return sink;
}

// The sheet text of a cell, "<error NAME>" for error values, "<none>" for
// a cell the reader never delivered.
std::string TextAt(const MapSink& sink, uint32_t row, uint32_t column) {
  const auto it = sink.cells.find({row, column});
  if (it == sink.cells.end()) return "<none>";
  if (it->second.kind == CellKind::kError)
    return "<error " + it->second.text + ">";
  return SheetText(it->second);
}

CellKind KindAt(const MapSink& sink, uint32_t row, uint32_t column) {
  const auto it = sink.cells.find({row, column});
  return it == sink.cells.end() ? CellKind::kEmpty : it->second.kind;
}

ReadError ReadFails(const std::string& stream) {
  MapSink sink;
  try {
    ReadBiffWorkbook(stream, sink);
  } catch (const ReadError& e) {
    return e;
  }
  ADD_FAILURE() << "no ReadError";
  return ReadError(ReadProblem::kNotWorkbook, "");
}

uint32_t Rk(int32_t integer, bool hundredths = false) {
  return (static_cast<uint32_t>(integer) << 2) | 0x02 | (hundredths ? 1 : 0);
}

uint32_t RkDouble(double d, bool hundredths = false) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return static_cast<uint32_t>(bits >> 32) | (hundredths ? 1 : 0);
}

TEST(BiffReaderTest, EveryCellRecordKind) {
  const std::string globals =
      StyledGlobals("yyyy\"年\"m\"月\"d\"日\"", "\"¥\"#,##0.00") +
      Sst({"shared", " blanks kept "});
  std::string cells;
  cells += Record(0x00FD, Cell(0, 0, 0) + U32(1));  // LABELSST
  cells +=
      Record(0x0204, Cell(0, 1, 0) + Biff8String("中文标签", true));  // LABEL
  cells += Record(0x00D6, Cell(0, 2, 0) + Biff8String("rich") + U16(1) +
                              U16(0) + U16(1));                 // RSTRING
  cells += Record(0x0203, Cell(1, 0, 0) + F64(13912345678.0));  // NUMBER
  cells += Record(0x0203, Cell(1, 1, 1) + F64(39944.5));        // date 14
  cells += Record(0x0203, Cell(1, 2, 2) + F64(36526));          // 年月日
  cells += Record(0x0203, Cell(1, 3, 3) + F64(12.34567));       // currency
  cells += Record(0x0203, Cell(1, 4, 4) + F64(0.75));           // 22 redefined
  cells += Record(0x0203, Cell(1, 5, 77) + F64(2.5));           // unknown XF
  cells += Record(0x027E, Cell(2, 0, 0) + U32(Rk(-123456)));
  cells += Record(0x027E, Cell(2, 1, 0) + U32(Rk(12345, true)));
  cells += Record(0x027E, Cell(2, 2, 0) + U32(RkDouble(0.5)));
  cells += Record(0x027E, Cell(2, 3, 0) + U32(RkDouble(1.5, true)));
  cells +=
      Record(0x00BD, U16(3) + U16(1) + U16(0) + U32(Rk(1)) + U16(1) +
                         U32(Rk(2)) + U16(0) + U32(Rk(3)) + U16(3));  // MULRK
  cells += Record(0x0205, Cell(4, 0, 0) + U8(1) + U8(0));             // TRUE
  cells += Record(0x0205, Cell(4, 1, 0) + U8(0) + U8(0));             // FALSE
  cells += Record(0x0205, Cell(4, 2, 0) + U8(0x07) + U8(1));          // #DIV/0!
  const std::string formula_tail = U16(0) + U32(0) + U16(3) + "\x1E\x01\x00";
  cells += Record(0x0006, Cell(5, 0, 0) + F64(42.25) + formula_tail);
  cells += Record(0x0006, Cell(5, 1, 0) + U8(0) + std::string(5, '\0') +
                              "\xFF\xFF" + formula_tail);
  cells += Record(0x04BC, std::string(10, '\0'));  // SHRFMLA between them
  cells += Record(0x0207, Biff8String("公式结果", true));  // STRING
  cells += Record(0x0006, Cell(5, 2, 0) + U8(1) + U8(0) + U8(1) +
                              std::string(3, '\0') + "\xFF\xFF" + formula_tail);
  cells += Record(0x0006, Cell(5, 3, 0) + U8(2) + U8(0) + U8(0x2A) +
                              std::string(3, '\0') + "\xFF\xFF" + formula_tail);
  cells += Record(0x0006, Cell(5, 4, 0) + U8(3) + std::string(5, '\0') +
                              "\xFF\xFF" + formula_tail);
  cells += Record(0x0006, Cell(5, 5, 1) + F64(0.5) + formula_tail);  // time
  cells += Record(0x0203, Cell(6, 0, 0) + F64(1));
  cells += Record(0x0201, Cell(6, 0, 0));  // BLANK wins
  cells += Record(0x0203, Cell(6, 1, 0) + F64(1));
  cells += Record(0x0203, Cell(6, 2, 0) + F64(1));
  cells +=
      Record(0x00BE, U16(6) + U16(1) + U16(0) + U16(0) + U16(2));  // MULBLANK
  cells += Record(0x0203, Cell(7, 0, 0) + F64(1));
  cells += Record(0x0203, Cell(7, 0, 0) + F64(2));  // later wins

  const MapSink sink = Read(OneSheet(globals, cells));
  struct Case {
    uint32_t row, column;
    CellKind kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {1, 1, CellKind::kText, " blanks kept "},
      {1, 2, CellKind::kText, "中文标签"},
      {1, 3, CellKind::kText, "rich"},
      {2, 1, CellKind::kNumber, "13912345678"},
      {2, 2, CellKind::kDate, "2009-05-11 12:00:00"},
      {2, 3, CellKind::kDate, "2000-01-01"},
      {2, 4, CellKind::kCurrency, "12.3457"},
      {2, 5, CellKind::kNumber, "0.75"},
      {2, 6, CellKind::kNumber, "2.5"},
      {3, 1, CellKind::kNumber, "-123456"},
      {3, 2, CellKind::kNumber, "123.45"},
      {3, 3, CellKind::kNumber, "0.5"},
      {3, 4, CellKind::kNumber, "0.015"},
      {4, 2, CellKind::kNumber, "1"},
      {4, 3, CellKind::kDate, "1900-01-02"},
      {4, 4, CellKind::kNumber, "3"},
      {5, 1, CellKind::kBoolean, "True"},
      {5, 2, CellKind::kBoolean, "False"},
      {5, 3, CellKind::kError, "<error #DIV/0!>"},
      {6, 1, CellKind::kNumber, "42.25"},
      {6, 2, CellKind::kText, "公式结果"},
      {6, 3, CellKind::kBoolean, "True"},
      {6, 4, CellKind::kError, "<error #N/A>"},
      {6, 5, CellKind::kText, ""},
      {6, 6, CellKind::kDate, "12:00:00"},
      {7, 1, CellKind::kEmpty, ""},
      {7, 2, CellKind::kEmpty, ""},
      {7, 3, CellKind::kEmpty, ""},
      {8, 1, CellKind::kNumber, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " +
                 std::to_string(c.column));
    EXPECT_EQ(KindAt(sink, c.row, c.column), c.kind);
    EXPECT_EQ(TextAt(sink, c.row, c.column), c.text);
  }
}

// Cell records that belong to other BIFF versions, as some writers put
// them into BIFF8 streams: FORMULA numbered as in BIFF3 and BIFF4, and
// BIFF2's cells with their three attribute bytes.
TEST(BiffReaderTest, CellRecordsOfOtherVersionsAreRead) {
  const std::string globals = StyledGlobals("0.0", "0.00");
  const std::string formula_tail = U16(0) + U32(0) + U16(3) + "\x1E\x01\x00";
  const std::string attributes = U8(1) + U8(0) + U8(0);  // XF 1: a date
  const std::string plain = std::string(3, '\0');
  std::string cells;
  cells += Record(0x0406, Cell(0, 0, 0) + F64(12.5) + formula_tail);
  cells += Record(0x0406, Cell(0, 1, 0) + U8(0) + std::string(5, '\0') +
                              "\xFF\xFF" + formula_tail);
  cells += Record(0x0207, Biff8String("四号公式", true));
  cells += Record(0x0206, Cell(0, 2, 1) + F64(2) + formula_tail);
  cells += Record(0x0002, U16(1) + U16(0) + plain + U16(65535));  // INTEGER
  cells += Record(0x0002, U16(1) + U16(1) + attributes + U16(3));
  cells += Record(0x0003, U16(1) + U16(2) + plain + F64(-0.25));  // NUMBER
  cells += Record(0x0004, U16(1) + U16(3) + plain + U8(5) + "BIFF2");
  // The same record with a BIFF8 string, which only its length tells.
  cells += Record(0x0004, U16(1) + U16(4) + plain + Biff8String("eight"));
  cells += Record(0x0004, U16(1) + U16(5) + plain + Biff8String("宽", true));
  cells += Record(0x0005, U16(2) + U16(0) + plain + U8(1) + U8(0));
  cells += Record(0x0005, U16(2) + U16(1) + plain + U8(0x24) + U8(1));
  cells += Record(0x0003, U16(2) + U16(2) + plain + F64(7));
  cells += Record(0x0001, U16(2) + U16(2) + plain);  // BLANK wins
  // BIFF2's FORMULA: attributes, result, recalculation byte, 8-bit length.
  cells += Record(0x0006, U16(3) + U16(0) + attributes + F64(2) + U8(0) +
                              U8(3) + std::string("\x1E\x02\x00", 3));
  cells +=
      Record(0x0006, U16(3) + U16(1) + plain + U8(0) + std::string(5, '\0') +
                         "\xFF\xFF" + U8(0) + U8(1) + "\x17");
  cells += Record(0x0007, U8(3) + "two");  // its string result
  Substream second{0, 0x0010, Record(0x0003, U16(4) + U16(2) + plain + F64(1)),
                   "Second"};
  const MapSink sink =
      Read(Workbook(globals, {Substream{0, 0x0010, cells}, second}));
  EXPECT_EQ(Describe(sink),
            "Sheet\n"
            "Second at 5,3\n"
            "1,1=2:12.5\n"
            "1,2=1:四号公式\n"
            "1,3=3:1900-01-02\n"
            "2,1=2:65535\n"
            "2,2=3:1900-01-03\n"
            "2,3=2:-0.25\n"
            "2,4=1:BIFF2\n"
            "2,5=1:eight\n"
            "2,6=1:宽\n"
            "3,1=5:True\n"
            "3,2=6:#NUM!\n"
            "3,3=0:\n"
            "4,1=3:1900-01-02\n"
            "4,2=1:two\n");
}

// A string cut short by its record's end gives the characters there, and
// a format code cut short the part there; the sink is told each time.
TEST(BiffReaderTest, StringsCutShortAreReadAsFarAsTheyGo) {
  struct Case {
    std::string name;
    std::string stream;
    std::string described;
  };
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // 中文
  const std::string codepage_936 = Record(0x0042, U16(936));
  const std::vector<Case> cases = {
      {"BIFF8 LABEL",
       OneSheet("", Record(0x0204, Cell(0, 0, 0) + U16(9) + U8(0) + "abc")),
       "Sheet\ntext cut at 1,1\n1,1=1:abc\n"},
      {"BIFF8 LABEL of UTF-16 ending inside a character",
       OneSheet("", Record(0x0204, Cell(2, 1, 0) + U16(3) + U8(1) +
                                       Utf16("中文") + "\x41")),
       "Sheet\ntext cut at 3,2\n3,2=1:中文\n"},
      {"BIFF8 LABEL with nothing of its text",
       OneSheet("", Record(0x0204, Cell(0, 0, 0) + U16(4) + U8(0))),
       "Sheet\ntext cut at 1,1\n1,1=1:\n"},
      {"BIFF5 LABEL ending inside a double-byte character",
       OneSheet(codepage_936,
                Record(0x0204, Cell(0, 0, 0) + U16(6) + gbk + "\xD7"), true),
       "Sheet\ntext cut at 1,1\n1,1=1:中文\n"},
      {"BIFF2 LABEL in a BIFF8 stream",
       OneSheet("", Record(0x0004, U16(0) + U16(0) + std::string(3, '\0') +
                                       U8(20) + "short")),
       "Sheet\ntext cut at 1,1\n1,1=1:short\n"},
      {"BIFF8 FORMAT",
       OneSheet(StyledGlobals("0.0", "0.0") +
                    Record(0x041E, U16(164) + U16(10) + U8(0) + "yyyy-m"),
                Record(0x0203, Cell(0, 0, 2) + F64(36526))),
       "Sheet\nformat cut to yyyy-m\n1,1=3:2000-01-01\n"},
      {"BIFF5 FORMAT",
       OneSheet(Record(0x041E, U16(164) + U8(12) + "0.00") +
                    Record(0x00E0, U16(0) + U16(164) + std::string(12, '\0')),
                Record(0x0203, Cell(0, 0, 0) + F64(0.5)), true),
       "Sheet\nformat cut to 0.00\n1,1=2:0.5\n"},
      {"a FORMAT cut short and then given whole",
       OneSheet(Record(0x041E, U16(164) + U16(10) + U8(0) + "0.0") +
                    Record(0x041E, U16(164) + Biff8String("0.00")),
                ""),
       "Sheet\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(Read(c.stream)), c.described);
  }
}

TEST(BiffReaderTest, DateSystem1904AddsItsOffset) {
  const std::string globals =
      Record(0x0022, U16(1)) + StyledGlobals("yyyy/m/d", "h:mm:ss");
  const std::string cells = Record(0x0203, Cell(0, 0, 1) + F64(0)) +
                            Record(0x0203, Cell(0, 1, 0) + F64(100));
  const MapSink sink = Read(OneSheet(globals, cells));
  EXPECT_EQ(TextAt(sink, 1, 1), "1904-01-01");
  EXPECT_EQ(TextAt(sink, 1, 2), "100");  // plain numbers keep their value
}

// An SST whose strings cross CONTINUE records: the option byte repeated at
// each CONTINUE switches between one-byte and UTF-16 characters; rich text
// runs and phonetic blocks are skipped even when they are split.
TEST(BiffReaderTest, SharedStringsAcrossContinueRecords) {
  std::string sst = U32(5) + U32(5);
  sst += U16(6) + U8(0) + "abc";  // "abc" | "中文中"
  std::string cont1 = U8(1) + Utf16("中文中");
  cont1 += U16(4) + U8(0x09) + U16(2) + Utf16("长");    // rich, UTF-16 first
  std::string cont2 = U8(0) + "xyz" + U32(0x00010000);  // first run
  std::string cont3 = U32(0x00020001);                  // second run, split
  cont3 += U16(2) + U8(0x04) + U32(10) + "ok" + std::string(4, 'P');
  std::string cont4 = std::string(6, 'P');  // phonetic, split
  cont4 += U16(0) + U8(0);                  // empty string
  cont4 += U16(3) + U8(1);                  // chars start in next
  std::string cont5 = U8(0) + "end";
  const std::string globals = Record(0x00FC, sst) + Record(0x003C, cont1) +
                              Record(0x003C, cont2) + Record(0x003C, cont3) +
                              Record(0x003C, cont4) + Record(0x003C, cont5) +
                              Record(0x003C, "") + Record(0x003C, "");
  std::string cells;
  for (uint16_t i = 0; i < 5; ++i) {
    cells += Record(0x00FD, Cell(i, 0, 0) + U32(i));
  }
  const MapSink sink = Read(OneSheet(globals, cells));
  const std::vector<std::string> expected = {"abc中文中", "长xyz", "ok", "",
                                             "end"};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TextAt(sink, static_cast<uint32_t>(i + 1), 1), expected[i]);
  }
}

TEST(BiffReaderTest, SstCountsAreOnlyHints) {
  std::string sst = U32(0) + U32(0) + Biff8String("one") + Biff8String("two");
  const std::string cells = Record(0x00FD, Cell(0, 0, 0) + U32(1));
  const MapSink sink = Read(OneSheet(Record(0x00FC, sst), cells));
  EXPECT_EQ(TextAt(sink, 1, 1), "two");
}

TEST(BiffReaderTest, LongStringResultContinues) {
  const std::string tail = U16(0) + U32(0) + U16(0);
  const std::string cells =
      Record(0x0006,
             Cell(0, 0, 0) + U8(0) + std::string(5, '\0') + "\xFF\xFF" + tail) +
      Record(0x0207, U16(4) + U8(0) + "ab") +
      Record(0x003C, U8(1) + Utf16("王五"));
  EXPECT_EQ(TextAt(Read(OneSheet("", cells)), 1, 1), "ab王五");
}

// BIFF5: 8-bit strings in the workbook's code page, 1252 without CODEPAGE.
TEST(BiffReaderTest, Biff5CodePages) {
  struct Case {
    std::string name;
    std::string codepage;  // CODEPAGE record or nothing
    std::string bytes;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"GBK", Record(0x0042, U16(936)), "\xD5\xC5\xC8\xFD", "张三"},
      {"Cyrillic", Record(0x0042, U16(1251)), "\xCF\xF0\xE8\xE2\xE5\xF2",
       "Привет"},
      {"no CODEPAGE", "", "caf\xE9", "café"},
      {"Mac Roman", Record(0x0042, U16(0x8000)), "\x8E", "é"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string globals =
        c.codepage +
        Record(0x041E, U16(164) + U8(static_cast<uint8_t>(c.bytes.size() + 6)) +
                           "yyyy\"" + c.bytes + "\"") +
        Record(0x00E0, U16(0) + U16(0) + std::string(12, '\0')) +
        Record(0x00E0, U16(0) + U16(164) + std::string(12, '\0'));
    const std::string cells =
        Record(0x0204, Cell(0, 0, 0) +
                           U16(static_cast<uint16_t>(c.bytes.size())) +
                           c.bytes) +
        Record(0x00D6, Cell(0, 1, 0) +
                           U16(static_cast<uint16_t>(c.bytes.size())) +
                           c.bytes + U8(0)) +
        Record(0x0006, Cell(0, 2, 0) + U8(0) + std::string(5, '\0') +
                           "\xFF\xFF" + U16(0) + U32(0) + U16(0)) +
        Record(0x0207, U16(static_cast<uint16_t>(c.bytes.size())) + c.bytes) +
        Record(0x0203, Cell(0, 3, 1) + F64(40000));
    const MapSink sink = Read(OneSheet(globals, cells, /*biff5=*/true));
    EXPECT_EQ(TextAt(sink, 1, 1), c.utf8);
    EXPECT_EQ(TextAt(sink, 1, 2), c.utf8);
    EXPECT_EQ(TextAt(sink, 1, 3), c.utf8);
    EXPECT_EQ(KindAt(sink, 1, 4), CellKind::kDate);
  }
}

// The first worksheet in tab order: chart, macro and dialog sheets are
// passed over, hidden worksheets are not; cells of an embedded chart are
// not the sheet's.
TEST(BiffReaderTest, ChoosesTheFirstWorksheet) {
  const std::string mark = Record(0x0203, Cell(0, 0, 0) + F64(7));
  const std::string other = Record(0x0203, Cell(0, 0, 0) + F64(1));
  const std::string dialog = Record(0x0081, U16(0x0011)) + other;
  const std::string embedded =
      Record(0x0809, U16(0x0600) + U16(0x0020) + std::string(12, '\0')) +
      other + Record(0x000A, "");
  const std::vector<Substream> sheets = {
      {2, 0x0020, other},            // chart sheet
      {1, 0x0040, other},            // macro sheet
      {0, 0x0010, dialog},           // dialog sheet
      {0, 0x0010, embedded + mark},  // the worksheet (hidden or not)
      {0, 0x0010, other},
  };
  const MapSink sink = Read(Workbook("", sheets));
  EXPECT_EQ(TextAt(sink, 1, 1), "7");
  EXPECT_EQ(sink.cells.size(), 1u);
}

TEST(BiffReaderTest, BadSheetOffsetFallsBackToStreamOrder) {
  std::string stream = OneSheet("", Record(0x0203, Cell(2, 3, 0) + F64(9)));
  // The BOUNDSHEET offset sits after the globals BOF (20 bytes) and the
  // BOUNDSHEET header (4 bytes).
  stream[24] = '\x77';
  EXPECT_EQ(TextAt(Read(stream), 3, 4), "9");
}

TEST(BiffReaderTest, StreamOfOneWorksheetWithoutGlobals) {
  const std::string stream =
      Record(0x0809, U16(0x0600) + U16(0x0010) + std::string(12, '\0')) +
      Record(0x0204, Cell(0, 0, 0) + Biff8String("solo")) + Record(0x000A, "");
  EXPECT_EQ(TextAt(Read(stream), 1, 1), "solo");
}

TEST(BiffReaderTest, Refusals) {
  struct Case {
    std::string name;
    std::string stream;
    ReadProblem problem;
    std::string detail_part;
  };
  const std::string good_cell = Record(0x0203, Cell(0, 0, 0) + F64(1));
  std::string past_end = OneSheet("", good_cell);
  past_end.resize(past_end.size() - 6);
  const std::vector<Case> cases = {
      {"BIFF2", Record(0x0009, U16(2) + U16(0x10)) + Record(0x000A, ""),
       ReadProblem::kTooOld, ""},
      {"BIFF4", Record(0x0409, U16(0) + U16(0x10) + U16(0)),
       ReadProblem::kTooOld, ""},
      {"only charts", Workbook("", {{2, 0x0020, ""}}),
       ReadProblem::kNoWorksheet, ""},
      {"no sheets", Workbook("", {}), ReadProblem::kNoWorksheet, ""},
      {"record past the end", past_end, ReadProblem::kDamaged, "0x0203"},
      {"short NUMBER", OneSheet("", Record(0x0203, Cell(0, 0, 0) + U32(0))),
       ReadProblem::kDamaged, "NUMBER"},
      {"LABEL without its string's count",
       OneSheet("", Record(0x0204, Cell(0, 0, 0) + U8(9))),
       ReadProblem::kDamaged, "LABEL"},
      {"short INTEGER", OneSheet("", Record(0x0002, Cell(0, 0, 0) + U8(0))),
       ReadProblem::kDamaged, "INTEGER"},
      {"STRING of BIFF2 longer than its record",
       OneSheet("",
                Record(0x0006, Cell(0, 0, 0) + U8(0) + std::string(5, '\0') +
                                   "\xFF\xFF" + U16(0) + U32(0) + U16(0)) +
                    Record(0x0007, U8(9) + "abc")),
       ReadProblem::kDamaged, "STRING"},
      {"FORMAT without its number", OneSheet(Record(0x041E, U8(1)), ""),
       ReadProblem::kDamaged, "FORMAT"},
      {"SST string longer than its records",
       OneSheet(Record(0x00FC, U32(1) + U32(1) + U16(9) + U8(1) + "ab"), ""),
       ReadProblem::kDamaged, "SST"},
      {"LABELSST index beyond the table",
       OneSheet(Sst({"a"}), Record(0x00FD, Cell(0, 0, 0) + U32(1))),
       ReadProblem::kDamaged, "LABELSST"},
      {"MULRK of odd length",
       OneSheet("", Record(0x00BD, U16(0) + U16(0) + U16(0) + U32(0) + U8(0))),
       ReadProblem::kDamaged, "MULRK"},
      {"globals without EOF",
       Record(0x0809, U16(0x0600) + U16(5) + std::string(12, '\0')),
       ReadProblem::kDamaged, "EOF"},
      {"not BIFF", std::string(16, 'x'), ReadProblem::kDamaged, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadError e = ReadFails(c.stream);
    EXPECT_EQ(e.problem(), c.problem);
    EXPECT_NE(std::string(e.what()).find(c.detail_part), std::string::npos)
        << e.what();
  }
}

TEST(BiffReaderTest, DamagedDetailNamesRecordAndOffset) {
  // A STRING record, the result of the FORMULA before it, cut short.
  const std::string formula =
      Record(0x0006, Cell(0, 1, 0) + U8(0) + std::string(5, '\0') + "\xFF\xFF" +
                         U16(0) + U32(0) + U16(0));
  const std::string stream =
      OneSheet("", Record(0x0203, Cell(0, 0, 0) + F64(1)) + formula +
                       Record(0x0207, U16(50) + U8(0) + "x"));
  const size_t offset = stream.find(std::string("\x07\x02\x04\x00", 4));
  const ReadError e = ReadFails(stream);
  EXPECT_EQ(std::string(e.what()),
            "工作簿流中偏移 " + std::to_string(offset) +
                " 处的记录 0x0207（STRING）：字符串超出记录的末尾");
}

// One long shared string used by thousands of cells would make a small
// file demand gigabytes of text: refused as too large.
TEST(BiffReaderTest, SharedStringReuseIsBounded) {
  class CountingSink : public CellSink {
   public:
    void Put(uint32_t, uint32_t, CellValue) override {}
  };
  const std::string sst = Record(
      0x00FC, U32(1) + U32(1) + U16(60000) + U8(0) + std::string(60000, 'x'));
  std::string cells;
  for (uint16_t r = 0; r < 6000; ++r) {
    cells += Record(0x00FD, Cell(r, 0, 0) + U32(0));
  }
  CountingSink sink;
  try {
    ReadBiffWorkbook(OneSheet(sst, cells), sink);
    FAIL() << "no ReadError";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.problem(), ReadProblem::kTooLarge);
  }
  // A few hundred uses are ordinary.
  cells.resize(300 * 14);  // 14 bytes a LABELSST record
  EXPECT_NO_THROW(ReadBiffWorkbook(OneSheet(sst, cells), sink));
}

// Reads `stream`, which may end in ReadError and nothing else.
void ReadOrReadError(std::string_view stream) {
  MapSink sink;
  try {
    ReadBiffWorkbook(stream, sink);
  } catch (const ReadError&) {
  }
}

// A workbook large enough for its shared strings to be decoded on a thread
// of their own while the cells are read: `strings` UTF-16 strings in an SST
// record and CONTINUE records cut at string boundaries, one LABELSST cell
// per entry of `uses` (row i, column 1, string uses[i]). `damage_last`
// makes the last string claim more characters than are left.
std::string LargeSharedStringWorkbook(int strings,
                                      const std::vector<uint32_t>& uses,
                                      bool damage_last = false) {
  std::string records;
  std::string body = U32(static_cast<uint32_t>(uses.size())) +
                     U32(static_cast<uint32_t>(strings));
  uint16_t type = 0x00FC;
  for (int i = 0; i < strings; ++i) {
    std::string one =
        Biff8String("串" + std::to_string(i) + std::string(20, 'x'), true);
    if (damage_last && i + 1 == strings) one = U16(500) + U8(1) + Utf16("短");
    if (body.size() + one.size() > 8224) {
      records += Record(type, body);
      type = 0x003C;
      body.clear();
    }
    body += one;
  }
  records += Record(type, body);
  std::string cells;
  for (size_t r = 0; r < uses.size(); ++r) {
    cells +=
        Record(0x00FD, Cell(static_cast<uint16_t>(r), 0, 0) + U32(uses[r]));
  }
  return OneSheet(records, cells);
}

TEST(BiffReaderTest, LargeSharedStringTablesReadWhileTheCellsAre) {
  constexpr int kStrings = 30000;  // about 1.5 MB
  std::vector<uint32_t> uses;
  for (uint32_t i = 0; i < kStrings; ++i) uses.push_back(i);
  // The last cells go back to early strings, then jump to the very last.
  for (uint32_t i = 0; i < 100; ++i) uses.push_back(i * 7);
  uses.push_back(kStrings - 1);
  const std::string stream = LargeSharedStringWorkbook(kStrings, uses);
  ASSERT_GT(stream.size(), size_t{1} << 20);
  const MapSink sink = Read(stream);
  ASSERT_EQ(sink.cells.size(), uses.size());
  for (size_t r = 0; r < uses.size(); r += 997) {
    SCOPED_TRACE(r);
    EXPECT_EQ(TextAt(sink, static_cast<uint32_t>(r + 1), 1),
              "串" + std::to_string(uses[r]) + std::string(20, 'x'));
  }
  EXPECT_EQ(TextAt(sink, static_cast<uint32_t>(uses.size()), 1),
            "串" + std::to_string(kStrings - 1) + std::string(20, 'x'));
}

// Problems are reported as a reader going through the stream in order
// meets them: the string table's before any cell's.
TEST(BiffReaderTest, LargeSharedStringTableProblemsComeFirst) {
  constexpr int kStrings = 30000;
  struct Case {
    const char* name;
    std::vector<uint32_t> uses;
    bool damage_last;
    const char* expected;  // the record the message names
  } cases[] = {
      {"index beyond the table",
       {0, 1, kStrings + 5},
       false,
       "（LABELSST）：共享字符串序号"},
      {"damaged table, early cells",
       {0, 1, 2},
       true,
       "（CONTINUE）：字符串超出记录的末尾"},
      {"damaged table, a cell waiting for its end",
       {0, kStrings - 1},
       true,
       "（CONTINUE）：字符串超出记录的末尾"},
      {"damaged table and cell",
       {0, kStrings + 5},
       true,
       "（CONTINUE）：字符串超出记录的末尾"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadError e =
        ReadFails(LargeSharedStringWorkbook(kStrings, c.uses, c.damage_last));
    EXPECT_EQ(e.problem(), ReadProblem::kDamaged);
    EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
        << e.what();
  }
}

// Damage anywhere in a workbook whose strings are decoded on their own
// thread ends in a result or a ReadError: never a crash, a hang or a read
// outside the stream.
TEST(BiffReaderTest, DamagedLargeSharedStringWorkbooksNeverMisbehave) {
  constexpr int kStrings = 24000;
  std::vector<uint32_t> uses;
  for (uint32_t i = 0; i < kStrings; i += 3) uses.push_back(i);
  uses.push_back(kStrings - 1);
  const std::string stream = LargeSharedStringWorkbook(kStrings, uses);
  ASSERT_GT(stream.size(), size_t{1} << 20);
  for (size_t k = 1; k < 40; ++k) {
    const size_t at = stream.size() * k / 40 + k;
    SCOPED_TRACE(at);
    for (const int delta : {1, 0x80}) {
      std::string changed = stream;
      changed[at] = static_cast<char>(changed[at] + delta);
      ReadOrReadError(changed);
    }
    ReadOrReadError(std::string_view(stream).substr(0, at));
  }
}

// Every shortened or single-byte-changed form of a small workbook either
// reads or throws ReadError: never a crash or a read outside the stream
// (the sanitizer build checks the latter).
TEST(BiffReaderTest, MutatedStreamsNeverMisbehave) {
  const std::string globals =
      StyledGlobals("yyyy-mm-dd", "[$¥-804]#,##0") +
      Record(0x00FC, U32(2) + U32(2) + U16(3) + U8(0) + "abc" + U16(2) +
                         U8(0x0D) + U16(1) + U32(4) + Utf16("中文") + U32(0) +
                         U32(0));
  const std::string cells =
      Record(0x00FD, Cell(0, 0, 0) + U32(1)) +
      Record(0x00BD, U16(1) + U16(0) + U16(1) + U32(Rk(5)) + U16(2) +
                         U32(Rk(6)) + U16(1)) +
      Record(0x0006, Cell(2, 0, 0) + U8(0) + std::string(5, '\0') + "\xFF\xFF" +
                         U16(0) + U32(0) + U16(0)) +
      Record(0x0207, Biff8String("s")) +
      Record(0x0205, Cell(3, 0, 0) + U8(1) + U8(0));
  const std::string stream = OneSheet(globals, cells);
  ASSERT_NO_THROW(Read(stream));
  for (size_t n = 0; n < stream.size(); ++n) {
    for (const int delta : {-1, 1, 0x40, 0x80}) {
      std::string changed = stream;
      changed[n] = static_cast<char>(changed[n] + delta);
      ReadOrReadError(changed);
    }
    ReadOrReadError(std::string_view(stream).substr(0, n));
  }
}

}  // namespace
}  // namespace importer

namespace importer {
namespace {

TEST(BiffReaderTest, TellsTheSheetReadAndWhichOthersHoldData) {
  const std::string blank = Record(0x0201, Cell(0, 0, 0));
  const std::string number = Record(0x0203, Cell(4, 2, 0) + F64(1));
  const std::vector<Substream> sheets = {
      {2, 0x0020, number, "Chart", 0},  // a chart sheet is no worksheet
      {0, 0x0010, number, "First", 1},  // read, though hidden
      {0, 0x0010, blank, "Blank cells only", 0},
      {0, 0x0010, "", "Empty", 0},
      {0, 0x0010, blank + number + number, "Later", 2},
      {0, 0x0010, Record(0x0204, Cell(0, 7, 0) + Biff8String("x")), "Text", 0},
  };
  MapSink sink;
  ReadBiffWorkbook(Workbook("", sheets), sink);
  EXPECT_EQ(sink.sheet_read, "First (hidden)");
  EXPECT_EQ(sink.other_sheets,
            (std::vector<std::string>{"Later (hidden) at 5,3", "Text at 1,8"}));
  EXPECT_EQ(sink.cells.size(), 1u);  // only the first worksheet's cells
}

TEST(BiffReaderTest, AnotherSheetThatCannotBeReadCountsAsEmpty) {
  // The last sheet's first record claims more bytes than the stream holds.
  std::string stream =
      Workbook("", {{0, 0x0010, Record(0x0203, Cell(0, 0, 0) + F64(1)), "A"},
                    {0, 0x0010, Record(0x0203, Cell(1, 1, 0)), "B"}});
  stream.resize(stream.size() - 4);    // B's EOF
  stream[stream.size() - 7] = '\x40';  // the NUMBER's length
  MapSink sink;
  ReadBiffWorkbook(stream, sink);
  EXPECT_EQ(sink.sheet_read, "A");
  EXPECT_TRUE(sink.other_sheets.empty());
  EXPECT_EQ(TextAt(sink, 1, 1), "1");
}

}  // namespace
}  // namespace importer

namespace importer {
namespace {

// Everything a reading of `stream` gave: the cells, what was told of the
// sheets, or the error.
std::string Outcome(const BiffStream& stream) {
  MapSink sink;
  try {
    ReadBiffWorkbook(stream, sink);
  } catch (const ReadError& e) {
    return std::string("error: ") + e.what();
  }
  return Describe(sink);
}

// `stream` as pieces that end at `cuts` (ascending).
BiffStream Cut(std::string_view stream, const std::vector<size_t>& cuts) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  for (const size_t cut : cuts) {
    pieces.push_back(stream.substr(from, cut - from));
    from = cut;
  }
  pieces.push_back(stream.substr(from));
  return BiffStream(pieces);
}

// A stream in pieces reads as the same stream in one: cut anywhere, in
// record headers, bodies, strings and their CONTINUE records, into pieces
// of a byte or two, whole or cut short or damaged.
TEST(BiffReaderTest, AStreamInPiecesReadsAsTheWholeDoes) {
  std::string sst = U32(3) + U32(3) + U16(6) + U8(0) + "abc";
  const std::string globals =
      StyledGlobals("yyyy-mm-dd", "0.00") + Record(0x00FC, sst) +
      Record(0x003C, U8(1) + Utf16("中文中")) +
      Record(0x003C, U16(1) + U8(0x09) + U16(1) + Utf16("长") + U32(7)) +
      Record(0x003C, U16(0) + U8(0));
  const std::string cells =
      Record(0x00FD, Cell(0, 0, 0) + U32(0)) +
      Record(0x00FD, Cell(0, 2, 0) + U32(1)) +
      Record(0x00BD, U16(1) + U16(0) + U16(1) + U32(Rk(5)) + U16(2) +
                         U32(Rk(6)) + U16(1)) +
      Record(0x0006, Cell(2, 0, 0) + U8(0) + std::string(5, '\0') + "\xFF\xFF" +
                         U16(0) + U32(0) + U16(0)) +
      Record(0x0207, U16(4) + U8(0) + "ab") +
      Record(0x003C, U8(1) + Utf16("王五")) +
      Record(0x0205, Cell(3, 0, 0) + U8(1) + U8(0));
  const std::string whole = OneSheet(globals, cells);
  ASSERT_EQ(Outcome(BiffStream(whole)),
            "Sheet\n1,1=1:abc中文中\n1,3=1:长\n2,1=3:1900-01-05\n"
            "2,2=3:1900-01-06\n3,1=1:ab王五\n4,1=5:True\n");
  // A string index beyond the table.
  const std::string beyond =
      OneSheet(globals, cells + Record(0x00FD, Cell(4, 0, 0) + U32(9)));
  std::string damaged = whole;
  damaged[whole.size() / 2] ^= 0x40;
  const std::string samples[] = {
      whole,
      whole + std::string(3, '\0'),       // padding
      whole.substr(0, whole.size() - 3),  // cut short in the last record
      whole.substr(0, whole.size() / 3),
      damaged,
      beyond,
  };
  for (const std::string& stream : samples) {
    const std::string expected = Outcome(BiffStream(stream));
    for (size_t at = 0; at <= stream.size(); ++at) {
      SCOPED_TRACE(at);
      ASSERT_EQ(Outcome(Cut(stream, {at})), expected);
      if (at + 3 <= stream.size()) {
        ASSERT_EQ(Outcome(Cut(stream, {at, at + 1, at + 3})), expected);
      }
    }
  }
  // Records read one by one give the same records.
  const BiffStream pieces = Cut(whole, {1, 5, 6, 100, 101, 103});
  BiffRecordReader in_pieces(pieces, 0);
  BiffRecordReader in_one(whole, 0);
  BiffRecord a, b;
  while (in_one.Next(a)) {
    ASSERT_TRUE(in_pieces.Next(b));
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(in_one.NextIs(0x003C), in_pieces.NextIs(0x003C));
  }
  EXPECT_FALSE(in_pieces.Next(b));
}

// The same for a string table decoded on its own thread while the cells
// are read.
TEST(BiffReaderTest, ALargeStreamInPiecesReadsAsTheWholeDoes) {
  constexpr int kStrings = 30000;
  std::vector<uint32_t> uses;
  for (uint32_t i = 0; i < kStrings; i += 2) uses.push_back(i);
  for (const bool damage_last : {false, true}) {
    const std::string stream =
        LargeSharedStringWorkbook(kStrings, uses, damage_last);
    const std::string expected = Outcome(BiffStream(stream));
    for (const size_t parts : {2, 7, 512}) {
      SCOPED_TRACE(parts);
      std::vector<size_t> cuts;
      for (size_t k = 1; k < parts; ++k) {
        cuts.push_back(stream.size() * k / parts + k % 5);
      }
      EXPECT_EQ(Outcome(Cut(stream, cuts)), expected);
    }
  }
}

}  // namespace
}  // namespace importer

namespace importer {
namespace {

// Character data turned into UTF-8, with ASCII before and after the other
// characters at every offset from the runs of ASCII read at once.
TEST(BiffRecordsTest, CharacterDataBecomesUtf8WhereverItsAsciiEnds) {
  struct Case {
    std::string utf16le;  // the units of the character
    std::string utf8;
  };
  const Case wide[] = {
      {Utf16("é"), "é"},
      {Utf16("中"), "中"},
      {std::string("\x3D\xD8\x00\xDE", 4), "😀"},     // a surrogate pair
      {std::string("\x00\xD8", 2), "\xEF\xBF\xBD"},  // a lone high surrogate
      {std::string("\x00\xDC", 2), "\xEF\xBF\xBD"},  // a lone low one
      {std::string("\x80\x00", 2), "\xC2\x80"},
  };
  for (size_t before = 0; before <= 17; ++before) {
    const std::string ascii_before(before, 'a');
    const std::string ascii_after = "xyz0123456";
    for (const Case& c : wide) {
      SCOPED_TRACE(std::to_string(before) + " " + c.utf8);
      std::string out;
      AppendUtf16(Utf16(ascii_before) + c.utf16le + Utf16(ascii_after), out);
      EXPECT_EQ(out, ascii_before + c.utf8 + ascii_after);
    }
    // A pair whose high half ends the units given is no pair.
    std::string cut;
    AppendUtf16(Utf16(ascii_before) + std::string("\x3D\xD8", 2), cut);
    EXPECT_EQ(cut, ascii_before + "\xEF\xBF\xBD");
    for (const char latin1 : {'\x80', '\xE9', '\xFF', '\x7F'}) {
      std::string out;
      AppendLatin1(ascii_before + latin1 + ascii_after, out);
      const unsigned char u = static_cast<unsigned char>(latin1);
      const std::string expected =
          u < 0x80 ? std::string(1, latin1)
                   : std::string{static_cast<char>(0xC0 | (u >> 6)),
                                 static_cast<char>(0x80 | (u & 0x3F))};
      EXPECT_EQ(out, ascii_before + expected + ascii_after);
    }
  }
}

}  // namespace
}  // namespace importer
