#include <algorithm>
#include <csignal>
#include <iostream>

#include "cli/batch.h"
#include "cli/cli.h"
#include "import/file_bytes.h"

namespace {

// Ctrl+C during a batch lets the inputs begun finish, so that every output
// is whole; otherwise, and at a second Ctrl+C, the program ends at once.
extern "C" void OnInterrupt(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  if (!cli::RequestBatchStop()) std::raise(signal_number);
}

void CatchInterrupts() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

}  // namespace

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <algorithm>
#include <streambuf>
#include <string>

#include "base/windows_path.h"

namespace {

// Standard error on a Windows console: the UTF-8 text goes out through
// WriteConsoleW, so Chinese reads right whatever the console's code page.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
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
        base::Utf8ToWide(std::string_view(pending_).substr(0, end));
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

// The arguments as typed, from the UTF-16 command line (argv holds them in
// the ANSI code page, which cannot hold every file name), in UTF-8.
std::vector<std::string> WideArguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(base::WideToUtf8(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace

int main() {
  // The saved bytes and the report go out unchanged: no "\r" added.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::ios::sync_with_stdio(false);
  CatchInterrupts();
  importer::FileBytes::AllowMapping();
  HANDLE error_handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error_handle != INVALID_HANDLE_VALUE &&
      GetConsoleMode(error_handle, &mode)) {
    ConsoleBuffer console(error_handle);
    std::ostream err(&console);
    err.setf(std::ios::unitbuf);
    const int code = cli::RunExcel2Xml(WideArguments(), std::cout, err, true);
    std::cout.flush();
    return code;
  }
  return cli::RunExcel2Xml(WideArguments(), std::cout, std::cerr);
}

#else

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace {

// glibc's malloc set for this process's work.
void SetMalloc(const std::vector<std::string>& args) {
#if defined(__GLIBC__)
  rlimit address_space;
  if (::getrlimit(RLIMIT_AS, &address_space) != 0) return;
  if (address_space.rlim_cur != RLIM_INFINITY) {
    // Under a limit of the address space (ulimit -v), glibc's malloc gives
    // each worker thread an arena that reserves 64 MB of it: a few arenas
    // leave no room for the data, and a 10,000-record .xlsx or .ods failed
    // for want of memory even at 260 MB. Two arenas read it from 120 MB on.
    // Without a limit the arenas cost nothing and stay as they are.
    mallopt(M_ARENA_MAX, 2);
    return;
  }
  // A batch (-d): by default malloc maps large buffers of their own and
  // gives the top of each lane's heap back to the system, so that every
  // input takes fresh pages, which the system must clear: most of a
  // batch's system time, as measured. Buffers up to 32 MB then come from
  // the heap, and each heap keeps up to 64 MB free for its lane's next
  // input. Not under a limit, where memory one lane's heap keeps would be
  // missing to another's.
  if (std::find_if(args.begin(), args.end(), [](const std::string& a) {
        return a.rfind("-d", 0) == 0;
      }) != args.end()) {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  }
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  CatchInterrupts();
  std::vector<std::string> args(argv + 1, argv + argc);
  SetMalloc(args);
  // Large workbooks are mapped rather than read (no fresh pages to fill).
  importer::FileBytes::AllowMapping();
  return cli::RunExcel2Xml(std::move(args), std::cout, std::cerr,
                           isatty(STDERR_FILENO) != 0);
}

#endif
