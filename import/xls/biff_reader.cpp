#include "import/xls/biff_reader.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/workers.h"
#include "import/cells/number_format.h"
#include "import/cells/read_error.h"
#include "import/cells/sheet_choice.h"
#include "import/xls/biff_records.h"
#include "import/xls/biff_strings.h"

namespace importer {
namespace {

// One BOUNDSHEET entry: where its substream starts and what kind of sheet
// the globals say it is (0 worksheet or dialog, 1 macro, 2 chart, 6 VB).
struct SheetEntry {
  uint32_t offset = 0;
  uint8_t type = 0;
  bool hidden = false;  // hidden or very hidden
  std::string name;     // BIFF8: UTF-8; BIFF5: in the code page until used
};

// What the workbook globals say that the cells need.
struct Globals {
  bool biff8 = true;
  int codepage = 1252;
  bool date1904 = false;
  std::vector<uint16_t> xf_formats;  // format number of each XF
  std::unordered_map<uint16_t, std::string> formats;  // FORMAT: number -> code
  // FORMAT records whose code ends with the record: their numbers.
  std::vector<uint16_t> cut_formats;
  std::vector<SheetEntry> sheets;  // tab order
  BiffStringTable strings;
  // The SST record whose strings are still to be decoded, if any: a large
  // table is decoded on another thread while the sheet is read.
  bool sst_pending = false;
  size_t sst_offset = 0;
  std::vector<NumberFormatKind> xf_kinds;  // filled at the globals' EOF
  size_t end = 0;                          // stream position after the EOF
};

// A BIFF5/BIFF8 BOF record: its version and substream type.
struct Bof {
  uint16_t version = 0;
  uint16_t type = 0;
};

Bof ReadBof(const BiffRecord& record) {
  RecordCursor cursor(record);
  Bof bof;
  bof.version = cursor.U16();
  bof.type = cursor.U16();
  return bof;
}

// A CODEPAGE value as a Windows code page for 8-bit strings.
int EightBitCodePage(uint16_t value) {
  switch (value) {
    case 1200:   // UTF-16: BIFF8's marker, meaningless for 8-bit text
    case 32769:  // Windows ANSI as old files write it
      return 1252;
    case 367:
      return 20127;
    case 32768:
      return 10000;
    default:
      return value;
  }
}

void OnCodePage(const BiffRecord& record, Globals& globals) {
  RecordCursor cursor(record);
  globals.codepage = EightBitCodePage(cursor.U16());
}

void OnDateMode(const BiffRecord& record, Globals& globals) {
  RecordCursor cursor(record);
  globals.date1904 = cursor.U16() == 1;
}

// A format code cut short by its record's end counts as the part there: a
// format matters only to the numbers shown by it, and the operator is told.
void OnFormat(const BiffRecord& record, Globals& globals) {
  RecordCursor cursor(record);
  const uint16_t number = cursor.U16();
  bool cut = false;
  if (globals.biff8) {
    globals.formats[number] = ReadUnicodeStringThere(cursor, 2, cut);
  } else {
    // BIFF5 codes stay in the code page until the globals end, so a
    // CODEPAGE record anywhere in the globals applies to them.
    const size_t size = cursor.U8();
    cut = size > cursor.remaining();
    globals.formats[number] =
        std::string(cursor.Bytes(cut ? cursor.remaining() : size));
  }
  std::erase(globals.cut_formats, number);
  if (cut) globals.cut_formats.push_back(number);
}

void OnXf(const BiffRecord& record, Globals& globals) {
  RecordCursor cursor(record);
  cursor.U16();  // font
  globals.xf_formats.push_back(cursor.U16());
}

void OnBoundSheet(const BiffRecord& record, Globals& globals) {
  RecordCursor cursor(record);
  SheetEntry entry;
  entry.offset = cursor.U32();
  // Hidden sheets count all the same; the operator is told.
  entry.hidden = (cursor.U8() & 0x03) != 0;
  entry.type = cursor.U8();
  try {
    entry.name = globals.biff8 ? ReadUnicodeString(cursor, 1)
                               : std::string(cursor.Bytes(cursor.U8()));
  } catch (const ReadError&) {
    // A name cut short is no reason not to read the cells.
  }
  globals.sheets.push_back(std::move(entry));
}

// Decodes the strings of the SST record at `offset` into `strings`.
void DecodeStrings(const BiffStream& stream, size_t offset,
                   BiffStringTable& strings) {
  BiffRecordReader reader(stream, offset);
  BiffRecord record;
  reader.Next(record);
  ContinuedCursor cursor(record, reader);
  cursor.Skip(8);  // the header, read by Begin
  strings.Decode(cursor);
}

// Decodes the strings of the pending SST record, on this thread.
void DecodePendingStrings(const BiffStream& stream, Globals& globals) {
  if (!globals.sst_pending) return;
  globals.sst_pending = false;
  DecodeStrings(stream, globals.sst_offset, globals.strings);
}

// An SST record: its header is read now, its strings later (an earlier SST
// record's strings are decoded first, so its problems come first).
void OnSst(const BiffStream& stream, const BiffRecord& record,
           BiffRecordReader& reader, Globals& globals) {
  DecodePendingStrings(stream, globals);
  BiffRecordReader ahead = reader;
  ContinuedCursor cursor(record, ahead);
  globals.strings = BiffStringTable::Begin(cursor);
  globals.sst_pending = true;
  globals.sst_offset = record.offset;
}

// The kind of number each XF shows, from its format number: a FORMAT
// record of that number decides, else the built-in format.
void ClassifyXfs(Globals& globals) {
  std::unordered_map<uint16_t, NumberFormatKind> by_format;
  for (auto& [number, code] : globals.formats) {
    if (!globals.biff8) code = DecodeByteText(code, globals.codepage);
    by_format[number] = ClassifyFormatCode(code);
  }
  globals.xf_kinds.reserve(globals.xf_formats.size());
  for (const uint16_t number : globals.xf_formats) {
    const auto it = by_format.find(number);
    globals.xf_kinds.push_back(
        it != by_format.end() ? it->second : ClassifyBuiltinFormat(number));
  }
}

// Reads the globals substream from the BOF at the reader's position to its
// EOF.
Globals ReadGlobals(const BiffStream& stream, BiffRecordReader& reader,
                    bool biff8) {
  Globals globals;
  globals.biff8 = biff8;
  BiffRecord record;
  for (;;) {
    try {
      if (!reader.Next(record)) break;
    } catch (const ReadError&) {
      // The strings before the damage come first, as they would in order.
      DecodePendingStrings(stream, globals);
      throw;
    }
    switch (record.type) {
      case biff::kEof:
        globals.end = reader.position();
        ClassifyXfs(globals);
        return globals;
      case biff::kCodePage:
        OnCodePage(record, globals);
        break;
      case biff::kDateMode:
        OnDateMode(record, globals);
        break;
      case biff::kFormat:
        OnFormat(record, globals);
        break;
      case biff::kXf:
        OnXf(record, globals);
        break;
      case biff::kBoundSheet:
        OnBoundSheet(record, globals);
        break;
      case biff::kSst:
        if (biff8) OnSst(stream, record, reader, globals);
        break;
      default:
        break;
    }
  }
  DecodePendingStrings(stream, globals);
  throw ReadError(ReadProblem::kDamaged, "工作簿流在全局记录的 EOF 之前结束");
}

// The name of a BIFF error code.
std::string ErrorName(uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    case 0x2B:
      return "#GETTING_DATA";
    default:
      return "#N/A";
  }
}

// The number an RK value encodes: a 30-bit integer or the high 30 bits of
// a double, divided by 100 when its lowest bit says so.
double RkNumber(uint32_t rk) {
  double v;
  if ((rk & 0x02) != 0) {
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 0x01) != 0 ? v / 100 : v;
}

// Workbook streams from this size on have their string table decoded on a
// worker while the cells are read.
constexpr size_t kStringsOnThreadFrom = size_t{1} << 20;
// How long the cells wait for a worker to take the decoding.
constexpr std::chrono::microseconds kDecoderPatience{2000};

// Reads the cell records of one worksheet substream into the sink.
class SheetReader {
 public:
  // `stream_size` bounds the text that shared strings may add up to.
  SheetReader(const Globals& globals, CellSink& sink, size_t stream_size)
      : globals_(globals),
        sink_(sink),
        text_budget_(kBaseTextBudget + kTextBudgetPerByte * stream_size) {}

