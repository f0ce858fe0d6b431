/*
 * Locates one zip entry's compressed bytes inside the archive and inflates them, either into one
 * buffer or piece by piece through a callback. RawEntry comes first: it walks the central
 * directory, compares the entry with the caller's facts and returns a view into the archive, whose
 * bytes must therefore outlive it. InflateWhole and InflateStream take that view and check size
 * and CRC-32 against the same facts. Mismatches come back as nullopt or as `complete` left false.
 */
#include "import/zip/raw_entry.h"

#ifdef E2X_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace importer {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndBytes = 22;
constexpr size_t kDirectoryBytes = 46;
constexpr size_t kLocalBytes = 30;
constexpr size_t kMaxComment = 65535;

// Zip fields are little-endian. Going through unsigned char keeps bytes from 0x80 up from
// sign-extending; callers must have checked that both bytes exist.
uint32_t Read16(std::string_view s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
}

uint32_t Read32(std::string_view s, size_t at) {
  return Read16(s, at) | Read16(s, at + 2) << 16;
}

// The offset of the end-of-central-directory record, or npos.
size_t FindEnd(std::string_view archive) {
  if (archive.size() < kEndBytes) return std::string_view::npos;
  const size_t last = archive.size() - kEndBytes;
  const size_t first = last > kMaxComment ? last - kMaxComment : 0;
  // Searches backwards, so the record nearest the end wins. Testing before the decrement lets the
  // unsigned index reach 0 without wrapping: a 100-byte archive tries 78 down to 0.
  for (size_t at = last + 1; at-- > first;) {
    if (Read32(archive, at) == kEndSignature) return at;
  }
  return std::string_view::npos;
}

// The CRC-32 of `size` bytes at `data` continued from `crc`.
uint32_t Crc32(uint32_t crc, const char* data, size_t size) {
#ifdef E2X_HAVE_LIBDEFLATE
  return static_cast<uint32_t>(libdeflate_crc32(crc, data, size));
#else
  while (size > 0) {
    const auto n = static_cast<uInt>(std::min<size_t>(size, size_t{1} << 30));
    crc = static_cast<uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(data), n));
    data += n;
    size -= n;
  }
  return crc;
#endif
}

// Inflates the raw deflate stream `raw` into exactly `size` bytes at `out`.
bool InflateInto(std::string_view raw, char* out, size_t size) {
#ifdef E2X_HAVE_LIBDEFLATE
  struct Freer {
    void operator()(libdeflate_decompressor* d) const {
      libdeflate_free_decompressor(d);
    }
  };
  const std::unique_ptr<libdeflate_decompressor, Freer> inflater(
      libdeflate_alloc_decompressor());
  if (inflater == nullptr) return false;
  size_t actual = 0;
  // With an actual count requested, libdeflate also reports success for output shorter than the
  // buffer, hence the comparison with the expected size.
  return libdeflate_deflate_decompress(inflater.get(), raw.data(), raw.size(),
                                       out, size,
                                       &actual) == LIBDEFLATE_SUCCESS &&
         actual == size;
#else
  // Whole entries are at most a few megabytes: zlib's 32-bit counts hold.
  if (raw.size() > UINT32_MAX || size > UINT32_MAX) return false;
  z_stream stream{};
  // Negative window bits select raw deflate, since zip entries carry no zlib header or trailer.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = reinterpret_cast<Bytef*>(out);
  stream.avail_out = static_cast<uInt>(size);
  const int status = inflate(&stream, Z_FINISH);
  const bool whole = status == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  return whole;
#endif
}

}  // namespace

// An empty entry still gets one byte, so data() is not null for it either.
WholeEntry::WholeEntry(size_t size)
    : size_(size), data_(new char[size == 0 ? 1 : size]) {}

