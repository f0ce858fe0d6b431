// libxml2 loaded when the first web page is read, not when the program
// starts: the libraries it brings (ICU among them) cost every run of the
// program their loading time, and only web-page tables need them. These
// definitions stand in for the few libxml2 functions the HTML table reader
// calls; each finds the library's own on its first call. Hidden, so that
// they never take the place of libxml2's own inside the library.

#include <dlfcn.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <mutex>
#include <string>

#include "import/cells/read_error.h"

namespace importer {
namespace {

// The library's soname, as the package depends on it.
constexpr const char* kLibrary = "libxml2.so.2";

struct Functions {
  decltype(&::htmlCreatePushParserCtxt) create = nullptr;
  decltype(&::htmlCtxtUseOptions) use_options = nullptr;
  decltype(&::htmlParseChunk) parse_chunk = nullptr;
  decltype(&::htmlFreeParserCtxt) free_context = nullptr;
  decltype(&::xmlStopParser) stop = nullptr;
  std::string problem;  // why they could not be found, empty when found
};

template <typename F>
void Find(void* library, const char* name, F& function, std::string& problem) {
  function = reinterpret_cast<F>(dlsym(library, name));
  if (function == nullptr && problem.empty()) {
    problem = std::string(kLibrary) + " 中没有 " + name;
  }
}

const Functions& Loaded() {
  static Functions functions;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* error = dlerror();
      functions.problem = error != nullptr ? error : kLibrary;
      return;
    }
    std::string& problem = functions.problem;
    Find(library, "htmlCreatePushParserCtxt", functions.create, problem);
    Find(library, "htmlCtxtUseOptions", functions.use_options, problem);
    Find(library, "htmlParseChunk", functions.parse_chunk, problem);
    Find(library, "htmlFreeParserCtxt", functions.free_context, problem);
    Find(library, "xmlStopParser", functions.stop, problem);
  });
  return functions;
}

}  // namespace
}  // namespace importer

#define E2X_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

E2X_HIDDEN htmlParserCtxtPtr htmlCreatePushParserCtxt(
    htmlSAXHandlerPtr sax, void* user_data, const char* chunk, int size,
    const char* filename, xmlCharEncoding enc) {
  const importer::Functions& f = importer::Loaded();
  if (!f.problem.empty()) {
    throw importer::ReadError(
        importer::ReadProblem::kNotWorkbook,
        "读取网页需要的 libxml2 无法载入（" + f.problem + "）");
  }
  return f.create(sax, user_data, chunk, size, filename, enc);
}

E2X_HIDDEN int htmlCtxtUseOptions(htmlParserCtxtPtr ctxt, int options) {
  return importer::Loaded().use_options(ctxt, options);
}

E2X_HIDDEN int htmlParseChunk(htmlParserCtxtPtr ctxt, const char* chunk,
                              int size, int terminate) {
  return importer::Loaded().parse_chunk(ctxt, chunk, size, terminate);
}

E2X_HIDDEN void htmlFreeParserCtxt(htmlParserCtxtPtr ctxt) {
  importer::Loaded().free_context(ctxt);
}

E2X_HIDDEN void xmlStopParser(xmlParserCtxtPtr ctxt) {
  importer::Loaded().stop(ctxt);
}

}  // extern "C"
