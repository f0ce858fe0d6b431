#pragma once

#include <string_view>

namespace exporter {

// The texts of what goes back to the senders, each written once.

// The columns line of the problem list, as CSV and as the problem sheet's
// heading row.
inline constexpr std::string_view kListColumns[] = {
    "行",       "列",         "单元格", "列名", "姓名",
    "证件号码", "单元格内容", "问题",   "类别"};

// Sheet names.
inline constexpr std::string_view kRecordSheet = "报名信息";
inline constexpr std::string_view kProblemSheet = "问题清单";
inline constexpr std::string_view kInstructionsSheet = "填写说明";
inline constexpr std::string_view kListsSheet = "代码表";

// A comment's lines beyond the ones it shows: "……另有N条".
inline constexpr std::string_view kMoreLinesOpen = "……另有";
inline constexpr std::string_view kMoreLinesTail = "条";
// A cell whose text a workbook cell cannot hold.
inline constexpr std::string_view kCutNote =
    "内容超过一个单元格能容纳的32767个字符，后面的部分没有复制";
// The problem sheet's line beyond the links a worksheet holds.
inline constexpr std::string_view kGoToCell = "转到单元格";

// Failures.
inline constexpr std::string_view kLibraryMissing =
    "写入 .xlsx 工作簿需要的 libxlsxwriter 无法载入";
inline constexpr std::string_view kCannotWriteWorkbook = "无法写入工作簿“%s”：";

}  // namespace exporter

namespace exporter {

// The template's rule of each column, as its input message (at most 255
// characters) and on the instructions sheet.
inline constexpr std::string_view kColumnRules[] = {
    "必填。",
    "必填，从下拉列表中选择。",
    "必填，各人不得重复；按文本填写，不要填成数字（数字会丢掉15位以后的数字）"
    "。",
    "必填，从下拉列表中选择。",
    "必填，格式为 yyyy-mm-dd（年4位，月、日各1到2位），如 "
    "1990-03-07；按文本填写。",
    "必填，从下拉列表中选择。",
    "必填，从下拉列表中选择。",
    "必填，从下拉列表中选择。",
    "可不填。",
    "必填。",
    "必填。",
    "可不填；按文本填写。",
    "必填，11位数字；按文本填写。",
    "可不填；填写时为6位数字，按文本填写。",
    "可不填。"};

// The template's error messages and instructions.
inline constexpr std::string_view kRuleTitle = "填写要求";
inline constexpr std::string_view kErrorTitle = "输入有误";
inline constexpr std::string_view kListError = "请从下拉列表中选择。";
inline constexpr std::string_view kMobileError = "移动电话应为11位数字。";
inline constexpr std::string_view kPostError = "邮政编码应为6位数字。";
inline constexpr std::string_view kBirthdayError =
    "出生日期格式应为 yyyy-mm-dd，如 1990-03-07。";
inline constexpr std::string_view kInstructionsHeading[] = {"列", "列名",
                                                            "填写要求"};
inline constexpr std::string_view kInstructionsIntro[] = {
    "请在“报名信息”工作表中每行填写一人，从第2行起连续填写，中间不要留空行；"
    "不要改动第1行的列名和列的顺序。",
    "姓名和证件号码都为空的一行表示数据结束，其下各行不会导入。",
    "只导入第一张工作表的前15列。"};

}  // namespace exporter
