#include "text/codepage.h"

#include <map>
#include <memory>

#include "text/iconv_converter.h"
#include "text/utf8.h"

namespace text {
namespace {

// iconv's name for a Windows code page number.
std::string IconvName(int codepage) {
  switch (codepage) {
    case 936:
      return "GBK";
    case 10000:
    case 32768:  // old Macintosh files write this for Mac Roman
      return "MACINTOSH";
    case 10001:
      return "SHIFT_JIS";
    case 10004:
      return "MAC-ARABIC";
    case 10006:
      return "MAC-GREEK";
    case 10007:
      return "MAC-CYRILLIC";
    case 10029:
      return "MAC-CENTRALEUROPE";
    case 10079:
      return "MAC-ICELAND";
    case 10081:
      return "MAC-TURKISH";
    case 20127:
      return "ASCII";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 28591:
      return "ISO-8859-1";
    case 65001:
      return "UTF-8";
    default:
      return "CP" + std::to_string(codepage);
  }
}

}  // namespace

std::optional<std::string> DecodeCodePage(std::string_view bytes, int codepage) {
  if (codepage == 1200) return Utf16LeToUtf8(bytes);
  thread_local std::map<int, std::unique_ptr<IconvConverter>> converters;
  auto& slot = converters[codepage];
  if (!slot) {
    slot = std::make_unique<IconvConverter>("UTF-8", IconvName(codepage).c_str());
  }
  if (!slot->ok()) return std::nullopt;
  return slot->ConvertLenient(bytes, "\xEF\xBF\xBD");
}

}  // namespace text
