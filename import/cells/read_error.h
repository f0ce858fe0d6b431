#pragma once

#include <stdexcept>
#include <string>

namespace importer {

// What is wrong with a file a reader was given.
enum class ReadProblem {
  kNotWorkbook,  // not a format the tool reads
  kDamaged,      // the format is known but the content is broken
  kEncrypted,    // needs a password other than the built-in default
  kTooOld,       // a format version the tool does not read (BIFF2..4)
  kNoWorksheet,  // the workbook holds no worksheet
  kTooLarge,     // beyond the limits: rows, columns, expansion, nesting
};

// Thrown by the readers. `detail` says where and what, without the file's
// name (for kDamaged: stream, record, offset); the import puts the file's
// name and the kind of problem in front of it.
class ReadError : public std::runtime_error {
 public:
  ReadError(ReadProblem problem, const std::string& detail)
      : std::runtime_error(detail), problem_(problem) {}
  ReadProblem problem() const { return problem_; }

 private:
  ReadProblem problem_;
};

}  // namespace importer
