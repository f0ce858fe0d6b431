#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_arena.h"
#include "import/zip/zip_archive.h"

namespace importer::xlsx {

// The shared string table, packed into few buffers so that a table of
// millions of short strings costs little more than its text: one for the
// strings added, and those of the tables appended, shared with them rather
// than copied. The buffers can outlive the table (Store), for cells that
// keep views of its texts.
class SharedStrings {
 public:
  SharedStrings() = default;
  SharedStrings(SharedStrings&&) noexcept = default;
  SharedStrings& operator=(SharedStrings&&) noexcept = default;
  // A copy has buffers of its own.
  SharedStrings(const SharedStrings& other)
      : ends_(other.ends_), count_(other.count_), bytes_(other.bytes_) {
    for (const auto& blob : other.blobs_)
      blobs_.push_back(std::make_shared<std::string>(*blob));
  }
  SharedStrings& operator=(const SharedStrings& other) {
    if (this != &other) *this = SharedStrings(other);
    return *this;
  }

  void Add(std::string_view s) {
    if (!own_last_ || (blobs_.back()->size() + s.size() > kBlobBytes &&
                       !blobs_.back()->empty())) {
      const bool large = own_last_;  // a buffer filled: more are coming
      blobs_.push_back(std::make_shared<std::string>());
      if (large) blobs_.back()->reserve(kBlobBytes);
      own_last_ = true;
    }
    std::string& blob = *blobs_.back();
    blob.append(s);
    bytes_ += s.size();
    PushEnd(Pack(blobs_.size() - 1, blob.size()));
  }
  size_t size() const { return count_; }
  // The bytes of all texts.
  size_t bytes() const { return bytes_; }
  // Requires i < size().
  std::string_view At(size_t i) const {
    const uint64_t end = End(i);
    const uint64_t before = i == 0 ? 0 : End(i - 1);
    // A string that starts a buffer starts at its first byte.
    const size_t begin =
        (before >> kBlobShift) == (end >> kBlobShift) ? before & kEndMask : 0;
    const std::string& blob = *blobs_[end >> kBlobShift];
    return std::string_view(blob.data() + begin, (end & kEndMask) - begin);
  }
  void Reserve(size_t count) {
    if (ends_.empty()) ends_.emplace_back();
    ends_.front().reserve(std::min(count, kChunk));
  }
  // Gives back the room the buffer being filled and the indexes have beyond
  // what they hold: for a table that is complete, before views of its
  // texts are taken.
  void Compact() {
    if (own_last_) blobs_.back()->shrink_to_fit();
    if (!ends_.empty()) ends_.back().shrink_to_fit();
  }
  // Adds the strings of `other` after these, sharing its buffers: neither
  // table adds to a shared buffer again.
  void Append(const SharedStrings& other) {
    const uint64_t first = blobs_.size();
    blobs_.insert(blobs_.end(), other.blobs_.begin(), other.blobs_.end());
    for (const std::vector<uint64_t>& chunk : other.ends_) {
      for (uint64_t end : chunk) PushEnd(end + (first << kBlobShift));
    }
    bytes_ += other.bytes_;
    own_last_ = false;
    other.own_last_ = false;
  }
  // The memory the views At returns point into; they stay valid while it
  // is held, so long as no string is added.
  base::TextStore Store() const {
    if (blobs_.size() == 1) return blobs_.front();
    return std::make_shared<const std::vector<std::shared_ptr<std::string>>>(
        blobs_);
  }

 private:
  // Each string's end: its buffer's number above kBlobShift bits, the
  // offset of its end in that buffer below.
  static constexpr int kBlobShift = 40;
  static constexpr uint64_t kEndMask = (uint64_t{1} << kBlobShift) - 1;
  static uint64_t Pack(size_t blob, size_t end) {
    return (static_cast<uint64_t>(blob) << kBlobShift) | end;
  }

  // The indexes are kept in chunks of kChunk, so that a table of millions
  // of strings grows without a copy of them all, nor room for as many again.
  static constexpr int kChunkBits = 16;
  static constexpr size_t kChunk = size_t{1} << kChunkBits;
  // Texts are added to a buffer until it holds kBlobBytes, then to a new
  // one: no buffer is copied as it grows beyond that.
  static constexpr size_t kBlobBytes = size_t{16} << 20;
  void PushEnd(uint64_t end) {
    if (ends_.empty() || ends_.back().size() == kChunk) {
      ends_.emplace_back();
      if (ends_.size() > 1) ends_.back().reserve(kChunk);
    }
    ends_.back().push_back(end);
    ++count_;
  }
  uint64_t End(size_t i) const {
    return ends_[i >> kChunkBits][i & (kChunk - 1)];
  }

  std::vector<std::shared_ptr<std::string>> blobs_;
  std::vector<std::vector<uint64_t>> ends_;
  size_t count_ = 0;
  size_t bytes_ = 0;
  // Whether the last buffer is this table's alone, to add to.
  mutable bool own_last_ = false;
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
  // By the reading of the strings, once the whole table is made: the
  // pieces' own indexes need not be held beside its any longer (a reading
  // of the sheet that still holds some keeps those, and waits for the
  // table for the rest).
  void Drop() {
    std::lock_guard lock(mutex_);
    std::vector<Piece>().swap(pieces_);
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
