#include "import/xls/biff_decrypt.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "import/cells/read_error.h"
#include "text/utf8.h"

namespace importer {
namespace {

// The password Excel uses for workbooks that it opens without asking, such
// as those whose structure is protected.
constexpr std::string_view kDefaultPassword = "VelvetSweatshop";

constexpr char kNeedsPassword[] = "工作簿需要密码才能打开";

constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kInterfaceHdr = 0x00E1;
constexpr uint16_t kRrdHead = 0x0138;
constexpr uint16_t kUsrExcl = 0x0194;
constexpr uint16_t kFileLock = 0x0195;
constexpr uint16_t kRrdInfo = 0x0196;
constexpr uint16_t kBiff8Version = 0x0600;

// The first bytes of a BOUNDSHEET body, the stream position of its sheet,
// stay plain.
constexpr size_t kBoundSheetPlainBytes = 4;
// RC4 takes a new key for every 1024 bytes of stream position.
constexpr size_t kRc4BlockSize = 1024;

using Bytes = std::vector<uint8_t>;

[[noreturn]] void BrokenFilePass(const std::string& what) {
  throw ReadError(ReadProblem::kDamaged, "FILEPASS 记录" + what);
}

// Bounds-checked little-endian reads of a record body.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}
  size_t size() const { return body_.size(); }
  uint16_t U16(size_t at) const {
    Need(at, 2);
    return static_cast<uint16_t>(Byte(at) | Byte(at + 1) << 8);
  }
  uint32_t U32(size_t at) const {
    Need(at, 4);
    return uint32_t{U16(at)} | uint32_t{U16(at + 2)} << 16;
  }
  Bytes Take(size_t at, size_t n) const {
    Need(at, n);
    return Bytes(body_.begin() + at, body_.begin() + at + n);
  }

 private:
  uint8_t Byte(size_t at) const { return static_cast<uint8_t>(body_[at]); }
  void Need(size_t at, size_t n) const {
    if (at > body_.size() || body_.size() - at < n) {
      BrokenFilePass("太短（" + std::to_string(body_.size()) + " 字节）");
    }
  }
  std::string_view body_;
};

struct Record {
  size_t pos = 0;  // of the header
  uint16_t type = 0;
  uint16_t size = 0;
};

uint16_t Le16At(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) |
                               static_cast<uint8_t>(s[at + 1]) << 8);
}

// Walks the record headers, which are never encrypted. Calls `visit` for
// each whole header; stops when it returns false or the stream ends.
template <typename Visit>
void WalkRecords(std::string_view stream, size_t from, Visit visit) {
  for (size_t pos = from; pos + 4 <= stream.size();) {
    const Record record{pos, Le16At(stream, pos), Le16At(stream, pos + 2)};
    if (!visit(record)) return;
    pos += 4 + size_t{record.size};
  }
}

// The same over a stream in pieces.
template <typename Visit>
void WalkRecords(const BiffStream& stream, size_t from, Visit visit) {
  for (size_t pos = from; pos + 4 <= stream.size();) {
    char head[4];
    stream.Copy(pos, 4, head);
    const std::string_view h(head, 4);
    const Record record{pos, Le16At(h, 0), Le16At(h, 2)};
    if (!visit(record)) return;
    pos += 4 + size_t{record.size};
  }
}

template <typename Stream>
std::optional<Record> FindFilePass(const Stream& stream) {
  std::optional<Record> found;
  WalkRecords(stream, 0, [&](const Record& r) {
    if (r.type == kFilePass) found = r;
    return r.type != kFilePass && r.type != kEof;
  });
  return found;
}

// The body cipher: turns `n` bytes at stream position `pos` of a record
// whose body has `record_size` bytes back into plain bytes.
class Cipher {
 public:
  virtual ~Cipher() = default;
  virtual void Decrypt(uint8_t* data, size_t pos, size_t n,
                       size_t record_size) = 0;
};

// ---- XOR obfuscation ----

constexpr std::array<uint16_t, 15> kXorInitialCode = {
    0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
    0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};

constexpr std::array<uint16_t, 105> kXorMatrix = {
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2,
    0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF, 0x4563, 0x8AC6, 0x05AD, 0x0B5A,
    0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0,
    0xDD40, 0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45,
    0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A, 0xEB23, 0xC667, 0x9CEF,
    0x29FF, 0x53FE, 0xA7FC, 0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4,
    0x7B68, 0xF6D0, 0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC,
    0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10, 0xAA51, 0x4483,
    0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3,
    0x1BA7, 0x374E, 0x6E9C, 0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6,
    0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC, 0x1021,
    0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};

