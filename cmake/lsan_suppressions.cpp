// Leak reports of platform libraries that LeakSanitizer leaves out in the
// sanitizer build (ZZ_SANITIZE): linked into the programs and into every
// test program of that build. Only allocations made inside the named
// libraries are left out; a leak of the program's own objects is
// allocated elsewhere and is still reported.
//
// libfontconfig: every GUI test that builds the main window ended with a
// report of about 22 kB in some 470 blocks, all allocated inside
// libfontconfig: by FcFontMatch / FcFontRenderPrepare, which Qt's font
// database (in the platform plugin) calls when a text needs a fallback
// family (the viewing tools measure a sample holding U+FFFD, which the
// match for Helvetica lacks), and by fontconfig's configuration parser
// (expat buffers). No pointer to them is left anywhere ("direct leak") and
// no code of this program sees them: Qt 5 and fontconfig drop them. giza's
// text rendering (PGPLOT routines run in-process) starts fontconfig too.
//
// libdbus-1: on an X display Qt's D-Bus thread (libQt5DBus, started by the
// xcb platform) reads from the session bus; the 1 kB buffer that libdbus
// grows in _dbus_read for it is reported at exit with no pointer left to
// it. Our code makes no D-Bus call.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
