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

// The status line, below the buttons.
inline constexpr std::string_view kStatusNoWorkbook = "未打开工作簿";
inline constexpr std::string_view kStatusRecordsOpen = "记录 ";
inline constexpr std::string_view kStatusRecordsTail = " 条";
inline constexpr std::string_view kStatusProblemsOpen = "，问题 ";
inline constexpr std::string_view kStatusProblemsTail = " 处";
inline constexpr std::string_view kStatusNotChecked = "，未校验";
inline constexpr std::string_view kStatusNoticesOpen = "提示 ";
inline constexpr std::string_view kStatusNoticesTail = " 条（Ctrl+I）";
inline constexpr std::string_view kStatusCell = "，单元格 ";
inline constexpr std::string_view kStatusSaved = "已保存：";
inline constexpr std::string_view kStatusNotSaved = "未保存";
inline constexpr std::string_view kStatusSheetOpen = "（工作表“";
inline constexpr std::string_view kStatusSheetTail = "”）";
inline constexpr std::string_view kStatusFailed = "未能打开：";
inline constexpr std::string_view kStatusChangedOnDisk =
    "工作簿在磁盘上已更改，按 F5 重新导入";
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

// The warning after an import that left rows or columns unread.
inline constexpr std::string_view kUnreadWarningOpen =
    "工作簿中有数据没有导入：";
inline constexpr std::string_view kUnreadWarningMore = "……";
inline constexpr std::string_view kUnreadWarningTail =
    "单击状态栏或按 Ctrl+I 查看全部提示。";

// Exporting the problem list.
inline constexpr std::string_view kExportAction = "导出问题清单（CSV）…";
inline constexpr std::string_view kExportedMessage = "已导出问题清单！";

// The busy dialog shown while a command takes longer than a moment.
inline constexpr std::string_view kBusyReading = "正在读取工作簿，请稍候……";
inline constexpr std::string_view kBusyChecking = "正在生成并校验，请稍候……";

// The default error box's text for a failure that carries no message.
inline constexpr std::string_view kUnknownFailure = "发生未知错误";

}  // namespace window
