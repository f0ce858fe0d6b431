#pragma once

#include <string_view>

namespace window {

// The texts the window shows, each written once.

// The application's title: the default error box's title.
inline constexpr std::string_view kApplicationTitle = "Execel生成XML工具";
// The main window's caption.
inline constexpr std::string_view kWindowCaption = "EXCEL生成XML工具";

// Button captions.
inline constexpr std::string_view kCaptionOpen = "打开EXECL";
inline constexpr std::string_view kCaptionGenerate = "生成并校验";
inline constexpr std::string_view kCaptionSave = "保存XML文件";
inline constexpr std::string_view kCaptionExit = "退出";

// The window's own message boxes.
inline constexpr std::string_view kNoticeTitle = "^-^提示";
inline constexpr std::string_view kChooseWorkbookPrompt = "请选择EXECL文件！";
inline constexpr std::string_view kSavedMessage = "已成功保存数据XML文件！";

// File dialog filters, in the order offered.
inline constexpr std::string_view kOpenFilterWorkbooks =
    "Execl (*.xls *.xlsx *.xlsm *.et *.ods *.csv)";
inline constexpr std::string_view kOpenFilterText = "CSV (*.csv *.txt)";
inline constexpr std::string_view kOpenFilterAll = "所有文件 (*)";
inline constexpr std::string_view kSaveFilter = "XML(*.xml)";
inline constexpr std::string_view kExportFilter = "CSV (*.csv)";
// Below the open dialog's folder: the workbooks opened recently.
inline constexpr std::string_view kRecentLabel = "最近打开：";
inline constexpr std::string_view kRecentSeparator = "  —  ";
inline constexpr std::string_view kRecentPlaceholder =
    "（选择一个最近打开的工作簿）";

// The status line, below the buttons.
inline constexpr std::string_view kStatusNoWorkbook = "未打开工作簿";
inline constexpr std::string_view kStatusRecordsOpen = "记录 ";
inline constexpr std::string_view kStatusRecordsTail = " 条";
inline constexpr std::string_view kStatusProblemsOpen = "，问题 ";
inline constexpr std::string_view kStatusProblemsTail = " 处";
inline constexpr std::string_view kStatusNotChecked = "，未校验";
inline constexpr std::string_view kStatusNoticesOpen = "提示 ";
inline constexpr std::string_view kStatusNoticesTail = " 条";
// After the counts; left out of a line too wide for the label, whose
// tooltip names the key too, so that the counts stay in view.
inline constexpr std::string_view kStatusKeyHint = "（Ctrl+I）";
// Between the other notices' count and the identity number hints'.
inline constexpr std::string_view kStatusIdHintsOpen = " 条，身份证号 ";
inline constexpr std::string_view kStatusCell = "，单元格 ";
inline constexpr std::string_view kStatusSaved = "已保存：";
inline constexpr std::string_view kStatusNotSaved = "未保存";
inline constexpr std::string_view kStatusSheetOpen = "（工作表“";
inline constexpr std::string_view kStatusSheetTail = "”）";
inline constexpr std::string_view kStatusFailed = "未能打开：";
inline constexpr std::string_view kStatusChangedOnDisk =
    "工作簿已更改，按 F5 重新导入";
inline constexpr std::string_view kStatusToolTip =
    "单击此处或按 Ctrl+I 查看未导入的数据和提示";

// The question before the save replaces an existing file.
inline constexpr std::string_view kReplaceQuestionOpen = "文件“";
inline constexpr std::string_view kReplaceQuestionTail =
    "”已经存在。要替换它吗？";

// After a failed open: the notices of the file that failed.
inline constexpr std::string_view kFailedNoticesOpen = "未能打开的文件“";
inline constexpr std::string_view kFailedNoticesTail = "”：";

// The dialog of notices and hints.
inline constexpr std::string_view kNoticesTitle = "未导入的数据和提示";
inline constexpr std::string_view kNoNotices = "没有未导入的数据，也没有提示。";
inline constexpr std::string_view kNoticeCellIndent = "    ";

// In the dialog of notices: another worksheet with data, imported instead
// when chosen.
inline constexpr std::string_view kImportSheetOpen = "改为导入工作表“";
inline constexpr std::string_view kImportSheetTail = "”";

// The box after an import whose first worksheet is hidden.
inline constexpr std::string_view kHiddenSheetOpen = "导入的是第一张工作表“";
inline constexpr std::string_view kHiddenSheetTail =
    "”，它是隐藏的工作表，在Excel中看不到。";
inline constexpr std::string_view kHiddenSheetOthers =
    "要改为导入另一张工作表，请单击状态栏或按 Ctrl+I。";

// The warning after an import that left rows or columns unread.
inline constexpr std::string_view kUnreadWarningOpen =
    "工作簿中有数据没有导入：";
inline constexpr std::string_view kUnreadWarningMore = "……";
inline constexpr std::string_view kUnreadWarningTail =
    "单击状态栏或按 Ctrl+I 查看全部提示。";

// The box after a check that passed while identity number hints or data
// not read remain.
inline constexpr std::string_view kCheckedWarningOpen =
    "已生成XML，但以下数据需要核对：";
inline constexpr std::string_view kCheckedWarningIdOpen = "身份证号提示 ";
inline constexpr std::string_view kCheckedWarningIdTail = " 条";
inline constexpr std::string_view kCheckedWarningUnreadOpen = "没有导入的数据 ";
inline constexpr std::string_view kCheckedWarningUnreadTail = " 处";
inline constexpr std::string_view kCheckedWarningTail =
    "提示列表随后打开；以后单击状态栏或按 Ctrl+I 也可查看。";

// The output pane's own commands of its context menu.
inline constexpr std::string_view kCopyAction = "复制(&C)";
inline constexpr std::string_view kSelectAllAction = "全选(&A)";
// When the selected lines do not fit in memory as one text.
inline constexpr std::string_view kOutOfMemoryCopying =
    "内存不足，无法复制所选的行";

// Exporting the problem list.
inline constexpr std::string_view kExportAction = "导出问题清单（CSV）…";
inline constexpr std::string_view kExportedMessage = "已导出问题清单！";

// What goes back to the senders: the marked workbook or the problem list
// (one dialog, the file type chooses), and the blank template.
inline constexpr std::string_view kSendBackAction = "导出标注工作簿或问题清单…";
inline constexpr std::string_view kMarkedFilter = "标注工作簿 (*.xlsx)";
inline constexpr std::string_view kMarkedExportedMessage =
    "已导出标注工作簿！请把它发回给填报单位修改。";
inline constexpr std::string_view kTemplateFilter = "Excel 工作簿 (*.xlsx)";
inline constexpr std::string_view kTemplateName = "报名信息模板.xlsx";
inline constexpr std::string_view kTemplateWrittenMessage =
    "已生成报名信息模板！请把它发给填报单位填写。";

// The busy dialog shown while a command takes longer than a moment.
inline constexpr std::string_view kBusyReading = "正在读取工作簿，请稍候……";
inline constexpr std::string_view kBusyChecking = "正在生成并校验，请稍候……";
inline constexpr std::string_view kBusyWriting = "正在写入工作簿，请稍候……";

// The help window (F1).
inline constexpr std::string_view kHelpTitle = "帮助 - EXCEL生成XML工具";
// The column names of the record table, in column order.
inline constexpr std::string_view kHelpColumnNames[] = {
    "姓名",     "证件类型", "证件号码", "性别",     "出生日期",
    "民族",     "政治面貌", "文化程度", "毕业学校", "户籍所在地",
    "通信地址", "联系电话", "移动电话", "邮政编码", "电子邮件"};
// A labelled column's codes in the help: "<p><b>性别</b>（第4列，sex）：男 =
// 1，女 = 2</p>".
inline constexpr std::string_view kHelpCodesOpen =
    "<p><b>%1</b>（第%2列，%3）：";
inline constexpr std::string_view kHelpCodeIs = " = ";
inline constexpr std::string_view kHelpCodeAnd = "，";
inline constexpr std::string_view kHelpHtmlOpen = R"(
<h2>EXCEL生成XML工具</h2>
<p>本工具把报名工作簿（每行一人）转换成报名系统接收的 XML 文件（GBK 编码），并逐项校验每条记录。</p>

<h3>按钮</h3>
<ul>
<li><b>打开EXECL</b>：选择工作簿（.xls、.xlsx、.xlsm、.et、.ods、CSV，以及网页系统导出的“xls”网页或 XML 表格）。读取第一张工作表的前 15 列，从第 1 行起，直到第 1 列和第 3 列都为空的那一行为止；第 1 行是标题行，不转换。对话框从上次打开工作簿的文件夹开始，下方的“最近打开”列出最近打开过的工作簿。也可以把工作簿拖到窗口上打开。</li>
<li><b>生成并校验</b>：转换并校验表格中的全部记录。没有问题时右侧显示 XML 文档；有问题时显示问题清单。</li>
<li><b>保存XML文件</b>：只在右侧显示 XML 文档时可用。建议的文件名是工作簿自己的名字加“.xml”，放在上次保存 XML 的文件夹（第一次保存时放在工作簿所在的文件夹）。文件名没有以 .xml 结尾时自动加上“.xml”。要保存的文件已经存在时，会先询问是否替换。</li>
<li><b>退出</b>：关闭窗口，不保存任何内容。</li>
</ul>
<p>按钮下方的状态栏显示：工作簿（另选了工作表时还有工作表名）、记录数和问题数、提示数和当前单元格，以及最近一件事：打开失败的文件、工作簿在磁盘上已更改，或 XML 保存到的位置。</p>

<h3>校验和问题清单</h3>
<p>问题清单的第一行是“导入的EXECL文件数据出错：”，以后每行一个问题，格式为“第<i>行</i>行，第<i>列</i>列，<i>单元格内容</i>……”。行号就是工作表中的行号。双击问题行，或在问题行上按 Enter，表格会选中并显示它所指的单元格。在问题清单上单击右键或按 Ctrl+S，可以把问题清单连同提示导出为 CSV 文件。</p>
<ul>
<li><b>数据为空！</b>：姓名、证件号码、出生日期、户籍所在地、通信地址、移动电话是必填项。</li>
<li><b>出生日期格式不正确！应为 yyyy-mm-dd</b>：出生日期应写成“1990-03-07”这样的形式。</li>
<li><b>出生年份不正确！</b>、<b>出生月份不正确！</b>、<b>出生日期不正确！</b>：出生年份应在今年之前 16 至 100 年之间，月份不在 1 至 12 之间，或这个月没有这一天。</li>
<li><b>移动电话长度应该是11位数字！</b>、<b>移动电话应该是11位数字！</b>：移动电话必须正好是 11 位数字。</li>
<li><b>邮政编码长度应该是6位数字！</b>、<b>邮政编码应该是6位数字！</b>：邮政编码可以不填；填写时必须正好是 6 位数字。</li>
<li><b>……与……数据重复！</b>：两条记录的证件号码相同，两行都会列出。</li>
<li><b>出错！</b>：证件类型、性别、民族、政治面貌、文化程度的内容不在下面的代码表中（必须与代码表中的写法完全相同）。</li>
<li><b>……另有 N 个问题未列出。</b>：问题太多时只列出前 100,000 个。</li>
</ul>

<h3>代码表</h3>
<p>这五列的内容在 XML 中写成对应的代码：</p>
)";
inline constexpr std::string_view kHelpHtmlAfterCodes = R"(
<h3>提示</h3>
<p>提示不影响 XML 文档和问题清单，只是帮助发现问题。单击状态栏或按 Ctrl+I 可以查看全部提示，选择一条提示会跳到它所指的单元格。</p>
<ul>
<li><b>未导入的数据</b>：第 15 列以后的列、行扫描结束之后的行，以及其他含数据的工作表，都没有导入。</li>
<li><b>其他工作表</b>：工作簿中还有其他含数据的工作表时，提示列表最后会列出“改为导入工作表……”，选择它就改为导入那张工作表，状态栏会显示导入的工作表名。第一张工作表是隐藏的工作表时，打开后会提示导入的是哪一张。</li>
<li><b>长数字</b>：15 位以上的数字在电子表格中只保留 15 位有效数字，证件号码应以文本形式填写。</li>
<li><b>全角字符</b>、<b>代码表中没有的写法</b>、<b>GBK 中没有的字符</b>：提示应改成什么。</li>
<li><b>错误值</b>：单元格的值是错误值（如 #DIV/0!）时导入会停止，提示会指出是哪个单元格。</li>
</ul>
<p>打开失败时，表格、提示和状态栏仍然属于原来显示的工作簿，状态栏会显示哪个文件没能打开。</p>

