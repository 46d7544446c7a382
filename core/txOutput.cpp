/*
 * Converts text from UTF-8 and sends it to the console, or drops it when none is attached. The
 * printf-style routines share one bounded formatter, which tx_named reaches through tx_output.
 * Scope objects maintain the per-thread name that prefixes tx_named messages.
 */
#include "txOutput.h"

#include <cstdarg>
#include <cstdio>

#include "davave_thread.h"

int debugFlag = 0;

namespace {

// Formats into a 1023-byte buffer on the stack, drops one final LF and sends
// the text to the console.
void emitFormatted(const char *format, va_list ap) {
    char buf[1023];
    int n = vsnprintf(buf, sizeof buf, format, ap);
    // vsnprintf returns the untruncated length, so 2000 is clamped to 1022; an error gives 0.
    int len =
        n < 0 ? 0 : (n >= static_cast<int>(sizeof buf) ? static_cast<int>(sizeof buf) - 1 : n);
    if (len > 0 && buf[len - 1] == '\n') --len;
    emitConsoleText(QString::fromUtf8(buf, len));
}

} // namespace

int tx_output(const char *format, ...) {
    if (!consoleAttached()) return 1;
    va_list ap;
    va_start(ap, format);
    emitFormatted(format, ap);
    va_end(ap);
    return 1;
}

int tx_print(const char *, const char *text) {
    if (!consoleAttached()) return 1;
    emitConsoleText(QString::fromUtf8(text ? text : ""));
    return 1;
}

int debugOutput(const char *format, ...) {
    if (!debugFlag || !consoleAttached()) return 1;
    va_list ap;
    va_start(ap, format);
    emitFormatted(format, ap);
    va_end(ap);
    return 1;
}

namespace {
thread_local const char *runningName = nullptr;
} // namespace

const char *runningBuiltin() { return runningName; }

// Only the pointer is kept, so the string must outlive the scope; nested scopes must end in
// reverse order.
runningBuiltinScope::runningBuiltinScope(const char *name) : previous_(runningName) { runningName = name; }

runningBuiltinScope::~runningBuiltinScope() { runningName = previous_; }

int tx_named(const char *operation, const char *format, ...) {
    if (!consoleAttached()) return 1;
    char text[1023];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    const char *name = runningName && *runningName ? runningName : operation;
    // The prefix counts towards tx_output's limit: a four-character name leaves 1016 characters
    // for text.
    return tx_output("%s: %s", name ? name : "", text);
}
