#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace importer {

// What is wrong with a file a reader was given.
enum class ReadProblem {
  kNotWorkbook,  // not a format the tool reads
  kDamaged,      // the format is known but the content is broken
  kEncrypted,    // needs a password other than the built-in default
  kTooOld,       // a format version the tool does not read (BIFF2..4)
  kNoWorksheet,  // the workbook holds no worksheet
  kTooLarge,     // beyond the limits: rows, columns, expansion, nesting
};

// Thrown by the readers. `detail` says where and what, without the file's
// name (for kDamaged: stream, record, offset); the import puts the file's
// name and the kind of problem in front of it.
class ReadError : public std::runtime_error {
 public:
  ReadError(ReadProblem problem, const std::string& detail)
      : std::runtime_error(detail), problem_(problem) {}
  ReadProblem problem() const { return problem_; }

 private:
  ReadProblem problem_;
};

// Details the readers and the import give, in the user's words. A detail
// that names a line or a cell puts it in front: "第3行" + kUnclosedQuote.
inline constexpr std::string_view kEmptyFileDetail = "文件是空的（0 字节）";
inline constexpr std::string_view kNotUtf8NorGbkDetail =
    "文本既不是 UTF-8 也不是 GBK 编码";
inline constexpr std::string_view kUnclosedQuoteDetail = "开始的引号没有结束";
inline constexpr std::string_view kBeyondRowsDetail = "超出工作表最多 ";
inline constexpr std::string_view kRowsTail = " 行的范围";
inline constexpr std::string_view kColumnsTail = " 列的范围";
// "第 1 至 15 列的文本超过本工具能读取的 512 MB".
inline constexpr std::string_view kTextBudgetDetail =
    "第 1 至 15 列的文本超过本工具能读取的 ";
// "xl/sharedStrings.xml 中共享字符串的文本超过 256 MB".
inline constexpr std::string_view kStringTableDetail =
    " 中共享字符串的文本超过 ";
// "文件有 3.0 GB，超过本工具最多读取的 2 GB".
inline constexpr std::string_view kFileSizeDetail = "文件有 ";
inline constexpr std::string_view kFileLimitDetail = "，超过本工具最多读取的 ";

}  // namespace importer
