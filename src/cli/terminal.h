// SPDX-License-Identifier: MIT
// What tarnwick-convert asks of the platform beyond files: its entry point and arguments, standard
// input and output, the devices and pipes it writes into, and the terminal of its progress line.
// One implementation for POSIX (posix/terminal_posix.cpp) and one for Windows
// (win32/terminal_win32.cpp), chosen when it is built.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_kind.h"

namespace tarnwick::cli {

// The program itself, given its arguments as UTF-8 (without the program's name); returns the exit
// status. The platform's entry point prepares the process, then calls it:
// - POSIX: main(); a file-size limit fails a write with a message instead of killing the process.
// - Windows: wmain(); the arguments are turned from UTF-16 into UTF-8, standard input and output
//   are binary (no CR added or taken away). Started by Explorer on a console of its own, where
//   input would be typed blind and output would vanish with the console (own_console.h), it says
//   how to use it instead and waits for a key. The console's code page and modes are left as they
//   are (nothing to put back, even after the task manager's End task); Ctrl+C, Ctrl+Break and the
//   console's closing end it as SIGINT, SIGQUIT and SIGHUP end it on POSIX (replace_signals.h).
int Main(const std::vector<std::string>& arguments);

// Where WriteText writes.
enum class TStandard { kOutput, kError };

// Writes the UTF-8 `text` to standard output or error and flushes it: to a Windows console as its
// characters (WriteConsoleW), which the console shows whatever its code page; anywhere else (a
// terminal, a pipe, a file) as the bytes themselves. Returns whether all of it was written.
bool WriteText(TStandard where, const std::string& text);

// The descriptors of standard input and output.
inline constexpr int kStandardInputFd = 0;
inline constexpr int kStandardOutputFd = 1;

// Where the output goes, decided once from OUT.
enum class TOutputWay {
  // "-": written as the conversion goes.
  kStandardOutput,
  // A device or a pipe (/dev/null, a FIFO; NUL, CON, \\.\pipe\...): there is no file to replace,
  // so it is opened as it stands and written as the conversion goes.
  kDirect,
  // A file, or nothing yet: replaced once the whole output is on disk.
  kReplaced,
};
TOutputWay WayOf(const std::string& output);

// Opens the device or pipe `path` for writing, without truncating or creating anything, and without
// waiting for a reader: a pipe that nobody reads fails at once (waiting could last forever).
// Returns the descriptor, blocking from then on, or -1 with `failure` set.
int OpenDirect(const std::string& path, TOpenFailure& failure);

// Closes a descriptor that OpenDirect gave; 0, or the error number.
int CloseDirect(int fd);

// Whether the caller left the descriptor `fd` open to the program: 0, or the error number that says
// it did not (as for a bad descriptor).
int CallersDescriptorError(int fd);

// How standard error shows a progress line that is drawn again in place.
enum class TProgressLine {
  kNone,    // not a terminal (a pipe, a file): no line is drawn
  kErased,  // a terminal: "\r", the line, then "\033[K" erases what a longer line left
  kPadded,  // a Windows console: "\r", the line, then spaces over what a longer line left. No
            // escape sequence: a console may accept the mode that asks for them and still show
            // them as text (Wine's does), and a mode changed would have to be put back
};
TProgressLine ProgressLineOf();

// What a path named while only the caller's descriptors were open, before the program opened
// anything of its own. A path through the descriptors of the process (/dev/fd/N and /proc/self/fd/N
// in any spelling, /proc/thread-self/fd/N, a link to one) names the caller's file then; once the
// program has opened files, the same number could be one of them. A file opened later through the
// path is taken only when it is the file named then (SameAsNamed).
struct TNamedFile {
  enum class TKind {
    kNotLooked,  // nothing to compare: the opening itself says what is wrong (Windows: always)
    kNothing,    // nothing was there
    kFile,       // `file` was there
    kClosed,     // a descriptor the caller did not have open ("Bad file descriptor")
  };
  TKind kind = TKind::kNotLooked;
  TFileId file;
  int error = 0;  // kClosed: the platform's error number for a descriptor that is not open
};
// Looks at `path` ("-": the standard descriptor `standardFd`) before the program opens anything.
TNamedFile LookBeforeOpening(const std::string& path, int standardFd);

// Whether `opened` (the file found later at the path; nothing when none was) is what `named` saw.
inline bool SameAsNamed(const TNamedFile& named, const std::optional<TFileId>& opened) {
  switch (named.kind) {
    case TNamedFile::TKind::kNotLooked: return true;
    case TNamedFile::TKind::kNothing: return !opened;
    case TNamedFile::TKind::kFile: return opened && *opened == named.file;
    case TNamedFile::TKind::kClosed: return false;
  }
  return false;
}


}  // namespace tarnwick::cli
