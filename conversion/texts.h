#pragma once

#include <string>
#include <string_view>

namespace conversion {

// The texts the system shows, each written once.

// XML document lines.
inline constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"GBK\" ?>";
inline constexpr std::string_view kExamInfoOpen = "  <examinfo>";
inline constexpr std::string_view kExamScoreOpen = "    <exam-score>";
inline constexpr std::string_view kExamScoreClose = "    </exam-score>";
inline constexpr std::string_view kExamInfoClose = "  </examinfo>";
inline constexpr std::string_view kRecordOpen = "      <one-exam>";
inline constexpr std::string_view kRecordClose = "      </one-exam>";

// The error report's heading.
inline constexpr std::string_view kReportHeading = "导入的EXECL文件数据出错：";

// Pieces of the check messages.
inline constexpr std::string_view kRowPrefix = "第";
inline constexpr std::string_view kRowColumn = "行，第";
inline constexpr std::string_view kColumnSuffix = "列，";

// Message tails.
inline constexpr std::string_view kTailEmpty = "数据为空！";
inline constexpr std::string_view kTailBirthdayFormat =
    "出生日期格式不正确！应为 yyyy-mm-dd ";
inline constexpr std::string_view kTailBirthYear = "出生年份不正确！";
inline constexpr std::string_view kTailBirthMonth = "出生月份不正确！";
inline constexpr std::string_view kTailBirthDay = "出生日期不正确！";
inline constexpr std::string_view kTailMobileLength =
    "移动电话长度应该是11位数字！";
inline constexpr std::string_view kTailMobileDigits =
    "移动电话应该是11位数字！";
inline constexpr std::string_view kTailPostLength =
    "邮政编码长度应该是6位数字！";
inline constexpr std::string_view kTailPostDigits = "邮政编码应该是6位数字！";
inline constexpr std::string_view kTailNoCode = "出错！";

// Pieces of the duplicate message.
inline constexpr std::string_view kDupOpen = "(第";
inline constexpr std::string_view kDupMiddle = "列)与";
inline constexpr std::string_view kDupRepeat = "列)重复，";
inline constexpr std::string_view kDupAnd = "与";
inline constexpr std::string_view kDupTail = "数据重复！";

// The last line of a report that lists only some of its problems: the
// opening, the number of further problems, the tail.
inline constexpr std::string_view kUnlistedOpen = "……另有";
inline constexpr std::string_view kUnlistedTail = "个问题未列出。";

// The failure of a table with more columns than field tags.
inline constexpr std::string_view kListIndexOutOfBounds =
    "List index out of bounds (%d)";

// Saving.
inline constexpr std::string_view kCannotCreateFile =
    "Cannot create file \"%s\". %s";
inline constexpr std::string_view kStreamWriteError = "Stream write error";
// The reason for a path that names a device, a pipe or the like.
inline constexpr std::string_view kNotRegularFile = "Not a regular file";
// What follows it: the system's reason ("%s"), then the file ("%s").
inline constexpr std::string_view kStreamWriteErrorDetail = "：%s（文件“%s”）";

// Memory running out, which ends a command: what could not be done, to
// which file ("%s").
inline constexpr std::string_view kOutOfMemoryReading =
    "内存不足，无法读取文件“%s”";
inline constexpr std::string_view kOutOfMemoryConverting =
    "内存不足，无法转换文件“%s”";
inline constexpr std::string_view kOutOfMemorySaving =
    "内存不足，无法保存文件“%s”";

// `form` with its "%s" replaced by `path`.
inline std::string WithPath(std::string_view form, std::string_view path) {
  std::string text(form);
  text.replace(text.find("%s"), 2, path);
  return text;
}

}  // namespace conversion
