/*
 * Loads a library by name and looks up functions in it, with one implementation for Windows and
 * one for dlopen. The constructor settles the outcome: either handle_ is set or problem_ holds the
 * reason. Find relies on handle_ alone and may be called after a failed load.
 */
#include "base/shared_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace base {

const char* LibraryFileName(const char* posix, const char* windows) {
#ifdef _WIN32
  (void)posix;
  return windows;
#else
  (void)windows;
  return posix;
#endif
}

#ifdef _WIN32

SharedLibrary::SharedLibrary(const std::string& name) {
  handle_ = reinterpret_cast<void*>(LoadLibraryA(name.c_str()));
  if (handle_ == nullptr) {
    problem_ = name + "（错误 " + std::to_string(GetLastError()) + "）";
  }
}

void* SharedLibrary::Find(const char* symbol) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(handle_), symbol));
}

#else

SharedLibrary::SharedLibrary(const std::string& name) {
  // RTLD_NOW resolves the library's functions at load, so a missing one fails here and not at a
  // later call.
  handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror may return null, which a std::string cannot be assigned from; the name stands in
    // then.
    const char* error = dlerror();
    problem_ = error != nullptr ? error : name;
  }
}

void* SharedLibrary::Find(const char* symbol) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, symbol);
}

#endif

}  // namespace base
