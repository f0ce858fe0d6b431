#pragma once

#include <string>
#include <string_view>

namespace cli {

// The texts excel2xml shows, each written once: its help, its usage
// errors, and the lines, total and notices of a batch.

inline constexpr std::string_view kUsage =
    "用法：excel2xml [-o 文件] [--table] [--marked 文件.xlsx] 输入文件\n"
    "      excel2xml -d 文件夹 [-j N] [--marked] 输入文件或文件夹...\n"
    "      excel2xml --template 文件.xlsx\n"
    "把输入文件（.xls、.xlsx、.xlsm、.et、.ods、CSV，或另存为 .xls 的网页）"
    "的\n"
    "第一张工作表转换成考试报名 XML 文档（GBK 编码），写到标准输出。\n"
    "\n"
    "  -o 文件          把 XML 文档写入该文件，不写到标准输出\n"
    "  --table          以 JSON 列出导入的记录表，不转换\n"
    "  -d 文件夹        把每个输入转换到该文件夹（输入是文件夹时，转换其中\n"
    "                   的工作簿）：通过校验的写成 名称.xml，有问题或读不了\n"
    "                   的写成 名称.problems.txt，有提示时另有\n"
    "                   名称.notices.txt；每个输入一行，写明读的文件和写的\n"
    "                   文件，最后一行是合计；这些行另存为该文件夹中的\n"
    "                   转换汇总.csv\n"
    "  -j N             同时转换 N 个输入（默认：每个处理器一个）\n"
    "  --marked 文件.xlsx  另写一份标出问题的工作簿：每个问题和提示标在它的\n"
    "                   单元格上，另有问题清单，可发回给填表的学校；与 -d\n"
    "                   同用时不跟文件名，在 名称.problems.txt 旁边写\n"
    "                   名称.problems.xlsx（有提示时也在 名称.xml 旁边写）\n"
    "  --template 文件.xlsx  写一个空白的报名模板（标题、下拉列表和填写规则）\n"
    "                   后结束"
    "  --current-year=YYYY  按 YYYY 年检查出生年份，而不是今年\n"
    "  --sheet=N        读第 N 张工作表，不读第一张（按工作簿中的顺序从 1\n"
    "                   数起，隐藏的也算，图表工作表不算；网页中的表格就是\n"
    "                   它的工作表）\n"
    "  --sheet-name=名称  读名为该名称的工作表\n"
    "  --strict         身份证号的提示、没有导入的行和位置不对的标题行都算\n"
    "                   作问题：退出码为 1，不写 XML 文档\n"
    "  --notices=off    不在标准错误上显示提示（没有导入的内容、怎样改正\n"
    "                   数据；以“提示：”开头的行）\n"
    "  --help           显示本帮助\n"
    "  --version        显示版本\n"
    "\n"
    "退出码：0 已转换；1 数据有问题（列在标准错误上，最多 100,000 条，然后\n"
    "是其余的条数）；2 输入读不了、输出写不了，或参数有误。\n";

// A usage error: the program's name, the error, where help is.
inline constexpr std::string_view kUsageErrorOpen = "excel2xml：";
inline constexpr std::string_view kUsageErrorTail =
    "（用法见 excel2xml --help）";

// The usage errors; "%s" is the option or the path.
inline constexpr std::string_view kNeedsFileName = "选项 %s 后面要跟文件名";
inline constexpr std::string_view kNeedsFolderName = "选项 %s 后面要跟文件夹名";
inline constexpr std::string_view kNeedsNumber = "选项 %s 后面要跟一个数";
inline constexpr std::string_view kSheetRange =
    "--sheet 的值应为 1 到 99999 之间的数";
inline constexpr std::string_view kSheetNameEmpty =
    "--sheet-name 后面要跟工作表名";
inline constexpr std::string_view kSheetBoth =
    "--sheet 和 --sheet-name 不能同时使用";
inline constexpr std::string_view kJobsRange = "-j 的值应为 1 到 9999 的整数";
inline constexpr std::string_view kYearForm =
    "--current-year 的值应为四位数的年份";
inline constexpr std::string_view kUnknownOption = "没有选项 %s";
inline constexpr std::string_view kNoInput = "没有给出输入文件";
inline constexpr std::string_view kTableWithFolder =
    "--table 和 -d 不能同时使用";
inline constexpr std::string_view kOutputWithFolder = "-o 和 -d 不能同时使用";
inline constexpr std::string_view kTableWithOutput =
    "--table 和 -o 不能同时使用";
inline constexpr std::string_view kTableWithMarked =
    "--table 和 --marked 不能同时使用";
inline constexpr std::string_view kTemplateWithInput =
    "--template 只写空白模板，不跟输入文件";
inline constexpr std::string_view kSeveralInputs =
    "输入文件不止一个（转换多个输入要用 -d 文件夹）";
inline constexpr std::string_view kFolderNeedsBatch =
    "“%s”是文件夹：转换文件夹里的工作簿要用 -d 文件夹 指定输出文件夹";

// Standard output refused the document: the fixed text, then what
// refused it and why.
inline constexpr std::string_view kStandardOutput = "标准输出";

// An output of an earlier batch that no longer applies cannot be removed.
inline constexpr std::string_view kCannotRemoveFile = "无法删除文件“%s”";

// The output folder of a batch cannot be made.
inline constexpr std::string_view kCannotMakeOutputFolder =
    "无法创建输出文件夹“%s”";

// A batch's line for one input: the input, the outputs it wrote, what
// became of it.
inline constexpr std::string_view kLineOutputs = " → ";
inline constexpr std::string_view kLineOutputSeparator = "、";
inline constexpr std::string_view kLineColon = "：";
inline constexpr std::string_view kLineRecords = " 条记录";
inline constexpr std::string_view kLineConverted = "，已转换";
inline constexpr std::string_view kLineProblems = " 个问题";
inline constexpr std::string_view kLineHints = " 条提示";
// Of a converted input's hints, those about identity numbers: "（身份证号 N
// 条）".
inline constexpr std::string_view kLineIdHintsOpen = "（身份证号 ";
inline constexpr std::string_view kLineIdHintsTail = " 条）";
// What follows the line when the marked workbook could not be written: why.
inline constexpr std::string_view kLineMarkedFailure = "；";
inline constexpr std::string_view kLineComma = "，";
inline constexpr std::string_view kLineFailed = "失败：";
inline constexpr std::string_view kLineInterrupted = "未转换（已中断）";
inline constexpr std::string_view kLineSkipped = "已跳过：";

// Why a folder's file, or a path named, is no input of the batch.
inline constexpr std::string_view kSkipNotWorkbook = "不是工作簿";
inline constexpr std::string_view kSkipKindOpen = "（";
inline constexpr std::string_view kSkipKindClose = "）";
inline constexpr std::string_view kKindWord = "Word 文档";
inline constexpr std::string_view kKindPowerPoint = "PowerPoint 演示文稿";
inline constexpr std::string_view kKindOpenDocumentText =
    "OpenDocument 文本文档";
inline constexpr std::string_view kKindOpenDocumentPresentation =
    "OpenDocument 演示文稿";
inline constexpr std::string_view kKindPdf = "PDF 文档";
inline constexpr std::string_view kKindPicture = "图片";
inline constexpr std::string_view kKindOwnDocument = "本工具生成的 XML 文档";
inline constexpr std::string_view kKindText =
    "文本文件，不是以逗号或制表符分隔的表格";
inline constexpr std::string_view kKindUnknown = "无法识别的文件";
inline constexpr std::string_view kSkipSameFile =
    "与“%s”是同一个文件，只转换一次";
inline constexpr std::string_view kCannotReadFolder = "无法读取文件夹“%s”";
inline constexpr std::string_view kLinkBroken = "符号链接“%s”指向的文件不存在";
inline constexpr std::string_view kLinkLoop = "符号链接“%s”循环指向自身";
inline constexpr std::string_view kCannotReachFile = "无法访问文件“%s”";
// Between a head above and the system's reason.
inline constexpr std::string_view kReasonSeparator = "：";

// The total, the batch's last line.
inline constexpr std::string_view kTotalOpen = "共 ";
inline constexpr std::string_view kTotalFiles = " 个文件：";
inline constexpr std::string_view kTotalConverted = " 个已转换，";
inline constexpr std::string_view kTotalProblems = " 个有问题，";
inline constexpr std::string_view kTotalFailed = " 个失败";
inline constexpr std::string_view kTotalSkipped = " 个已跳过";
inline constexpr std::string_view kTotalNotRun = " 个未转换";
inline constexpr std::string_view kTotalComma = "，";
inline constexpr std::string_view kTotalSummary = "；汇总见 ";

// The summary a batch leaves in its output folder: its name, its heading
// and the words of its result column.
inline constexpr std::string_view kSummaryName = "转换汇总.csv";
inline constexpr std::string_view kSummaryHeading =
    "输入文件,输出文件,结果,记录数,问题数,提示数,说明";
inline constexpr std::string_view kResultConverted = "已转换";
inline constexpr std::string_view kResultProblems = "有问题";
inline constexpr std::string_view kResultFailed = "失败";
inline constexpr std::string_view kResultSkipped = "已跳过";
inline constexpr std::string_view kResultNotRun = "未转换";
inline constexpr std::string_view kResultInterrupted = "已中断";

// Identity numbers found in more than one input of a batch (after the
// notice prefix): the number, then each file and row.
inline constexpr std::string_view kSharedIdOpen = "身份证号";
inline constexpr std::string_view kSharedIdTail = "出现在多个文件中：";
inline constexpr std::string_view kSharedIdPlaceSeparator = "，";
inline constexpr std::string_view kSharedIdRowOpen = " 第";
inline constexpr std::string_view kSharedIdRowTail = "行";
// More shared numbers than are listed: the opening, the count, the tail.
inline constexpr std::string_view kSharedIdMoreOpen = "另有";
inline constexpr std::string_view kSharedIdMoreTail =
    "个身份证号出现在多个文件中，未列出。";

// `form` with its first "%s" replaced by `value`.
inline std::string Filled(std::string_view form, std::string_view value) {
  std::string text(form);
  text.replace(text.find("%s"), 2, value);
  return text;
}

}  // namespace cli
