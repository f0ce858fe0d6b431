#pragma once

#include <xlsxwriter.h>

namespace exporter {

// The functions of libxlsxwriter that the workbooks here are written
// with, found in the library when the first workbook is written: a
// program that writes none never loads it (nor what it brings).
struct XlsxLibrary {
  decltype(&::workbook_new_opt) workbook_new_opt;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet;
  decltype(&::workbook_add_format) workbook_add_format;
  decltype(&::workbook_close) workbook_close;
  decltype(&::workbook_set_custom_property_string)
      workbook_set_custom_property_string;
  decltype(&::workbook_set_properties) workbook_set_properties;
  decltype(&::format_set_bg_color) format_set_bg_color;
  decltype(&::format_set_pattern) format_set_pattern;
  decltype(&::format_set_num_format) format_set_num_format;
  decltype(&::format_set_bold) format_set_bold;
  decltype(&::format_set_font_color) format_set_font_color;
  decltype(&::format_set_text_wrap) format_set_text_wrap;
  decltype(&::format_set_underline) format_set_underline;
  decltype(&::format_set_align) format_set_align;
  decltype(&::worksheet_write_string) worksheet_write_string;
  decltype(&::worksheet_write_number) worksheet_write_number;
  decltype(&::worksheet_write_comment_opt) worksheet_write_comment_opt;
  decltype(&::worksheet_write_url_opt) worksheet_write_url_opt;
  decltype(&::worksheet_set_column) worksheet_set_column;
  decltype(&::worksheet_freeze_panes) worksheet_freeze_panes;
  decltype(&::worksheet_autofilter) worksheet_autofilter;
  decltype(&::worksheet_data_validation_range) worksheet_data_validation_range;
  decltype(&::worksheet_hide) worksheet_hide;
  decltype(&::worksheet_activate) worksheet_activate;
  decltype(&::lxw_strerror) lxw_strerror;
};

// The library's functions, loaded at the first call. Throws base::Failure
// saying what could not be loaded when the library or one of its
// functions is missing.
const XlsxLibrary& Xlsx();

}  // namespace exporter
