#pragma once
// Procedure entry points that act on the running program: the shell, the
// clock, the current directory, the environment, scripts, loops, the echo
// of script lines, new display buffers, the index base and the variable
// listing. They run on the interpreter thread.
#include "davaveType.h"

// Runs the command with the system's command interpreter and waits for it.
void davaveProcedure_exec(davaveType command);
// Suspends the interpreter thread for that many seconds (none for 0 or less).
void davaveProcedure_sleep(davaveType seconds);
// "<directory>: no such directory" when it cannot be changed to.
void davaveProcedure_cd(davaveType directory);
void davaveProcedure_pwd();
void davaveProcedure_setenv(davaveType name, davaveType value);
// Queues the lines of the script file ahead of every other input line; the
// interpreter runs them after the current statement. "Could not open file
// <name> for reading\n" when it cannot be read.
void davaveProcedure_run(davaveType script);
// Ends the running loops and aborts a running script at its next line.
void davaveProcedure_break();
// 0 stops the echo of script lines, anything else resumes it.
void davaveProcedure_echo(davaveType on);
// Reads the primary array (or extension n above 0) into a new variable
// bufferN and shows it; a file that cannot be read leaves no variable.
void davaveProcedure_newbuffer(davaveType file);
void davaveProcedure_newbuffer(davaveType file, davaveType extension);
// Shows the array of the variable row that the integer value names.
void davaveProcedure_view(davaveType variable);
void davaveProcedure_setindexbase(davaveType base);
void davaveProcedure_fortrannotation();
void davaveProcedure_cnotation();
void davaveProcedure_mem();