  // Reads from the sheet's BOF at the reader's position to its EOF;
  // substreams nested in it (embedded charts) are passed over.
  void Read(BiffRecordReader& reader);

  // The task decoding the shared strings while the cells are read.
  void DecodingOn(const base::Task<void>* decoder) { decoder_ = decoder; }

 private:
  void OnRecord(const BiffRecord& record, BiffRecordReader& reader);
  void OnLabelSst(const BiffRecord& record);
  void OnLabel(const BiffRecord& record);
  void OnBiff2Cell(const BiffRecord& record);
  void OnBiff2Label(const BiffRecord& record);
  void OnNumber(const BiffRecord& record);
  void OnRk(const BiffRecord& record);
  void OnMulRk(const BiffRecord& record);
  void OnBoolErr(const BiffRecord& record);
  void OnFormula(const BiffRecord& record);
  void OnString(const BiffRecord& record, BiffRecordReader& reader);
  void OnBlank(const BiffRecord& record);
  void OnMulBlank(const BiffRecord& record);

  // The value of a number cell whose XF is `xf`: a date, currency or plain
  // number as its format shows it.
  CellValue NumberValue(uint16_t xf, double number) const;
  void PutText(uint16_t row, uint16_t column, std::string text);
  void Put(uint16_t row, uint16_t column, CellValue value) {
    sink_.Put(uint32_t{row} + 1, uint32_t{column} + 1, std::move(value));
  }

