#include "import/zip/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

#include "import/cells/read_error.h"
#include "import/zip/raw_entry.h"

namespace importer {
namespace {

// Any entry may expand to this much, whatever its compressed size: small
// parts of repetitive XML reach ratios far above the limit below without
// being hostile, and 100 MB is read in well under a second.
constexpr uint64_t kFreeExpansion = uint64_t{100} << 20;
// Beyond the free allowance an entry may hold this many times its
// compressed size. Real sheets stay below 20; deflate bombs reach 1000.
constexpr uint64_t kMaxRatio = 200;

// Size of the end-of-central-directory record, the least a zip file holds.
constexpr size_t kEndRecordBytes = 22;

// Size of the pieces handed to ReadChunks' callback.
constexpr size_t kChunkBytes = size_t{1} << 17;

// Entries up to this size are inflated whole, at twice zlib's speed, and
// handed out from memory in pieces; larger ones are streamed, as fresh
// memory for all of them would cost more than the inflating saves.
constexpr uint64_t kMaxWholeBytes = uint64_t{16} << 20;
constexpr zip_uint64_t kRawFacts = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE |
                                     ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;

// A zip error that only says memory ran short is no fault of the file: it
// ends the reading as std::bad_alloc. zlib's own failure to get memory
// comes as ZIP_ER_ZLIB with zlib's Z_MEM_ERROR.
constexpr int kZlibMemoryError = -4;  // Z_MEM_ERROR

void ThrowIfOutOfMemory(const zip_error_t* error) {
  const int code = zip_error_code_zip(error);
  if (code == ZIP_ER_MEMORY ||
      (code == ZIP_ER_ZLIB &&
       zip_error_code_system(error) == kZlibMemoryError)) {
    throw std::bad_alloc();
  }
}

std::string ErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The most bytes the entry `stat` describes may inflate to.
uint64_t ExpansionLimit(const zip_stat_t& stat) {
  uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
  // Guard the multiplication against a forged compressed size.
  compressed = std::min<uint64_t>(compressed, ZipArchive::kMaxEntryBytes);
  const uint64_t limit = std::max(kFreeExpansion, compressed * kMaxRatio);
  return std::min<uint64_t>(limit, ZipArchive::kMaxEntryBytes);
}

// Closes a zip_file_t on every path.
struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, FileCloser>;

}  // namespace

struct ZipArchive::Impl {
  zip_t* archive = nullptr;
  std::string_view bytes;

