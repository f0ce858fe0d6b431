#include "export/xlsx_library.h"

#include <mutex>
#include <string>

#include "base/failure.h"
#include "base/shared_library.h"
#include "export/export_texts.h"

namespace exporter {
namespace {

template <typename F>
void Find(const base::SharedLibrary& library, const char* name, F& function,
          std::string& problem) {
  function = reinterpret_cast<F>(library.Find(name));
  if (function == nullptr && problem.empty()) problem = name;
}

struct Loaded {
  XlsxLibrary functions{};
  std::string problem;  // why they could not be had, empty when they were
};

const Loaded& Load() {
  static Loaded loaded;
  static std::once_flag once;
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
#define E2X_FIND(function) Find(library, #function, f.function, missing)
    E2X_FIND(workbook_new_opt);
    E2X_FIND(workbook_add_worksheet);
    E2X_FIND(workbook_add_format);
    E2X_FIND(workbook_close);
    E2X_FIND(workbook_set_custom_property_string);
    E2X_FIND(workbook_set_properties);
    E2X_FIND(format_set_bg_color);
    E2X_FIND(format_set_pattern);
    E2X_FIND(format_set_num_format);
    E2X_FIND(format_set_bold);
    E2X_FIND(format_set_font_color);
    E2X_FIND(format_set_text_wrap);
    E2X_FIND(format_set_underline);
    E2X_FIND(format_set_align);
    E2X_FIND(worksheet_write_string);
    E2X_FIND(worksheet_write_number);
    E2X_FIND(worksheet_write_comment_opt);
    E2X_FIND(worksheet_write_url_opt);
    E2X_FIND(worksheet_set_column);
    E2X_FIND(worksheet_freeze_panes);
    E2X_FIND(worksheet_autofilter);
    E2X_FIND(worksheet_data_validation_range);
    E2X_FIND(worksheet_hide);
    E2X_FIND(worksheet_activate);
    E2X_FIND(lxw_strerror);
#undef E2X_FIND
    if (!missing.empty()) {
      loaded.problem = std::string(name) + " 中没有 " + missing;
    }
  });
  return loaded;
}

}  // namespace

const XlsxLibrary& Xlsx() {
  const Loaded& loaded = Load();
  if (!loaded.problem.empty()) {
    throw base::Failure(std::string(kLibraryMissing) + "（" + loaded.problem +
                        "）");
  }
  return loaded.functions;
}

}  // namespace exporter
