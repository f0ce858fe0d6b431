/*
 * Reads the records of a workbook stream whose bytes may lie in several separate pieces of memory,
 * and turns their character data into UTF-8. BiffStream presents the pieces as one range of
 * offsets; BiffRecordReader steps through that range and joins a body in a buffer when it crosses
 * from one piece to the next. ContinuedCursor starts from one record and draws the following
 * CONTINUE records from the reader as its bytes run out. Damage met on the way is reported through
 * ThrowDamagedRecord, which throws a ReadError. The Write functions need a buffer already sized
 * for the worst case, while the Append functions size and trim the string themselves.
 */
#include "import/xls/biff_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "import/cells/read_error.h"

namespace importer {
namespace {

// Gives an empty view for a type not listed, which ThrowDamagedRecord takes as a sign to leave out
// the brackets. Different type codes can share a name: kBlank and kBlank2 both give BLANK.
std::string_view RecordName(uint16_t type) {
  switch (type) {
    case biff::kBof:
      return "BOF";
    case biff::kEof:
      return "EOF";
    case biff::kBoundSheet:
      return "BOUNDSHEET";
    case biff::kCodePage:
      return "CODEPAGE";
    case biff::kDateMode:
      return "DATEMODE";
    case biff::kFilePass:
      return "FILEPASS";
    case biff::kFormat:
      return "FORMAT";
    case biff::kXf:
      return "XF";
    case biff::kSst:
      return "SST";
    case biff::kContinue:
      return "CONTINUE";
    case biff::kLabelSst:
      return "LABELSST";
    case biff::kLabel:
      return "LABEL";
    case biff::kRString:
      return "RSTRING";
    case biff::kNumber:
      return "NUMBER";
    case biff::kRk:
      return "RK";
    case biff::kMulRk:
      return "MULRK";
    case biff::kBoolErr:
      return "BOOLERR";
    case biff::kFormula:
      return "FORMULA";
    case biff::kString:
      return "STRING";
    case biff::kBlank:
      return "BLANK";
    case biff::kMulBlank:
      return "MULBLANK";
    case biff::kBlank2:
      return "BLANK";
    case biff::kInteger2:
      return "INTEGER";
    case biff::kNumber2:
      return "NUMBER";
    case biff::kLabel2:
      return "LABEL";
    case biff::kBoolErr2:
      return "BOOLERR";
    case biff::kString2:
      return "STRING";
    case biff::kFormula3:
    case biff::kFormula4:
      return "FORMULA";
    default:
      return {};
  }
}

// Puts the value together byte by byte, so neither the alignment of `p` nor the host's byte order
// matters: bytes 34 12 give 0x1234. The unsigned view keeps bytes from 0x80 up from being
// sign-extended.
uint16_t Le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}

// UTF-8 of UTF-16 code units written at `w`; a lone surrogate becomes
// U+FFFD. Takes at most three bytes a unit (a surrogate pair four bytes for
// two units); returns the end.
template <typename Unit>
char* WriteUnits(size_t count, Unit unit, char* w) {
  for (size_t i = 0; i < count; ++i) {
    char32_t u = unit(i);
    if (u < 0x80) {
      *w++ = static_cast<char>(u);
      continue;
    }
    if (u < 0x800) {
      *w++ = static_cast<char>(0xC0 | (u >> 6));
      *w++ = static_cast<char>(0x80 | (u & 0x3F));
      continue;
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      // A surrogate in the last position gets 0 as its partner, which fails the range test below
      // and so counts as lone.
      const char32_t low = i + 1 < count ? unit(i + 1) : 0;
      if (u <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
        // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
        // The extra ++i steps over the low half.
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        ++i;
        *w++ = static_cast<char>(0xF0 | (u >> 18));
        *w++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (u & 0x3F));
        continue;
      }
      u = 0xFFFD;
    }
    *w++ = static_cast<char>(0xE0 | (u >> 12));
    *w++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (u & 0x3F));
  }
  return w;
}

}  // namespace

// Never returns, and callers rely on that: they put no return after the call. `what` is appended
// outside the fixed buffer, so its length is not bounded by `head`.
void ThrowDamagedRecord(const BiffRecord& record, std::string_view what) {
  char head[96];
  const std::string_view name = RecordName(record.type);
  std::snprintf(
      head, sizeof head, "工作簿流中偏移 %zu 处的记录 0x%04X%s%.*s%s：",
      record.offset, record.type, name.empty() ? "" : "（",
      static_cast<int>(name.size()), name.data(), name.empty() ? "" : "）");
  throw ReadError(ReadProblem::kDamaged, std::string(head) + std::string(what));
}