  // A shared string may be used by any number of cells: a small file could
  // otherwise ask for gigabytes of text.
  static constexpr size_t kBaseTextBudget = size_t{256} << 20;
  static constexpr size_t kTextBudgetPerByte = 64;

  const Globals& globals_;
  CellSink& sink_;
  const size_t text_budget_;
  size_t text_bytes_ = 0;
  size_t ready_strings_ = 0;  // shared strings known to be decoded
  const base::Task<void>* decoder_ = nullptr;
  // The cell of the last FORMULA whose string result a STRING record brings.
  bool string_pending_ = false;
  uint16_t string_row_ = 0;
  uint16_t string_column_ = 0;
};

void SheetReader::Read(BiffRecordReader& reader) {
  if (globals_.strings.Store() != nullptr)
    sink_.KeepStore(globals_.strings.Store());
  BiffRecord record;
  reader.Next(record);  // the sheet's BOF
  int depth = 1;
  while (reader.Next(record)) {
    if (record.type == biff::kBof) {
      ++depth;
    } else if (record.type == biff::kEof) {
      if (--depth == 0) return;
    } else if (depth == 1) {
      OnRecord(record, reader);
    }
  }
  // A sheet that ends with the stream, without EOF, keeps what it had.
}

void SheetReader::OnRecord(const BiffRecord& record, BiffRecordReader& reader) {
  switch (record.type) {
    case biff::kLabelSst:
      return OnLabelSst(record);
    case biff::kLabel:
    case biff::kRString:
      return OnLabel(record);
    case biff::kNumber:
      return OnNumber(record);
    case biff::kRk:
      return OnRk(record);
    case biff::kMulRk:
      return OnMulRk(record);
    case biff::kBoolErr:
      return OnBoolErr(record);
    case biff::kFormula:
    case biff::kFormula3:
    case biff::kFormula4:
      return OnFormula(record);
    case biff::kString:
    case biff::kString2:
      return OnString(record, reader);
    case biff::kBlank2:
    case biff::kInteger2:
    case biff::kNumber2:
    case biff::kBoolErr2:
      return OnBiff2Cell(record);
    case biff::kLabel2:
      return OnBiff2Label(record);
    case biff::kBlank:
      return OnBlank(record);
    case biff::kMulBlank:
      return OnMulBlank(record);
    default:
      return;
  }
}

CellValue SheetReader::NumberValue(uint16_t xf, double number) const {
  const NumberFormatKind kind = xf < globals_.xf_kinds.size()
                                    ? globals_.xf_kinds[xf]
                                    : NumberFormatKind::kNumber;
  switch (kind) {
    case NumberFormatKind::kDate:
      return globals_.date1904 ? CellValue::Date(number, DateBase::k1904)
                               : CellValue::Date(number);
    case NumberFormatKind::kCurrency:
      return CellValue::Currency(number);
    case NumberFormatKind::kNumber:
      break;
  }
  return CellValue::Number(number);
}

void SheetReader::PutText(uint16_t row, uint16_t column, std::string text) {
  // The sheet text of a string ends at a NUL character.
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  Put(row, column, CellValue::Text(std::move(text)));
}

void SheetReader::OnLabelSst(const BiffRecord& record) {
  RecordCursor cursor(record);
  const uint16_t row = cursor.U16();
  const uint16_t column = cursor.U16();
  cursor.U16();  // XF
  const uint32_t index = cursor.U32();
  if (index >= ready_strings_) {
    // A worker takes the decoding within a moment; when none has by then,
    // all are busy, and the decoding runs here first.
    if (decoder_ != nullptr && index >= globals_.strings.size())
      decoder_->RunUnlessBegunWithin(kDecoderPatience);
    ready_strings_ = globals_.strings.WaitFor(index);
  }
  if (index >= ready_strings_) {
    cursor.Fail("共享字符串序号 " + std::to_string(index) + " 超出范围（共 " +
                std::to_string(globals_.strings.size()) + " 个）");
  }
  const std::string_view text = globals_.strings.At(index);
  text_bytes_ += text.size();
  if (text_bytes_ > text_budget_) {
    throw ReadError(ReadProblem::kTooLarge,
                    "工作表引用的共享字符串总长度远超文件大小");
  }
  sink_.PutStoredText(uint32_t{row} + 1, uint32_t{column} + 1, text);
}

// LABEL and RSTRING: a string stored in the cell record itself; the rich
// text runs after it in RSTRING are not needed. A string that runs past
// the record's end gives the characters there, and the operator is told.
void SheetReader::OnLabel(const BiffRecord& record) {
  RecordCursor cursor(record);
  const uint16_t row = cursor.U16();
  const uint16_t column = cursor.U16();
  cursor.U16();  // XF
  bool cut = false;
  std::string text =
      globals_.biff8 ? ReadUnicodeStringThere(cursor, 2, cut)
                     : ReadByteStringThere(cursor, 2, globals_.codepage, cut);
  PutText(row, column, std::move(text));
  if (cut) sink_.TextCutShort(uint32_t{row} + 1, uint32_t{column} + 1);
}

// The XF number in a BIFF2 cell's attributes (63 points to an IXFE record
// and shows no format here).
uint16_t Biff2Xf(RecordCursor& cursor) {
  const uint8_t xf = cursor.U8() & 0x3F;
  cursor.Skip(2);
  return xf == 0x3F ? 0xFFFF : xf;
}

// BLANK, INTEGER, NUMBER and BOOLERR of BIFF2: row, column, attributes,
// then the value.
void SheetReader::OnBiff2Cell(const BiffRecord& record) {
  RecordCursor cursor(record);
  const uint16_t row = cursor.U16();
  const uint16_t column = cursor.U16();
  const uint16_t xf = Biff2Xf(cursor);
  switch (record.type) {
    case biff::kBlank2:
      return Put(row, column, CellValue());
    case biff::kInteger2:
      return Put(row, column, NumberValue(xf, cursor.U16()));
    case biff::kNumber2:
      return Put(row, column, NumberValue(xf, cursor.F64()));
    default: {  // BOOLERR
      const uint8_t value = cursor.U8();
      const bool is_error = cursor.U8() != 0;
      return Put(row, column,
                 is_error ? CellValue::Error(ErrorName(value))
                          : CellValue::Boolean(value != 0));
    }
  }
}

// LABEL of BIFF2: row, column, attributes, an 8-bit count and the bytes in
// the code page. A writer that puts it in a BIFF8 stream may give it a
// BIFF8 string instead; the layout whose length fits the record is read.
void SheetReader::OnBiff2Label(const BiffRecord& record) {
  RecordCursor cursor(record);
  const uint16_t row = cursor.U16();
  const uint16_t column = cursor.U16();
  Biff2Xf(cursor);
  bool cut = false;
  std::string text;
  const size_t left = cursor.remaining();
  const auto* p =
      reinterpret_cast<const unsigned char*>(record.body.data() + 7);
  const bool biff8_layout =
      left >= 3 && (p[2] & ~0x01) == 0 && left != size_t{1} + p[0] &&
      left == 3 + size_t(p[0] | (p[1] << 8)) * ((p[2] & 0x01) != 0 ? 2 : 1);
  if (biff8_layout) {
    text = ReadUnicodeStringThere(cursor, 2, cut);
  } else {
    text = ReadByteStringThere(cursor, 1, globals_.codepage, cut);
  }
  PutText(row, column, std::move(text));
  if (cut) sink_.TextCutShort(uint32_t{row} + 1, uint32_t{column} + 1);
}

void SheetReader::OnNumber(const BiffRecord& record) {
  RecordCursor cursor(record);
  const uint16_t row = cursor.U16();
  const uint16_t column = cursor.U16();
  const uint16_t xf = cursor.U16();
  Put(row, column, NumberValue(xf, cursor.F64()));
}

void SheetReader::OnRk(const BiffRecord& record) {
  RecordCursor cursor(record);
  const uint16_t row = cursor.U16();
  const uint16_t column = cursor.U16();
  const uint16_t xf = cursor.U16();
  Put(row, column, NumberValue(xf, RkNumber(cursor.U32())));
}

// MULRK: one row, consecutive columns, an (XF, RK) pair each; the last
// column field at the end is implied by the record's length.
void SheetReader::OnMulRk(const BiffRecord& record) {
  RecordCursor cursor(record);
  const uint16_t row = cursor.U16();
  const uint16_t first = cursor.U16();
  if (cursor.remaining() < 2 || (cursor.remaining() - 2) % 6 != 0) {
    cursor.Fail("记录长度不是整数个单元格");
  }
  const size_t count = (cursor.remaining() - 2) / 6;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t xf = cursor.U16();
    const double number = RkNumber(cursor.U32());
    const size_t column = first + i;
    if (column > 0xFFFF) cursor.Fail("列号超出范围");
    Put(row, static_cast<uint16_t>(column), NumberValue(xf, number));
  }
}