<h3>发回给学校：标注工作簿和模板</h3>
<p>校验之后，只要有问题、未导入的数据或提示，按 Ctrl+E（或在右侧文本框上单击右键）就可以导出发回给学校的文件。文件类型选“标注工作簿（*.xlsx）”时，得到一份工作簿：第一张工作表是导入的全部记录，都是文本单元格，每条记录在原来的行号上；有问题的单元格填浅红色，批注写出它的问题；有提示的单元格填浅黄色；没有导入的行和列是灰色的；第二张工作表“问题清单”逐条列出问题和提示（行、列、列名、姓名、证件号码、单元格内容），点击即跳到那个单元格。学校在 Excel 或 WPS 中直接改好发回，本工具读它就像读普通的工作簿。文件类型选 CSV 时，得到同样内容的问题清单。</p>
<p>按 Ctrl+T 保存一个空白的报名模板，在学校填写之前发给他们：15 个标题、证件号码和电话等列设为文本格式、证件类型、性别、民族、政治面貌和文化程度有下拉列表、手机号和邮政编码有长度限制，每列都有填写提示，另有一张“填写说明”工作表。</p>

<h3>按键</h3>
<ul>
<li><b>Enter</b>：在问题行上按 Enter，跳到问题所在的单元格；在按钮上按 Enter 或空格键，等于单击该按钮。</li>
<li><b>Tab</b>、<b>Shift+Tab</b>：在右侧文本框、表格、按钮和字段列表之间移动。</li>
<li><b>F1</b>：打开本帮助。</li>
<li><b>F5</b>：重新导入当前工作簿（例如在 Excel 或 WPS 中改好并保存之后），保持所选的工作表和表格的位置。工作簿在磁盘上被修改后，状态栏会提示按 F5。</li>
<li><b>Ctrl+I</b>：查看未导入的数据和提示。</li>
<li><b>Ctrl+S</b>：右侧显示问题清单时，导出问题清单（CSV）。</li>
<li><b>Ctrl+E</b>：导出标注工作簿或问题清单，发回给学校。</li>
<li><b>Ctrl+T</b>：保存空白的报名模板。</li>
<li><b>Alt+F4</b>：关闭窗口。</li>
</ul>

