#pragma once

#include <string>

namespace base {

// A shared library loaded while the program runs, for what only some runs
// need: the program then starts without it. Kept loaded until the process
// ends (its functions may be held anywhere).
class SharedLibrary {
 public:
  // Loads the library of file name `name` ("libxlsxwriter.so.4",
  // "libxlsxwriter.dll"), found as the system finds libraries. When it
  // cannot be loaded, Loaded() is false and Problem() says why.
  explicit SharedLibrary(const std::string& name);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Problem() const { return problem_; }
  // The address of the function `symbol`, or nullptr when the library has
  // none (or is not loaded).
  void* Find(const char* symbol) const;

 private:
  void* handle_ = nullptr;
  std::string problem_;
};

// The file name of a library on this system: `posix` ("libx.so.4") or
// `windows` ("libx.dll").
const char* LibraryFileName(const char* posix, const char* windows);

}  // namespace base
