#pragma once

#include <array>
#include <string_view>

namespace exporter {

// The heading of each of the 15 columns, in their order, as a new
// workbook spells it (the form the workbooks sent to us use first).
inline constexpr std::array<std::string_view, 15> kHeadings = {
    "姓名",     "证件类型", "证件号码", "性别",     "出生日期",
    "民族",     "政治面貌", "文化程度", "毕业学校", "户籍所在地",
    "通信地址", "联系电话", "移动电话", "邮政编码", "电子邮件"};

}  // namespace exporter
