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
    "Execl (*.xls *.xlsx *.xlsm *.et)";
inline constexpr std::string_view kOpenFilterText = "CSV (*.csv *.txt)";
inline constexpr std::string_view kOpenFilterAll = "所有文件 (*)";
inline constexpr std::string_view kSaveFilter = "XML(*.xml)";

// The busy dialog shown while a command takes longer than a moment.
inline constexpr std::string_view kBusyReading = "正在读取工作簿，请稍候……";
inline constexpr std::string_view kBusyChecking = "正在生成并校验，请稍候……";

// The default error box's text for a failure that carries no message.
inline constexpr std::string_view kUnknownFailure = "发生未知错误";

}  // namespace window
