#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_arena.h"
#include "import/zip/zip_archive.h"

namespace importer::xlsx {

// The shared string table, packed into one buffer so that a table of
// millions of short strings costs little more than its text. The buffer
// can outlive the table (Store), for cells that keep views of its texts.
class SharedStrings {
 public:
  SharedStrings() = default;
  SharedStrings(SharedStrings&&) noexcept = default;
  SharedStrings& operator=(SharedStrings&&) noexcept = default;
  // A copy has a buffer of its own.
  SharedStrings(const SharedStrings& other)
      : blob_(std::make_shared<std::string>(*other.blob_)),
        ends_(other.ends_) {}
  SharedStrings& operator=(const SharedStrings& other) {
    if (this != &other) *this = SharedStrings(other);
    return *this;
  }

  void Add(std::string_view s) {
    blob_->append(s);
    ends_.push_back(blob_->size());
  }
  size_t size() const { return ends_.size(); }
  // The bytes of all texts.
  size_t bytes() const { return blob_->size(); }
  // Requires i < size().
  std::string_view At(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(*blob_).substr(begin, ends_[i] - begin);
  }
  void Reserve(size_t count) { ends_.reserve(count); }
  // Adds the strings of `other` after these.
  void Append(const SharedStrings& other) {
    const size_t offset = blob_->size();
    blob_->append(*other.blob_);
    // Grown as push_back grows it: a reserve of the exact size each time
    // would copy the whole table for each piece.
    for (size_t end : other.ends_) ends_.push_back(offset + end);
  }
  // The memory the views At returns point into; they stay valid while it
  // is held, so long as no string is added.
  base::TextStore Store() const { return blob_; }

 private:
  std::shared_ptr<std::string> blob_ = std::make_shared<std::string>();
  std::vector<size_t> ends_;
};

// The shared strings read so far, for a reading of the sheet that goes on
// while they are read in runs: each run's strings, published in order and
// kept whole, so that views of their texts stay valid.
class StringsSoFar {
 public:
  using Piece = std::shared_ptr<const SharedStrings>;
  // By the reading of the strings: the next run's strings.
  void Publish(Piece piece) {
    std::lock_guard lock(mutex_);
    pieces_.push_back(std::move(piece));
  }
  // By the one reading of the sheet: adds the pieces published since its
  // last call to `mine`, which holds those it had.
  void Update(std::vector<Piece>& mine) const {
    std::lock_guard lock(mutex_);
    for (size_t i = mine.size(); i < pieces_.size(); ++i)
      mine.push_back(pieces_[i]);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Piece> pieces_;  // guarded by mutex_
};

// Longest text one cell may carry (the spreadsheet's own limit is 32,767
// characters); longer text is refused as kTooLarge.
inline constexpr size_t kMaxCellTextBytes = size_t{16} << 20;

// Most text a shared string table may hold, refused as kTooLarge beyond:
// that of a million records is 150 MB.
inline constexpr size_t kMaxSharedStringsBytes = size_t{256} << 20;

// Reads the shared strings part, streamed: each <si> is the text of its
// <t> elements, rich-text runs joined, phonetic runs (<rPh>) left out,
// _xHHHH_ escapes decoded. Large parts are parsed in runs on several
// threads; whenever that fails, in one pass, which reports the failure.
// The strings of each run are published to `so_far`, if given, as they
// come; those of a reading in one pass are not.
SharedStrings ReadSharedStrings(const ZipArchive& zip, const std::string& part,
                                StringsSoFar* so_far = nullptr);

// The one-pass reading.
SharedStrings ReadSharedStringsSequentially(const ZipArchive& zip,
                                            const std::string& part);

// For comparing the two readings in tests and fuzzing: the shared strings
// XML `xml` read by the fast scanner alone (`scanned`, fed pieces of
// `piece` bytes, 0 for all at once; throws ScanRefused for what it leaves
// to expat), or by expat alone.
SharedStrings ReadSharedStringsXml(std::string_view xml,
                                   const std::string& part, bool scanned,
                                   size_t piece = 0);

}  // namespace importer::xlsx
