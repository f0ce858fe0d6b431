#pragma once

#include <string_view>

namespace importer {

// The texts of the import's failures, each written once. A message names
// the file between quotes, then says what failed, then, after kDetailSeparator,
// the detail (the system's reason, or what the reader found).

inline constexpr std::string_view kQuoteOpen = "“";
inline constexpr std::string_view kQuoteClose = "”";
inline constexpr std::string_view kDetailSeparator = "：";

// "无法打开文件“NAME”".
inline constexpr std::string_view kCannotOpenHead = "无法打开文件";

// The reasons after kCannotOpenHead for a name that is no file to read.
inline constexpr std::string_view kFolderReason = "这是一个文件夹，不是文件";
inline constexpr std::string_view kPipeReason =
    "这是一个管道或套接字，不是文件";
inline constexpr std::string_view kDeviceReason = "这是一个设备，不是文件";
inline constexpr std::string_view kBrokenLinkReason =
    "这是一个符号链接，它指向的文件不存在";
inline constexpr std::string_view kLinkLoopReason =
    "符号链接绕成了循环或层数过多";

// "文件“NAME”" and what became of it.
inline constexpr std::string_view kFileHead = "文件";
inline constexpr std::string_view kNotWorkbookTail = "不是本工具能读取的工作簿";
inline constexpr std::string_view kDamagedTail = "已损坏";
inline constexpr std::string_view kEncryptedTail = "已加密，无法读取";
inline constexpr std::string_view kTooOldTail = "的格式过旧，不受支持";
inline constexpr std::string_view kNoWorksheetTail = "中没有工作表";
inline constexpr std::string_view kTooLargeTail = "超出本工具能读取的范围";
inline constexpr std::string_view kNoSuchSheetTail = "中没有要读取的工作表";
inline constexpr std::string_view kUnreadableTail = "无法读取";

// The reason for a file that another program shortened while it was read.
inline constexpr std::string_view kShortenedWhileRead =
    "文件在读取过程中被另一程序截短";

}  // namespace importer
