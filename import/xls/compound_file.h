#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace importer {

// Memory for a stream copied out of its sectors: large ones on huge pages
// (see base/huge_pages.h), which cost far less to fill than fresh small
// pages, and never zeroed first.
class StreamBuffer {
 public:
  StreamBuffer() = default;
  // Room for `size` bytes, replacing what was held; throws std::bad_alloc.
  char* Allocate(size_t size);
  // Holds `bytes` instead.
  void Hold(std::string bytes);
  std::string_view View() const;

 private:
  struct Free {
    size_t size;
    void operator()(char* p) const;
  };
  std::unique_ptr<char[], Free> large_{nullptr, Free{0}};
  size_t size_ = 0;
  std::string small_;
};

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

  // The same content as a view: into the file itself when the stream's
  // sectors follow one another (as writers lay out large streams), else
  // into `storage`, which then holds a copy.
  std::string_view ReadStreamView(std::string_view name,
                                  StreamBuffer& storage) const;

  // The same content as the runs of consecutive sectors it lies in, in
  // order, none copied: views into the file, or one view into `storage`
  // for a stream of the mini stream. Read one after the other they give
  // what ReadStream gives. Throws as ReadStream.
  std::vector<std::string_view> ReadStreamPieces(std::string_view name,
                                                 StreamBuffer& storage) const;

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

  void ReadHeader();
  void ReadFat();
  void ReadDirectory();
  void ReadMiniStreamLayout();
  void CollectRootStreams();

  // The bytes of sector `sector`, shorter than a sector only when the file
  // ends inside it. Throws when the sector starts at or past the end.
  std::string_view Sector(uint32_t sector, std::string_view what) const;
  // Follows `table` from `start` until the end of the chain or until
  // `needed` sectors are collected, whichever comes first.
  std::vector<uint32_t> Chain(uint32_t start,
                              const std::vector<uint32_t>& table, size_t needed,
                              std::string_view what) const;
  // Checks the regular sectors of `entry` and returns its chain, complete
  // for its size; each sector is within the file.
  std::vector<uint32_t> RegularChain(const Entry& entry) const;
  // Copies the stream's sectors of `chain` to `out`, which has room for
  // its size.
  void CopyRegular(const Entry& entry, const std::vector<uint32_t>& chain,
                   char* out) const;
  std::string ReadRegular(const Entry& entry) const;
  std::string ReadMini(const Entry& entry) const;
  const Entry* FindRootStream(std::string_view name) const;

  std::string_view bytes_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> root_streams_;  // indexes into entries_, ascending
  uint32_t sector_size_ = 512;
  uint32_t first_directory_sector_ = 0;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> mini_fat_;
  // The regular sectors that hold the mini stream, in order.
  std::vector<uint32_t> mini_stream_sectors_;
  uint64_t mini_stream_size_ = 0;
  // Why the mini stream cannot be read; empty when it can. Only a stream
  // that lives there fails because of it.
  std::string mini_problem_;
};

}  // namespace importer