void SheetReader::OnBoolErr(const BiffRecord& record) {
  RecordCursor cursor(record);
  const uint16_t row = cursor.U16();
  const uint16_t column = cursor.U16();
  cursor.U16();  // XF
  const uint8_t value = cursor.U8();
  const bool is_error = cursor.U8() != 0;
  Put(row, column,
      is_error ? CellValue::Error(ErrorName(value))
               : CellValue::Boolean(value != 0));
}

// BIFF2's FORMULA has the same number 0x0006 but three attribute bytes for
// the XF, and an 8-bit formula length after a recalculation byte: it is
// told by its length, which fits that layout and leaves no room for the
// later one's.
bool IsBiff2Formula(const BiffRecord& record) {
  const std::string_view b = record.body;
  if (record.type != biff::kFormula || b.size() < 17) return false;
  const size_t biff2_size = 17 + static_cast<unsigned char>(b[16]);
  const size_t later_size =
      b.size() >= 22 ? 22 + (static_cast<unsigned char>(b[20]) |
                             (static_cast<unsigned char>(b[21]) << 8))
                     : SIZE_MAX;
  return b.size() == biff2_size && b.size() < later_size;
}

// FORMULA: the cached result. Bytes 6 and 7 of the result being 0xFFFF
// mark a non-number: byte 0 says string (in the STRING record that
// follows), boolean, error or empty string.
void SheetReader::OnFormula(const BiffRecord& record) {
  RecordCursor cursor(record);
  const uint16_t row = cursor.U16();
  const uint16_t column = cursor.U16();
  const uint16_t xf = IsBiff2Formula(record) ? Biff2Xf(cursor) : cursor.U16();
  const std::string_view result = cursor.Bytes(8);
  string_pending_ = false;
  if (static_cast<uint8_t>(result[6]) != 0xFF ||
      static_cast<uint8_t>(result[7]) != 0xFF) {
    double number;
    std::memcpy(&number, result.data(), sizeof number);
    Put(row, column, NumberValue(xf, number));
    return;
  }
  const auto detail = static_cast<uint8_t>(result[2]);
  switch (static_cast<uint8_t>(result[0])) {
    case 0:
      string_pending_ = true;
      string_row_ = row;
      string_column_ = column;
      Put(row, column, CellValue::Text(std::string()));
      return;
    case 1:
      Put(row, column, CellValue::Boolean(detail != 0));
      return;
    case 2:
      Put(row, column, CellValue::Error(ErrorName(detail)));
      return;
    default:  // 3: the empty string
      Put(row, column, CellValue::Text(std::string()));
      return;
  }
}

