/*
 * Builds a workbook in two stages: libxlsxwriter writes it under a random temporary name in the
 * target's folder, then its bytes are copied through AtomicFileWriter to the real name. The
 * library is reached through Xlsx(), and CheckXlsx turns its error codes into a base::Failure that
 * carries the path. MarkOwnSheets needs a workbook that is still open, so it belongs inside the
 * fill callback.
 */
#include "export/xlsx_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "base/failure.h"
#include "conversion/own_workbook.h"
#include "conversion/saved_file.h"
#include "conversion/texts.h"
#include "export/export_texts.h"

namespace exporter {
namespace {

// "out/a.xlsx" gives "out", "a.xlsx" gives ".", and "/a.xlsx" keeps the "/", since an empty string
// would not name the root.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

// A name beside `path` that no other writer picks.
std::string TemporaryBeside(const std::string& path) {
  std::random_device random;
  std::uniform_int_distribution<unsigned long long> digits;
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%016llx.tmp", digits(random));
  return path + tail;
}

// The file system's path of a UTF-8 name (on Windows not the ANSI code
// page's reading of its bytes).
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The error_code overload does not throw when the removal fails, so the failure that led here
// still reaches the caller.
void RemoveQuietly(const std::string& utf8) {
  std::error_code ignored;
  std::filesystem::remove(PathOf(utf8), ignored);
}

[[noreturn]] void Fail(const std::string& path, std::string_view why) {
  throw base::Failure(conversion::WithPath(kCannotWriteWorkbook, path) +
                      std::string(why));
}

}  // namespace

void CheckXlsx(lxw_error error, const std::string& path) {
  if (error == LXW_NO_ERROR) return;
  Fail(path, Xlsx().lxw_strerror(error));
}

void MarkOwnSheets(lxw_workbook* workbook, const std::string& own,
                   const std::string& path) {
  const XlsxLibrary& x = Xlsx();
  const std::string name(conversion::kOwnSheetsProperty);
  CheckXlsx(x.workbook_set_custom_property_string(workbook, name.c_str(),
                                                  own.c_str()),
            path);
  std::string keywords = name + conversion::kOwnSheetsKeywordMark + own;
  lxw_doc_properties properties{};
  properties.keywords = keywords.data();
  CheckXlsx(x.workbook_set_properties(workbook, &properties), path);
}

std::string_view CutToCharacters(std::string_view text, size_t limit,
                                 bool* cut) {
  if (cut != nullptr) *cut = false;
  // A character takes at least one byte, so text of no more than limit bytes fits without
  // counting.
  if (text.size() <= limit) return text;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) are skipped, so a character counts at its first byte. With
    // limit 2, "中文a" counts at bytes 0 and 3 and is cut at byte 6, keeping "中文".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == limit) {
      if (cut != nullptr) *cut = true;
      return text.substr(0, i);
    }
  }
  return text;
}

void WriteXlsxFile(const std::string& path, bool constant_memory,
                   const std::function<void(lxw_workbook*)>& fill) {
  const XlsxLibrary& x = Xlsx();
  const std::string temporary = TemporaryBeside(path);
  std::string folder = FolderOf(path);
  {
    // The library tells a file it cannot create on standard error, in its
    // own words; a name that cannot be made is told here instead.
    errno = 0;
    // Leaves an empty file under the temporary name, which the later exits remove; the scope
    // closes it before the library opens the same name.
    std::ofstream probe(PathOf(temporary), std::ios::binary);
    if (!probe) {
      // Saved first, as building the message may change errno.
      const int error = errno;
      std::string message(conversion::kCannotCreateFile);
      message.replace(message.find("%s"), 2, path);
      // Searched from the end, as the path just put in may itself contain "%s".
      message.replace(message.rfind("%s"), 2,
                      error != 0 ? std::strerror(error) : "");
      throw base::Failure(message);
    }
  }
  lxw_workbook_options options{};
  options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
  options.tmpdir = folder.data();
  options.use_zip64 = LXW_FALSE;
  lxw_workbook* workbook = x.workbook_new_opt(temporary.c_str(), &options);
  if (workbook == nullptr) {
    RemoveQuietly(temporary);
    Fail(path, conversion::kStreamWriteError);
  }
  try {
    fill(workbook);
  } catch (...) {
    // Closing is the only way to free it; what it wrote goes.
    x.workbook_close(workbook);
    RemoveQuietly(temporary);
    throw;
  }
  const lxw_error closed = x.workbook_close(workbook);
  if (closed != LXW_NO_ERROR) {
    RemoveQuietly(temporary);
    Fail(path, x.lxw_strerror(closed));
  }
  // Copied in pieces: a large workbook is not held whole beside what the
  // caller still holds.
  try {
    std::ifstream in(PathOf(temporary), std::ios::binary);
    if (!in) Fail(path, conversion::kStreamWriteError);
    conversion::AtomicFileWriter out(path);
    std::string piece(size_t{1} << 20, '\0');
    while (in) {
      in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      // The last read falls short and sets eof, but gcount still gives its bytes: a file of 2.5
      // MiB goes out as 1, 1 and 0.5 MiB.
      out.Write(
          std::string_view(piece.data(), static_cast<size_t>(in.gcount())));
    }
    // A read error ends the loop too; without this check a truncated copy would be committed.
    if (!in.eof()) Fail(path, conversion::kStreamWriteError);
    out.Commit();
  } catch (...) {
    RemoveQuietly(temporary);
    throw;
  }
  RemoveQuietly(temporary);
}

}  // namespace exporter
