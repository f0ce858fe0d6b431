/*
 * Builds the one-line messages shown for a file that cannot be opened or read. The public
 * functions pick a fixed text for the kind of failure and join it to the quoted path and an
 * optional detail. NotOpenedMessage ends in CannotOpenMessage and FileTooLargeMessage in
 * ReadErrorMessage, so the wording is kept in one place, and each message passes through OneLine
 * last.
 */
#include "import/messages.h"

#include <cstdio>

#include "base/system_error.h"
#include "conversion/texts.h"
#include "import/import_texts.h"

namespace importer {
namespace {

// Line breaks would split the message box's one line.
std::string OneLine(std::string s) {
  // Replaces byte for byte, so "\r\n" becomes two blanks. UTF-8 text stays whole, since these
  // bytes never occur inside a longer character.
  for (char& c : s) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return s;
}

std::string Quoted(const std::string& path) {
  return std::string(kQuoteOpen) + path + std::string(kQuoteClose);
}

// Bytes as the user reads them: "3.0 GB", "512 MB", "2 GB".
std::string Size(long long bytes) {
  constexpr long long kGb = 1LL << 30;
  constexpr long long kMb = 1LL << 20;
  char buffer[32];
  if (bytes >= kGb) {
    // An exact multiple is written without decimals, as a limit usually is; a file one byte above
    // 2 GB reads "2.0 GB".
    if (bytes % kGb == 0) {
      std::snprintf(buffer, sizeof buffer, "%lld GB", bytes / kGb);
    } else {
      std::snprintf(buffer, sizeof buffer, "%.1f GB",
                    static_cast<double>(bytes) / static_cast<double>(kGb));
    }
  } else {
    // Rounds up, so that a single byte shows as 1 MB and not as 0 MB.
    std::snprintf(buffer, sizeof buffer, "%lld MB", (bytes + kMb - 1) / kMb);
  }
  return buffer;
}

// An empty detail leaves out the separator too, so the message does not end in one.
std::string WithDetail(std::string head, const std::string& detail) {
  if (!detail.empty()) head += std::string(kDetailSeparator) + detail;
  return OneLine(std::move(head));
}

}  // namespace

std::string CannotOpenMessage(const std::string& path,
                              const std::string& reason) {
  return WithDetail(std::string(kCannotOpenHead) + Quoted(path), reason);
}

std::string NotOpenedMessage(const std::string& path,
                             const base::PathInfo& refused) {
  switch (refused.kind) {
    case base::PathKind::kFolder:
      return CannotOpenMessage(path, std::string(kFolderReason));
    case base::PathKind::kPipe:
      return CannotOpenMessage(path, std::string(kPipeReason));
    case base::PathKind::kDevice:
      return CannotOpenMessage(path, std::string(kDeviceReason));
    case base::PathKind::kBrokenLink:
      return CannotOpenMessage(path, std::string(kBrokenLinkReason));
    case base::PathKind::kLinkLoop:
      return CannotOpenMessage(path, std::string(kLinkLoopReason));
    // These kinds have no text of their own and fall to the system's reason below.
    case base::PathKind::kRegular:
    case base::PathKind::kMissing:
    case base::PathKind::kUnreadable:
      break;
  }
  return CannotOpenMessage(path, base::ErrorReason(refused.error));
}

std::string FileTooLargeMessage(const std::string& path, long long size,
                                long long limit) {
  // Goes by way of a ReadError so that the file gets the same wording as one a reader finds too
  // large.
  return ReadErrorMessage(
      path, ReadError(ReadProblem::kTooLarge,
                      std::string(kFileSizeDetail) + Size(size) +
                          std::string(kFileLimitDetail) + Size(limit)));
}

std::string ReadErrorMessage(const std::string& path, const ReadError& error) {
  const std::string file = std::string(kFileHead) + Quoted(path);
  const std::string detail = error.what();
  switch (error.problem()) {
    case ReadProblem::kNotWorkbook:
      return WithDetail(file + std::string(kNotWorkbookTail), detail);
    case ReadProblem::kDamaged:
      return WithDetail(file + std::string(kDamagedTail), detail);
    case ReadProblem::kEncrypted:
      return WithDetail(file + std::string(kEncryptedTail), detail);
    case ReadProblem::kTooOld:
      return WithDetail(file + std::string(kTooOldTail), detail);
    case ReadProblem::kNoWorksheet:
      return WithDetail(file + std::string(kNoWorksheetTail), detail);
    case ReadProblem::kTooLarge:
      return WithDetail(file + std::string(kTooLargeTail), detail);
    case ReadProblem::kNoSuchSheet:
      return WithDetail(file + std::string(kNoSuchSheetTail), detail);
  }
  // Reached only by a value outside the cases above; the switch has no default, so compilers can
  // warn when a new problem is not handled.
  return WithDetail(file + std::string(kUnreadableTail), detail);
}

std::string OutOfMemoryMessage(const std::string& path) {
  return OneLine(conversion::WithPath(conversion::kOutOfMemoryReading, path));
}

}  // namespace importer