// STRING: the string result of the FORMULA before it. In BIFF8 a long one
// goes on in CONTINUE records; BIFF2's has an 8-bit count.
void SheetReader::OnString(const BiffRecord& record, BiffRecordReader& reader) {
  if (!string_pending_) return;
  string_pending_ = false;
  if (record.type == biff::kString2) {
    RecordCursor cursor(record);
    PutText(string_row_, string_column_,
            ReadByteString(cursor, 1, globals_.codepage));
  } else if (globals_.biff8) {
    ContinuedCursor cursor(record, reader);
    PutText(string_row_, string_column_, ReadUnicodeString(cursor, 2));
  } else {
    RecordCursor cursor(record);
    PutText(string_row_, string_column_,
            ReadByteString(cursor, 2, globals_.codepage));
  }
}

void SheetReader::OnBlank(const BiffRecord& record) {
  RecordCursor cursor(record);
  const uint16_t row = cursor.U16();
  const uint16_t column = cursor.U16();
  Put(row, column, CellValue());
}

// MULBLANK: one row, consecutive columns, an XF each, the last column at
// the end.
void SheetReader::OnMulBlank(const BiffRecord& record) {
  RecordCursor cursor(record);
  const uint16_t row = cursor.U16();
  const uint16_t first = cursor.U16();
  if (cursor.remaining() < 2 || (cursor.remaining() - 2) % 2 != 0) {
    cursor.Fail("记录长度不是整数个单元格");
  }
  const size_t count = (cursor.remaining() - 2) / 2;
  for (size_t i = 0; i < count; ++i) {
    const size_t column = first + i;
    if (column > 0xFFFF) cursor.Fail("列号超出范围");
    Put(row, static_cast<uint16_t>(column), CellValue());
  }
}

