#pragma once

namespace importer {

// What a program that reads workbooks sets for its whole process, once, at
// the start of main: large workbooks are mapped rather than read (see
// FileBytes::AllowMapping), and under a limit of the address space
// (ulimit -v) glibc's malloc keeps to two arenas. Each worker thread's arena
// reserves 64 MB of the address space: a few of them left a 10,000-record
// .xlsx or .ods no room even at 260 MB, where two arenas read it from
// 120 MB on. Without a limit the arenas cost nothing and stay as they are.
void PrepareProcess();

}  // namespace importer
