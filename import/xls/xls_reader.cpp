// .xls and .et files: a compound file holding a BIFF8 "Workbook" or a BIFF5
// "Book" stream, or a bare BIFF stream.

#include "import/xls/xls_reader.h"

#include <string>

#include "import/cells/read_error.h"
#include "import/xls/biff_decrypt.h"
#include "import/xls/biff_reader.h"
#include "import/xls/biff_records.h"
#include "import/xls/compound_file.h"

namespace importer {
namespace {

// True when `bytes` start with the header of a BOF record of any BIFF
// version.
bool StartsWithBof(std::string_view bytes) {
  if (bytes.size() < 4 || bytes[0] != '\x09') return false;
  const char version = bytes[1];
  return version == '\x00' || version == '\x02' || version == '\x04' ||
         version == '\x08';
}

// An encrypted workbook is read as Excel reads it when it opens with the
// built-in default password; DecryptWorkbookStream refuses any other.
void ReadWorkbookStream(std::string_view stream, CellSink& sink,
                        const SheetChoice& choice) {
  if (HasFilePass(stream)) {
    ReadBiffWorkbook(DecryptWorkbookStream(stream), sink, choice);
    return;
  }
  ReadBiffWorkbook(stream, sink, choice);
}

// The same for a stream in the runs of sectors it has in the file; only an
// encrypted one is put together first.
void ReadWorkbookStream(const BiffStream& stream, CellSink& sink,
                        const SheetChoice& choice) {
  if (stream.PieceCount() == 1) {
    ReadWorkbookStream(stream.Piece(0), sink, choice);
    return;
  }
  if (HasFilePass(stream)) {
    std::string whole(stream.size(), '\0');
    stream.Copy(0, stream.size(), whole.data());
    ReadBiffWorkbook(DecryptWorkbookStream(whole), sink, choice);
    return;
  }
  ReadBiffWorkbook(stream, sink, choice);
}

}  // namespace

void ReadXls(std::string_view bytes, CellSink& sink,
             const SheetChoice& choice) {
  if (!CompoundFile::HasSignature(bytes)) {
    if (!StartsWithBof(bytes)) {
      throw ReadError(ReadProblem::kNotWorkbook,
                      "既不是复合文档，也不是 BIFF 工作簿流");
    }
    ReadWorkbookStream(bytes, sink, choice);  // a bare BIFF stream
    return;
  }
  const CompoundFile file(bytes);
  // Excel 97 and later read "Workbook" when a file has both streams.
  for (const std::string_view name : {"Workbook", "Book"}) {
    if (file.HasStream(name)) {
      StreamBuffer storage;
      const BiffStream stream(file.ReadStreamPieces(name, storage));
      ReadWorkbookStream(stream, sink, choice);
      return;
    }
  }
  if (file.HasStream("EncryptionInfo") && file.HasStream("EncryptedPackage")) {
    throw ReadError(
        ReadProblem::kEncrypted,
        "这是加密的 Office Open XML 工作簿（EncryptionInfo/EncryptedPackage）");
  }
  throw ReadError(ReadProblem::kNotWorkbook,
                  "复合文档中没有 Workbook 或 Book 工作簿流");
}

}  // namespace importer
