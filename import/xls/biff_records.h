#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace importer {

// Record types of BIFF5 and BIFF8 streams that the reader looks at.
namespace biff {
inline constexpr uint16_t kBof = 0x0809;
inline constexpr uint16_t kBofBiff2 = 0x0009;
inline constexpr uint16_t kBofBiff3 = 0x0209;
inline constexpr uint16_t kBofBiff4 = 0x0409;
inline constexpr uint16_t kEof = 0x000A;
inline constexpr uint16_t kBoundSheet = 0x0085;
inline constexpr uint16_t kCodePage = 0x0042;
inline constexpr uint16_t kDateMode = 0x0022;
inline constexpr uint16_t kFilePass = 0x002F;
inline constexpr uint16_t kFormat = 0x041E;
inline constexpr uint16_t kXf = 0x00E0;
inline constexpr uint16_t kSst = 0x00FC;
inline constexpr uint16_t kContinue = 0x003C;
inline constexpr uint16_t kWsBool = 0x0081;
inline constexpr uint16_t kLabelSst = 0x00FD;
inline constexpr uint16_t kLabel = 0x0204;
inline constexpr uint16_t kRString = 0x00D6;
inline constexpr uint16_t kNumber = 0x0203;
inline constexpr uint16_t kRk = 0x027E;
inline constexpr uint16_t kMulRk = 0x00BD;
inline constexpr uint16_t kBoolErr = 0x0205;
inline constexpr uint16_t kFormula = 0x0006;
inline constexpr uint16_t kString = 0x0207;
inline constexpr uint16_t kBlank = 0x0201;
inline constexpr uint16_t kMulBlank = 0x00BE;
// Cell records of BIFF2, which some writers put in later streams, with a
// three-byte attribute field where later records have an XF number; and
// the FORMULA records of BIFF3 and BIFF4, laid out as BIFF5's.
inline constexpr uint16_t kBlank2 = 0x0001;
inline constexpr uint16_t kInteger2 = 0x0002;
inline constexpr uint16_t kNumber2 = 0x0003;
inline constexpr uint16_t kLabel2 = 0x0004;
inline constexpr uint16_t kBoolErr2 = 0x0005;
inline constexpr uint16_t kString2 = 0x0007;
inline constexpr uint16_t kFormula3 = 0x0206;
inline constexpr uint16_t kFormula4 = 0x0406;

// Substream types in a BOF record.
inline constexpr uint16_t kGlobalsSubstream = 0x0005;
inline constexpr uint16_t kVbModuleSubstream = 0x0006;
inline constexpr uint16_t kWorksheetSubstream = 0x0010;
inline constexpr uint16_t kChartSubstream = 0x0020;
inline constexpr uint16_t kMacroSubstream = 0x0040;
inline constexpr uint16_t kWorkspaceSubstream = 0x0100;
}  // namespace biff

// One record of a BIFF stream: its type, where its header starts in the
// stream, and its body.
struct BiffRecord {
  uint16_t type = 0;
  size_t offset = 0;
  std::string_view body;
};

// Throws ReadError(kDamaged) whose detail names the record's type and
// offset and then `what`.
[[noreturn]] void ThrowDamagedRecord(const BiffRecord& record,
                                     std::string_view what);

// A BIFF stream as it lies in its file: one or more pieces of bytes, read
// one after the other, so that a stream whose sectors are in several runs
// needs no copy. Offsets count from the stream's start across the pieces.
// The pieces must outlive the object.
class BiffStream {
 public:
  BiffStream() = default;
  BiffStream(std::string_view bytes)  // NOLINT: one piece, as it is
      : BiffStream(std::vector<std::string_view>{bytes}) {}
  explicit BiffStream(std::vector<std::string_view> pieces);

  size_t size() const { return size_; }
  size_t PieceCount() const { return pieces_.size(); }
  // The piece that holds `offset` (< size()) and where it starts.
  size_t PieceAt(size_t offset) const;
  std::string_view Piece(size_t i) const { return pieces_[i]; }
  size_t PieceStart(size_t i) const { return starts_[i]; }
  // Copies the `n` bytes at `offset` (offset + n <= size()) to `out`.
  void Copy(size_t offset, size_t n, char* out) const;

 private:
  std::vector<std::string_view> pieces_;  // none empty
  std::vector<size_t> starts_;
  size_t size_ = 0;
};

// Walks the records of a BIFF stream. A record whose header or body runs
// past the end of the stream throws ReadError(kDamaged); zero bytes after
// the last whole record are padding and end the stream. A record that
// crosses from one piece of a BiffStream into the next is put together in
// the reader, where its body stays until the reader's next record.
class BiffRecordReader {
 public:
  BiffRecordReader(std::string_view stream, size_t start)
      : piece_(stream),
        size_(stream.size()),
        pos_(start <= stream.size() ? start : stream.size()) {}
  // `stream` must outlive the reader when it has more than one piece.
  BiffRecordReader(const BiffStream& stream, size_t start);

  // Reads the next record into `record`; false at the end of the stream.
  bool Next(BiffRecord& record) {
    // The usual case, inline: a whole record follows in this piece.
    const size_t at = pos_ - piece_start_;
    if (at <= piece_.size() && piece_.size() - at >= 4) {
      const auto* p =
          reinterpret_cast<const unsigned char*>(piece_.data() + at);
      const size_t length = p[2] | (p[3] << 8);
      if (length <= piece_.size() - at - 4) {
        record.type = static_cast<uint16_t>(p[0] | (p[1] << 8));
        record.offset = pos_;
        record.body = piece_.substr(at + 4, length);
        pos_ += 4 + length;
        return true;
      }
    }
    return NextAtEnd(record);
  }

