#pragma once

// Test support: builds zip archives in memory with libzip's writer, for the
// zip and workbook-package tests and the xlsx fuzz target.

#include <zip.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace importer::testing {

struct ZipEntry {
  std::string name;
  std::string data;
  bool stored = false;             // true: no compression
  const char* password = nullptr;  // set: AES-256 encrypted
};

// The bytes of a zip archive holding `entries` in order (deflated unless
// marked stored).
inline std::string MakeZip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (out == nullptr) throw std::runtime_error("zip_source_buffer_create");
  zip_source_keep(out);
  zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  for (const ZipEntry& entry : entries) {
    zip_source_t* data =
        zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    const zip_int64_t index =
        zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add " + entry.name);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    if (entry.password != nullptr &&
        zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                ZIP_EM_AES_256, entry.password) != 0) {
      throw std::runtime_error("zip_file_set_encryption");
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  zip_stat_t stat;
  zip_source_stat(out, &stat);
  std::string bytes(stat.size, '\0');
  zip_source_open(out);
  zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&error);
  return bytes;
}

// Little-endian field helpers for patching archives in damage tests.
inline uint32_t ReadU32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2]))
             << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

inline void WriteU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  }
}

// Rewrites the uncompressed size that the local header and the central
// directory record of every entry claim, as a zip bomb that hides its size.
inline std::string WithClaimedSize(std::string bytes, uint32_t size) {
  for (size_t at = 0; at + 46 <= bytes.size(); ++at) {
    const uint32_t signature = ReadU32(bytes, at);
    if (signature == 0x04034b50) WriteU32(bytes, at + 22, size);
    if (signature == 0x02014b50) WriteU32(bytes, at + 24, size);
  }
  return bytes;
}

}  // namespace importer::testing
