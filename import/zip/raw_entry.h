#pragma once

// Inflating a zip entry straight from the archive's bytes, without
// libzip's copies: small entries at once with libdeflate, large ones
// streamed through zlib into one small buffer that stays in the cache
// (fresh memory for a whole large part costs more than inflating it).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace importer {

// What libzip's directory says of an entry.
struct EntryFacts {
  uint64_t index = 0;
  std::string_view name;
  uint64_t size = 0;
  uint64_t compressed_size = 0;
  uint32_t crc = 0;
  uint16_t method = 0;  // 0 stored, 8 deflated
};

// The compressed bytes of the entry `facts` describes in the zip file
// `archive`, when the archive's own central directory describes it the
// same way at the same index (no zip64 sizes, no encryption) and it is
// stored or deflated; nullopt otherwise.
std::optional<std::string_view> RawEntry(std::string_view archive,
                                         const EntryFacts& facts);

// An entry's bytes in memory of its own.
class WholeEntry {
 public:
  explicit WholeEntry(size_t size);  // throws std::bad_alloc
  std::string_view bytes() const { return {data_.get(), size_}; }
  char* data() { return data_.get(); }

 private:
  size_t size_;
  std::unique_ptr<char[]> data_;
};

// `raw` inflated at once, when it inflates to exactly the size and
// checksum of `facts`; nullopt otherwise, also when memory runs short.
std::optional<WholeEntry> InflateWhole(std::string_view raw,
                                       const EntryFacts& facts);

// Streams `raw` inflated to `chunk`, piece by piece, and returns how many
// bytes it handed on. It hands on only bytes of a well-formed deflate
// stream, at most `limit`, and stops (`complete` false) at the first
// problem: the stream broken or ending early, the bytes beyond `limit` or
// the size or checksum of `facts` not matched. Whoever reads the entry
// again from there says what the problem is.
uint64_t InflateStream(std::string_view raw, const EntryFacts& facts,
                       uint64_t limit,
                       const std::function<void(std::string_view)>& chunk,
                       bool& complete);

}  // namespace importer
