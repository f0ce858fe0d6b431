/*
 * Converts bytes from one named encoding to another through a single iconv descriptor, opened once
 * and reused by each call. Both conversions reset the descriptor's shift state, then feed the
 * input through RunIconv; the strict one gives up at an error, the lenient one steps over a byte
 * and resumes. Since calls share that state, one object must not convert on two threads at once.
 */
#include "text/iconv_converter.h"

#include <iconv.h>

#include <cerrno>

namespace text {
namespace {

iconv_t Handle(void* h) { return static_cast<iconv_t>(h); }

// Runs iconv over `in`, appending to `out`; returns the number of input
// bytes consumed before an error, or in.size() when all went through.
size_t RunIconv(void* h, std::string_view in, std::string& out, int& error) {
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char buffer[4096];
  error = 0;
  while (src_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    const size_t rc = iconv(Handle(h), &src, &src_left, &dst, &dst_left);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    // E2BIG only means the buffer filled up: its bytes are already appended, and the next round
    // goes on from src. A sequence cut off at the end (EINVAL) stops the loop as an invalid one
    // does.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      error = errno;
      break;
    }
  }
  // A stateful target encoding may need a closing shift sequence, which iconv writes when given no
  // input.
  if (error == 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    iconv(Handle(h), nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, static_cast<size_t>(dst - buffer));
  }
  return in.size() - src_left;
}

}  // namespace

IconvConverter::IconvConverter(const char* to, const char* from) {
  iconv_t h = iconv_open(to, from);
  handle_ = h == reinterpret_cast<iconv_t>(-1) ? nullptr : h;
}

IconvConverter::~IconvConverter() {
  if (handle_ != nullptr) iconv_close(Handle(handle_));
}

std::optional<std::string> IconvConverter::Convert(std::string_view in) {
  if (handle_ == nullptr) return std::nullopt;
  iconv(Handle(handle_), nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.reserve(in.size() * 3 / 2);
  int error = 0;
  RunIconv(handle_, in, out, error);
  if (error != 0) return std::nullopt;
  return out;
}

std::string IconvConverter::ConvertLenient(std::string_view in,
                                           std::string_view replacement) {
  std::string out;
  if (handle_ == nullptr) return out;
  iconv(Handle(handle_), nullptr, nullptr, nullptr, nullptr);
  out.reserve(in.size() * 3 / 2);
  while (!in.empty()) {
    int error = 0;
    const size_t used = RunIconv(handle_, in, out, error);
    if (error == 0) break;
    in.remove_prefix(used);
    if (in.empty()) break;
    out.append(replacement);
    // Only the offending byte goes, so a valid character right behind it still converts.
    in.remove_prefix(1);
    iconv(Handle(handle_), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace text
