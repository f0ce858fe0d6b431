#pragma once

#include <string_view>

namespace conversion {

// The custom document property by which a workbook this system wrote (a
// marked copy, the template) names the worksheets it added beside the
// records, separated by kOwnSheetsSeparator (a character no sheet name
// holds). Read back, those sheets are passed over like the fills and
// comments: they are no data of the sender's.
inline constexpr std::string_view kOwnSheetsProperty = "excel2xml.own_sheets";
inline constexpr char kOwnSheetsSeparator = '/';
// The same in the workbook's keywords, which more programs keep: the
// property's name, this mark, then its value.
inline constexpr std::string_view kKeywordsProperty = "keywords";
inline constexpr char kOwnSheetsKeywordMark = '=';

}  // namespace conversion