  // True when another whole record follows and its type is `type`.
  bool NextIs(uint16_t type) const;

  size_t position() const { return pos_; }

 private:
  // Next where fewer than a whole record's bytes are left in the piece.
  bool NextAtEnd(BiffRecord& record);
  // The `n` bytes at `offset` (within the stream) into `out`.
  void CopyOut(size_t offset, size_t n, char* out) const;

  std::string_view piece_;  // the piece that holds pos_, or the whole stream
  size_t piece_start_ = 0;
  const BiffStream* pieces_ = nullptr;  // when there are several
  size_t size_;
  size_t pos_;
  std::string joined_;  // a record body that crosses pieces
};

// Bounds-checked little-endian reads from one record body. Reading past
// the body's end throws ReadError(kDamaged) naming the record.
class RecordCursor {
 public:
  explicit RecordCursor(const BiffRecord& record)
      : record_(&record), data_(record.body) {}

  size_t remaining() const { return data_.size() - pos_; }
  size_t position() const { return pos_; }
  const BiffRecord& record() const { return *record_; }

  uint8_t U8() {
    Need(1);
    return static_cast<uint8_t>(data_[pos_++]);
  }
  uint16_t U16() {
    Need(2);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    pos_ += 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  uint32_t U32() {
    Need(4);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    pos_ += 4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
  }
  double F64();
  std::string_view Bytes(size_t n) {
    Need(n);
    const std::string_view out = data_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  void Skip(size_t n) {
    Need(n);
    pos_ += n;
  }

  // Appends `count` characters as UTF-8 to `out`: UTF-16 when `high_byte`
  // is set, otherwise one byte per character (Latin-1).
  void ReadCharacters(size_t count, bool high_byte, std::string& out);

  [[noreturn]] void Fail(std::string_view what) const {
    ThrowDamagedRecord(*record_, what);
  }

 private:
  void Need(size_t n) const {
    if (n > remaining()) Fail("记录过短");
  }

  const BiffRecord* record_;
  std::string_view data_;
  size_t pos_ = 0;
};

// UTF-8 of character data written at `w`, which has room for two bytes a
// character (Latin-1) or three bytes a code unit (UTF-16); return the end.
char* WriteLatin1(std::string_view bytes, char* w);
char* WriteUtf16(std::string_view bytes, char* w);

// A record together with the CONTINUE records that follow it, read as one
// body. Character data of BIFF8 strings carries a fresh option byte at the
// start of each CONTINUE record; ReadCharacters handles that, every other
// read simply crosses from one record into the next. The CONTINUE records
// are taken from `reader` as they are needed, so it stands after the last
// one used.
class ContinuedCursor {
 public:
  ContinuedCursor(const BiffRecord& first, BiffRecordReader& reader);

  // True when the record and every CONTINUE record after it are used up.
  bool AtEnd();
  // Bytes in the record and the CONTINUE records after it together.
  size_t TotalSize() const;

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  void Skip(size_t n);

  // Appends `count` characters as UTF-8 to `out`. The first part is UTF-16
  // when `high_byte` is set, otherwise one byte per character (Latin-1);
  // each CONTINUE record the characters run into starts with an option byte
  // that says the same for its part.
  void ReadCharacters(size_t count, bool high_byte, std::string& out);
  // The same written at `out`, which has room for three bytes a character;
  // returns the end. Every character takes at most twice the bytes it had
  // in the records.
  char* ReadCharactersTo(size_t count, bool high_byte, char* out);
  // A BIFF8 string with a 16-bit count and no rich-text runs or phonetic
  // block that lies wholly in the current record, written at `out` as
  // ReadCharactersTo writes it: the usual string of a string table, read
  // without the steps that cross records. Returns the end, or nullptr with
  // nothing read for any other string.
  char* ReadPlainStringTo(char* out) {
    const size_t left = Left();
    if (left < 3) return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(Here());
    const size_t count = p[0] | (p[1] << 8);
    const uint8_t options = p[2];
    if ((options & ~0x01) != 0) return nullptr;  // runs, phonetic, unknown
    const bool high_byte = (options & 0x01) != 0;
    const size_t size = high_byte ? 2 * count : count;
    if (size > left - 3) return nullptr;
    const std::string_view bytes(Here() + 3, size);
    pos_ += 3 + size;
    return high_byte ? WriteUtf16(bytes, out) : WriteLatin1(bytes, out);
  }

  [[noreturn]] void Fail(std::string_view what) const;

 private:
  // Moves to the next CONTINUE record; false when none follows.
  bool NextContinue();
  // Moves on while the current record is used up; throws when no CONTINUE
  // record follows.
  void NextRecordIfDone();
  size_t Left() const { return record_.body.size() - pos_; }
  const char* Here() const { return record_.body.data() + pos_; }

  BiffRecordReader& reader_;
  BiffRecord record_;
  size_t pos_ = 0;
  std::u16string wide_;  // scratch for strings split across records
};

// UTF-8 of character data: one byte per character (Latin-1), or UTF-16LE.
void AppendLatin1(std::string_view bytes, std::string& out);
void AppendUtf16(std::string_view bytes, std::string& out);

}  // namespace importer
