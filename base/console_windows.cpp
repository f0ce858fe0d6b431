/*
 * Carries text between the program's UTF-8 and the UTF-16 of Windows. Arguments are converted from
 * the wide command line, while text for a console gathers in a ConsoleBuffer and goes out when the
 * stream is flushed or the buffer destroyed. ErrorConsole decides for both ErrorIsConsole and
 * ConsoleErrorBuffer whether standard error is a console.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "base/console.h"
#include "base/wide_path.h"

namespace base {
namespace {

// Standard error on a Windows console: the UTF-8 text goes out through
// WriteConsoleW, so Chinese reads right whatever the console's code page.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  // Shows text that was never flushed; a character still incomplete at the end is dropped.
  ~ConsoleBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += static_cast<char>(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<size_t>(n));
    return n;
  }
  int sync() override {
    // Only whole characters: a sequence cut at the end waits for the rest.
    size_t end = pending_.size();
    // Looks back at most three bytes for the last character's first byte, since a longer tail
    // cannot be incomplete. If the text ends in E4 B8, E4 is found at back 2 and needs 3 bytes, so
    // both stay pending.
    for (size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
      const unsigned char c =
          static_cast<unsigned char>(pending_[pending_.size() - back]);
      if ((c & 0xC0) != 0x80) {
        const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (need > back) end = pending_.size() - back;
        break;
      }
    }
    const std::wstring wide =
        Utf8ToWide(std::string_view(pending_).substr(0, end));
    // Erased before the writing, so text a failed write did not show is not tried again by the
    // next sync.
    pending_.erase(0, end);
    size_t done = 0;
    while (done < wide.size()) {
      DWORD wrote = 0;
      const DWORD chunk =
          static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
      if (!WriteConsoleW(console_, wide.data() + done, chunk, &wrote,
                         nullptr) ||
          wrote == 0) {
        return -1;
      }
      done += wrote;
    }
    return 0;
  }

 private:
  HANDLE console_;
  std::string pending_;
};

// Standard error's console, or nullptr.
HANDLE ErrorConsole() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, which tells them from a console.
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
      !GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(WideToUtf8(wide[i]));
  LocalFree(wide);
  return args;
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool ErrorIsConsole() { return ErrorConsole() != nullptr; }

std::unique_ptr<std::streambuf> ConsoleErrorBuffer() {
  HANDLE console = ErrorConsole();
  if (console == nullptr) return nullptr;
  return std::make_unique<ConsoleBuffer>(console);
}

}  // namespace base
