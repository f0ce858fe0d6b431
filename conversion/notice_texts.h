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

// Damage in the file that the import read past.
inline constexpr std::string_view kTextCutShort =
    "单元格的文字在文件中不完整（记录在文字结束之前结束），只导入了现有的部分";
inline constexpr std::string_view kFormatCutOpen = "数字格式“";
inline constexpr std::string_view kFormatCutTail =
    "”在文件中不完整（记录在格式代码结束之前结束），使用它的单元格按现有的部分"
    "读取";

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
// A label with no one near it, or an empty cell: the field's labels.
inline constexpr std::string_view kLabelNotInTable = "”不在代码表中";
inline constexpr std::string_view kLabelEmpty = "为空";
inline constexpr std::string_view kLabelListOpen = "，应为代码表中的一项（";
inline constexpr std::string_view kLabelListAnd = "、";
inline constexpr std::string_view kLabelListMoreOpen = "，另有";
inline constexpr std::string_view kLabelListMoreTail = "项";
inline constexpr std::string_view kLabelListClose = "）";

// A heading row below a title row, or with its columns moved.
inline constexpr std::string_view kHeadingBelowOpen = "第1行不是列名，列名在第";
inline constexpr std::string_view kHeadingBelowTail =
    "行；应删除列名上方的标题行，否则每条记录都按错误的列读取";
inline constexpr std::string_view kHeadingMovedLineOpen = "第1行的列名";
inline constexpr std::string_view kHeadingMovedOpen = "“";
inline constexpr std::string_view kHeadingMovedIn = "”在";
inline constexpr std::string_view kHeadingMovedShould = "列，应在";
inline constexpr std::string_view kHeadingMovedTail = "列";
inline constexpr std::string_view kHeadingMovedAnd = "、";
inline constexpr std::string_view kHeadingMovedLineTail =
    "；列的顺序不对，每条记录都按错误的列读取";

// A character the saved file cannot hold as GBK.
inline constexpr std::string_view kNotGbkOpen = "字符“";
inline constexpr std::string_view kNotGbkCode = "”（U+";
inline constexpr std::string_view kNotGbkMiddle = "）GBK中没有，保存后写作“";
inline constexpr std::string_view kNotGbkClose = "”";

// What is wrong with a resident identity number: "身份证号“N”", then each
// finding, the first after kIdFirst and the others after kIdNext.
inline constexpr std::string_view kIdOpen = "身份证号“";
inline constexpr std::string_view kIdClose = "”";
inline constexpr std::string_view kIdFirst = "，";
inline constexpr std::string_view kIdNext = "；";
inline constexpr std::string_view kIdLengthOpen = "应为18位，这里是";
inline constexpr std::string_view kIdLengthTail = "位";
inline constexpr std::string_view kIdPlaceOpen = "第";
inline constexpr std::string_view kIdPlaceMiddle = "位“";
inline constexpr std::string_view kIdPlaceClose = "”";
inline constexpr std::string_view kIdPlaceAnd = "、";
inline constexpr std::string_view kIdNotDigits = "不是数字";
inline constexpr std::string_view kIdNotCheck = "不是数字或X";
inline constexpr std::string_view kIdOldFormOpen =
    "是15位的旧号码，对应的18位号码是“";
inline constexpr std::string_view kIdOldFormClose = "”";
inline constexpr std::string_view kIdLowerX = "末位的x应为大写X";
inline constexpr std::string_view kIdCheckOpen = "校验码应为“";
inline constexpr std::string_view kIdCheckMiddle = "”（由前17位算出），不是“";
inline constexpr std::string_view kIdCheckClose = "”";
inline constexpr std::string_view kIdProvinceOpen = "前两位“";
inline constexpr std::string_view kIdProvinceTail = "”不是省级行政区的代码";
inline constexpr std::string_view kIdDateOpen18 = "第7至14位“";
inline constexpr std::string_view kIdDateOpen15 = "第7至12位“";
inline constexpr std::string_view kIdDateMiddle = "”不是1900年至";
inline constexpr std::string_view kIdDateTail = "年间的日期";
inline constexpr std::string_view kIdBirthdayOpen = "其中的出生日期";
inline constexpr std::string_view kIdBirthdayMiddle = "与出生日期列的“";
inline constexpr std::string_view kIdBirthdayTail = "”不同";
inline constexpr std::string_view kIdSexOpen = "第";
inline constexpr std::string_view kIdSexMiddle = "位“";
inline constexpr std::string_view kIdSexOdd = "”是单数，表示男性，与性别“";
inline constexpr std::string_view kIdSexEven = "”是双数，表示女性，与性别“";
inline constexpr std::string_view kIdSexTail = "”不符";

// Two rows whose numbers may be one person's.
inline constexpr std::string_view kIdSameOpen = "身份证号“";
inline constexpr std::string_view kIdSameMiddle = "”与“";
inline constexpr std::string_view kIdSameOldForm =
    "”是同一号码的15位和18位写法，可能是同一人";
inline constexpr std::string_view kIdSameCase = "”只差x的大小写，可能是同一人";

// The line by which --strict refuses a conversion, and its reasons.
inline constexpr std::string_view kStrictOpen = "--strict：不转换，因为有";
inline constexpr std::string_view kStrictAnd = "、";
inline constexpr std::string_view kStrictIdOpen = "身份证号提示 ";
inline constexpr std::string_view kStrictIdTail = " 条";
inline constexpr std::string_view kStrictUnread = "没有导入的行";
inline constexpr std::string_view kStrictHeading = "位置不对的列名行";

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