BiffStream::BiffStream(std::vector<std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    // Dropping empty pieces keeps starts_ strictly increasing, so an offset belongs to exactly one
    // piece and Copy moves at least one byte per round.
    if (piece.empty()) continue;
    pieces_.push_back(piece);
    starts_.push_back(size_);
    size_ += piece.size();
  }
}

// Binary search for the last piece that starts at or before `offset`. With starts 0, 100, 250,
// offset 100 gives piece 1 and offset 99 gives piece 0. An offset past the end gives the last
// piece.
size_t BiffStream::PieceAt(size_t offset) const {
  size_t low = 0;
  size_t high = starts_.size();
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    if (starts_[middle] <= offset) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

// The caller must keep offset + n within the stream, as nothing is checked here. Only the first
// piece is searched for; after that `offset` equals the start of the next piece, so `at` is 0.
void BiffStream::Copy(size_t offset, size_t n, char* out) const {
  for (size_t i = n > 0 ? PieceAt(offset) : 0; n > 0; ++i) {
    const size_t at = offset - starts_[i];
    const size_t step = std::min(n, pieces_[i].size() - at);
    std::memcpy(out, pieces_[i].data() + at, step);
    out += step;
    offset += step;
    n -= step;
  }
}

// A start beyond the stream is moved to its end, so such a reader simply has no records. With
// several pieces the reader keeps a pointer to `stream`, which must therefore outlive it.
BiffRecordReader::BiffRecordReader(const BiffStream& stream, size_t start)
    : size_(stream.size()),
      pos_(start <= stream.size() ? start : stream.size()) {
  if (stream.PieceCount() == 1) {
    piece_ = stream.Piece(0);
  } else if (stream.PieceCount() > 1) {
    pieces_ = &stream;
    const size_t i = stream.PieceAt(pos_ < size_ ? pos_ : size_ - 1);
    piece_ = stream.Piece(i);
    piece_start_ = stream.PieceStart(i);
  }
}

void BiffRecordReader::CopyOut(size_t offset, size_t n, char* out) const {
  if (pieces_ != nullptr) {
    pieces_->Copy(offset, n, out);
  } else {
    std::memcpy(out, piece_.data() + offset, n);
  }
}

// Handles what needs more than the current piece: the end of the stream, the step into the next
// piece, and a record that crosses a boundary. Returns false only at the end; a header or body
// that runs past it throws.
bool BiffRecordReader::NextAtEnd(BiffRecord& record) {
  const size_t left = size_ - pos_;
  if (left == 0) return false;
  if (pieces_ != nullptr && pos_ - piece_start_ >= piece_.size()) {
    // Into the next piece; the record may lie wholly in it.
    const size_t i = pieces_->PieceAt(pos_);
    piece_ = pieces_->Piece(i);
    piece_start_ = pieces_->PieceStart(i);
    const size_t at = pos_ - piece_start_;
    if (piece_.size() - at >= 4 &&
        Le16(piece_.data() + at + 2) <= piece_.size() - at - 4) {
      return Next(record);
    }
  }
  char head[4];
  if (left < 4) {
    CopyOut(pos_, left, head);
    // One to three leftover zero bytes are taken as padding and end the stream quietly; any other
    // leftover is a cut header.
    if (std::string_view(head, left).find_first_not_of('\0') ==
        std::string_view::npos) {
      pos_ = size_;
      return false;
    }
    record = BiffRecord{0, pos_, {}};
    ThrowDamagedRecord(record, "记录头超出流的末尾");
  }
  CopyOut(pos_, 4, head);
  record.type = Le16(head);
  record.offset = pos_;
  const size_t length = Le16(head + 2);
  // `left` is at least 4 here, so the subtraction cannot wrap.
  if (length > left - 4) {
    record.body = {};
    ThrowDamagedRecord(record,
                       "记录长度 " + std::to_string(length) + " 超出流的末尾");
  }
  // The record crosses into the next piece: its body is put together.
  joined_.resize(length);
  CopyOut(pos_ + 4, length, joined_.data());
  record.body = joined_;
  // piece_ still names the old piece, but pos_ now lies beyond it, so the test at the top of the
  // next call moves on to the right one.
  pos_ += 4 + length;
  return true;
}

// Looks ahead without moving. It also demands that the whole body fits in the stream, so a record
// with too great a length counts as no match instead of throwing.
bool BiffRecordReader::NextIs(uint16_t type) const {
  const size_t left = size_ - pos_;
  if (left < 4) return false;
  char head[4];
  CopyOut(pos_, 4, head);
  return Le16(head) == type && Le16(head + 2) <= left - 4;
}

double RecordCursor::F64() {
  const std::string_view bytes = Bytes(8);
  double v;
  std::memcpy(&v, bytes.data(), 8);
  return v;
}

// The length is checked before `out` is touched, so a failure leaves the string as it was.
void RecordCursor::ReadCharacters(size_t count, bool high_byte,
                                  std::string& out) {
  const size_t size = high_byte ? 2 * count : count;
  if (size > remaining()) Fail("字符串超出记录的末尾");
  const std::string_view bytes = Bytes(size);
  if (high_byte) {
    AppendUtf16(bytes, out);
  } else {
    AppendLatin1(bytes, out);
  }
}

// `w` needs room for two bytes per input byte, as those from 0x80 up become two: E9 gives C3 A9.
// Returns the end of the output.
char* WriteLatin1(std::string_view bytes, char* w) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t i = 0;
  // Eight ASCII characters at a time, as most text is.
  while (i + 8 <= n) {
    uint64_t eight;
    std::memcpy(&eight, p + i, 8);
    // The mask tests the top bit of all eight bytes at once. After the first hit the rest goes
    // byte by byte.
    if ((eight & 0x8080808080808080u) != 0) break;
    std::memcpy(w, p + i, 8);
    w += 8;
    i += 8;
  }
  for (; i < n; ++i) {
    const auto u = static_cast<unsigned char>(p[i]);
    if (u < 0x80) {
      *w++ = static_cast<char>(u);
    } else {
      *w++ = static_cast<char>(0xC0 | (u >> 6));
      *w++ = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return w;
}

// `w` needs room for three bytes per code unit. An odd last byte is ignored, since `count` rounds
// down.
char* WriteUtf16(std::string_view bytes, char* w) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t count = bytes.size() / 2;
  size_t i = 0;
  // Four ASCII code units at a time; the first other unit goes on one by
  // one (a surrogate pair is never cut, as the rest is taken whole).
  while (i + 4 <= count) {
    const unsigned char* q = p + 2 * i;
    if ((q[1] | q[3] | q[5] | q[7]) != 0 ||
        ((q[0] | q[2] | q[4] | q[6]) & 0x80) != 0) {
      break;
    }
    w[0] = static_cast<char>(q[0]);
    w[1] = static_cast<char>(q[2]);
    w[2] = static_cast<char>(q[4]);
    w[3] = static_cast<char>(q[6]);
    w += 4;
    i += 4;
  }
  const char* rest = bytes.data() + 2 * i;
  return WriteUnits(
      count - i, [rest](size_t k) -> char32_t { return Le16(rest + 2 * k); },
      w);
}

// The leading ASCII run is appended as it stands, and only the tail is widened. For 63 61 66 E9
// three bytes are copied and room for two more is made.
void AppendLatin1(std::string_view bytes, std::string& out) {
  size_t ascii = 0;
  while (ascii < bytes.size() &&
         static_cast<unsigned char>(bytes[ascii]) < 0x80) {
    ++ascii;
  }
  out.append(bytes.data(), ascii);
  if (ascii == bytes.size()) return;
  // Room for two bytes a character, trimmed after.
  const size_t start = out.size();
  out.resize(start + 2 * (bytes.size() - ascii));
  char* w = WriteLatin1(bytes.substr(ascii), out.data() + start);
  out.resize(static_cast<size_t>(w - out.data()));
}

void AppendUtf16(std::string_view bytes, std::string& out) {
  const size_t start = out.size();
  out.resize(start + 3 * (bytes.size() / 2));
  char* w = WriteUtf16(bytes, out.data() + start);
  out.resize(static_cast<size_t>(w - out.data()));
}

ContinuedCursor::ContinuedCursor(const BiffRecord& first,
                                 BiffRecordReader& reader)
    : reader_(reader), record_(first) {}

// Leaves the reader where it is when another type follows, so that record is still there for the
// caller. On success record_ is replaced and pos_ starts again at 0.
bool ContinuedCursor::NextContinue() {
  if (!reader_.NextIs(biff::kContinue)) return false;
  reader_.Next(record_);
  pos_ = 0;
  return true;
}

// May move on to a later CONTINUE, passing over empty ones; after a false result at least one byte
// can be read.
bool ContinuedCursor::AtEnd() {
  while (Left() == 0) {
    if (!NextContinue()) return true;
  }
  return false;
}

// Counts the current record's whole body, including bytes already read, plus the CONTINUE records
// after it. The walk uses a copy of the reader, so the real position stays put.
size_t ContinuedCursor::TotalSize() const {
  size_t total = record_.body.size();
  BiffRecordReader ahead = reader_;
  BiffRecord next;
  while (ahead.NextIs(biff::kContinue) && ahead.Next(next)) {
    total += next.body.size();
  }
  return total;
}

void ContinuedCursor::Fail(std::string_view what) const {
  ThrowDamagedRecord(record_, what);
}

void ContinuedCursor::NextRecordIfDone() {
  while (Left() == 0) {
    if (!NextContinue()) Fail("字符串或数据超出记录的末尾");
  }
}

uint8_t ContinuedCursor::U8() {
  NextRecordIfDone();
  return static_cast<uint8_t>(record_.body[pos_++]);
}

uint16_t ContinuedCursor::U16() {
  if (Left() >= 2) {
    const uint16_t v = Le16(Here());
    pos_ += 2;
    return v;
  }
  // A value may be cut by a record boundary. The low byte is read in its own statement because the
  // operands of | have no fixed order of evaluation.
  const uint16_t lo = U8();
  return static_cast<uint16_t>(lo | (U8() << 8));
}

uint32_t ContinuedCursor::U32() {
  const uint32_t lo = U16();
  return lo | (static_cast<uint32_t>(U16()) << 16);
}

// Counts raw bytes only. It does not allow for the flag byte that opens a CONTINUE inside split
// characters, which ReadCharactersTo handles.
void ContinuedCursor::Skip(size_t n) {
  while (n > 0) {
    NextRecordIfDone();
    const size_t step = n < Left() ? n : Left();
    pos_ += step;
    n -= step;
  }
}

void ContinuedCursor::ReadCharacters(size_t count, bool high_byte,
                                     std::string& out) {
  const size_t start = out.size();
  out.resize(start + 3 * count);
  char* w = ReadCharactersTo(count, high_byte, out.data() + start);
  out.resize(static_cast<size_t>(w - out.data()));
}

// `out` needs room for three bytes per character even when high_byte is false, since a later
// CONTINUE can switch to two-byte units.
char* ContinuedCursor::ReadCharactersTo(size_t count, bool high_byte,
                                        char* out) {
  if (count == 0) return out;
  const size_t unit = high_byte ? 2 : 1;
  if (Left() >= count * unit) {  // the usual case: all in this record
    const std::string_view bytes(Here(), count * unit);
    pos_ += count * unit;
    return high_byte ? WriteUtf16(bytes, out) : WriteLatin1(bytes, out);
  }
  // Split across CONTINUE records: collect the code units first, so a
  // surrogate pair cut by a record boundary stays whole.
  wide_.clear();
  bool high = high_byte;
  bool first = true;
  while (count > 0) {
    if (!first || Left() == 0) {
      if (!NextContinue()) Fail("字符串超出记录的末尾");
      if (Left() == 0) Fail("CONTINUE 记录为空");
      // Each CONTINUE inside a string opens with a flag byte whose low bit sets the width anew.
      // With 5 one-byte characters due and 3 bytes left, a next record of 01 plus 4 bytes supplies
      // the last 2 as two-byte units.
      high = (static_cast<uint8_t>(*Here()) & 0x01) != 0;
      ++pos_;
    }
    first = false;
    const size_t size = high ? 2 : 1;
    size_t n = Left() / size;
    if (n > count) n = count;
    const char* p = Here();
    for (size_t i = 0; i < n; ++i) {
      wide_.push_back(
          high ? static_cast<char16_t>(Le16(p + 2 * i))
               : static_cast<char16_t>(static_cast<unsigned char>(p[i])));
    }
    pos_ += n * size;
    count -= n;
    // Bytes left over while characters are still due mean an odd byte in two-byte mode: a single
    // code unit may not be cut by a boundary, though a surrogate pair may.
    if (count > 0 && Left() > 0) Fail("字符串的字节数与字符数不符");
  }
  const char16_t* w = wide_.data();
  return WriteUnits(
      wide_.size(), [w](size_t i) -> char32_t { return w[i]; }, out);
}

}  // namespace importer
