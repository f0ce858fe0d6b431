#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>

#include "base/system_codepage.h"

namespace base {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// iconv's name for a Windows code page number.
std::string IconvName(int codepage) {
  switch (codepage) {
    case 10000:
    case 32768:  // old Macintosh files write this for Mac Roman
      return "MACINTOSH";
    case 10001:
      return "SHIFT_JIS";
    case 10007:
      return "MAC-CYRILLIC";
    case 10029:
      return "MAC-CENTRALEUROPE";
    case 10079:
      return "MAC-IS";
    case 20866:
      return "KOI8-R";
    case 20932:
      return "EUC-JP";
    case 21866:
      return "KOI8-U";
    case 28603:
      return "ISO-8859-13";
    case 28605:
      return "ISO-8859-15";
    default:
      if (codepage >= 28591 && codepage <= 28599) {
        return "ISO-8859-" + std::to_string(codepage - 28590);
      }
      return "CP" + std::to_string(codepage);
  }
}

// One iconv converter to UTF-8, open for the life of its thread.
class Converter {
 public:
  explicit Converter(const std::string& from) {
    const iconv_t h = iconv_open("UTF-8", from.c_str());
    handle_ = h == reinterpret_cast<iconv_t>(-1) ? nullptr : h;
  }
  ~Converter() {
    if (handle_ != nullptr) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return handle_ != nullptr; }

  // Converts all of `in`, writing kReplacement for each byte that starts a
  // sequence iconv refuses or that the end cuts short.
  std::string ConvertLenient(std::string_view in) {
    std::string out;
    out.reserve(in.size() * 3 / 2);
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    while (!in.empty()) {
      const size_t used = Run(in, out);
      in.remove_prefix(used);
      if (in.empty()) break;
      out.append(kReplacement);
      in.remove_prefix(1);
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  // Converts `in` into `out` up to the first sequence iconv refuses; returns
  // the number of bytes consumed (in.size() when all went through).
  size_t Run(std::string_view in, std::string& out) {
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buffer[4096];
    bool failed = false;
    while (src_left > 0) {
      char* dst = buffer;
      size_t dst_left = sizeof buffer;
      const size_t rc = iconv(handle_, &src, &src_left, &dst, &dst_left);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
        failed = true;
        break;
      }
    }
    if (!failed) {
      char* dst = buffer;
      size_t dst_left = sizeof buffer;
      iconv(handle_, nullptr, nullptr, &dst, &dst_left);
      out.append(buffer, static_cast<size_t>(dst - buffer));
    }
    return in.size() - src_left;
  }

  iconv_t handle_;
};

}  // namespace

std::optional<std::string> SystemDecodeCodePage(std::string_view bytes,
                                                int codepage) {
  thread_local std::map<int, std::unique_ptr<Converter> > converters;
  auto& slot = converters[codepage];
  if (!slot) slot = std::make_unique<Converter>(IconvName(codepage));
  if (!slot->ok()) return std::nullopt;
  return slot->ConvertLenient(bytes);
}

}  // namespace base