<h3>命令行和批量转换</h3>
<p>命令行工具 <code>excel2xml</code> 使用同样的读取和校验：</p>
<pre>
excel2xml 输入文件                 XML（GBK）输出到标准输出
excel2xml -o 输出.xml 输入文件     写入文件
excel2xml --table 输入文件         以 JSON 输出导入的表格
excel2xml -d 输出文件夹 [-j N] 输入文件或文件夹……   批量转换
excel2xml --sheet=N 输入文件       读取第 N 张工作表（从 1 数起，含隐藏的工作表，不含图表工作表）
excel2xml --sheet-name=名称 输入文件   读取指定名称的工作表
excel2xml --current-year=YYYY 输入文件   按 YYYY 年校验出生年份
excel2xml --notices=off 输入文件   不输出提示
excel2xml --strict 输入文件        身份证号的提示、未导入的行和位置不对的标题行都算作问题
excel2xml --marked 标注.xlsx 输入文件   另写一份标注工作簿（与 -d 同用时不跟文件名）
excel2xml --template 模板.xlsx     保存空白的报名模板
</pre>
<p>批量转换时，每个通过校验的输入生成“名字.xml”，有问题的生成“名字.problems.txt”，用 --marked 时另有“名字.problems.xlsx”；每个输入一行，写明读的文件和写的文件，合计另存为输出文件夹中的“转换汇总.csv”。退出码：0 已转换，1 数据有问题，2 无法读取输入或无法写入输出。</p>
)";
inline constexpr std::string_view kHelpVersionOpen = "<h3>版本</h3><p>版本 ";

// The default error box's text for a failure that carries no message.
inline constexpr std::string_view kUnknownFailure = "发生未知错误";

}  // namespace window
