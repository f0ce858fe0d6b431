#include "import/messages.h"

#include <cstdio>

#include "conversion/texts.h"

namespace importer {
namespace {

// Line breaks would split the message box's one line.
std::string OneLine(std::string s) {
  for (char& c : s) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return s;
}

std::string Quoted(const std::string& path) { return "“" + path + "”"; }

// Bytes as the user reads them: "3.0 GB", "512 MB", "2 GB".
std::string Size(long long bytes) {
  constexpr long long kGb = 1LL << 30;
  constexpr long long kMb = 1LL << 20;
  char buffer[32];
  if (bytes >= kGb) {
    if (bytes % kGb == 0) {
      std::snprintf(buffer, sizeof buffer, "%lld GB", bytes / kGb);
    } else {
      std::snprintf(buffer, sizeof buffer, "%.1f GB",
                    static_cast<double>(bytes) / static_cast<double>(kGb));
    }
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld MB", (bytes + kMb - 1) / kMb);
  }
  return buffer;
}

std::string WithDetail(std::string head, const std::string& detail) {
  if (!detail.empty()) head += "：" + detail;
  return OneLine(std::move(head));
}

}  // namespace

std::string CannotOpenMessage(const std::string& path,
                              const std::string& reason) {
  return WithDetail("无法打开文件" + Quoted(path), reason);
}

std::string FileTooLargeMessage(const std::string& path, long long size,
                                long long limit) {
  return ReadErrorMessage(
      path, ReadError(ReadProblem::kTooLarge,
                      std::string(kFileSizeDetail) + Size(size) +
                          std::string(kFileLimitDetail) + Size(limit)));
}

std::string ReadErrorMessage(const std::string& path, const ReadError& error) {
  const std::string file = "文件" + Quoted(path);
  const std::string detail = error.what();
  switch (error.problem()) {
    case ReadProblem::kNotWorkbook:
      return WithDetail(file + "不是本工具能读取的工作簿", detail);
    case ReadProblem::kDamaged:
      return WithDetail(file + "已损坏", detail);
    case ReadProblem::kEncrypted:
      return WithDetail(file + "已加密，无法读取", detail);
    case ReadProblem::kTooOld:
      return WithDetail(file + "的格式过旧，不受支持", detail);
    case ReadProblem::kNoWorksheet:
      return WithDetail(file + "中没有工作表", detail);
    case ReadProblem::kTooLarge:
      return WithDetail(file + "超出本工具能读取的范围", detail);
    case ReadProblem::kNoSuchSheet:
      return WithDetail(file + "中没有要读取的工作表", detail);
  }
  return WithDetail(file + "无法读取", detail);
}

std::string OutOfMemoryMessage(const std::string& path) {
  return OneLine(conversion::WithPath(conversion::kOutOfMemoryReading, path));
}

}  // namespace importer
