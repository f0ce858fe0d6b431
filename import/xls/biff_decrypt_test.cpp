#include "import/xls/biff_decrypt.h"

#include <gtest/gtest.h>
#include <nettle/arcfour.h>
#include <nettle/sha1.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "import/cells/read_error.h"
#include "import/testing/read_file.h"
#include "import/xls/compound_file.h"
#include "text/utf8.h"

namespace importer {
namespace {

using importer::testing::ReadFileBytes;

constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kWriteAccess = 0x005C;
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kInterfaceHdr = 0x00E1;
constexpr uint16_t kSst = 0x00FC;

// Low byte first, so 0x0809 gives 09 08. The braces build the string from a list of two
// characters, which keeps zero bytes: 0x0600 gives 00 06, length 2.
std::string Le16(uint16_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

// The length field has 16 bits, so a body must stay below 65536 bytes; a longer one would get a
// wrapped length, as nothing here splits it into further records.
std::string Rec(uint16_t type, const std::string& body) {
  return Le16(type) + Le16(static_cast<uint16_t>(body.size())) + body;
}

std::string Biff8Bof() {
  return Rec(kBof, Le16(0x0600) + Le16(0x0005) + std::string(12, '\0'));
}

// The XOR obfuscation key and verifier that Excel stores for the default
// password (as in FILEPASS records of Excel 95 and 97 files).
std::string VelvetXorFields() { return Le16(0xB359) + Le16(0x9A0A); }

struct Record {
  size_t pos;
  uint16_t type;
  std::string body;
};

// A stated length that runs past the end gives a shortened body, since substr clamps it, and moves
// pos beyond the stream, which ends the loop. One to three leftover bytes are ignored.
std::vector<Record> Records(const std::string& stream) {
  std::vector<Record> out;
  for (size_t pos = 0; pos + 4 <= stream.size();) {
    const auto byte = [&](size_t i) {
      // The cast keeps bytes from 0x80 up from being sign-extended, which would set the upper bits
      // of type and size.
      return static_cast<uint8_t>(stream[pos + i]);
    };
    const uint16_t type = static_cast<uint16_t>(byte(0) | byte(1) << 8);
    const size_t size = byte(2) | byte(3) << 8;
    out.push_back({pos, type, stream.substr(pos + 4, size)});
    // A header 2F 00 06 00 gives type 0x002F and size 6, so the next record starts 10 bytes on.
    pos += 4 + size;
  }
  return out;
}

ReadProblem ProblemOf(const std::string& stream) {
  try {
    DecryptWorkbookStream(stream);
  } catch (const ReadError& e) {
    return e.problem();
  }
  // Reached when nothing was thrown. FAIL would not compile here, as it returns without a value.
  // The problem returned below is one that no caller expects, so the caller's comparison fails as
  // well.
  ADD_FAILURE() << "no error";
  return ReadProblem::kNotWorkbook;
}

TEST(BiffDecryptTest, StreamWithoutFilePassComesBackUnchanged) {
  const std::string stream =
      Biff8Bof() + Rec(kCodePage, Le16(1200)) + Rec(kEof, "") + Biff8Bof() +
      Rec(kFilePass, Le16(0) + VelvetXorFields()) + Rec(kEof, "");
  // A FILEPASS after the globals' EOF is no encryption of the workbook.
  EXPECT_FALSE(HasFilePass(stream));
  EXPECT_EQ(DecryptWorkbookStream(stream), stream);
  EXPECT_FALSE(HasFilePass(""));
  // Two bytes are less than a record header; such a stream has to come back as it is rather than
  // throw.
  EXPECT_EQ(DecryptWorkbookStream("\x09\x08"), "\x09\x08");
}

// Record headers, the records that are never encrypted and a BOUNDSHEET's
// stream position stay as they are; the other bodies are decrypted.
TEST(BiffDecryptTest, DecryptsOnlyWhatTheEncryptionCovers) {
  // These bodies are plain text, not ciphertext. XOR decryption changes what it is applied to, so
  // a covered body shows by coming out different and a skipped one by keeping its bytes. The
  // values that come out are not checked.
  const std::string body(24, 'A');
  const std::string stream =
      Biff8Bof() + Rec(kFilePass, Le16(0) + VelvetXorFields()) +
      Rec(kInterfaceHdr, Le16(1200)) + Rec(0x0194, "") + Rec(0x0195, body) +
      Rec(0x0138, body) + Rec(0x0196, body) +
      Rec(kBoundSheet, "\x10\x20\x30\x40" + body) + Rec(kWriteAccess, body) +
      Rec(kEof, "") + Biff8Bof() + Rec(0x0203, body) + Rec(kEof, "");
  ASSERT_TRUE(HasFilePass(stream));
  const std::string plain = DecryptWorkbookStream(stream);
  ASSERT_EQ(plain.size(), stream.size());
  const std::vector<Record> before = Records(stream);
  const std::vector<Record> after = Records(plain);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(before[i].type);
    EXPECT_EQ(after[i].type, before[i].type);
    EXPECT_EQ(after[i].body.size(), before[i].body.size());
    switch (before[i].type) {
      case kBof:
      case kFilePass:
      case kInterfaceHdr:
      case 0x0194:
      case 0x0195:
      case 0x0138:
      case 0x0196:
        EXPECT_EQ(after[i].body, before[i].body);
        break;
      case kBoundSheet:
        EXPECT_EQ(after[i].body.substr(0, 4), "\x10\x20\x30\x40");
        EXPECT_NE(after[i].body.substr(4), before[i].body.substr(4));
        break;
      // Takes in kWriteAccess in the globals and 0x0203 in the substream after them, so decryption
      // has to go on past the first EOF. The EOF records land here too, and their empty bodies
      // have nothing to change.
      default:
        if (!before[i].body.empty()) {
          EXPECT_NE(after[i].body, before[i].body);
        }
    }
  }
}

TEST(BiffDecryptTest, BrokenOrUnknownFilePassIsRefused) {
  struct Case {
    const char* what;
    std::string filepass_body;
    ReadProblem problem;
  };
  // The first field picks the method (0 is XOR, 1 is RC4) and the next two the RC4 version: 1, 1
  // for the standard form and 4, 2 for CryptoAPI.
  const std::string rc4_standard = Le16(1) + Le16(1) + Le16(1);
  const std::string crypto_api = Le16(1) + Le16(4) + Le16(2);
  // Malformed bodies must give kDamaged; an unknown method or a verifier that does not match gives
  // kEncrypted. 0x9A0B is one bit off the default password's verifier. In the 7-bit case the
  // header really has its stated 32 bytes (16 + 2 + 14) and 60 bytes follow for salt, verifier and
  // hash, so the key size is what remains wrong.
  const Case cases[] = {
      {"empty body", "", ReadProblem::kDamaged},
      {"XOR without verifier", Le16(0) + Le16(0xB359), ReadProblem::kDamaged},
      {"XOR with another password's verifier",
       Le16(0) + Le16(0xB359) + Le16(0x9A0B), ReadProblem::kEncrypted},
      {"RC4 cut short", rc4_standard + std::string(20, '\0'),
       ReadProblem::kDamaged},
      {"RC4 verifier that does not match",
       rc4_standard + std::string(48, '\x5A'), ReadProblem::kEncrypted},
      {"unknown encryption type", Le16(2) + std::string(52, '\0'),
       ReadProblem::kEncrypted},
      {"unknown RC4 version",
       Le16(1) + Le16(5) + Le16(5) + std::string(50, '\0'),
       ReadProblem::kEncrypted},
      {"CryptoAPI header longer than the record",
       crypto_api + Le16(0) + Le16(0) + Le16(0xFFFF) + Le16(0) +
           std::string(40, '\0'),
       ReadProblem::kDamaged},
      {"CryptoAPI key size of 7 bits",
       crypto_api + std::string(4, '\0') + Le16(32) + Le16(0) +
           std::string(16, '\0') + Le16(7) + std::string(14, '\0') +
           std::string(60, '\0'),
       ReadProblem::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stream =
        Biff8Bof() + Rec(kFilePass, c.filepass_body) + Rec(kEof, "");
    EXPECT_EQ(ProblemOf(stream), c.problem);
  }
  // A FILEPASS whose stated length runs past the end of the stream.
  std::string cut = Biff8Bof() + Rec(kFilePass, rc4_standard);
  // The stream has 30 bytes: 20 of BOF, a 4-byte header and a 6-byte body. Position 22 is the low
  // byte of the FILEPASS length, which now claims 54 bytes, the right size for a standard RC4 body
  // (6 + 48), while 6 are there.
  cut[cut.size() - 8] = 54;
  EXPECT_EQ(ProblemOf(cut), ReadProblem::kDamaged);
}

TEST(BiffDecryptTest, OtherPasswordMessageIsClear) {
  const std::string stream =
      Biff8Bof() + Rec(kFilePass, Le16(0) + Le16(1) + Le16(2)) + Rec(kEof, "");
  try {
    DecryptWorkbookStream(stream);
    FAIL() << "no error";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.problem(), ReadProblem::kEncrypted);
    // An exact match: rewording the message, or adding detail to it, has to be done here as well.
    EXPECT_STREQ(e.what(), "工作簿需要密码才能打开");
  }
}

// A workbook encrypted here with RC4 CryptoAPI and a 40-bit key, following
// the published key rule (the first 40 bits of the block hash, then 88 zero
// bits), so that the decrypted record must be the plain text written.
TEST(BiffDecryptTest, CryptoApiFortyBitKeyIsPaddedTo128Bits) {
  using Bytes = std::vector<uint8_t>;
  auto sha1 = [](const Bytes& data) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, data.size(), data.data());
    Bytes out(SHA1_DIGEST_SIZE);
    sha1_digest(&ctx, out.size(), out.data());
    return out;
  };
  const Bytes salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Bytes h0 = salt;
  // The password is hashed as UTF-16LE, so each ASCII character is followed by a zero byte: 16
  // bytes of salt and 15 characters make 46 bytes.
  for (const char c : std::string("VelvetSweatshop")) {
    h0.push_back(static_cast<uint8_t>(c));
    h0.push_back(0);
  }
  h0 = sha1(h0);
  // BIFF8's RC4 takes a new key every 1024 bytes of the stream. The stream built here has 168
  // bytes, so this one key serves all of it; a much longer plain text would need the keys of later
  // blocks.
  h0.insert(h0.end(), {0, 0, 0, 0});  // block 0
  Bytes key = sha1(h0);
  // The order matters: this cuts the 20-byte hash to 5 bytes, then the next step fills up to 16
  // with zeros. RC4 set up with the 5 bytes alone would give another keystream.
  key.resize(5);
  key.resize(16, 0);
  arcfour_ctx rc4;
  arcfour_set_key(&rc4, key.size(), key.data());

