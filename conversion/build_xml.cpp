#include "conversion/build_xml.h"

#include <cctype>

#include "conversion/check_field.h"
#include "conversion/field_tags.h"
#include "conversion/strip_blanks.h"
#include "conversion/texts.h"
#include "text/failure.h"

namespace conversion {
namespace {

void AppendEscaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
}

[[noreturn]] void ThrowListIndex(int index) {
  std::string message(kListIndexOutOfBounds);
  message.replace(message.find("%d"), 2, std::to_string(index));
  throw text::Failure(message);
}

}  // namespace

std::string EscapeMarkup(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  AppendEscaped(out, value);
  return out;
}

std::vector<std::string> BuildXML(const RecordTable& table, int current_year) {
  ErrorList errors;
  IdCardList id_cards;
  std::vector<std::string> lines;
  const int rows = table.RowCount();
  const int columns = table.ColumnCount();
  lines.reserve(static_cast<size_t>(rows) + 4);
  lines.emplace_back(kXmlDeclaration);
  lines.emplace_back(kExamInfoOpen);
  lines.emplace_back(kExamScoreOpen);
  errors.emplace_back(kReportHeading);

  std::string cleaned;
  for (int r = 1; r < rows; ++r) {
    std::string record(kRecordOpen);
    for (int c = 0; c < columns; ++c) {
      cleaned = StripBlanks(table.Cell(c, r));
      const std::string_view converted =
          CheckFieldView(cleaned, r + 1, c + 1, errors, id_cards, current_year);
      if (c == 2) id_cards.Append(std::string(converted));
      if (c >= static_cast<int>(kFieldTags.size())) ThrowListIndex(c);
      const std::string_view tag = kFieldTags[c];
      record.push_back('<');
      record += tag;
      record.push_back('>');
      AppendEscaped(record, converted);
      record += "</";
      record += tag;
      record.push_back('>');
    }
    record += kRecordClose;
    lines.push_back(std::move(record));
  }
  lines.emplace_back(kExamScoreClose);
  lines.emplace_back(kExamInfoClose);

  if (errors.size() > 1) return errors;
  return lines;
}

bool IsXmlDocument(const std::vector<std::string>& lines) {
  if (lines.empty() || lines[0].size() != kXmlDeclaration.size()) return false;
  for (size_t i = 0; i < kXmlDeclaration.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(lines[0][i])) !=
        std::tolower(static_cast<unsigned char>(kXmlDeclaration[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace conversion