constexpr std::array<uint8_t, 15> kXorPad = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF,
                                             0xFF, 0xB9, 0x80, 0x00, 0xBE,
                                             0x0F, 0x00, 0xBF, 0x0F, 0x00};

constexpr size_t kXorMaxPassword = 15;

uint16_t XorVerifier(const Bytes& password) {
  uint16_t verifier = 0;
  Bytes all = {static_cast<uint8_t>(password.size())};
  all.insert(all.end(), password.begin(), password.end());
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const uint16_t carry = (verifier & 0x4000) ? 1 : 0;
    verifier =
        static_cast<uint16_t>((carry | ((verifier << 1) & 0x7FFF)) ^ *it);
  }
  return verifier ^ 0xCE4B;
}

uint16_t XorKey(const Bytes& password) {
  uint16_t key = kXorInitialCode[password.size() - 1];
  size_t element = kXorMatrix.size() - 1;
  for (auto it = password.rbegin(); it != password.rend(); ++it) {
    uint8_t c = *it;
    for (int bit = 0; bit < 7; ++bit, --element) {
      if (c & 0x40) key ^= kXorMatrix[element];
      c = static_cast<uint8_t>(c << 1);
    }
  }
  return key;
}

uint8_t RotateRight(uint8_t b, int n) {
  return static_cast<uint8_t>(b >> n | b << (8 - n));
}

// The 16-byte array: the password's bytes and then the pad, each byte
// XORed with the key's high or low byte in turn and rotated by one.
std::array<uint8_t, 16> XorArray(const Bytes& password) {
  const uint16_t key = XorKey(password);
  const uint8_t high = static_cast<uint8_t>(key >> 8);
  const uint8_t low = static_cast<uint8_t>(key);
  std::array<uint8_t, 16> out{};
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t source =
        i < password.size() ? password[i] : kXorPad[i - password.size()];
    out[i] = RotateRight(source ^ (i % 2 == 0 ? low : high), 1);
  }
  return out;
}

class XorCipher : public Cipher {
 public:
  explicit XorCipher(const Bytes& password) : array_(XorArray(password)) {}
  void Decrypt(uint8_t* data, size_t pos, size_t n,
               size_t record_size) override {
    for (size_t i = 0; i < n; ++i) {
      data[i] = RotateRight(data[i] ^ array_[(pos + i + record_size) % 16], 5);
    }
  }

 private:
  std::array<uint8_t, 16> array_;
};

std::unique_ptr<Cipher> XorFromFilePass(const BodyReader& body, size_t at,
                                        const Bytes& password) {
  const uint16_t verifier = body.U16(at + 2);
  if (password.empty() || password.size() > kXorMaxPassword ||
      XorVerifier(password) != verifier) {
    throw ReadError(ReadProblem::kEncrypted, kNeedsPassword);
  }
  return std::make_unique<XorCipher>(password);
}

// ---- RC4 ----

Bytes Md5(const Bytes& data) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, data.size(), data.data());
  Bytes out(MD5_DIGEST_SIZE);
  md5_digest(&ctx, out.size(), out.data());
  return out;
}

Bytes Sha1(const Bytes& data) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, data.size(), data.data());
  Bytes out(SHA1_DIGEST_SIZE);
  sha1_digest(&ctx, out.size(), out.data());
  return out;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Le32Bytes(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}

// Keystream by stream position: block b = position / 1024 runs under the
// key made for b, from its first byte.
class Rc4Cipher : public Cipher {
 public:
  void Decrypt(uint8_t* data, size_t pos, size_t n, size_t) override {
    while (n > 0) {
      const size_t block = pos / kRc4BlockSize;
      const size_t offset = pos % kRc4BlockSize;
      if (block != block_ || offset < used_) StartBlock(block);
      Skip(offset - used_);
      const size_t m = std::min(n, kRc4BlockSize - offset);
      arcfour_crypt(&ctx_, m, data, data);
      used_ += m;
      data += m;
      pos += m;
      n -= m;
    }
  }

  // True when the verifier and its hash, decrypted in one run with the key
  // of block 0, agree.
  bool Verifies(Bytes verifier, Bytes hash) {
    StartBlock(0);
    arcfour_crypt(&ctx_, verifier.size(), verifier.data(), verifier.data());
    arcfour_crypt(&ctx_, hash.size(), hash.data(), hash.data());
    const Bytes expected = Hash(verifier);
    block_ = SIZE_MAX;
    return hash.size() >= expected.size() &&
           std::equal(expected.begin(), expected.end(), hash.begin());
  }