  Bytes verifier(16, 0x42);
  // Taken before the verifier is encrypted in place, because the stored hash is that of the plain
  // bytes.
  Bytes hash = sha1(verifier);
  arcfour_crypt(&rc4, verifier.size(), verifier.data(), verifier.data());
  // Goes on in the same keystream without setting the key again: the verifier used bytes 0 to 15,
  // the hash uses 16 to 35.
  arcfour_crypt(&rc4, hash.size(), hash.data(), hash.data());
  auto str = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  // The length is given because the text holds zero bytes; without it the string would end after
  // the first letter.
  const std::string csp = std::string("C\0S\0P\0\0\0", 8);
  // The 40 in here is the key size in bits. The header also happens to be 40 bytes long, but that
  // length is written separately, in the FILEPASS body.
  const std::string header = Le16(0) + Le16(0) + Le16(0) + Le16(0) +
                             Le16(0x6801) + Le16(0) + Le16(0x8004) + Le16(0) +
                             Le16(40) + Le16(0) + Le16(1) + Le16(0) +
                             std::string(8, '\0') + csp;
  const std::string filepass =
      Le16(1) + Le16(2) + Le16(2) + Le16(0) + Le16(0) +
      Le16(static_cast<uint16_t>(header.size())) + Le16(0) + header + Le16(16) +
      Le16(0) + str(salt) + str(verifier) + Le16(20) + Le16(0) + str(hash);
  const std::string head = Biff8Bof() + Rec(kFilePass, filepass);