// True when a whole BOF record of BIFF5/BIFF8 starts at `offset`.
bool IsBofAt(const BiffStream& stream, size_t offset) {
  if (offset >= stream.size()) return false;
  BiffRecordReader reader(stream, offset);
  if (!reader.NextIs(biff::kBof)) return false;
  BiffRecord record;
  reader.Next(record);
  return record.body.size() >= 4;
}

// Where the substreams after the globals begin, in stream order: the
// fallback when a BOUNDSHEET offset does not point at a BOF.
std::vector<size_t> SubstreamStarts(const BiffStream& stream, size_t from) {
  std::vector<size_t> starts;
  BiffRecordReader reader(stream, from);
  BiffRecord record;
  int depth = 0;
  while (reader.Next(record)) {
    if (record.type == biff::kBof) {
      if (depth == 0) starts.push_back(record.offset);
      ++depth;
    } else if (record.type == biff::kEof && depth > 0) {
      --depth;
    }
  }
  return starts;
}

// True when the substream at `offset` is a dialog sheet: a worksheet BOF
// whose WSBOOL record says so.
bool IsDialogSheet(const BiffStream& stream, size_t offset) {
  BiffRecordReader reader(stream, offset);
  BiffRecord record;
  reader.Next(record);  // BOF
  while (reader.Next(record)) {
    switch (record.type) {
      case biff::kWsBool: {
        RecordCursor cursor(record);
        return (cursor.U8() & 0x10) != 0;
      }
      case biff::kBof:
      case biff::kEof:
      case biff::kLabelSst:
      case biff::kNumber:
      case biff::kRk:
      case biff::kMulRk:
      case biff::kLabel:
      case biff::kFormula:
      case biff::kFormula3:
      case biff::kFormula4:
      case biff::kInteger2:
      case biff::kNumber2:
      case biff::kLabel2:
      case biff::kBoolErr2:
        return false;  // the sheet's settings come before its cells
      default:
        break;
    }
  }
  return false;
}

// True when the substream at `offset` is a worksheet (not a chart, macro
// sheet, VB module or dialog sheet).
bool IsWorksheetAt(const BiffStream& stream, size_t offset) {
  BiffRecordReader reader(stream, offset);
  BiffRecord record;
  reader.Next(record);
  const Bof bof = ReadBof(record);
  switch (bof.type) {
    case biff::kGlobalsSubstream:
    case biff::kVbModuleSubstream:
    case biff::kChartSubstream:
    case biff::kMacroSubstream:
    case biff::kWorkspaceSubstream:
      return false;
    default:
      return !IsDialogSheet(stream, offset);
  }
}

// Where the worksheets of the BOUNDSHEET entries begin.
class WorksheetOffsets {
 public:
  WorksheetOffsets(const BiffStream& stream, const Globals& globals)
      : stream_(stream), globals_(globals) {}

  // The stream offset of entry `i` when it is a worksheet not looked at
  // before (entries may repeat an offset; each substream is looked at once).
  std::optional<size_t> Next(size_t i) {
    const SheetEntry& entry = globals_.sheets[i];
    if (entry.type != 0) return std::nullopt;
    size_t offset = entry.offset;
    if (!IsBofAt(stream_, offset)) {
      if (!have_starts_) {
        starts_ = SubstreamStarts(stream_, globals_.end);
        have_starts_ = true;
      }
      if (i >= starts_.size()) return std::nullopt;
      offset = starts_[i];
    }
    if (!seen_.insert(offset).second) return std::nullopt;
    if (!IsWorksheetAt(stream_, offset)) return std::nullopt;
    return offset;
  }

