// Command resolution and process launching.
//
// A command is a word and its arguments. The word is looked up, in this
// order, as a path, as a procedure file "?PROCDATA/<word>.prc" (run by the
// procedure processor, $KMRCMD or else "?EXE/kmdcmd01.exe"), as a program
// "?EXE/<word>.exe", as a script "?/<word>.bat" in PATH; failing all that
// the whole text goes to the system shell through the command interpreter
// "?EXE/kmrmain.exe":
//
//   <interpreter> exec -<option> /bin/sh -c <word or text> [arguments]
//
// A resolved name holding a blank is put in double quotes, so that the
// command line splits back into the same program and arguments.
#pragma once

#include <cstdint>

// Launcher flags.
constexpr std::uint16_t EXEC_WAIT = 0x0001;        // wait for the end of the process
constexpr std::uint16_t EXEC_RESOLVED = 0x0002;    // the text is the command line
constexpr std::uint16_t EXEC_CONSOLE = 0x0004;     // new console, titled
constexpr std::uint16_t EXEC_MINIMIZED = 0x0008;   // new console, minimised, not activated
constexpr std::uint16_t EXEC_DETACHED = 0x0010;    // no console; cancels the two above
constexpr std::uint16_t EXEC_INTERPRETER = 0x0020; // start the interpreter on the shell
constexpr std::uint16_t EXEC_STDHANDLES = 0x0040;  // pass the current standard handles
constexpr std::uint16_t EXEC_EXITCODE = 0x8000;    // wait; return the exit code

// 0 and the full command line in out (at most size - 1 characters, always
// terminated); -21 when a needed file cannot be found.
[[nodiscard]] int ResolveCommand(const char* text, char* out, int size, const char* option);
[[nodiscard]] int ResolveCommandFw(const char* text, char* out, int size);
[[nodiscard]] int ResolveCommandFwd(const char* text, char* out, int size);
// -1 before any resolution or when the text went to the shell, 1 found as a
// file, 0 failed.
int LastSearchStatus();

// Process id, exit code (EXEC_EXITCODE) or -1.
int KMRexec(const char* text, const char* title, unsigned flags);
// KMRexec without resolution.
int RunProcess(const char* line, const char* title, unsigned flags);
// Process id, or -1 when the process cannot be created.
int StartProcess(const char* line, const char* title, unsigned flags);
// 0 ended, 1 running, -1 undetermined.
int ProcessAlive(int pid);
// 1 when the process was terminated (exit code 0), else 0.
int KillProcess(int pid);
// Forgets the interpreter, shell and procedure processor found so far, so
// that the next resolution looks them up again (after a change of EXE).
void forget_resolved_names();
// Copies at most size - 1 characters and always terminates (size > 0).
void CopyBounded(char* out, const char* text, int size);