  // The record after FILEPASS, encrypted by its stream position.
  const std::string plain = "plain text of a record";
  // Encrypting zeros yields the bare keystream. It counts from stream position 0 and runs on under
  // headers and plain bodies: head has 138 bytes (20 + 118) and the record header 4, so the body's
  // first byte is combined with keystream byte 142.
  Bytes keystream(head.size() + 4 + plain.size(), 0);
  // Encrypting the verifier and its hash moved the cipher on by 36 bytes; setting the key again
  // takes it back to byte 0.
  arcfour_set_key(&rc4, key.size(), key.data());
  arcfour_crypt(&rc4, keystream.size(), keystream.data(), keystream.data());
  std::string body = plain;
  for (size_t i = 0; i < body.size(); ++i) {
    body[i] = static_cast<char>(body[i] ^ keystream[head.size() + 4 + i]);
  }
  const std::string stream = head + Rec(kWriteAccess, body) + Rec(kEof, "");
  const std::string decrypted = DecryptWorkbookStream(stream);
  EXPECT_EQ(Records(decrypted).at(2).body, plain);
}

// ---- The corpus of real workbooks ----

std::string WorkbookStream(const std::string& file_bytes) {
  const CompoundFile file(file_bytes);
  // BIFF8 files name the stream "Workbook" and BIFF5 files "Book"; where both are present, the
  // BIFF8 one is taken.
  return file.ReadStream(file.HasStream("Workbook") ? "Workbook" : "Book");
}