  // The index of `name`, or throws kDamaged when there is no such entry.
  zip_uint64_t Locate(const std::string& name) const {
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    if (index < 0) {
      throw ReadError(ReadProblem::kDamaged, "压缩包中缺少条目 " + name);
    }
    return static_cast<zip_uint64_t>(index);
  }
};

ZipArchive::ZipArchive(std::string_view bytes)
    : impl_(std::make_unique<Impl>()) {
  impl_->bytes = bytes;
  // libzip takes an empty buffer for an empty archive; a zip file has at
  // least its end-of-directory record.
  if (bytes.size() < kEndRecordBytes) {
    throw ReadError(ReadProblem::kDamaged, "zip 压缩包只有 " +
                                               std::to_string(bytes.size()) +
                                               " 字节，缺少中央目录");
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    ThrowIfOutOfMemory(&error);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ReadError(ReadProblem::kDamaged,
                    "无法读取 zip 压缩包（" + text + "）");
  }
  impl_->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (impl_->archive == nullptr) {
    // The source still belongs to us when the open fails.
    zip_source_free(source);
    ThrowIfOutOfMemory(&error);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ReadError(ReadProblem::kDamaged,
                    "zip 压缩包的中央目录无法读取（" + text + "）");
  }
  zip_error_fini(&error);
}

ZipArchive::~ZipArchive() {
  // Read-only: discarding writes nothing and frees the source as well.
  if (impl_ != nullptr && impl_->archive != nullptr)
    zip_discard(impl_->archive);
}

bool ZipArchive::Has(const std::string& name) const {
  return zip_name_locate(impl_->archive, name.c_str(), 0) >= 0;
}

std::vector<std::string> ZipArchive::Names() const {
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(impl_->archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name =
        zip_get_name(impl_->archive, static_cast<zip_uint64_t>(i), 0);
    if (name != nullptr) names.emplace_back(name);
  }
  return names;
}

uint64_t ZipArchive::DeclaredSize(const std::string& name) const {
  const zip_int64_t index = zip_name_locate(impl_->archive, name.c_str(), 0);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (index < 0 ||
      zip_stat_index(impl_->archive, static_cast<zip_uint64_t>(index), 0,
                     &stat) != 0 ||
      (stat.valid & ZIP_STAT_SIZE) == 0) {
    return 0;
  }
  return stat.size;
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
  const zip_uint64_t index = impl_->Locate(name);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(impl_->archive, index, 0, &stat) != 0) {
    ThrowIfOutOfMemory(zip_get_error(impl_->archive));
    throw ReadError(ReadProblem::kDamaged,
                    "压缩包条目 " + name + " 的目录项无法读取（" +
                        std::string(zip_strerror(impl_->archive)) + "）");
  }
  const uint64_t limit = ExpansionLimit(stat);
  // Bytes the fast reading below handed on before it met a problem: the
  // reading through libzip passes over them and says what the problem is.
  uint64_t handed = 0;
  if ((stat.valid & kRawFacts) == kRawFacts) {
    const EntryFacts facts{index,         name,
                           stat.size,     stat.comp_size,
                           stat.crc,      static_cast<uint16_t>(stat.comp_method)};
    if (const std::optional<std::string_view> raw =
            RawEntry(impl_->bytes, facts)) {
      if (stat.size <= std::min(limit, kMaxWholeBytes)) {
        if (const std::optional<WholeEntry> whole = InflateWhole(*raw, facts)) {
          const std::string_view all = whole->bytes();
          for (size_t at = 0; at < all.size(); at += kChunkBytes) {
            chunk(all.substr(at, kChunkBytes));
          }
          return;
        }
      } else {
        bool complete = false;
        handed = InflateStream(*raw, facts, limit, chunk, complete);
        if (complete) return;
      }
    }
  }
  ZipFile file(zip_fopen_index(impl_->archive, index, 0));
  if (file == nullptr) {
    ThrowIfOutOfMemory(zip_get_error(impl_->archive));
    const int code = zip_error_code_zip(zip_get_error(impl_->archive));
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) {
      throw ReadError(ReadProblem::kEncrypted,
                      "压缩包条目 " + name + " 已加密");
    }
    throw ReadError(
        ReadProblem::kDamaged,
        "压缩包条目 " + name + " 无法打开（" + ErrorText(code) + "）");
  }
  std::string buffer(kChunkBytes, '\0');
  uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) {
      ThrowIfOutOfMemory(zip_file_get_error(file.get()));
      const std::string text =
          zip_error_strerror(zip_file_get_error(file.get()));
      throw ReadError(ReadProblem::kDamaged,
                      "压缩包条目 " + name + " 解压失败，已解出 " +
                          std::to_string(total) + " 字节（" + text + "）");
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > limit) {
      throw ReadError(ReadProblem::kTooLarge,
                      "压缩包条目 " + name + " 解压后超过 " +
                          std::to_string(limit) + " 字节（压缩后 " +
                          std::to_string(stat.comp_size) +
                          " 字节），疑为压缩炸弹");
    }
    std::string_view piece(buffer.data(), static_cast<size_t>(n));
    if (handed > 0) {
      const uint64_t skipped = std::min<uint64_t>(handed, piece.size());
      piece.remove_prefix(static_cast<size_t>(skipped));
      handed -= skipped;
      if (piece.empty()) continue;
    }
    chunk(piece);
  }
}

}  // namespace importer
