#pragma once

// Inflating a zip entry at once with libdeflate, about twice as fast as
// zlib's streaming, for the parts that fit in memory whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

// An entry's bytes, in memory of huge pages.
class WholeEntry {
 public:
  explicit WholeEntry(size_t size);  // throws std::bad_alloc
  std::string_view bytes() const { return {data_.get(), size_}; }
  char* data() { return data_.get(); }

 private:
  struct Freer {
    size_t size;
    void operator()(char* data) const;
  };
  size_t size_;
  std::unique_ptr<char, Freer> data_;
};

// The bytes of the entry `facts` describes in the zip file `archive`, when
// the archive's own central directory describes it the same way at the
// same index (no zip64 sizes, no encryption), it is stored or deflated, its
// size is at most `max_bytes`, and it inflates to exactly that size and
// checksum. nullopt otherwise, also when memory for it runs short: libzip's
// streaming then reads the entry and says what is wrong with it.
std::optional<WholeEntry> InflateWhole(std::string_view archive,
                                        const EntryFacts& facts,
                                        uint64_t max_bytes);

}  // namespace importer
