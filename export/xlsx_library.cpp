/*
 * Fills one process-wide table of libxlsxwriter function pointers and hands it out through Xlsx().
 * A single macro list names the functions, and each build expands it in its own way: with
 * E2X_XLSXWRITER_LINKED to addresses the linker resolves, otherwise to lookups by name in a shared
 * library opened at run time. A failed load is kept as text in Loaded, which Xlsx() turns into
 * base::Failure.
 */
#include "export/xlsx_library.h"

#include <mutex>
#include <string>

#include "base/failure.h"
#include "base/shared_library.h"
#include "export/export_texts.h"

namespace exporter {
namespace {

template <typename F>
[[maybe_unused]] void Find(const base::SharedLibrary& library, const char* name,
                           F& function, std::string& problem) {
  function = reinterpret_cast<F>(library.Find(name));
  // Keeps the first missing name only; the lookups after it still run.
  if (function == nullptr && problem.empty()) problem = name;
}

struct Loaded {
  XlsxLibrary functions{};
  std::string problem;  // why they could not be had, empty when they were
};

// Every function of XlsxLibrary, as F(name).
// clang-format off
#define E2X_XLSX_FUNCTIONS(F) \
  F(workbook_new_opt) \
  F(workbook_add_worksheet) \
  F(workbook_add_format) \
  F(workbook_close) \
  F(workbook_set_custom_property_string) \
  F(workbook_set_properties) \
  F(format_set_bg_color) \
  F(format_set_pattern) \
  F(format_set_num_format) \
  F(format_set_bold) \
  F(format_set_font_color) \
  F(format_set_text_wrap) \
  F(format_set_underline) \
  F(format_set_align) \
  F(worksheet_write_string) \
  F(worksheet_write_number) \
  F(worksheet_write_comment_opt) \
  F(worksheet_write_url_opt) \
  F(worksheet_set_column) \
  F(worksheet_freeze_panes) \
  F(worksheet_autofilter) \
  F(worksheet_data_validation_range) \
  F(worksheet_hide) \
  F(worksheet_activate) \
  F(lxw_strerror)
// clang-format on

#ifdef E2X_XLSXWRITER_LINKED

// Linked in: the functions are the library's own.
const Loaded& Load() {
  static const Loaded loaded = [] {
    Loaded linked;
    XlsxLibrary& f = linked.functions;
#define E2X_TAKE(function) f.function = &::function;
    E2X_XLSX_FUNCTIONS(E2X_TAKE)
#undef E2X_TAKE
    return linked;
  }();
  return loaded;
}

#else

const Loaded& Load() {
  static Loaded loaded;
  static std::once_flag once;
  // The body returns normally even when loading fails, so it counts as done: the problem stays and
  // no later call tries again.
  std::call_once(once, [] {
    const char* name =
        base::LibraryFileName("libxlsxwriter.so.4", "libxlsxwriter.dll");
    // Kept for the life of the process: its functions are held above.
    static base::SharedLibrary library(name);
    if (!library.Loaded()) {
      loaded.problem = library.Problem();
      return;
    }
    XlsxLibrary& f = loaded.functions;
    std::string missing;
// The field name doubles as the symbol looked up: workbook_close becomes Find(library,
// "workbook_close", f.workbook_close, missing).
#define E2X_FIND(function) Find(library, #function, f.function, missing);
    E2X_XLSX_FUNCTIONS(E2X_FIND)
#undef E2X_FIND
    if (!missing.empty()) {
      loaded.problem = std::string(name) + " 中没有 " + missing;
    }
  });
  return loaded;
}

#endif

}  // namespace

const XlsxLibrary& Xlsx() {
  const Loaded& loaded = Load();
  // Checked at each call, so after a failed load every caller gets the Failure rather than a table
  // with null pointers.
  if (!loaded.problem.empty()) {
    throw base::Failure(std::string(kLibraryMissing) + "（" + loaded.problem +
                        "）");
  }
  return loaded.functions;
}

}  // namespace exporter