std::optional<std::string_view> RawEntry(std::string_view archive,
                                         const EntryFacts& facts) {
  if (facts.method != 0 && facts.method != 8) return std::nullopt;
  const size_t end = FindEnd(archive);
  if (end == std::string_view::npos) return std::nullopt;
  const uint32_t entries = Read16(archive, end + 10);
  const uint64_t directory = Read32(archive, end + 16);
  if (entries == 0xFFFF || directory == 0xFFFFFFFF || facts.index >= entries) {
    return std::nullopt;  // zip64, or not the directory libzip read
  }
  size_t at = directory;
  // Directory records vary in length, so the wanted entry is reached only by stepping over those
  // before it. A record with a 19-byte name and no extra field or comment takes 46 + 19 = 65
  // bytes.
  for (uint64_t i = 0;; ++i) {
    if (at > archive.size() || archive.size() - at < kDirectoryBytes ||
        Read32(archive, at) != kDirectorySignature) {
      return std::nullopt;
    }
    const size_t next = at + kDirectoryBytes + Read16(archive, at + 28) +
                        Read16(archive, at + 30) + Read16(archive, at + 32);
    if (i == facts.index) break;
    at = next;
  }
  const uint32_t flags = Read16(archive, at + 8);
  const uint32_t method = Read16(archive, at + 10);
  const uint32_t crc = Read32(archive, at + 16);
  const uint64_t compressed = Read32(archive, at + 20);
  const uint64_t size = Read32(archive, at + 24);
  const size_t name_bytes = Read16(archive, at + 28);
  const uint64_t local = Read32(archive, at + 42);
  // Bit 0 of the flags means encrypted, and 0xFFFFFFFF means the real size is in a zip64 field.
  // The name's length is checked against the bytes left before the name is compared.
  if ((flags & 1) != 0 || method != facts.method || crc != facts.crc ||
      compressed != facts.compressed_size || size != facts.size ||
      compressed == 0xFFFFFFFF || size == 0xFFFFFFFF ||
      archive.size() - at - kDirectoryBytes < name_bytes ||
      archive.substr(at + kDirectoryBytes, name_bytes) != facts.name) {
    return std::nullopt;
  }
  if (local > archive.size() || archive.size() - local < kLocalBytes ||
      Read32(archive, local) != kLocalSignature) {
    return std::nullopt;
  }
  // The local header's own name and extra lengths count here, as they may differ from the
  // directory's. With 19 and 0 the data starts 49 bytes after the header's start.
  const uint64_t data = local + kLocalBytes + Read16(archive, local + 26) +
                        Read16(archive, local + 28);
  if (data > archive.size() || archive.size() - data < compressed) {
    return std::nullopt;
  }
  if (method == 0 && compressed != size) return std::nullopt;
  return archive.substr(data, compressed);
}

std::optional<WholeEntry> InflateWhole(std::string_view raw,
                                       const EntryFacts& facts) {
  std::optional<WholeEntry> out;
  try {
    out.emplace(facts.size);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (facts.method == 0) {
    // RawEntry refuses stored entries whose two sizes differ, so its bytes fit the buffer exactly.
    std::copy(raw.begin(), raw.end(), out->data());
  } else {
    if (!InflateInto(raw, out->data(), facts.size)) return std::nullopt;
  }
  if (Crc32(0, out->data(), facts.size) != facts.crc) {
    return std::nullopt;
  }
  return out;
}

uint64_t InflateStream(std::string_view raw, const EntryFacts& facts,
                       uint64_t limit,
                       const std::function<void(std::string_view)>& chunk,
                       bool& complete) {
  constexpr size_t kPieceBytes = size_t{1} << 17;
  // Set first, so that every early return counts as incomplete.
  complete = false;
  if (facts.method != 8) return 0;
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return 0;
  // Frees zlib's state on every way out, also when `chunk` throws.
  struct Ender {
    z_stream& stream;
    ~Ender() { inflateEnd(&stream); }
  } ender{stream};
  const std::unique_ptr<char[]> piece(new char[kPieceBytes]);
  uint64_t total = 0;
  uint32_t crc = 0;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  // zlib's counts are 32 bits wide; the compressed bytes are fed in parts.
  size_t fed = 0;
  for (;;) {
    if (stream.avail_in == 0 && fed < raw.size()) {
      const size_t n = std::min<size_t>(raw.size() - fed, size_t{1} << 30);
      stream.next_in =
          reinterpret_cast<Bytef*>(const_cast<char*>(raw.data() + fed));
      stream.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    // The same buffer is refilled each round, so `chunk` must use or copy its bytes before
    // returning.
    stream.next_out = reinterpret_cast<Bytef*>(piece.get());
    stream.avail_out = static_cast<uInt>(kPieceBytes);
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return total;
    const size_t got = kPieceBytes - stream.avail_out;
    // Bytes beyond the limit or the size are for the other reading to
    // refuse.
    if (total + got > limit || total + got > facts.size) return total;
    crc = Crc32(crc, piece.get(), got);
    const bool last = status == Z_STREAM_END;
    // The last piece is held back until size and checksum match. An entry of 300000 bytes comes as
    // 131072, 131072 and 37856; with a wrong checksum only the first 262144 are handed on and
    // counted.
    if (last && (total + got != facts.size || crc != facts.crc)) return total;
    if (got > 0) chunk(std::string_view(piece.get(), got));
    total += got;
    if (last) {
      complete = true;
      return total;
    }
    // The input is used up and gave no output before the stream's end: the stream was cut short.
    if (got == 0 && stream.avail_in == 0 && fed == raw.size()) return total;
  }
}

}  // namespace importer
