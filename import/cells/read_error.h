#pragma once

#include <cstdint>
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
  kNoSuchSheet,  // the worksheet asked for is not in the workbook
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

// A place in a file as every detail names it: a line (or row), "第3行",
// and a line and column, "第3行第7列".
inline std::string LineText(uint64_t line) {
  return "第" + std::to_string(line) + "行";
}
inline std::string PositionText(uint64_t line, uint64_t column) {
  return LineText(line) + "第" + std::to_string(column) + "列";
}

// Details the readers and the import give, in the user's words. A detail
// that names a line or a cell puts it in front: LineText(3) +
// kUnclosedQuote.
inline constexpr std::string_view kEmptyFileDetail = "文件是空的（0 字节）";
inline constexpr std::string_view kNotUtf8NorGbkDetail =
    "文本既不是 UTF-8 也不是 GBK 编码";
// Files that are neither a workbook nor text: "文件是 PNG 图片，不是表格".
inline constexpr std::string_view kBinaryFormatOpen = "文件是";
inline constexpr std::string_view kBinaryFormatTail = "，不是表格";
inline constexpr std::string_view kBinaryDataDetail =
    "文件含大量 NUL 字节，是二进制数据或没有字节顺序标记的 UTF-16 "
    "文本，不是已知的工作簿格式";
inline constexpr std::string_view kOddUtf16Detail =
    "文件以 UTF-16 的字节顺序标记开头，字节数却是奇数";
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
// The worksheet asked for that the workbook does not have, and those it has:
// "要读取的第3张工作表不存在；工作簿中的工作表：1“说明”、2“名单”".
inline constexpr std::string_view kAskedSheetOpen = "要读取的";
inline constexpr std::string_view kNoSheetsThere =
    "工作表不存在；工作簿中没有工作表";
inline constexpr std::string_view kSheetsThereOpen =
    "工作表不存在；工作簿中的工作表：";
// "文件有 3.0 GB，超过本工具最多读取的 2 GB".
inline constexpr std::string_view kFileSizeDetail = "文件有 ";
inline constexpr std::string_view kFileLimitDetail = "，超过本工具最多读取的 ";
// "content.xml 第3行第7列：XML 格式错误（mismatched tag）".
inline constexpr std::string_view kXmlFaultDetail = "：XML 格式错误（";
inline constexpr std::string_view kXmlFaultTail = "）";
// "单元格位置超出范围（第3行第20000列）".
inline constexpr std::string_view kCellOutOfRangeDetail =
    "单元格位置超出范围（";

}  // namespace importer