 private:
  const BiffStream& stream_;
  const Globals& globals_;
  std::vector<size_t> starts_;
  bool have_starts_ = false;
  std::unordered_set<size_t> seen_;
};

// The first worksheet in tab order (hidden sheets count): its entry and
// stream offset. Throws kNoWorksheet when there is none.
std::pair<size_t, size_t> FirstWorksheet(WorksheetOffsets& offsets,
                                         const Globals& globals) {
  for (size_t i = 0; i < globals.sheets.size(); ++i) {
    if (const std::optional<size_t> offset = offsets.Next(i)) {
      return {i, *offset};
    }
  }
  throw ReadError(ReadProblem::kNoWorksheet, "");
}

// The first cell record with a value in the worksheet at `offset` (row and
// column 1-based), passing over nested substreams; reading stops there.
std::optional<std::pair<uint32_t, uint32_t>> FirstValueCell(
    const BiffStream& stream, size_t offset) {
  BiffRecordReader reader(stream, offset);
  BiffRecord record;
  reader.Next(record);  // BOF
  int depth = 1;
  while (reader.Next(record)) {
    if (record.type == biff::kBof) {
      ++depth;
    } else if (record.type == biff::kEof) {
      if (--depth == 0) break;
    } else if (depth == 1) {
      switch (record.type) {
        case biff::kLabelSst:
        case biff::kLabel:
        case biff::kRString:
        case biff::kNumber:
        case biff::kRk:
        case biff::kMulRk:
        case biff::kBoolErr:
        case biff::kFormula:
        case biff::kFormula3:
        case biff::kFormula4:
        case biff::kInteger2:
        case biff::kNumber2:
        case biff::kLabel2:
        case biff::kBoolErr2: {
          RecordCursor cursor(record);
          const uint32_t row = cursor.U16();
          const uint32_t column = cursor.U16();
          return std::make_pair(row + 1, column + 1);
        }
        default:
          break;
      }
    }
  }
  return std::nullopt;
}

std::string SheetName(const SheetEntry& entry, const Globals& globals) {
  return globals.biff8 ? entry.name
                       : DecodeByteText(entry.name, globals.codepage);
}

// Tells `sink` the name of the sheet read (entry `read`) and which of the
// other worksheets hold data. Looking into the others never fails the
// import: a sheet that cannot be looked into counts as empty.
void TellSheets(const BiffStream& stream, const Globals& globals, size_t read,
                WorksheetOffsets& offsets, CellSink& sink) {
  sink.SheetRead(SheetName(globals.sheets[read], globals),
                 globals.sheets[read].hidden);
  for (size_t i = read + 1; i < globals.sheets.size(); ++i) {
    try {
      const std::optional<size_t> offset = offsets.Next(i);
      if (!offset) continue;
      if (const auto cell = FirstValueCell(stream, *offset)) {
        sink.OtherSheetWithData(SheetName(globals.sheets[i], globals),
                                globals.sheets[i].hidden, cell->first,
                                cell->second);
      }
    } catch (const std::exception&) {
    }
  }
}

// The worksheet `choice` names, other than the first: its entry and stream
// offset. Every worksheet in tab order is counted, hidden ones too; once the
// chosen one is found, a later sheet that cannot be looked into is left out.
// `others` gets the other worksheets, for the notices. Throws kNoSuchSheet
// naming the worksheets there are.
std::pair<size_t, size_t> ChosenWorksheet(
    WorksheetOffsets& offsets, const Globals& globals,
    const SheetChoice& choice, std::vector<std::pair<size_t, size_t>>& others) {
  std::vector<std::string> names;
  std::optional<std::pair<size_t, size_t>> chosen;
  for (size_t i = 0; i < globals.sheets.size(); ++i) {
    std::optional<size_t> offset;
    try {
      offset = offsets.Next(i);
    } catch (const std::exception&) {
      if (!chosen) throw;
      continue;
    }
    if (!offset) continue;
    names.push_back(SheetName(globals.sheets[i], globals));
    const bool is_chosen =
        !chosen && (choice.name.empty() ? names.size() == choice.number
                                        : names.back() == choice.name);
    if (is_chosen) {
      chosen = std::make_pair(i, *offset);
    } else {
      others.emplace_back(i, *offset);
    }
  }
  if (!chosen) {
    throw ReadError(ReadProblem::kNoSuchSheet,
                    NoSuchSheetDetail(choice, names));
  }
  return *chosen;
}

