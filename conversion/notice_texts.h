#pragma once

#include <string_view>

namespace conversion {

// The texts of the notices (what the workbook holds that was not read) and
// hints (how to fix a problem), each written once. They are shown beside
// the XML document and the error report, never in them.

// What a notice line begins with where it is printed as text.
inline constexpr std::string_view kNoticePrefix = "提示：";
// Between a notice's message and the cells it names, and between cells.
inline constexpr std::string_view kNoticeCellsSeparator = "：";
inline constexpr std::string_view kNoticeCellSeparator = "、";
// The last line of a kind that lists no more cells.
inline constexpr std::string_view kNoticeMoreOpen = "……另有";
inline constexpr std::string_view kNoticeMoreTail = "处未列出。";
// A whole row as a cell ("第23行").
inline constexpr std::string_view kNoticeRowOpen = "第";
inline constexpr std::string_view kNoticeRowTail = "行";

// Rows below the end of the row scan that hold data.
inline constexpr std::string_view kRowsNotReadOpen = "第";
inline constexpr std::string_view kRowsNotReadEnd =
    "行的姓名和身份证号都为空，导入到此为止；以下还有";
inline constexpr std::string_view kRowsNotReadTail = "行含数据，没有导入";

// Columns past the 15th that hold data.
inline constexpr std::string_view kColumnNotReadOpen = "列（第";
inline constexpr std::string_view kColumnNotReadCount = "列）有";
inline constexpr std::string_view kColumnNotReadTail =
    "个单元格含数据，只导入前15列，这一列没有导入";

// The sheet read and other worksheets that hold data.
inline constexpr std::string_view kSheetOpen = "“";
inline constexpr std::string_view kSheetClose = "”";
inline constexpr std::string_view kSheetHidden = "（隐藏的工作表）";
inline constexpr std::string_view kSheetReadHidden = "导入的是第一张工作表";
inline constexpr std::string_view kSheetReadHiddenTail = "，它在Excel中看不到";
inline constexpr std::string_view kOtherSheetOpen = "只导入第一张工作表";
// The same when another worksheet than the first was chosen.
inline constexpr std::string_view kChosenSheetReadHidden = "导入的是工作表";
inline constexpr std::string_view kChosenSheetOpen = "只导入工作表";
inline constexpr std::string_view kOtherSheetMiddle = "；工作表";
inline constexpr std::string_view kOtherSheetTail =
    "也含数据，没有导入（第一处在";
inline constexpr std::string_view kOtherSheetClose = "）";

// An error-value cell that ended the import.
inline constexpr std::string_view kErrorValueOpen = "单元格的值是错误值“";
inline constexpr std::string_view kErrorValueTail =
    "”，不能读作文本，导入在此停止";

// An identity number read from a number cell of 10^15 or more.
inline constexpr std::string_view kLongNumberOpen =
    "身份证号是数值单元格，Excel只保留15位有效数字，末几位已丢失（读作“";
inline constexpr std::string_view kLongNumberTail =
    "”）；应把单元格设为文本格式后重新输入";

// Full-width characters in the id, mobile, post code or birthday.
inline constexpr std::string_view kFullWidthOpen = "“";
inline constexpr std::string_view kFullWidthMiddle = "”含";
inline constexpr std::string_view kFullWidthAdvice = "，应改为半角“";
inline constexpr std::string_view kFullWidthClose = "”";
inline constexpr std::string_view kFullWidthDigits = "全角数字";
inline constexpr std::string_view kFullWidthLetters = "全角字母";
inline constexpr std::string_view kFullWidthBlanks = "全角空格";
inline constexpr std::string_view kFullWidthSigns = "全角符号";
inline constexpr std::string_view kFullWidthAnd = "、";

// A label that is not in the code table, with the one it resembles.
inline constexpr std::string_view kLabelOpen = "“";
inline constexpr std::string_view kLabelMiddle = "”不在代码表中，应为“";
inline constexpr std::string_view kLabelClose = "”";

// A character the saved file cannot hold as GBK.
inline constexpr std::string_view kNotGbkOpen = "字符“";
inline constexpr std::string_view kNotGbkCode = "”（U+";
inline constexpr std::string_view kNotGbkMiddle = "）GBK中没有，保存后写作“";
inline constexpr std::string_view kNotGbkClose = "”";

// Field names, by column number, for the hints that name their field.
inline constexpr std::string_view kFieldIdentityType = "证件类型";
inline constexpr std::string_view kFieldIdCard = "身份证号";
inline constexpr std::string_view kFieldSex = "性别";
inline constexpr std::string_view kFieldBirthday = "出生日期";
inline constexpr std::string_view kFieldNation = "民族";
inline constexpr std::string_view kFieldPolity = "政治面貌";
inline constexpr std::string_view kFieldCulture = "文化程度";
inline constexpr std::string_view kFieldMobile = "移动电话";
inline constexpr std::string_view kFieldPost = "邮政编码";

// The kind column of an exported problem list.
inline constexpr std::string_view kKindProblem = "问题";
inline constexpr std::string_view kKindNotice = "未导入";
inline constexpr std::string_view kKindHint = "提示";

}  // namespace conversion
