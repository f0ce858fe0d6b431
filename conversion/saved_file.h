#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace conversion {

// The bytes of the saved file: every line in GBK followed by CR LF, no
// byte-order mark (see text::Utf8ToGbkForXml for characters GBK lacks).
std::string SavedFileBytes(const std::vector<std::string>& lines);

// `chosen` with ".xml" appended unless it already ends in ".xml", letter
// case ignored.
std::string WithXmlSuffix(std::string_view chosen);

// Writes `bytes` to `path` atomically: into a temporary file beside it that
// replaces `path` only once everything was written. On failure an existing
// file is left as it was, no temporary file remains, and text::Failure is
// thrown with "Cannot create file ..." or "Stream write error".
void WriteFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace conversion
