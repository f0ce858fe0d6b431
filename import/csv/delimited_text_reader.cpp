// Delimited text (CSV and tab-separated), as spreadsheets save it.

#include "import/csv/delimited_text_reader.h"

#include <algorithm>
#include <optional>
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

// The 1-based number of the first line of `s` for which `valid` fails; 0
// when every line passes. A GBK character never spans a line end (its
// second byte is 0x40 or above), nor does a UTF-8 one.
template <typename Valid>
size_t FirstFailingLine(std::string_view s, Valid valid) {
  size_t line = 1;
  while (!s.empty()) {
    const size_t end = std::min(s.find('\n'), s.size());
    if (!valid(s.substr(0, end))) return line;
    s.remove_prefix(std::min(end + 1, s.size()));
    ++line;
  }
  return 0;
}

// The failure of text that is neither UTF-8 nor GBK. It names the line
// where the later of the two readings first fails, which is the damaged
// line of a file in either encoding.
ReadError NotUtf8NorGbk(std::string_view body) {
  const size_t utf8 = FirstFailingLine(
      body, [](std::string_view l) { return text::IsValidUtf8(l); });
  const size_t gbk = FirstFailingLine(
      body, [](std::string_view l) { return text::GbkToUtf8(l).has_value(); });
  const size_t line = std::max(utf8, gbk);
  std::string detail(kNotUtf8NorGbkDetail);
  if (line > 0) detail += "（" + LineText(line) + "）";
  return ReadError(ReadProblem::kNotWorkbook, detail);
}

// The text as UTF-8, in `converted` unless it is the file's own bytes:
// UTF-16 by its byte-order mark, UTF-8 when valid, otherwise GBK, as
// Chinese spreadsheets save text files. Checked and decoded in steps, so
// that `passed` learns of the bytes left behind; a GBK or UTF-16 file is
// passed whole once its copy is made.
std::string_view DecodeText(std::string_view bytes, std::string& converted,
                            const PassedBytes& passed) {
  auto passed_all = [&] {
    if (passed) passed(bytes.size());
  };
  if (bytes.substr(0, 2) == "\xFF\xFE") {
    converted = text::Utf16LeToUtf8(bytes.substr(2));
    passed_all();
    return converted;
  }
  if (bytes.substr(0, 2) == "\xFE\xFF") {
    converted = text::Utf16LeToUtf8(SwapBytePairs(bytes.substr(2)));
    passed_all();
    return converted;
  }
  const std::string_view body = text::StripUtf8Bom(bytes);
  const size_t offset = static_cast<size_t>(body.data() - bytes.data());
  // Neither encoding has a character that spans a line end, so each step
  // reads as it would within the whole.
  if (EachTextStep(body, offset, passed, [](std::string_view step) {
        return text::IsValidUtf8(step);
      })) {
    return body;
  }
  const bool gbk =
      EachTextStep(body, offset, passed, [&](std::string_view step) {
        std::optional<std::string> utf8 = text::GbkToUtf8(step);
        if (!utf8) return false;
        converted += *utf8;
        return true;
      });
  if (gbk) return converted;
  throw NotUtf8NorGbk(body);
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

// Line ends: LF, CR LF or a lone CR. Returns how many bytes the one at
// `i` takes, 0 when there is none.
size_t LineEndAt(std::string_view s, size_t i) {
  if (s[i] == '\n') return 1;
  if (s[i] != '\r') return 0;
  return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
}

}  // namespace

void ReadDelimitedText(std::string_view bytes, CellSink& sink,
                       const SheetChoice& choice, const PassedBytes& passed) {
  // A text file is one worksheet, without a name.
  if (!choice.IsFirst()) ChosenSheet(choice, std::vector<std::string>(1));
  std::string converted;
  const std::string_view s = DecodeText(bytes, converted, passed);
  // The cells own their texts: the file's bytes behind the scan are told
  // passed every step. A decoded copy was passed whole as it was made.
  const bool own_bytes = passed && s.data() != converted.data();
  const size_t offset =
      own_bytes ? static_cast<size_t>(s.data() - bytes.data()) : 0;
  size_t next_passed = kPassedStep;
  const char separator = DetectSeparator(s);
  uint32_t row = 1;
  uint32_t column = 1;
  size_t line = 1;  // of the file, which a quoted line break does not end
  std::string field;
  bool field_started = false;  // something of the current line was read
  auto emit = [&] {
    // A NUL ends a cell's text, as it ends every text the import reads.
    if (const size_t nul = field.find('\0'); nul != std::string::npos)
      field.resize(nul);
    if (!field.empty()) {
      if (row > kMaxRows) {
        throw ReadError(ReadProblem::kTooLarge,
                        LineText(row) + std::string(kBeyondRowsDetail) +
                            std::to_string(kMaxRows) + std::string(kRowsTail));
      }
      if (column > kMaxColumns) {
        throw ReadError(
            ReadProblem::kTooLarge,
            PositionText(row, column) + std::string(kBeyondRowsDetail) +
                std::to_string(kMaxColumns) + std::string(kColumnsTail));
      }
      sink.Put(row, column, CellValue::Text(std::move(field)));
    }
    field.clear();
  };
  size_t i = 0;
  while (i < s.size()) {
    if (own_bytes && i >= next_passed) {
      passed(offset + i);
      next_passed = i + kPassedStep;
    }
    const char c = s[i];
    if (c == '"' && field.empty()) {
      // A quoted field: "" stands for one quote; separators and line breaks
      // inside belong to the field. Text after the closing quote is kept.
      field_started = true;
      const size_t opened_on = line;
      bool closed = false;
      ++i;
      while (i < s.size()) {
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        if (const size_t n = LineEndAt(s, i); n > 0) {
          ++line;
          field.append(s, i, n);
          i += n;
          continue;
        }
        field.push_back(s[i++]);
      }
      // Without its closing quote the field would swallow every line after
      // it: the file is broken, and the records in it must not vanish.
      if (!closed) {
        throw ReadError(
            ReadProblem::kDamaged,
            LineText(opened_on) + std::string(kUnclosedQuoteDetail));
      }
      continue;
    }
    if (c == separator) {
      emit();
      ++column;
      field_started = true;
      ++i;
    } else if (const size_t n = LineEndAt(s, i); n > 0) {
      emit();
      ++row;
      ++line;
      column = 1;
      field_started = false;
      i += n;
    } else {
      field.push_back(c);
      field_started = true;
      ++i;
    }
  }
  if (field_started) emit();
}

}  // namespace importer
