#pragma once

#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace base {

// The standard streams and the command line of a console program, for its
// main: what each system needs for them to carry the program's bytes.

// The program's arguments after its name: on Windows from the UTF-16
// command line, in UTF-8 (argv holds them in the ANSI code page, which
// cannot hold every file name); elsewhere argv's bytes as they are.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes standard output and standard error take bytes as they are (on
// Windows no "\r" is added before "\n"). Process-wide: for a main.
void UseBinaryStandardStreams();

// Whether standard error is a console or terminal someone reads, rather
// than a file or a pipe.
bool ErrorIsConsole();

// A stream buffer that shows UTF-8 text on the console behind standard
// error so that Chinese reads right whatever the console's code page, or
// nullptr where standard error needs none (a terminal that takes UTF-8 as
// it is, or standard error redirected to a file, which keeps the bytes).
std::unique_ptr<std::streambuf> ConsoleErrorBuffer();

}  // namespace base
