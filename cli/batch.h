#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "import/cells/sheet_choice.h"

namespace cli {

// One workbook of a batch and the name its outputs take in the output
// folder: DIR/stem.xml, DIR/stem.problems.txt, DIR/stem.notices.txt.
struct BatchInput {
  std::filesystem::path path;
  std::string stem;
};

// A path of a batch that is no input: a folder's file that is no workbook
// by its content or is empty, a file named or reached a second time (both
// skipped), or a folder, a link or a file that cannot be read (a failure).
struct PassedInput {
  std::string path;    // as named, or the folder's path and the name
  std::string reason;  // what it is, or why it cannot be read
  bool failure = false;
};

// The inputs of a batch in the order given: a file stands for itself, a
// folder for the workbooks directly in it, in name order, chosen by their
// content (hidden files, spreadsheet lock files "~$…", the tool's own
// outputs and its summary are passed over without a word). A file reached
// twice (named twice, or named and in a folder named, or through a link)
// is an input once. What else was found goes to `passed`, in the order
// found. Stems are the file names without their last ending, made unique
// in input order (letter case ignored) by appending " (2)", " (3)", … to
// later ones, so that two inputs never write the same output.
std::vector<BatchInput> ExpandBatchInputs(const std::vector<std::string>& args,
                                          std::vector<PassedInput>& passed);

// How many inputs run at once: `requested` (0: the processors this process
// may use), and no more than `available_memory` holds at `per_input` bytes
// each; at least 1.
unsigned BatchJobs(unsigned requested, size_t available_memory,
                   size_t per_input);

struct BatchOptions {
  std::string output_dir;
  unsigned jobs = 0;     // 0: as many as fit
  int current_year = 0;  // 0: this year
  bool notices = true;   // notices and hints in the outputs and on `err`
  // Identity number hints, rows not read and a heading row out of place
  // make an input one with problems.
  bool strict = false;
  bool progress = false;        // a progress line on `err` while it runs
  importer::SheetChoice sheet;  // the worksheet read of every input
  bool marked = false;  // stem.problems.xlsx beside the report (or hinted XML)
};

// Converts every input of `args` into `options.output_dir`: stem.xml for an
// input whose check passes (with stem.notices.txt when it has notices),
// stem.problems.txt (the report, then its notices, UTF-8 with BOM, CR LF)
// for one that fails; each written atomically, and the other kind left from
// an earlier run removed. Prints one line per input in input order naming
// the outputs it wrote, one per path passed, the identity numbers found in
// more than one input, and the total last; the same lines go into the
// summary (UTF-8 CSV with BOM) in the output folder. Returns the worst exit
// code of the inputs (0, 1 or 2).
int RunBatch(const std::vector<std::string>& args, const BatchOptions& options,
             std::ostream& out, std::ostream& err);

// Asks a running batch to stop taking new inputs: those begun are finished
// and written whole, the rest are listed as not converted. Returns false
// when no batch is running. Safe to call from a signal handler.
bool RequestBatchStop();

}  // namespace cli