 protected:
  virtual Bytes BlockKey(uint32_t block) const = 0;
  virtual Bytes Hash(const Bytes& data) const = 0;

 private:
  void StartBlock(size_t block) {
    const Bytes key = BlockKey(static_cast<uint32_t>(block));
    arcfour_set_key(&ctx_, key.size(), key.data());
    block_ = block;
    used_ = 0;
  }
  void Skip(size_t n) {
    arcfour_crypt(&ctx_, n, scratch_.data(), scratch_.data());
    used_ += n;
  }

  arcfour_ctx ctx_{};
  std::array<uint8_t, kRc4BlockSize> scratch_{};
  size_t block_ = SIZE_MAX;
  size_t used_ = 0;
};

// RC4 encryption, version 1.1: MD5 of the UTF-16 password, cut to 5 bytes,
// with the salt 16 times over; each block key is the MD5 of that, cut to
// 5 bytes, and the block number.
class Rc4StandardCipher : public Rc4Cipher {
 public:
  Rc4StandardCipher(const Bytes& password, const Bytes& salt) {
    const Bytes h0 = Md5(password);
    Bytes buffer;
    for (int i = 0; i < 16; ++i) {
      buffer.insert(buffer.end(), h0.begin(), h0.begin() + 5);
      buffer.insert(buffer.end(), salt.begin(), salt.end());
    }
    const Bytes h1 = Md5(buffer);
    base_.assign(h1.begin(), h1.begin() + 5);
  }

 protected:
  Bytes BlockKey(uint32_t block) const override {
    return Md5(Concat(base_, Le32Bytes(block)));
  }
  Bytes Hash(const Bytes& data) const override { return Md5(data); }

 private:
  Bytes base_;
};

// RC4 CryptoAPI: SHA-1 of salt and UTF-16 password; each block key is the
// SHA-1 of that and the block number, cut to the key size. A 40-bit key is
// padded with zeros to 128 bits.
class Rc4CryptoApiCipher : public Rc4Cipher {
 public:
  Rc4CryptoApiCipher(const Bytes& password, const Bytes& salt, size_t key_bytes)
      : base_(Sha1(Concat(salt, password))), key_bytes_(key_bytes) {}

 protected:
  Bytes BlockKey(uint32_t block) const override {
    Bytes key = Sha1(Concat(base_, Le32Bytes(block)));
    key.resize(key_bytes_);
    if (key_bytes_ == 5) key.resize(16, 0);
    return key;
  }
  Bytes Hash(const Bytes& data) const override { return Sha1(data); }

 private:
  Bytes base_;
  size_t key_bytes_;
};

std::unique_ptr<Cipher> Rc4StandardFromFilePass(const BodyReader& body,
                                                const Bytes& password) {
  auto cipher = std::make_unique<Rc4StandardCipher>(password, body.Take(6, 16));
  if (!cipher->Verifies(body.Take(22, 16), body.Take(38, 16))) {
    throw ReadError(ReadProblem::kEncrypted, kNeedsPassword);
  }
  return cipher;
}

// After the version: flags, the header size, the header (whose fifth field
// is the key size in bits), then the verifier: salt size, salt, verifier,
// hash size, hash.
std::unique_ptr<Cipher> Rc4CryptoApiFromFilePass(const BodyReader& body,
                                                 const Bytes& password) {
  const uint32_t header_size = body.U32(10);
  if (header_size < 20 || header_size > body.size()) {
    BrokenFilePass("的加密头长度无效（" + std::to_string(header_size) + "）");
  }
  uint32_t key_bits = body.U32(14 + 16);
  if (key_bits == 0) key_bits = 40;
  if (key_bits % 8 != 0 || key_bits < 40 || key_bits > 128) {
    BrokenFilePass("的密钥长度无效（" + std::to_string(key_bits) + " 位）");
  }
  const size_t verifier_at = 14 + size_t{header_size};
  const uint32_t salt_size = body.U32(verifier_at);
  if (salt_size != 16) {
    BrokenFilePass("的盐值长度无效（" + std::to_string(salt_size) + "）");
  }
  const Bytes salt = body.Take(verifier_at + 4, 16);
  const Bytes verifier = body.Take(verifier_at + 20, 16);
  const uint32_t hash_size = body.U32(verifier_at + 36);
  if (hash_size != SHA1_DIGEST_SIZE) {
    BrokenFilePass("的校验值长度无效（" + std::to_string(hash_size) + "）");
  }
  const Bytes hash = body.Take(verifier_at + 40, hash_size);
  auto cipher =
      std::make_unique<Rc4CryptoApiCipher>(password, salt, key_bits / 8);
  if (!cipher->Verifies(verifier, hash)) {
    throw ReadError(ReadProblem::kEncrypted, kNeedsPassword);
  }
  return cipher;
}