// Works before and after decryption alike, since the BOF body stays plain. A stream without a
// record makes at(0) throw.
bool IsBiff8(const std::string& stream) {
  return Records(stream).at(0).body.substr(0, 2) == Le16(0x0600);
}

// A string of the globals as UTF-8: BIFF8 (count, flags, Latin-1 or UTF-16
// characters) or BIFF5 (8-bit count, bytes taken as Latin-1). Empty when
// the count does not fit the body.
std::string NameAt(const std::string& body, size_t at, bool biff8,
                   bool long_count) {
  size_t count = static_cast<uint8_t>(body.at(at));
  if (long_count) count |= static_cast<uint8_t>(body.at(at + 1)) << 8;
  at += long_count ? 2 : 1;
  // The flags byte exists in BIFF8 alone; the short circuit keeps `at` from moving past a
  // character in BIFF5.
  const bool wide = biff8 && (body.at(at++) & 1);
  // With a 16-bit count, the BIFF8 body 02 00 00 6F 6B has count 2 and its text at 3, and 3 + 2
  // fits the 5 bytes, giving "ok". With flags 01 it would need 3 + 4 bytes and give "".
  if (at + count * (wide ? 2 : 1) > body.size()) return "";
  if (wide) return text::Utf16LeToUtf8(body.substr(at, 2 * count));
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    text::AppendUtf8(out, static_cast<uint8_t>(body[at + i]));
  }
  return out;
}

// A name decrypted with the wrong key tends to hold control characters or broken UTF-8. Empty
// counts as a failure because NameAt returns that for a count that does not fit. The loop needs
// unsigned characters: signed ones from 0x80 up would compare below 0x20.
bool Printable(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return text::IsValidUtf8(s);
}

// What the decrypted globals hold: the writer's name, the sheet names (their
// length bytes agree with the record length) and the code page.
struct Globals {
  std::string user;
  std::vector<std::string> sheets;
  // Stays -1 when the globals have no CODEPAGE record of two bytes, which matches neither value
  // the tests expect.
  int codepage = -1;
  std::string first_shared_string;
};

Globals ReadGlobals(const std::string& stream) {
  const bool biff8 = IsBiff8(stream);
  Globals g;
  for (const Record& r : Records(stream)) {
    if (r.type == kEof) break;
    if (r.type == kWriteAccess) g.user = NameAt(r.body, 0, biff8, biff8);
    if (r.type == kCodePage && r.body.size() == 2) {
      g.codepage = static_cast<uint8_t>(r.body[0]) |
                   static_cast<uint8_t>(r.body[1]) << 8;
    }
    // The first string follows an 8-byte header. The SST belongs to BIFF8, hence the fixed flags
    // and 16-bit count.
    if (r.type == kSst && r.body.size() > 8) {
      g.first_shared_string = NameAt(r.body, 8, true, true);
    }
    if (r.type == kBoundSheet) {
      const std::string name = NameAt(r.body, 6, biff8, false);
      const size_t wide = biff8 && r.body.size() > 7 && (r.body[7] & 1) ? 2 : 1;
      // For "Sheet1" this is 14 bytes in BIFF8 (6 + 1 + 1 + 6), 20 when stored as UTF-16, and 13
      // in BIFF5. Code points are counted because the UTF-8 form may have more bytes than
      // characters.
      EXPECT_EQ(r.body.size(),
                6 + 1 + (biff8 ? 1 : 0) + text::CountCodePoints(name) * wide)
          << "BOUNDSHEET at " << r.pos;
      g.sheets.push_back(name);
    }
  }
  return g;
}