// TellSheets for a chosen worksheet: every other worksheet with data is
// told, those before it too.
void TellChosenSheets(const BiffStream& stream, const Globals& globals,
                      size_t read,
                      const std::vector<std::pair<size_t, size_t>>& others,
                      CellSink& sink) {
  sink.SheetRead(SheetName(globals.sheets[read], globals),
                 globals.sheets[read].hidden);
  for (const auto& [i, offset] : others) {
    try {
      if (const auto cell = FirstValueCell(stream, offset)) {
        sink.OtherSheetWithData(SheetName(globals.sheets[i], globals),
                                globals.sheets[i].hidden, cell->first,
                                cell->second);
      }
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

void ReadBiffWorkbook(std::string_view stream, CellSink& sink,
                      const SheetChoice& choice) {
  ReadBiffWorkbook(BiffStream(stream), sink, choice);
}

void ReadBiffWorkbook(const BiffStream& stream, CellSink& sink,
                      const SheetChoice& choice) {
  BiffRecordReader reader(stream, 0);
  BiffRecord record;
  if (!reader.Next(record)) {
    throw ReadError(ReadProblem::kDamaged, "工作簿流为空");
  }
  if (record.type == biff::kBofBiff2 || record.type == biff::kBofBiff3 ||
      record.type == biff::kBofBiff4) {
    throw ReadError(ReadProblem::kTooOld,
                    "BIFF2 至 BIFF4 格式（Excel 2.x 至 4.0）");
  }
  if (record.type != biff::kBof) {
    ThrowDamagedRecord(record, "工作簿流不以 BOF 记录开头");
  }
  const Bof bof = ReadBof(record);
  if (bof.version != 0 && bof.version < 0x0500) {
    throw ReadError(ReadProblem::kTooOld,
                    "BIFF2 至 BIFF4 格式（Excel 2.x 至 4.0）");
  }
  const bool biff8 = bof.version == 0x0600 ||
                     (bof.version != 0x0500 && record.body.size() >= 16);
  if (bof.type == biff::kWorksheetSubstream) {
    // A stream of one worksheet without globals, as some tools write.
    if (!choice.IsFirst()) ChosenSheet(choice, std::vector<std::string>(1));
    Globals globals;
    globals.biff8 = biff8;
    BiffRecordReader sheet(stream, 0);
    SheetReader(globals, sink, stream.size()).Read(sheet);
    return;
  }
  Globals globals = ReadGlobals(stream, reader, biff8);
  for (const uint16_t number : globals.cut_formats) {
    sink.FormatCutShort(globals.formats[number]);
  }
  WorksheetOffsets offsets(stream, globals);
  std::pair<size_t, size_t> first_sheet;
  std::vector<std::pair<size_t, size_t>> others;
  try {
    first_sheet = choice.IsFirst()
                      ? FirstWorksheet(offsets, globals)
                      : ChosenWorksheet(offsets, globals, choice, others);
  } catch (const ReadError&) {
    DecodePendingStrings(stream, globals);
    throw;
  }
  if (choice.IsFirst()) {
    TellSheets(stream, globals, first_sheet.first, offsets, sink);
  } else {
    TellChosenSheets(stream, globals, first_sheet.first, others, sink);
  }
  BiffRecordReader sheet(stream, first_sheet.second);
  SheetReader reader_of_sheet(globals, sink, stream.size());
  if (!globals.sst_pending || stream.size() < kStringsOnThreadFrom ||
      base::WorkerCount() < 2) {
    DecodePendingStrings(stream, globals);
    reader_of_sheet.Read(sheet);
    return;
  }
  // A large string table is decoded on a worker while the cells are read;
  // a cell waits for its string when it comes first. A problem in the
  // strings is reported before any in the cells, as in stream order: a cell
  // whose string a failed decoding never gave fails too, but its problem is
  // not the one reported.
  globals.sst_pending = false;
  BiffStringTable& strings = globals.strings;
  const size_t sst_offset = globals.sst_offset;
  base::Task<void> decoder = base::Workers::Shared().Start(
      [&] { DecodeStrings(stream, sst_offset, strings); });
  reader_of_sheet.DecodingOn(&decoder);
  std::exception_ptr cells_error;
  try {
    reader_of_sheet.Read(sheet);
  } catch (...) {
    cells_error = std::current_exception();
  }
  decoder.Wait();
  if (cells_error) std::rethrow_exception(cells_error);
}

}  // namespace importer
