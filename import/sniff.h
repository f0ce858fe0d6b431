#pragma once

#include <string>
#include <string_view>

#include "import/cells/passed_bytes.h"

namespace importer {

// The container a file's first bytes show, which picks its reader.
enum class FileKind {
  kCompoundFile,  // OLE2 compound file: .xls, .et, encrypted OOXML
  kBiffStream,    // a bare BIFF stream without compound file
  kZip,           // .xlsx, .xlsm, .ods
  kMarkup,        // HTML or XML text: opens with <?xml, <!DOCTYPE, <!-- or a
                  // tag html, head, body, table, meta or style
  kText,          // delimited text, UTF-8 or GBK, NULs rare, not beginning
                  // as a known binary format
  kUnknown,
};

// A text file is checked through: `passed`, when set, learns of the bytes
// behind the check as it goes (see ReadDelimitedText).
FileKind SniffFile(std::string_view bytes, const PassedBytes& passed = {});

// For a file of kind kUnknown: true when it may still be text in an
// encoding the tool does not read (no known binary format, no byte-order
// mark, NULs rare), which the text reader then names the line of.
bool MayBeText(std::string_view bytes);

// The kind of known binary format (none but workbooks) a file's first
// bytes show: those that make it kUnknown whatever follows.
enum class BinaryKind { kNone, kPicture, kPdf, kOther };
BinaryKind BinaryKindOf(std::string_view bytes);

// For a file of kind kUnknown: why it is no workbook, in the user's words.
std::string WhyNotAWorkbook(std::string_view bytes);

}  // namespace importer
