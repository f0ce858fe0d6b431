#pragma once

#include <string_view>

namespace base {

// The reasons ErrorReason gives after a system error, each written once.
inline constexpr std::string_view kReasonNotFound = "文件或文件夹不存在";
inline constexpr std::string_view kReasonNoPermission = "没有访问权限";
inline constexpr std::string_view kReasonDiskFull = "磁盘空间已满";
inline constexpr std::string_view kReasonReadOnly = "磁盘是只读的，不能写入";
inline constexpr std::string_view kReasonIsFolder = "这是一个文件夹，不是文件";
inline constexpr std::string_view kReasonNotFolder = "路径中的某一级不是文件夹";
inline constexpr std::string_view kReasonNameTooLong = "文件名过长";

}  // namespace base
