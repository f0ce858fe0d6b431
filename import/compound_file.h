#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace importer {

// An OLE2 compound file held in memory: 512- or 4096-byte sectors, the FAT
// through the header's DIFAT and further DIFAT sectors, the directory, the
// mini stream. Every chain walk is bounded; a loop, a sector outside the
// file, a size beyond the file or a directory cycle throws
// ReadError(kDamaged) naming what and where.
class CompoundFile {
 public:
  // True when `bytes` begins with the compound file signature.
  static bool HasSignature(std::string_view bytes);

  // Parses the header, FAT, mini FAT and directory of `bytes`, which must
  // outlive the object. Throws ReadError(kDamaged).
  explicit CompoundFile(std::string_view bytes);

  // Names of the streams directly in the root storage, in directory order.
  std::vector<std::string> RootStreamNames() const;

  // True when the root storage holds a stream of that name (ASCII letter
  // case ignored, as the format compares names).
  bool HasStream(std::string_view name) const;

  // The whole content of the root storage's stream `name`. Throws
  // ReadError(kDamaged) when its chain is broken, kNotWorkbook when absent.
  std::string ReadStream(std::string_view name) const;

 private:
  struct Entry {
    std::string name;  // UTF-8
    int type = 0;      // 1 storage, 2 stream, 5 root
    uint32_t left = 0xFFFFFFFF;
    uint32_t right = 0xFFFFFFFF;
    uint32_t child = 0xFFFFFFFF;
    uint32_t start = 0;
    uint64_t size = 0;
  };
  std::string_view bytes_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> root_streams_;  // indexes into entries_
  // The rest (sector size, FAT, mini FAT, mini stream) is the implementer's.
  uint32_t sector_size_ = 512;
  uint32_t mini_cutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> mini_fat_;
  std::string mini_stream_;
};

}  // namespace importer