// The plain parts of the stream are the same before and after.
void ExpectHeadersKept(const std::string& before, const std::string& after) {
  // A failed ASSERT in here returns from this helper, not from the calling test, which goes on
  // with its own checks.
  const std::vector<Record> a = Records(before);
  const std::vector<Record> b = Records(after);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].type, b[i].type);
    ASSERT_EQ(a[i].body.size(), b[i].body.size());
    if (a[i].type == kBof || a[i].type == kFilePass) {
      EXPECT_EQ(a[i].body, b[i].body);
    }
    if (a[i].type == kBoundSheet) {
      EXPECT_EQ(a[i].body.substr(0, 4), b[i].body.substr(0, 4));
    }
  }
}

std::filesystem::path CorpusFile(const std::string& name) {
  return std::filesystem::path(E2X_CORPUS_DIR) / "files" / name;
}

TEST(BiffDecryptCorpusTest, DefaultPasswordWorkbooksDecrypt) {
  struct Case {
    const char* file;
    const char* user;  // as the independent reader saw it decrypted
    std::vector<std::string> sheets;
    std::vector<std::string> texts;  // the first in the SST, then others
  };
  const Case cases[] = {
      {"edr_velvet_rc4_default_password.xls",
       "Robin",
       {"Sheet1", "Sheet2", "Sheet3"},
       {"Name", "Education", "Kathiravan", "M.S"}},
      {"poi_velvet_rc4_default_password.xls",
       "Robert Lawrence",
       {"Sheet1", "Sheet2", "Sheet3"},
       {"test cell value"}},
      {"php_velvet_cryptoapi_default_password.xls", "owen", {"Sheet1"}, {"x"}},
      // No independent decrypted view: checked for consistency only.
      {"poi_biff5_velvet_xor_default_password.xls", nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = CorpusFile(c.file);
    if (!std::filesystem::exists(path)) {
      GTEST_SKIP() << "corpus file absent: " << path;
    }
    const std::string stream = WorkbookStream(ReadFileBytes(path));
    ASSERT_TRUE(HasFilePass(stream));
    const std::string plain = DecryptWorkbookStream(stream);
    ExpectHeadersKept(stream, plain);
    const Globals g = ReadGlobals(plain);
    if (c.user != nullptr) {
      EXPECT_EQ(g.user, c.user);
      EXPECT_EQ(g.sheets, c.sheets);
      EXPECT_EQ(g.codepage, 1200);
    } else {
      EXPECT_TRUE(Printable(g.user)) << g.user;
      ASSERT_FALSE(g.sheets.empty());
      for (const auto& s : g.sheets) EXPECT_TRUE(Printable(s)) << s;
      EXPECT_EQ(g.codepage, 1252);
    }
    if (!c.texts.empty()) {
      EXPECT_EQ(g.first_shared_string, c.texts[0]);
    }
    for (const std::string& t : c.texts) {
      if (t.size() < 3) continue;  // too short to look for
      EXPECT_NE(plain.find(t), std::string::npos) << t;
      EXPECT_EQ(stream.find(t), std::string::npos) << t;
    }
  }
}

TEST(BiffDecryptCorpusTest, OtherPasswordsAreRefusedAndTheirCiphersWork) {
  struct Case {
    const char* file;
    const char* password;  // the one the file was written with
  };
  const Case cases[] = {
      {"poi_password_rc4.xls", "password"},
      {"sheetjs_password_cryptoapi_mini.xls", "password"},
      {"sheetjs_password_xor.xls", "password"},
      {"sheetjs_biff5_password_xor.xls", "password"},
      {"poi_xor_password_abc_mini.xls", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = CorpusFile(c.file);
    if (!std::filesystem::exists(path)) {
      GTEST_SKIP() << "corpus file absent: " << path;
    }
    const std::string stream = WorkbookStream(ReadFileBytes(path));
    ASSERT_TRUE(HasFilePass(stream));
    EXPECT_EQ(ProblemOf(stream), ReadProblem::kEncrypted);
    const std::string plain =
        DecryptWorkbookStreamWithPassword(stream, c.password);
    ExpectHeadersKept(stream, plain);
    const Globals g = ReadGlobals(plain);
    ASSERT_FALSE(g.sheets.empty());
    for (const auto& s : g.sheets) EXPECT_TRUE(Printable(s)) << s;
    EXPECT_EQ(g.codepage, IsBiff8(plain) ? 1200 : 1252);
    EXPECT_THROW(DecryptWorkbookStreamWithPassword(stream, "Password"),
                 ReadError);
  }
}

}  // namespace
}  // namespace importer
