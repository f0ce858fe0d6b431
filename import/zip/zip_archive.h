#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace importer {

// A zip archive held in memory, for the XML-based workbook formats: stored
// and deflated entries, zip64 and data descriptors. Entry names are
// compared exactly. Entries may be read from several threads at once. Reading
// is bounded: an entry that expands beyond `kMaxEntryBytes`, or far beyond its
// compressed size as zip bombs do, throws ReadError(kTooLarge); a broken
// archive kDamaged.
class ZipArchive {
 public:
  static constexpr size_t kMaxEntryBytes = size_t{4} << 30;
  // Most that ReadAll holds of one entry.
  static constexpr size_t kMaxWholeEntryBytes = size_t{16} << 20;

  // `bytes` must outlive the object. Throws ReadError(kDamaged) when the
  // central directory cannot be read.
  explicit ZipArchive(std::string_view bytes);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  bool Has(const std::string& name) const;
  std::vector<std::string> Names() const;

  // The size the archive's directory gives entry `name`, 0 when it gives
  // none; only a hint of what reading it yields.
  uint64_t DeclaredSize(const std::string& name) const;

  // The whole entry, for small parts (the mimetype, the manifest). Throws
  // ReadError(kTooLarge) for an entry beyond kMaxWholeEntryBytes, before
  // more than that is held.
  std::string ReadAll(const std::string& name) const;

  // Streams the entry to `chunk` piece by piece, for large parts (sheets,
  // shared strings), so no part need be held whole in memory.
  void ReadChunks(const std::string& name,
                  const std::function<void(std::string_view)>& chunk) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace importer
