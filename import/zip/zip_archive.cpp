#include "import/zip/zip_archive.h"

#ifdef E2X_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#ifdef E2X_ISAL_SONAME
#include <dlfcn.h>
#endif
#endif
#ifdef E2X_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/cells/read_error.h"
#include "import/zip/zip_names.h"

namespace importer {
namespace {

// Any entry may expand to this much, whatever its compressed size: small
// parts of repetitive XML reach ratios far above the limit below without
// being hostile, and 100 MB is read in well under a second.
constexpr uint64_t kFreeExpansion = uint64_t{100} << 20;
// Beyond the free allowance an entry may hold this many times its
// compressed size. Real sheets stay below 20; deflate bombs reach 1000.
constexpr uint64_t kMaxRatio = 200;

// Size of the pieces handed to ReadChunks' callback.
constexpr size_t kChunkBytes = size_t{1} << 17;

// Entries up to this size are inflated whole, at twice zlib's speed, and
// handed out from memory in pieces; larger ones are streamed through one
// small buffer that stays in the cache, as fresh memory for all of them
// would cost more than the inflating saves.
constexpr uint64_t kMaxWholeBytes = uint64_t{16} << 20;

// The records of the archive's directory.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kLocator64Signature = 0x07064b50;
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr size_t kEndBytes = 22;
constexpr size_t kEnd64Bytes = 56;
constexpr size_t kLocator64Bytes = 20;
constexpr size_t kDirectoryBytes = 46;
constexpr size_t kLocalBytes = 30;
constexpr size_t kMaxComment = 65535;

constexpr uint16_t kFlagEncrypted = 1;
constexpr uint16_t kFlagUtf8 = 1 << 11;
constexpr uint16_t kExtraZip64 = 0x0001;
constexpr uint16_t kExtraUnicodePath = 0x7075;

// The words of the problems the directory and the entries can have, as the
// messages have always given them.
constexpr const char* kNotZip = "Not a zip archive";
constexpr const char* kInconsistent = "Zip archive inconsistent";
constexpr const char* kMultiDisk = "Multi-disk zip archives not supported";
constexpr const char* kSeekError = "Seek error: File too large";
constexpr const char* kMethodUnsupported = "Compression method not supported";
constexpr const char* kInvalidArgument = "Invalid argument";
// What the reading has always said of sizes beyond 32 bits without the
// field that gives them.
constexpr const char* kNoZip64Field = "No such file";
constexpr const char* kEndOfFile = "Premature end of file";
constexpr const char* kCrcError = "CRC error";

uint16_t Get16(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               static_cast<unsigned char>(s[at + 1]) << 8);
}

uint32_t Get32(std::string_view s, size_t at) {
  return Get16(s, at) | static_cast<uint32_t>(Get16(s, at + 2)) << 16;
}

uint64_t Get64(std::string_view s, size_t at) {
  return Get32(s, at) | static_cast<uint64_t>(Get32(s, at + 4)) << 32;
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

// A problem of the directory: the words in the message.
struct DirectoryError {
  const char* text;
};

struct Entry {
  std::string name;
  uint64_t size = 0;
  uint64_t compressed_size = 0;
  uint64_t local_offset = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
};

// The value of extra field `id` in `extra`, nullopt when it has none.
// Throws DirectoryError when the fields overrun their space.
std::optional<std::string_view> ExtraField(std::string_view extra,
                                           uint16_t id) {
  std::optional<std::string_view> found;
  size_t at = 0;
  while (at < extra.size()) {
    if (extra.size() - at < 4) {
      // Padding of zeros after the last field is tolerated.
      if (extra.substr(at).find_first_not_of('\0') == std::string_view::npos)
        break;
      throw DirectoryError{kInconsistent};
    }
    const uint16_t field = Get16(extra, at);
    const size_t length = Get16(extra, at + 2);
    if (extra.size() - at - 4 < length) throw DirectoryError{kInconsistent};
    if (field == id && !found) found = extra.substr(at + 4, length);
    at += 4 + length;
  }
  return found;
}

// Reads the directory entry at `at` of `directory` into `entry` and returns
// its size in bytes.
size_t ReadDirectoryEntry(std::string_view directory, size_t at, Entry& entry) {
  if (directory.size() - at < kDirectoryBytes) {
    throw DirectoryError{kInconsistent};
  }
  if (Get32(directory, at) != kDirectorySignature) {
    throw DirectoryError{kNotZip};
  }
  entry.flags = Get16(directory, at + 8);
  entry.method = Get16(directory, at + 10);
  entry.crc = Get32(directory, at + 16);
  entry.compressed_size = Get32(directory, at + 20);
  entry.size = Get32(directory, at + 24);
  const size_t name_bytes = Get16(directory, at + 28);
  const size_t extra_bytes = Get16(directory, at + 30);
  const size_t comment_bytes = Get16(directory, at + 32);
  entry.local_offset = Get32(directory, at + 42);
  const size_t total =
      kDirectoryBytes + name_bytes + extra_bytes + comment_bytes;
  if (directory.size() - at < total) throw DirectoryError{kInconsistent};
  const std::string_view raw_name =
      directory.substr(at + kDirectoryBytes, name_bytes);
  const std::string_view extra =
      directory.substr(at + kDirectoryBytes + name_bytes, extra_bytes);
  // An entry flagged UTF-8 must be so, its name and its comment.
  const std::string_view comment = directory.substr(
      at + kDirectoryBytes + name_bytes + extra_bytes, comment_bytes);
  if ((entry.flags & kFlagUtf8) != 0 &&
      (!zipnames::IsUtf8(raw_name) || !zipnames::IsUtf8(comment))) {
    throw DirectoryError{kInconsistent};
  }
  const std::optional<std::string_view> zip64 = ExtraField(extra, kExtraZip64);
  if (entry.size == 0xFFFFFFFF || entry.compressed_size == 0xFFFFFFFF ||
      entry.local_offset == 0xFFFFFFFF) {
    if (!zip64) throw DirectoryError{kNoZip64Field};
    const std::string_view field = *zip64;
    size_t used = 0;
    auto next = [&]() -> uint64_t {
      if (field.size() - used < 8) throw DirectoryError{kInconsistent};
      const uint64_t value = Get64(field, used);
      used += 8;
      return value;
    };
    if (entry.size == 0xFFFFFFFF) entry.size = next();
    if (entry.compressed_size == 0xFFFFFFFF) entry.compressed_size = next();
    if (entry.local_offset == 0xFFFFFFFF) entry.local_offset = next();
  }
  if (entry.local_offset > uint64_t{INT64_MAX})
    throw DirectoryError{kSeekError};
  entry.name = zipnames::EntryName(raw_name, (entry.flags & kFlagUtf8) != 0,
                                   ExtraField(extra, kExtraUnicodePath));
  return total;
}

// Where the directory lies and how many entries it declares.
struct DirectoryPlace {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
  bool zip64 = false;
};

// The place the end record at `end` gives, from the zip64 record when a
// locator stands before it.
DirectoryPlace ReadEnd(std::string_view bytes, size_t end) {
  DirectoryPlace place;
  if (end >= kLocator64Bytes &&
      Get32(bytes, end - kLocator64Bytes) == kLocator64Signature) {
    const size_t locator = end - kLocator64Bytes;
    if (Get32(bytes, locator + 4) != 0 || Get32(bytes, locator + 16) > 1) {
      throw DirectoryError{kMultiDisk};
    }
    const uint64_t record = Get64(bytes, locator + 8);
    if (record > locator || locator - record < kEnd64Bytes) {
      throw DirectoryError{kInconsistent};
    }
    if (Get32(bytes, record) != kEnd64Signature) {
      throw DirectoryError{kInconsistent};
    }
    if (Get32(bytes, record + 16) != 0 || Get32(bytes, record + 20) != 0) {
      throw DirectoryError{kMultiDisk};
    }
    const uint64_t on_disk = Get64(bytes, record + 24);
    place.entries = Get64(bytes, record + 32);
    if (on_disk != place.entries) throw DirectoryError{kMultiDisk};
    place.size = Get64(bytes, record + 40);
    place.offset = Get64(bytes, record + 48);
    place.zip64 = true;
    if (place.offset + place.size < place.offset) {
      throw DirectoryError{kSeekError};
    }
    if (place.offset + place.size > record) throw DirectoryError{kInconsistent};
    return place;
  }
  if (bytes.size() - end - kEndBytes < Get16(bytes, end + 20)) {
    throw DirectoryError{kInconsistent};  // the comment overruns the file
  }
  if (Get32(bytes, end + 4) != 0) throw DirectoryError{kMultiDisk};
  const uint16_t on_disk = Get16(bytes, end + 8);
  place.entries = Get16(bytes, end + 10);
  if (on_disk != place.entries) throw DirectoryError{kNotZip};
  place.size = Get32(bytes, end + 12);
  place.offset = Get32(bytes, end + 16);
  if (place.offset + place.size > end) throw DirectoryError{kInconsistent};
  return place;
}

// The entries of the directory `place` describes.
std::vector<Entry> ReadDirectory(std::string_view bytes,
                                 const DirectoryPlace& place) {
  const std::string_view directory = bytes.substr(
      static_cast<size_t>(place.offset), static_cast<size_t>(place.size));
  std::vector<Entry> entries;
  // The count alone is no measure of the memory: each entry takes at least
  // its fixed part of the directory.
  entries.reserve(static_cast<size_t>(
      std::min<uint64_t>(place.entries, place.size / kDirectoryBytes)));
  size_t at = 0;
  uint64_t declared = place.entries;
  for (uint64_t i = 0; at < directory.size() || i < declared; ++i) {
    if (i == declared) {
      // Some writers keep only the count modulo 65536 in a plain directory.
      if (place.zip64 || directory.size() - at < kDirectoryBytes) break;
      declared += 0x10000;
    }
    Entry entry;
    at += ReadDirectoryEntry(directory, at, entry);
    entries.push_back(std::move(entry));
  }
  if (entries.size() != declared || at != directory.size()) {
    throw DirectoryError{kInconsistent};
  }
  return entries;
}

// The most bytes an entry of `compressed` bytes may inflate to.
uint64_t ExpansionLimit(uint64_t compressed) {
  // Guard the multiplication against a forged compressed size.
  compressed = std::min<uint64_t>(compressed, ZipArchive::kMaxEntryBytes);
  const uint64_t limit = std::max(kFreeExpansion, compressed * kMaxRatio);
  return std::min<uint64_t>(limit, ZipArchive::kMaxEntryBytes);
}

#ifdef E2X_HAVE_LIBDEFLATE
// `raw` inflated at once into exactly `size` bytes at `out`.
bool InflateWhole(std::string_view raw, char* out, size_t size) {
  struct Freer {
    void operator()(libdeflate_decompressor* d) const {
      libdeflate_free_decompressor(d);
    }
  };
  const std::unique_ptr<libdeflate_decompressor, Freer> inflater(
      libdeflate_alloc_decompressor());
  if (inflater == nullptr) return false;
  size_t actual = 0;
  return libdeflate_deflate_decompress(inflater.get(), raw.data(), raw.size(),
                                       out, size,
                                       &actual) == LIBDEFLATE_SUCCESS &&
         actual == size;
}
#endif

// Inflates `raw` with zlib, handing the bytes after the first `skip` on to
// `chunk` in pieces of kChunkBytes, and returns their CRC-32; counts them
// all in `total`. Throws `failed(words)` for a broken stream or, when `cut`,
// one that ends early, and `too_large()` beyond `limit`.
template <typename Failed, typename TooLarge>
uint32_t InflateZlib(std::string_view raw, bool cut, uint64_t limit,
                     uint64_t skip, uint64_t& total,
                     const std::function<void(std::string_view)>& chunk,
                     const Failed& failed, const TooLarge& too_large) {
  z_stream stream{};
  const int init = inflateInit2(&stream, -MAX_WBITS);
  if (init == Z_MEM_ERROR) throw std::bad_alloc();
  if (init != Z_OK) throw failed(std::string("Zlib error: ") + zError(init));
  struct Ender {
    z_stream& stream;
    ~Ender() { inflateEnd(&stream); }
  } ender{stream};
  const std::unique_ptr<char[]> piece(new char[kChunkBytes]);
  uint32_t crc = 0;
  size_t fed = 0;
  for (;;) {
    // zlib's counts are 32 bits wide; the compressed bytes go in parts.
    if (stream.avail_in == 0 && fed < raw.size()) {
      const size_t n = std::min<size_t>(raw.size() - fed, size_t{1} << 30);
      stream.next_in =
          reinterpret_cast<Bytef*>(const_cast<char*>(raw.data() + fed));
      stream.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    stream.next_out = reinterpret_cast<Bytef*>(piece.get());
    stream.avail_out = static_cast<uInt>(kChunkBytes);
    const int status = inflate(&stream, Z_NO_FLUSH);
    // A piece that ends in a broken stream is not handed on.
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      throw failed(std::string("Zlib error: ") + zError(status));
    }
    const size_t got = kChunkBytes - stream.avail_out;
    if (total + got > limit) throw too_large();
    if (got > 0) {
      crc = Crc32(crc, piece.get(), got);
      if (total + got > skip) {
        const size_t from =
            total >= skip ? 0 : static_cast<size_t>(skip - total);
        chunk(std::string_view(piece.get() + from, got - from));
      }
      total += got;
    }
    if (status == Z_STREAM_END) break;
    if (status == Z_BUF_ERROR ||
        (got == 0 && stream.avail_in == 0 && fed == raw.size())) {
      // The compressed bytes ran out before the stream's end.
      if (cut) throw failed(kEndOfFile);
      break;
    }
  }
  return crc;
}

#ifdef E2X_HAVE_ISAL
// The two calls of ISA-L's inflater, from the shared library loaded on first
// use where it is not linked in; nullptr where it cannot be loaded.
struct IsalCalls {
  void (*init)(inflate_state*) = nullptr;
  int (*inflate)(inflate_state*) = nullptr;
};

const IsalCalls* Isal() {
#ifdef E2X_ISAL_SONAME
  static const IsalCalls calls = [] {
    IsalCalls found;
    void* library = dlopen(E2X_ISAL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return found;
    found.init = reinterpret_cast<void (*)(inflate_state*)>(
        dlsym(library, "isal_inflate_init"));
    found.inflate = reinterpret_cast<int (*)(inflate_state*)>(
        dlsym(library, "isal_inflate"));
    if (found.init == nullptr || found.inflate == nullptr) return IsalCalls{};
    return found;
  }();
#else
  static const IsalCalls calls{isal_inflate_init, isal_inflate};
#endif
  return calls.inflate == nullptr ? nullptr : &calls;
}

// What InflateIsal returns when it has handed on the whole entry.
constexpr uint64_t kIsalDone = UINT64_MAX;

// Inflates `raw` with ISA-L, handing the bytes on to `chunk` in the pieces
// zlib gives (kChunkBytes but the last), and returns kIsalDone when the
// stream ends there with `expected_crc`. Otherwise, the number of bytes it
// handed on before it stopped, 0 where ISA-L cannot be had: the rest is
// zlib's to inflate and judge.
// Throws `too_large()` beyond `limit`, where zlib's pieces would too.
template <typename TooLarge>
uint64_t InflateIsal(std::string_view raw, uint64_t limit,
                     uint32_t expected_crc,
                     const std::function<void(std::string_view)>& chunk,
                     const TooLarge& too_large) {
  const IsalCalls* isal = Isal();
  if (isal == nullptr) return 0;
  const std::unique_ptr<inflate_state> state(new (std::nothrow) inflate_state);
  const std::unique_ptr<char[]> piece(new (std::nothrow) char[kChunkBytes]);
  if (state == nullptr || piece == nullptr) return 0;
  isal->init(state.get());
  state->crc_flag = ISAL_DEFLATE;
  uint64_t total = 0;
  uint32_t crc = 0;
  size_t fed = 0;
  for (;;) {
    // The counts are 32 bits wide; the compressed bytes go in parts.
    if (state->avail_in == 0 && fed < raw.size()) {
      const size_t n = std::min<size_t>(raw.size() - fed, size_t{1} << 30);
      state->next_in =
          reinterpret_cast<uint8_t*>(const_cast<char*>(raw.data() + fed));
      state->avail_in = static_cast<uint32_t>(n);
      fed += n;
    }
    state->next_out = reinterpret_cast<uint8_t*>(piece.get());
    state->avail_out = static_cast<uint32_t>(kChunkBytes);
    // A piece that ends in a broken stream is not handed on.
    if (isal->inflate(state.get()) != ISAL_DECOMP_OK) return total;
    const size_t got = kChunkBytes - state->avail_out;
    if (total + got > limit) throw too_large();
    if (got > 0) {
      crc = Crc32(crc, piece.get(), got);
      chunk(std::string_view(piece.get(), got));
      total += got;
    }
    if (state->block_state == ISAL_BLOCK_FINISH) {
      return crc == expected_crc ? kIsalDone : total;
    }
    // The compressed bytes ran out before the stream's end.
    if (got == 0 && state->avail_in == 0 && fed == raw.size()) return total;
  }
}
#endif

}  // namespace

struct ZipArchive::Impl {
  std::string_view bytes;
  std::vector<Entry> entries;
  // The first entry of each name.
  std::unordered_map<std::string_view, size_t> index;

  const Entry* Find(const std::string& name) const {
    const auto found = index.find(name);
    return found == index.end() ? nullptr : &entries[found->second];
  }

  const Entry& Locate(const std::string& name) const {
    const Entry* entry = Find(name);
    if (entry == nullptr) {
      throw ReadError(ReadProblem::kDamaged, "压缩包中缺少条目 " + name);
    }
    return *entry;
  }
};

ZipArchive::ZipArchive(std::string_view bytes)
    : impl_(std::make_unique<Impl>()) {
  impl_->bytes = bytes;
  if (bytes.size() < kEndBytes) {
    throw ReadError(ReadProblem::kDamaged, "zip 压缩包只有 " +
                                               std::to_string(bytes.size()) +
                                               " 字节，缺少中央目录");
  }
  // The end record lies within the last bytes, its comment after it. A
  // record whose comment ends where the file does counts first: the bytes
  // of a stored entry may hold a whole zip archive of their own, end record
  // and all, which is no record of this one. Failing that, the first record
  // found there that leads to a readable directory counts.
  const size_t tail_start =
      bytes.size() > kEndBytes + kMaxComment + kLocator64Bytes
          ? bytes.size() - (kEndBytes + kMaxComment + kLocator64Bytes)
          : 0;
  const char* problem = kNotZip;
  bool read = false;
  for (const bool exact : {true, false}) {
    // The directories that candidates lead to are read for at most twice
    // the file's bytes in all, so that a comment full of forged end
    // records takes no more than linear time.
    uint64_t budget = 2 * uint64_t{bytes.size()};
    for (size_t at = tail_start; at + kEndBytes <= bytes.size(); ++at) {
      if (bytes[at] != 'P' || Get32(bytes, at) != kEndSignature) continue;
      if (exact && at + kEndBytes + Get16(bytes, at + 20) != bytes.size()) {
        continue;
      }
      try {
        const DirectoryPlace place = ReadEnd(bytes, at);
        if (place.size > budget) break;
        budget -= place.size;
        impl_->entries = ReadDirectory(bytes, place);
        read = true;
        break;
      } catch (const DirectoryError& e) {
        if (!exact) problem = e.text;
      }
    }
    if (read) break;
  }
  if (!read) {
    throw ReadError(
        ReadProblem::kDamaged,
        std::string("zip 压缩包的中央目录无法读取（") + problem + "）");
  }
  impl_->index.reserve(impl_->entries.size());
  for (size_t i = 0; i < impl_->entries.size(); ++i) {
    impl_->index.emplace(impl_->entries[i].name, i);
  }
}

ZipArchive::~ZipArchive() = default;

bool ZipArchive::Has(const std::string& name) const {
  return impl_->Find(name) != nullptr;
}

std::vector<std::string> ZipArchive::Names() const {
  std::vector<std::string> names;
  names.reserve(impl_->entries.size());
  for (const Entry& entry : impl_->entries) names.push_back(entry.name);
  return names;
}

uint64_t ZipArchive::DeclaredSize(const std::string& name) const {
  const Entry* entry = impl_->Find(name);
  return entry == nullptr ? 0 : entry->size;
}

std::string ZipArchive::ReadAll(const std::string& name) const {
  std::string out;
  ReadChunks(name, [&](std::string_view piece) {
    if (out.size() + piece.size() > kMaxWholeEntryBytes) {
      throw ReadError(ReadProblem::kTooLarge,
                      "压缩包条目 " + name + " 超过 " +
                          std::to_string(kMaxWholeEntryBytes >> 20) +
                          " MB，不是本工具能读取的内容");
    }
    out.append(piece);
  });
  return out;
}

void ZipArchive::ReadChunks(
    const std::string& name,
    const std::function<void(std::string_view)>& chunk) const {
  const Entry& entry = impl_->Locate(name);
  const std::string_view bytes = impl_->bytes;
  auto cannot_open = [&](const char* text) {
    return ReadError(ReadProblem::kDamaged,
                     "压缩包条目 " + name + " 无法打开（" + text + "）");
  };
  if ((entry.flags & kFlagEncrypted) != 0) {
    throw ReadError(ReadProblem::kEncrypted, "压缩包条目 " + name + " 已加密");
  }
  if (entry.method != 0 && entry.method != 8) {
    throw cannot_open(kMethodUnsupported);
  }
  uint64_t total = 0;
  auto failed = [&](const std::string& text) {
    return ReadError(ReadProblem::kDamaged,
                     "压缩包条目 " + name + " 解压失败，已解出 " +
                         std::to_string(total) + " 字节（" + text + "）");
  };
  // Only the lengths of the local header count: its name and extra field
  // stand between it and the data.
  // The offset is below 2^63 (the directory saw to it): no overflow.
  if (entry.local_offset + (kLocalBytes - 4) > bytes.size()) {
    throw cannot_open(kInvalidArgument);
  }
  if (entry.local_offset + kLocalBytes > bytes.size()) {
    throw cannot_open(kEndOfFile);
  }
  const size_t local = static_cast<size_t>(entry.local_offset);
  const uint64_t start = uint64_t{local} + kLocalBytes +
                         Get16(bytes, local + 26) + Get16(bytes, local + 28);
  if (start > bytes.size()) throw failed(kInvalidArgument);
  // The compressed bytes the archive holds; fewer than the directory says
  // when the file was cut short.
  const std::string_view raw =
      bytes.substr(static_cast<size_t>(start),
                   static_cast<size_t>(std::min<uint64_t>(
                       entry.compressed_size, bytes.size() - start)));
  const bool cut = raw.size() < entry.compressed_size;
  const uint64_t limit = ExpansionLimit(entry.compressed_size);

  auto too_large = [&] {
    return ReadError(ReadProblem::kTooLarge,
                     "压缩包条目 " + name + " 解压后超过 " +
                         std::to_string(limit) + " 字节（压缩后 " +
                         std::to_string(entry.compressed_size) +
                         " 字节），疑为压缩炸弹");
  };
  // At the end the checksum counts; the size the directory gives is only a
  // hint.
  auto check_end = [&](uint32_t crc) {
    if (crc != entry.crc) throw failed(kCrcError);
  };

  if (entry.method == 0) {
    uint32_t crc = 0;
    for (size_t at = 0; at < raw.size(); at += kChunkBytes) {
      const std::string_view piece = raw.substr(at, kChunkBytes);
      if (total + piece.size() > limit) throw too_large();
      crc = Crc32(crc, piece.data(), piece.size());
      total += piece.size();
      chunk(piece);
    }
    if (cut) throw failed(kEndOfFile);
    check_end(crc);
    return;
  }

#ifdef E2X_HAVE_LIBDEFLATE
  // A small entry that inflates whole to the size and checksum given: in
  // memory at once. Anything else is streamed, and the streaming says what
  // is wrong.
  if (!cut && entry.size <= std::min(limit, kMaxWholeBytes)) {
    std::unique_ptr<char[]> whole(
        new (std::nothrow) char[std::max<uint64_t>(entry.size, 1)]);
    if (whole != nullptr &&
        InflateWhole(raw, whole.get(), static_cast<size_t>(entry.size)) &&
        Crc32(0, whole.get(), static_cast<size_t>(entry.size)) == entry.crc) {
      const std::string_view all(whole.get(), static_cast<size_t>(entry.size));
      for (size_t at = 0; at < all.size(); at += kChunkBytes) {
        chunk(all.substr(at, kChunkBytes));
      }
      return;
    }
  }
#endif

#ifdef E2X_HAVE_ISAL
  // ISA-L inflates the stream; whatever goes wrong (a broken stream, the
  // bytes running out, a wrong checksum) zlib inflates it again from the
  // start, handing on only what ISA-L did not, so that the same bytes reach
  // `chunk` and the same words end the reading as zlib alone gives.
  const uint64_t handed = InflateIsal(raw, limit, entry.crc, chunk, too_large);
  if (handed == kIsalDone) return;
#else
  const uint64_t handed = 0;
#endif
  check_end(
      InflateZlib(raw, cut, limit, handed, total, chunk, failed, too_large));
}

}  // namespace importer