// ---- FILEPASS and the records it covers ----

bool IsBiff8(std::string_view stream) {
  return stream.size() >= 6 && Le16At(stream, 0) == kBof &&
         Le16At(stream, 4) == kBiff8Version;
}

// UTF-16LE for RC4; one byte a character (the low byte) for XOR.
Bytes Utf16Password(std::string_view utf8) {
  const std::string wide = [&] {
    std::string out;
    for (size_t pos = 0; pos < utf8.size();) {
      char32_t cp = text::NextCodePoint(utf8, pos);
      auto put = [&](uint32_t unit) {
        out += static_cast<char>(unit);
        out += static_cast<char>(unit >> 8);
      };
      if (cp >= 0x10000) {
        cp -= 0x10000;
        put(0xD800 + (cp >> 10));
        put(0xDC00 + (cp & 0x3FF));
      } else {
        put(cp);
      }
    }
    return out;
  }();
  return Bytes(wide.begin(), wide.end());
}

Bytes BytePassword(std::string_view utf8) {
  const Bytes wide = Utf16Password(utf8);
  Bytes out;
  for (size_t i = 0; i < wide.size(); i += 2) out.push_back(wide[i]);
  return out;
}

std::unique_ptr<Cipher> CipherFromFilePass(std::string_view stream,
                                           const Record& filepass,
                                           std::string_view password) {
  if (filepass.pos + 4 + filepass.size > stream.size()) {
    BrokenFilePass("被流的末尾截断");
  }
  const BodyReader body(stream.substr(filepass.pos + 4, filepass.size));
  if (!IsBiff8(stream)) {
    return XorFromFilePass(body, 0, BytePassword(password));
  }
  const uint16_t type = body.U16(0);
  if (type == 0) return XorFromFilePass(body, 2, BytePassword(password));
  if (type != 1) {
    throw ReadError(ReadProblem::kEncrypted, "工作簿使用了不认识的加密方式（" +
                                                 std::to_string(type) + "）");
  }
  const uint16_t major = body.U16(2);
  const uint16_t minor = body.U16(4);
  if (major == 1 && minor == 1) {
    return Rc4StandardFromFilePass(body, Utf16Password(password));
  }
  if (major >= 2 && major <= 4 && minor == 2) {
    return Rc4CryptoApiFromFilePass(body, Utf16Password(password));
  }
  throw ReadError(ReadProblem::kEncrypted, "工作簿使用了不认识的加密方式（" +
                                               std::to_string(major) + "." +
                                               std::to_string(minor) + "）");
}

bool NeverEncrypted(uint16_t type) {
  switch (type) {
    case kBof:
    case kFilePass:
    case kUsrExcl:
    case kFileLock:
    case kInterfaceHdr:
    case kRrdHead:
    case kRrdInfo:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool HasFilePass(std::string_view stream) {
  return FindFilePass(stream).has_value();
}

bool HasFilePass(const BiffStream& stream) {
  return FindFilePass(stream).has_value();
}

std::string DecryptWorkbookStream(std::string_view stream) {
  return DecryptWorkbookStreamWithPassword(stream, kDefaultPassword);
}

std::string DecryptWorkbookStreamWithPassword(std::string_view stream,
                                              std::string_view password) {
  std::string out(stream);
  const std::optional<Record> filepass = FindFilePass(stream);
  if (!filepass) return out;
  const std::unique_ptr<Cipher> cipher =
      CipherFromFilePass(stream, *filepass, password);
  auto* data = reinterpret_cast<uint8_t*>(out.data());
  WalkRecords(stream, filepass->pos + 4 + filepass->size, [&](const Record& r) {
    if (NeverEncrypted(r.type)) return true;
    size_t begin = r.pos + 4;
    if (r.type == kBoundSheet) begin += kBoundSheetPlainBytes;
    // A last record cut short keeps its length; the bytes that
    // are there are decrypted and the reader reports the rest.
    const size_t end = std::min(out.size(), r.pos + 4 + size_t{r.size});
    if (begin < end) {
      cipher->Decrypt(data + begin, begin, end - begin, r.size);
    }
    return true;
  });
  return out;
}

}  // namespace importer
