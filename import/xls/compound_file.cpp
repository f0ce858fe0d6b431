#include "import/xls/compound_file.h"

#include <algorithm>
#include <cstring>

#include "base/huge_pages.h"
#include "import/cells/read_error.h"
#include "text/utf8.h"

namespace importer {
namespace {

constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr size_t kSignatureSize = 8;
// A 4096-byte header holds the same fields, then zeros.
constexpr size_t kHeaderFieldsSize = 512;
constexpr uint32_t kMiniSectorSize = 64;
// Streams shorter than this live in the mini stream. The header repeats the
// value, but every writer uses this one and a damaged field must not send
// streams to the wrong place.
constexpr uint64_t kMiniStreamCutoff = 4096;
constexpr size_t kDirectoryEntrySize = 128;
constexpr size_t kHeaderDifatEntries = 109;

// Sector numbers above kMaxRegularSector are markers, not sectors.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;

constexpr int kTypeStream = 2;
constexpr int kTypeRoot = 5;

[[noreturn]] void Damaged(const std::string& detail) {
  throw ReadError(ReadProblem::kDamaged, detail);
}

std::string Num(uint64_t n) { return std::to_string(n); }

// "复合文档中" + what, with a space between Chinese and Latin text.
std::string InFile(std::string_view what) {
  std::string out = "复合文档中";
  if (!what.empty() && static_cast<unsigned char>(what.front()) < 0x80) {
    out += ' ';
  }
  out += what;
  if (!what.empty() && static_cast<unsigned char>(what.back()) < 0x80) {
    out += ' ';
  }
  return out;
}

std::string Quoted(std::string_view name) {
  return "“" + std::string(name) + "”";
}

// Little-endian fields of a byte range; a read past its end is a damaged
// file, never an out-of-bounds access.
uint32_t Le32(std::string_view bytes, size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) {
    Damaged("复合文档在偏移 " + Num(at) + " 处的数据不完整");
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

uint16_t Le16(std::string_view bytes, size_t at) {
  if (at > bytes.size() || bytes.size() - at < 2) {
    Damaged("复合文档在偏移 " + Num(at) + " 处的数据不完整");
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint64_t Le64(std::string_view bytes, size_t at) {
  return uint64_t{Le32(bytes, at)} | uint64_t{Le32(bytes, at + 4)} << 32;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The entry name: UTF-16LE, its stored length in bytes counting the
// terminating zero. A length that does not fit the field is taken up to
// the first zero character instead.
std::string EntryName(std::string_view raw) {
  const uint16_t length = Le16(raw, 0x40);
  size_t chars = 0;
  if (length >= 2 && length <= 64 && length % 2 == 0) {
    chars = length / 2 - 1;
  } else {
    while (chars < 32 && Le16(raw, chars * 2) != 0) ++chars;
  }
  return text::Utf16LeToUtf8(raw.substr(0, chars * 2));
}

}  // namespace

char* StreamBuffer::Allocate(size_t size) {
  large_.reset();
  small_.clear();
  size_ = 0;
  large_ = std::unique_ptr<char[], Free>(
      base::LargeBufferAllocator<char>().allocate(size > 0 ? size : 1),
      Free{size > 0 ? size : 1});
  size_ = size;
  return large_.get();
}

void StreamBuffer::Hold(std::string bytes) {
  large_.reset();
  size_ = 0;
  small_ = std::move(bytes);
}

std::string_view StreamBuffer::View() const {
  if (large_) return {large_.get(), size_};
  return small_;
}

void StreamBuffer::Free::operator()(char* p) const {
  base::LargeBufferAllocator<char>().deallocate(p, size);
}

bool CompoundFile::HasSignature(std::string_view bytes) {
  return bytes.size() >= kSignatureSize &&
         std::memcmp(bytes.data(), kSignature, kSignatureSize) == 0;
}

CompoundFile::CompoundFile(std::string_view bytes) : bytes_(bytes) {
  if (!HasSignature(bytes)) {
    throw ReadError(ReadProblem::kNotWorkbook, "文件不是复合文档");
  }
  ReadHeader();
  ReadFat();
  ReadDirectory();
  ReadMiniStreamLayout();
  CollectRootStreams();
}

// The byte-order field (0xFFFE) is not checked: files that carry another
// value there are otherwise sound and other readers open them. The major
// version is not checked either; the sector shift alone decides the layout.
void CompoundFile::ReadHeader() {
  if (bytes_.size() < kHeaderFieldsSize) {
    Damaged("复合文档的文件头不完整：文件只有 " + Num(bytes_.size()) +
            " 个字节");
  }
  const uint16_t sector_shift = Le16(bytes_, 0x1E);
  if (sector_shift != 9 && sector_shift != 12) {
    Damaged("复合文档的扇区大小无效（2 的 " + Num(sector_shift) + " 次方）");
  }
  sector_size_ = uint32_t{1} << sector_shift;
  if (bytes_.size() < sector_size_) {
    Damaged("复合文档的文件头不完整：文件只有 " + Num(bytes_.size()) +
            " 个字节");
  }
  const uint16_t mini_shift = Le16(bytes_, 0x20);
  if (mini_shift != 6) {
    Damaged("复合文档的迷你扇区大小无效（2 的 " + Num(mini_shift) + " 次方）");
  }
  first_directory_sector_ = Le32(bytes_, 0x30);
}

std::string_view CompoundFile::Sector(uint32_t sector,
                                      std::string_view what) const {
  const uint64_t offset = (uint64_t{sector} + 1) * sector_size_;
  if (sector > kMaxRegularSector || offset >= bytes_.size()) {
    Damaged(InFile(what) + "用到的第 " + Num(sector) + " 个扇区超出了文件范围");
  }
  return bytes_.substr(static_cast<size_t>(offset), sector_size_);
}

// The FAT sectors are listed in the header's 109 DIFAT entries and then in
// a chain of DIFAT sectors, each ending with the number of the next.
// Free entries are skipped rather than taken as the end, and the list ends
// once the header's count of FAT sectors is reached. Every FAT sector is
// used once, so the FAT never holds more entries than the file has bytes.
void CompoundFile::ReadFat() {
  const uint32_t fat_count = Le32(bytes_, 0x2C);
  const size_t sectors_in_file = (bytes_.size() - 1) / sector_size_;
  std::vector<bool> used(sectors_in_file, false);
  std::vector<uint32_t> fat_sectors;
  auto add = [&](uint32_t sector) {
    if (sector > kMaxRegularSector || fat_sectors.size() >= fat_count) return;
    if (sector < sectors_in_file && used[sector]) {
      Damaged("复合文档的 FAT 扇区表两次列出第 " + Num(sector) + " 个扇区");
    }
    if (sector < sectors_in_file) used[sector] = true;
    fat_sectors.push_back(sector);
  };
  for (size_t i = 0; i < kHeaderDifatEntries; ++i) {
    add(Le32(bytes_, 0x4C + 4 * i));
  }
  std::vector<bool> difat_seen(sectors_in_file, false);
  const size_t per_sector = sector_size_ / 4 - 1;
  for (uint32_t difat = Le32(bytes_, 0x44);
       difat <= kMaxRegularSector && fat_sectors.size() < fat_count;) {
    if (difat >= sectors_in_file) {
      Damaged("复合文档的 DIFAT 扇区链指向第 " + Num(difat) +
              " 个扇区，超出了文件范围");
    }
    if (difat_seen[difat]) {
      Damaged("复合文档的 DIFAT 扇区链在第 " + Num(difat) + " 个扇区处成环");
    }
    difat_seen[difat] = true;
    const std::string_view sector = Sector(difat, "DIFAT");
    if (sector.size() < sector_size_) {
      Damaged("复合文档的 DIFAT 扇区 " + Num(difat) + " 被文件末尾截断");
    }
    for (size_t i = 0; i < per_sector; ++i) add(Le32(sector, 4 * i));
    difat = Le32(sector, 4 * per_sector);
  }
  // A FAT sector cut short by the end of the file still gives the entries
  // it holds; a chain that needs the missing ones fails when it is walked.
  // A truncated file may list FAT sectors past its end: they are dropped
  // when the entries before them already cover every sector of the file.
  for (const uint32_t sector : fat_sectors) {
    if ((uint64_t{sector} + 1) * sector_size_ >= bytes_.size() &&
        fat_.size() >= sectors_in_file) {
      break;
    }
    const std::string_view data = Sector(sector, "FAT");
    for (size_t at = 0; at + 4 <= data.size(); at += 4) {
      fat_.push_back(Le32(data, at));
    }
  }
}

std::vector<uint32_t> CompoundFile::Chain(uint32_t start,
                                          const std::vector<uint32_t>& table,
                                          size_t needed,
                                          std::string_view what) const {
  std::vector<uint32_t> chain;
  std::vector<bool> seen(table.size(), false);
  uint32_t sector = start;
  // Each step visits a new entry of `table`, so the walk ends after at most
  // table.size() steps.
  while (chain.size() < needed && sector != kEndOfChain) {
    if (sector > kMaxRegularSector) {
      Damaged(InFile(what) + "的扇区链在第 " + Num(chain.size()) + " 步处中断");
    }
    if (sector >= table.size()) {
      Damaged(InFile(what) + "的扇区链指向第 " + Num(sector) +
              " 个扇区，超出了文件范围");
    }
    if (seen[sector]) {
      Damaged(InFile(what) + "的扇区链在第 " + Num(sector) + " 个扇区处成环");
    }
    seen[sector] = true;
    chain.push_back(sector);
    sector = table[sector];
  }
  return chain;
}

void CompoundFile::ReadDirectory() {
  const std::vector<uint32_t> chain =
      Chain(first_directory_sector_, fat_, fat_.size(), "目录");
  for (const uint32_t sector : chain) {
    const std::string_view data = Sector(sector, "目录");
    for (size_t at = 0; at + kDirectoryEntrySize <= data.size();
         at += kDirectoryEntrySize) {
      const std::string_view raw = data.substr(at, kDirectoryEntrySize);
      Entry entry;
      entry.name = EntryName(raw);
      entry.type = static_cast<unsigned char>(raw[0x42]);
      entry.left = Le32(raw, 0x44);
      entry.right = Le32(raw, 0x48);
      entry.child = Le32(raw, 0x4C);
      entry.start = Le32(raw, 0x74);
      // Files with 512-byte sectors may leave garbage in the high half.
      entry.size = sector_size_ == 512 ? Le32(raw, 0x78) : Le64(raw, 0x78);
      entries_.push_back(std::move(entry));
    }
  }
  if (entries_.empty() || entries_[0].type != kTypeRoot) {
    Damaged("复合文档的目录没有根项");
  }
}

// The mini stream is the root entry's stream; the mini FAT is a chain of
// regular sectors. A fault in either is kept and reported only when a
// stream stored there is read.
void CompoundFile::ReadMiniStreamLayout() {
  try {
    const Entry& root = entries_[0];
    if (root.size > bytes_.size()) {
      Damaged("复合文档的迷你流长度 " + Num(root.size) + " 字节超过了文件大小");
    }
    mini_stream_size_ = root.size;
    const size_t needed = (root.size + sector_size_ - 1) / sector_size_;
    mini_stream_sectors_ = Chain(root.start, fat_, needed, "迷你流");
    if (mini_stream_sectors_.size() < needed) {
      Damaged("复合文档的迷你流比它的长度 " + Num(root.size) + " 字节短");
    }
    const uint32_t first_mini_fat = Le32(bytes_, 0x3C);
    for (const uint32_t sector :
         Chain(first_mini_fat, fat_, fat_.size(), "迷你 FAT")) {
      const std::string_view data = Sector(sector, "迷你 FAT");
      for (size_t at = 0; at + 4 <= data.size(); at += 4) {
        mini_fat_.push_back(Le32(data, at));
      }
    }
  } catch (const ReadError& e) {
    mini_problem_ = e.what();
  }
}

// Walks the red-black tree below the root depth first with an explicit
// stack; an entry met twice is a cycle. Only the streams are kept, in
// directory order.
void CompoundFile::CollectRootStreams() {
  std::vector<bool> seen(entries_.size(), false);
  std::vector<uint32_t> stack;
  auto push = [&](uint32_t index) {
    if (index == kNoEntry) return;
    if (index >= entries_.size()) {
      Damaged("复合文档的目录树指向第 " + Num(index) + " 项，超出了目录范围");
    }
    if (seen[index] || index == 0) {
      Damaged("复合文档的目录树在第 " + Num(index) + " 项处成环");
    }
    seen[index] = true;
    stack.push_back(index);
  };
  push(entries_[0].child);
  while (!stack.empty()) {
    const uint32_t index = stack.back();
    stack.pop_back();
    const Entry& entry = entries_[index];
    if (entry.type == kTypeStream) root_streams_.push_back(index);
    push(entry.left);
    push(entry.right);
  }
  std::sort(root_streams_.begin(), root_streams_.end());
}

std::vector<std::string> CompoundFile::RootStreamNames() const {
  std::vector<std::string> names;
  for (const uint32_t index : root_streams_) {
    names.push_back(entries_[index].name);
  }
  return names;
}

const CompoundFile::Entry* CompoundFile::FindRootStream(
    std::string_view name) const {
  for (const uint32_t index : root_streams_) {
    if (EqualsIgnoringAsciiCase(entries_[index].name, name)) {
      return &entries_[index];
    }
  }
  return nullptr;
}

bool CompoundFile::HasStream(std::string_view name) const {
  return FindRootStream(name) != nullptr;
}

std::string CompoundFile::ReadStream(std::string_view name) const {
  const Entry* entry = FindRootStream(name);
  if (entry == nullptr) {
    throw ReadError(ReadProblem::kNotWorkbook,
                    "复合文档中没有名为" + Quoted(name) + "的流");
  }
  if (entry->size == 0) return "";
  return entry->size < kMiniStreamCutoff ? ReadMini(*entry)
                                         : ReadRegular(*entry);
}

std::string_view CompoundFile::ReadStreamView(std::string_view name,
                                              StreamBuffer& storage) const {
  const Entry* entry = FindRootStream(name);
  if (entry == nullptr || entry->size < kMiniStreamCutoff) {
    storage.Hold(ReadStream(name));
    return storage.View();
  }
  const std::vector<uint32_t> chain = RegularChain(*entry);
  const size_t size = static_cast<size_t>(entry->size);
  bool consecutive = true;
  for (size_t i = 1; consecutive && i < chain.size(); ++i) {
    consecutive = chain[i] == chain[i - 1] + 1;
  }
  const uint64_t offset = (uint64_t{chain.front()} + 1) * sector_size_;
  if (consecutive && offset + size <= bytes_.size()) {
    return bytes_.substr(static_cast<size_t>(offset), size);
  }
  CopyRegular(*entry, chain, storage.Allocate(size));
  return storage.View();
}

std::vector<std::string_view> CompoundFile::ReadStreamPieces(
    std::string_view name, StreamBuffer& storage) const {
  const Entry* entry = FindRootStream(name);
  if (entry == nullptr || entry->size < kMiniStreamCutoff) {
    storage.Hold(ReadStream(name));
    return {storage.View()};
  }
  const std::vector<uint32_t> chain = RegularChain(*entry);
  std::vector<std::string_view> pieces;
  size_t left = static_cast<size_t>(entry->size);
  for (size_t i = 0; i < chain.size();) {
    size_t j = i + 1;
    while (j < chain.size() && chain[j] == chain[j - 1] + 1) ++j;
    const size_t offset = (size_t{chain[i]} + 1) * sector_size_;
    const size_t length = std::min<size_t>(left, (j - i) * sector_size_);
    pieces.push_back(bytes_.substr(offset, length));
    left -= length;
    i = j;
  }
  return pieces;
}

std::vector<uint32_t> CompoundFile::RegularChain(const Entry& entry) const {
  const std::string what = "流" + Quoted(entry.name);
  if (entry.size > bytes_.size()) {
    Damaged(InFile(what) + "的长度 " + Num(entry.size) + " 字节超过了文件大小");
  }
  const size_t size = static_cast<size_t>(entry.size);
  const size_t needed = (size + sector_size_ - 1) / sector_size_;
  std::vector<uint32_t> chain = Chain(entry.start, fat_, needed, what);
  if (chain.size() < needed) {
    Damaged(InFile(what) + "的扇区链只有 " + Num(chain.size()) +
            " 个扇区，不够它的长度 " + Num(size) + " 字节");
  }
  size_t left = size;
  for (const uint32_t sector : chain) {
    const size_t want = std::min<size_t>(sector_size_, left);
    if (Sector(sector, what).size() < want) {
      Damaged(InFile(what) + "在第 " + Num(sector) + " 个扇区处被文件末尾截断");
    }
    left -= want;
  }
  return chain;
}

void CompoundFile::CopyRegular(const Entry& entry,
                               const std::vector<uint32_t>& chain,
                               char* out) const {
  size_t left = static_cast<size_t>(entry.size);
  // Runs of consecutive sectors are copied at once.
  for (size_t i = 0; i < chain.size();) {
    size_t j = i + 1;
    while (j < chain.size() && chain[j] == chain[j - 1] + 1) ++j;
    const size_t offset = (size_t{chain[i]} + 1) * sector_size_;
    const size_t length = std::min<size_t>(left, (j - i) * sector_size_);
    std::memcpy(out, bytes_.data() + offset, length);
    out += length;
    left -= length;
    i = j;
  }
}

std::string CompoundFile::ReadRegular(const Entry& entry) const {
  const std::vector<uint32_t> chain = RegularChain(entry);
  std::string out(static_cast<size_t>(entry.size), '\0');
  CopyRegular(entry, chain, out.data());
  return out;
}

std::string CompoundFile::ReadMini(const Entry& entry) const {
  if (!mini_problem_.empty()) Damaged(mini_problem_);
  const std::string what = "流" + Quoted(entry.name);
  if (entry.size > mini_stream_size_) {
    Damaged(InFile(what) + "的长度 " + Num(entry.size) +
            " 字节超过了迷你流的大小");
  }
  const size_t size = static_cast<size_t>(entry.size);
  const size_t needed = (size + kMiniSectorSize - 1) / kMiniSectorSize;
  const std::vector<uint32_t> chain =
      Chain(entry.start, mini_fat_, needed, what);
  if (chain.size() < needed) {
    Damaged(InFile(what) + "的迷你扇区链只有 " + Num(chain.size()) +
            " 个扇区，不够它的长度 " + Num(size) + " 字节");
  }
  std::string out;
  out.reserve(size);
  for (const uint32_t mini : chain) {
    const size_t want = std::min<size_t>(kMiniSectorSize, size - out.size());
    const uint64_t position = uint64_t{mini} * kMiniSectorSize;
    if (position + want > mini_stream_size_) {
      Damaged(InFile(what) + "的第 " + Num(mini) + " 个迷你扇区超出了迷你流");
    }
    const size_t index = static_cast<size_t>(position / sector_size_);
    if (index >= mini_stream_sectors_.size()) {
      Damaged(InFile(what) + "的第 " + Num(mini) + " 个迷你扇区超出了迷你流");
    }
    const uint32_t sector = mini_stream_sectors_[index];
    // The file's last sector may be cut short by its end.
    const std::string_view bytes = Sector(sector, "迷你流");
    const size_t at = static_cast<size_t>(position % sector_size_);
    if (at + want > bytes.size()) {
      Damaged(InFile(what) + "在第 " + Num(sector) + " 个扇区处被文件末尾截断");
    }
    const std::string_view data = bytes.substr(at, want);
    out.append(data);
  }
  return out;
}

}  // namespace importer
