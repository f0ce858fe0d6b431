/*
 * Inflates one zip entry in a single call, from the archive's bytes to a checked buffer of its
 * own. InflateWhole finds the end record, steps through the central directory to the entry,
 * compares it with the caller's facts, follows it to the local header and then copies or inflates
 * the data. WholeEntry owns the result and releases it with the size it was allocated with. A
 * failed check returns nullopt and frees whatever was allocated by then.
 */
#include "import/zip/whole_entry.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <new>

#include "base/huge_pages.h"

namespace importer {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndBytes = 22;
constexpr size_t kDirectoryBytes = 46;
constexpr size_t kLocalBytes = 30;
constexpr size_t kMaxComment = 65535;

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
  // A comment holds at most 65535 bytes, so an end record cannot start earlier than this.
  const size_t first = last > kMaxComment ? last - kMaxComment : 0;
  for (size_t at = last + 1; at-- > first;) {
    if (Read32(archive, at) == kEndSignature) return at;
  }
  return std::string_view::npos;
}

struct Freer {
  void operator()(libdeflate_decompressor* d) const {
    libdeflate_free_decompressor(d);
  }
};

}  // namespace

// An empty entry allocates nothing and its data() is null; unique_ptr then skips the deleter.
// Otherwise the deleter carries the size, also through moves, because FreeHugePages takes it.
WholeEntry::WholeEntry(size_t size)
    : size_(size),
      data_(size == 0 ? nullptr
                      : static_cast<char*>(base::AllocateHugePages(size)),
            Freer{size}) {}

void WholeEntry::Freer::operator()(char* data) const {
  base::FreeHugePages(data, size);
}

std::optional<WholeEntry> InflateWhole(std::string_view archive,
                                        const EntryFacts& facts,
                                        uint64_t max_bytes) {
  // Refused before any of the archive is read, which also bounds the later allocation by
  // `max_bytes`.
  if (facts.size > max_bytes || (facts.method != 0 && facts.method != 8)) {
    return std::nullopt;
  }
  const size_t end = FindEnd(archive);
  if (end == std::string_view::npos) return std::nullopt;
  const uint32_t entries = Read16(archive, end + 10);
  const uint64_t directory = Read32(archive, end + 16);
  if (entries == 0xFFFF || directory == 0xFFFFFFFF ||
      facts.index >= entries) {
    return std::nullopt;  // zip64, or not the directory libzip read
  }
  size_t at = directory;
  for (uint64_t i = 0;; ++i) {
    // Tested in this order because the subtraction would wrap for an offset past the end, and
    // Read32 does not check its range.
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
  if ((flags & 1) != 0 || method != facts.method || crc != facts.crc ||
      compressed != facts.compressed_size || size != facts.size ||
      archive.size() - at - kDirectoryBytes < name_bytes ||
      archive.substr(at + kDirectoryBytes, name_bytes) != facts.name) {
    return std::nullopt;
  }
  if (local > archive.size() || archive.size() - local < kLocalBytes ||
      Read32(archive, local) != kLocalSignature) {
    return std::nullopt;
  }
  // Summed in 64 bits: a 32-bit offset plus 30 and two 16-bit lengths cannot wrap, so the range
  // check below holds.
  const uint64_t data = local + kLocalBytes + Read16(archive, local + 26) +
                        Read16(archive, local + 28);
  if (data > archive.size() || archive.size() - data < compressed) {
    return std::nullopt;
  }
  const std::string_view in = archive.substr(data, compressed);
  std::optional<WholeEntry> out;
  try {
    // Allocated only once the entry matches the facts and its data lies inside the archive.
    out.emplace(size);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (method == 0) {
    // Keeps the copy below inside a buffer of `size` bytes.
    if (compressed != size) return std::nullopt;
    std::copy(in.begin(), in.end(), out->data());
  } else {
    const std::unique_ptr<libdeflate_decompressor, Freer> inflater(
        libdeflate_alloc_decompressor());
    if (inflater == nullptr) return std::nullopt;
    size_t actual = 0;
    if (libdeflate_deflate_decompress(inflater.get(), in.data(), in.size(),
                                      out->data(), size,
                                      &actual) != LIBDEFLATE_SUCCESS ||
        actual != size) {
      return std::nullopt;
    }
  }
  // Covers stored and deflated data alike; `crc` equals facts.crc by the comparison above.
  if (libdeflate_crc32(0, out->data(), size) != crc) return std::nullopt;
  return out;
}

}  // namespace importer
