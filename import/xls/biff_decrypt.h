#pragma once

#include <string>
#include <string_view>

#include "import/xls/biff_records.h"

namespace importer {

// True when the workbook globals of the BIFF5/BIFF8 stream hold a FILEPASS
// record: the workbook is encrypted or obfuscated.
bool HasFilePass(std::string_view stream);
bool HasFilePass(const BiffStream& stream);

// The stream with every record body that the workbook's encryption covers
// decrypted, record headers and lengths unchanged, and the FILEPASS record
// left in place (a reader skips it). Handles XOR obfuscation, RC4 and RC4
// CryptoAPI with the spreadsheet's built-in default password
// "VelvetSweatshop" (the password lives in one named constant). A workbook
// that needs any other password throws ReadError(kEncrypted); a broken
// FILEPASS throws ReadError(kDamaged). A stream without FILEPASS comes back
// unchanged.
std::string DecryptWorkbookStream(std::string_view stream);

// As DecryptWorkbookStream, with `password` (UTF-8) in place of the
// built-in default. The import never asks for a password; this lets tests
// check the ciphers on workbooks whose password is known.
std::string DecryptWorkbookStreamWithPassword(std::string_view stream,
                                              std::string_view password);

}  // namespace importer
