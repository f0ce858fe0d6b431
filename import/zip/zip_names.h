#pragma once

// The names of zip entries as the program gives them: UTF-8, whatever the
// archive's writer stored.

#include <optional>
#include <string>
#include <string_view>

namespace importer::zipnames {

// Whether `raw` reads as UTF-8 (plain ASCII included); a name with control
// characters other than tab and line ends does not.
bool IsUtf8(std::string_view raw);

// The name of an entry stored as `raw`: as it is when flagged UTF-8 or when
// it reads as UTF-8, otherwise taken as code page 437. The Unicode path
// field (`unicode_path`) stands in for it when its checksum matches `raw`.
// The name ends at its first NUL.
std::string EntryName(std::string_view raw, bool flagged_utf8,
                      std::optional<std::string_view> unicode_path);

}  // namespace importer::zipnames
