#pragma once

#include <string_view>

namespace importer {

// The container a file's first bytes show, which picks its reader.
enum class FileKind {
  kCompoundFile,  // OLE2 compound file: .xls, .et, encrypted OOXML
  kBiffStream,    // a bare BIFF stream without compound file
  kZip,           // .xlsx, .xlsm, .ods
  kMarkup,        // HTML or XML text: opens with <?xml, <!DOCTYPE, <!-- or a
                  // tag html, head, body, table, meta or style
  kText,          // delimited text, UTF-8 or GBK, NULs rare
  kUnknown,
};

FileKind SniffFile(std::string_view bytes);

}  // namespace importer
