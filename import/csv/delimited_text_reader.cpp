// Delimited text (CSV and tab-separated), as spreadsheets save it.

#include "import/csv/delimited_text_reader.h"

#include <string>

#include "import/cells/read_error.h"
#include "text/gbk.h"
#include "text/utf8.h"

namespace importer {
namespace {

std::string SwapBytePairs(std::string_view bytes) {
  std::string out(bytes);
  for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

// The text as UTF-8: UTF-16 by its byte-order mark, UTF-8 when valid,
// otherwise GBK, as Chinese spreadsheets save text files.
std::string DecodeText(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE")
    return text::Utf16LeToUtf8(bytes.substr(2));
  if (bytes.substr(0, 2) == "\xFE\xFF") {
    return text::Utf16LeToUtf8(SwapBytePairs(bytes.substr(2)));
  }
  const std::string_view body = text::StripUtf8Bom(bytes);
  if (text::IsValidUtf8(body)) return std::string(body);
  if (auto gbk = text::GbkToUtf8(body)) return std::move(*gbk);
  throw ReadError(ReadProblem::kNotWorkbook,
                  "文本既不是 UTF-8 也不是 GBK 编码");
}

// Tab when the first line has more tabs than commas outside quotes.
char DetectSeparator(std::string_view s) {
  size_t tabs = 0;
  size_t commas = 0;
  bool quoted = false;
  for (const char c : s) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '\n' || c == '\r') break;
      if (c == '\t') ++tabs;
      if (c == ',') ++commas;
    }
  }
  return tabs > commas ? '\t' : ',';
}

}  // namespace

void ReadDelimitedText(std::string_view bytes, CellSink& sink) {
  const std::string content = DecodeText(bytes);
  const std::string_view s = content;
  const char separator = DetectSeparator(s);
  uint32_t row = 1;
  uint32_t column = 1;
  std::string field;
  bool field_started = false;  // something of the current line was read
  auto emit = [&] {
    if (!field.empty()) {
      if (row > kMaxRows || column > kMaxColumns) {
        throw ReadError(ReadProblem::kTooLarge,
                        "第" + std::to_string(row) + "行超出工作表的行数上限");
      }
      sink.Put(row, column, CellValue::Text(std::move(field)));
    }
    field.clear();
  };
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' && field.empty()) {
      // A quoted field: "" stands for one quote; separators and line breaks
      // inside belong to the field. Text after the closing quote is kept.
      field_started = true;
      ++i;
      while (i < s.size()) {
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(s[i++]);
      }
      continue;
    }
    if (c == separator) {
      emit();
      ++column;
      field_started = true;
      ++i;
    } else if (c == '\r' || c == '\n') {
      emit();
      ++row;
      column = 1;
      field_started = false;
      i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    } else {
      field.push_back(c);
      field_started = true;
      ++i;
    }
  }
  if (field_started) emit();
}

}  // namespace importer
