#include "text/system_codepage.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#else
#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#endif

#include "text/utf8.h"

namespace text {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

#ifdef _WIN32

// Code pages whose converter takes no flags and never refuses a byte.
bool TakesNoFlags(UINT codepage) {
  return codepage == 42 || (codepage >= 50220 && codepage <= 50229) ||
         (codepage >= 57002 && codepage <= 57011);
}

// Appends the UTF-8 of `bytes` converted whole; false when the converter
// refuses any of them (nothing is appended then).
bool AppendWhole(UINT codepage, std::string_view bytes, std::string& out) {
  if (bytes.empty()) return true;
  const DWORD flags = TakesNoFlags(codepage) ? 0 : MB_ERR_INVALID_CHARS;
  const int size = static_cast<int>(bytes.size());
  const int wide_len =
      MultiByteToWideChar(codepage, flags, bytes.data(), size, nullptr, 0);
  if (wide_len <= 0) return false;
  std::wstring wide(static_cast<size_t>(wide_len), L'\0');
  if (MultiByteToWideChar(codepage, flags, bytes.data(), size, wide.data(),
                          wide_len) != wide_len) {
    return false;
  }
  out += Utf16LeToUtf8(std::string_view(
      reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
  return true;
}

#else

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

#endif

}  // namespace

#ifdef _WIN32

std::optional<std::string> SystemDecodeCodePage(std::string_view bytes,
                                                int codepage) {
  if (codepage <= 0 || !IsValidCodePage(static_cast<UINT>(codepage))) {
    return std::nullopt;
  }
  const auto cp = static_cast<UINT>(codepage);
  // Pieces of a bounded size: the converter counts in int, and a refused
  // byte costs a character-by-character pass over its piece only.
  constexpr size_t kPiece = 64 * 1024;
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t piece = std::min(kPiece, bytes.size() - pos);
    // A piece may end inside a character: try it without its last bytes.
    bool done = false;
    for (size_t cut = 0; cut < 4 && cut < piece && !done; ++cut) {
      if (AppendWhole(cp, bytes.substr(pos, piece - cut), out)) {
        pos += piece - cut;
        done = true;
      }
    }
    if (done) continue;
    // Character by character: the shortest run of bytes the converter
    // takes, or a replacement for the first byte.
    const size_t end = pos + piece;
    while (pos < end) {
      size_t len = 1;
      while (len <= 4 && pos + len <= bytes.size() &&
             !AppendWhole(cp, bytes.substr(pos, len), out)) {
        ++len;
      }
      if (len <= 4 && pos + len <= bytes.size()) {
        pos += len;
      } else {
        out.append(kReplacement);
        ++pos;
      }
    }
  }
  return out;
}

#else

std::optional<std::string> SystemDecodeCodePage(std::string_view bytes,
                                                int codepage) {
  thread_local std::map<int, std::unique_ptr<Converter> > converters;
  auto& slot = converters[codepage];
  if (!slot) slot = std::make_unique<Converter>(IconvName(codepage));
  if (!slot->ok()) return std::nullopt;
  return slot->ConvertLenient(bytes);
}

#endif

}  // namespace text
