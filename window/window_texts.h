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
inline constexpr std::string_view kStatusToolTip =
    "单击此处或按 Ctrl+I 查看未导入的数据和提示";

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

// The default error box's text for a failure that carries no message.
inline constexpr std::string_view kUnknownFailure = "发生未知错误";

}  // namespace window
