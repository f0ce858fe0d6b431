#pragma once

#include <array>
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

// The heading of each column, by column index: the first as the template
// writes it, then the variants schools write (an empty one ends the list).
inline constexpr std::array<std::array<std::string_view, 4>, 15>
    kColumnHeadings = {{
        {"姓名", "考生姓名", "名字", ""},
        {"证件类型", "身份证件类型", "证件种类", ""},
        {"证件号码", "身份证号", "证件号", "身份证号码"},
        {"性别", "", "", ""},
        {"出生日期", "出生年月", "出生年月日", "生日"},
        {"民族", "", "", ""},
        {"政治面貌", "", "", ""},
        {"文化程度", "学历", "", ""},
        {"毕业学校", "毕业院校", "", ""},
        {"户口所在地", "户籍所在地", "户籍", ""},
        {"通信地址", "通讯地址", "联系地址", ""},
        {"联系电话", "固定电话", "电话", ""},
        {"移动电话", "手机号码", "手机", ""},
        {"邮政编码", "邮编", "", ""},
        {"电子邮件", "邮箱", "电子邮箱", "Email"},
    }};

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
