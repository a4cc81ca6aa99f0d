// The example scripts (ask.bat, ask.sh), run the way a caller runs them.
#ifndef VESKO_TEST_EXAMPLE_SCRIPTS_H
#define VESKO_TEST_EXAMPLE_SCRIPTS_H

#include "process.h"

#include <string>
#include <vector>

// Starts this platform's example script with the build tree's programs first
// on the PATH, from a caller that quotes every argument as its own language
// requires (a batch file on Windows, sh on Linux), so that the script gets
// exactly args. On Windows, delayed_expansion runs the caller's cmd with
// delayed expansion on, as some machines have it by default; the arguments
// must then hold no "!" or "^".
ChildProcess start_example_script(const std::vector<std::string>& args, bool delayed_expansion);

// The script's file name, as its messages name it: "ask.bat" or "ask.sh".
const char* example_script_name();

// Windows only: the command interpreter, %ComSpec% or else cmd.exe in the
// system folder.
std::string command_interpreter();

// True where the interpreter expands the percent signs that %* brings into
// a batch line once more: Wine's cmd does, the real cmd.exe does not. The
// arguments can't carry a percent sign there.
bool interpreter_expands_arguments_again();

#endif
