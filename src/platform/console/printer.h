// The printer of console output: the print file that setting 24 names and
// the system spooler, which receive what settings 20 and 23 send to the
// printer (see settings.h), and the printer head's position.
//
// The spooler is run without a shell. The command is "lp", or the words of
// $DOVREL_PRINTER split at blanks ("lp -d office"). Printer output streams
// into one spooler job, started at the first printer write and finished when
// printing is switched off (SET(23) false) or by flushPrinter(); a spooler
// that cannot be started, that stops taking output or that exits with a
// failure raises EG_PRINT. The spooler runs in its own process group, and
// the program never waits on it without reading the keyboard: while a
// write waits for room in the pipe, or the end of the job waits for the
// spooler to exit, the bottom row says so after a second, and Esc stops
// the job (SIGTERM to the group; SIGKILL on a second Esc or two seconds
// later) and throws PrintCancelled. Print file output is written at 16 K, when
// printing is switched off and when the file is closed.
#pragma once

namespace dovrel {

// Thrown by printer output when the user stopped a spooler that did not
// take the output or did not end (Esc while the program waited on it). The
// spooler's process group has been ended and reaped (or, if it would not go
// even after SIGKILL, left) by then; nothing of the job is delivered.
struct PrintCancelled {};

// Writes what the print file holds pending and finishes the spooler job.
void flushPrinter();
// Gives up the printer job under way without delivering it: the spooler is
// stopped before it has all of the job, so nothing of it is printed, and
// no error is raised. Output broken off by an error ends this way.
void cancelPrinter();

}  // namespace dovrel
