#pragma once
// The program-wide output routines. Text reaches the console through the
// davaveText signal of the interpreter thread object; while no console is
// attached it is dropped. Text from the user is only ever passed as the
// argument of a "%s" format or through tx_print.

// Process-wide debug flag; while non-zero debugOutput emits its text.
extern int debugFlag;

// printf-style; at most 1022 characters, one trailing LF dropped. Returns 1.
int tx_output(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Emits text unchanged and uncut; the format is not applied. Returns 1.
int tx_print(const char *format, const char *text);
// Like tx_output, but only while the debug flag is set. Returns 1.
int debugOutput(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The built-in whose body is running on this thread, as the user typed its
// name (the dispatchers set it around each body); null outside any.
const char *runningBuiltin();
class runningBuiltinScope {
public:
    explicit runningBuiltinScope(const char *name);
    ~runningBuiltinScope();
    runningBuiltinScope(const runningBuiltinScope &) = delete;
    runningBuiltinScope &operator=(const runningBuiltinScope &) = delete;

private:
    const char *previous_;
};
// A message of the array engine: "NAME: " and the formatted text, NAME
// being the running built-in, or `operation` (the engine's own word for
// the work) when no built-in runs, as in a dialog. Returns 1.
int tx_named(const char *operation, const char *format, ...) __attribute__((format(printf, 2, 3)));
