#pragma once

// Benchmark inputs written on first use by a generator script of ours.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "import/cells/cell_sink.h"

namespace bench {

// The path of `name` in the benchmark data folder, written there first, if
// absent, by `/usr/bin/python3 SCRIPTS/script ARGS... NAME.part RECORDS`.
// A generator that fails ends the benchmark run.
inline std::string GeneratedFile(const std::string& name,
                                 const std::string& script,
                                 const std::string& args, int records) {
  namespace fs = std::filesystem;
  const fs::path dir = E2X_BENCH_DATA_DIR;
  const fs::path path = dir / name;
  if (!fs::exists(path)) {
    fs::create_directories(dir);
    const std::string command =
        "/usr/bin/python3 '" + std::string(E2X_SCRIPTS_DIR) + "/" + script +
        "' " + args + "'" + path.string() + ".part' " + std::to_string(records);
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "could not write %s\n", path.c_str());
      std::exit(1);
    }
    fs::rename(path.string() + ".part", path);
  }
  return path.string();
}

// `source` converted by LibreOffice into a file of type `extension`
// ("xlsx", "ods", "xls") in the folder "libreoffice" beside it, on first
// use; "" when soffice is missing or fails.
inline std::string SofficeConverted(const std::string& source,
                                    const std::string& extension) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(source).parent_path() / "libreoffice";
  const fs::path path =
      dir / (fs::path(source).stem().string() + "." + extension);
  if (fs::exists(path)) return path.string();
  fs::create_directories(dir);
  const std::string command =
      "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
      " --headless --convert-to " + extension + " --outdir '" + dir.string() +
      "' '" + source + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !fs::exists(path)) return "";
  return path.string();
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Counts the cells a reader delivers and their text bytes, keeping nothing.
class CountingSink : public importer::CellSink {
 public:
  void Put(uint32_t, uint32_t, importer::CellValue value) override {
    ++cells;
    bytes += value.text.size();
  }
  void PutStoredText(uint32_t, uint32_t, std::string_view text) override {
    ++cells;
    bytes += text.size();
  }
  size_t cells = 0;
  size_t bytes = 0;
};

}  // namespace bench
