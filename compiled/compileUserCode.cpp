// compile: translates user code, builds one shared library per routine
// with the external C++ compiler, loads it and registers the routine in
// the compiled-entry tables; /reset unloads everything.
//
// The compiler runs as a child process with an argument vector (no shell),
// so no file name is ever read as shell syntax. Besides the pieces of the
// command (-shared, -DTXQT, the source, the library, the product library and
// the earlier libraries) it gets -fPIC, which shared code needs here, and
// -fpermissive, which lets generated list literals take the address of a
// temporary range value (it lives until the call that reads it ends).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "argumentCheckers.h"
#include "builtinRegistry.h"
#include "codeGenerator.h"
#include "compiledEntry.h"
#include "entriesCompile.h"
#include "idlTranslator.h"
#include "scriptTranslator.h"
#include "txOutput.h"

extern char **environ;

namespace {

const char *const libraryExtension = ".so";
const char *const productLibrary = "Zizuziv.so";

// The system's temporary directory, ending in "/".
txString temporaryDirectory() {
    const char *dir = std::getenv("TMPDIR");
    txString t = dir && *dir ? dir : "/tmp";
    if (t.back() != '/') t += '/';
    return t;
}

// The directory of the running program, ending in "/"; empty when unknown.
txString executableDirectory() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return txString();
    const txString exe(std::string(path, static_cast<size_t>(n)));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? txString() : txString(exe.substr(0, slash + 1));
}

txString libraryPath(const txString &name) {
    return temporaryDirectory() + name + libraryExtension;
}

txString lastLoaderError() {
    const char *e = dlerror();
    return e ? e : "unknown error";
}

[[noreturn]] void fail(const txString &message) { throw davaveTypeException(message.c_str()); }

// Runs the compiler with the argument vector; its exit status (-1 when it
// cannot be started or ends by a signal).
int runCompiler(const std::vector<txString> &argv) {
    std::vector<char *> args;
    for (const txString &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void unload(compiledEntry &e) {
    if (e.moduleHandle) dlclose(e.moduleHandle);
    e.moduleHandle = nullptr;
    for (void *&p : e.entryPoints) p = nullptr;
    e.slotCaller = nullptr;
}

// Looks up the entry point (and its slot caller) of a loaded record; false
// when the routine's symbol is missing.
bool lookUp(compiledEntry &e) {
    for (void *&p : e.entryPoints) p = nullptr;
    e.slotCaller = nullptr;
    if (e.argumentCount < 0 || e.argumentCount >= compiledEntryPointCount) return true;
    dlerror();
    void *entry = dlsym(e.moduleHandle, e.name.c_str());
    if (!entry) return false;
    e.entryPoints[e.argumentCount] = entry;
    e.slotCaller = dlsym(e.moduleHandle, slotCallerName(e.name).c_str());
    return true;
}

int recordCount() {
    return static_cast<int>(compiledFunctions.size() + compiledProcedures.size());
}

const char *clashMessage(bool function, int code) {
    switch (code) {
    case -1:
        return function ? ">>> \"%s\" exists already as builtin function!\n"
                        : ">>> \"%s\" exists already as builtin procedure!\n";
    case -2:
        return function ? ">>> \"%s\" exists already as stored function!\n"
                        : ">>> \"%s\" exists already as stored procedure!\n";
    default:
        return function ? ">>> \"%s\" exists already as compiled procedure!\n"
                        : ">>> \"%s\" exists already as compiled function!\n";
    }
}

// Builds, loads and registers one translated routine. False when a name
// clash ends the command (its message printed); failures of the build
// throw.
bool buildRoutine(const translatedRoutine &routine) {
    const bool function = routine.kind == 1;
    const int clash = function ? checkCompiledFunctionName(routine.name)
                               : checkCompiledProcedureName(routine.name);
    if (clash != 0) {
        tx_output(clashMessage(function, clash), routine.name.c_str());
        return false;
    }
    std::vector<compiledEntry> &table = function ? compiledFunctions : compiledProcedures;
    compiledEntry *old = nullptr;
    for (compiledEntry &e : table)
        if (e.name == routine.name) {
            old = &e;
            break;
        }
    const int replaced = old ? old->libraryIndex : -1;
    const txString tmp = temporaryDirectory();
    const txString exeDir = executableDirectory();
    const txString library = libraryPath(routine.name);

    if (old) {
        // The old library and every library built after it (which may link
        // against it) are unloaded while it is rebuilt.
        for (compiledEntry &e : compiledFunctions)
            if (e.libraryIndex >= replaced) unload(e);
        for (compiledEntry &e : compiledProcedures)
            if (e.libraryIndex >= replaced) unload(e);
        if (std::remove(library.c_str()) != 0 && errno != ENOENT)
            fail(">>> Failed deleting file: " + routine.name + libraryExtension);
        // The loader hands out a library of the same path that is still
        // loaded instead of reading the new file: refuse rather than run
        // the old code.
        if (void *still = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(still);
            fail(">>> Failed unloading library: " + library + "\n");
        }
    }

    std::vector<txString> argv = {"g++", "-shared", "-fPIC", "-fpermissive", "-DTXQT",
                                  routine.name + ".cpp", "-o", library, exeDir + productLibrary};
    const int earlier = old ? replaced : recordCount();
    for (int i = 0; i < earlier; ++i) {
        for (const compiledEntry &e : compiledFunctions)
            if (e.libraryIndex == i) {
                argv.push_back(libraryPath(e.name));
                break;
            }
        for (const compiledEntry &e : compiledProcedures)
            if (e.libraryIndex == i) {
                argv.push_back(libraryPath(e.name));
                break;
            }
    }
    txString command;
    for (const txString &a : argv) command += a + " ";
    tx_output("%s\n", command.c_str());
    if (runCompiler(argv) != 0) fail(">>> Failed compiling and linking the generated C-code.\n");

    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        fail(">>> Failed loading generated library: " + library + "\n" + lastLoaderError() + "\n");

    compiledEntry record;
    record.name = routine.name;
    record.declaration = routine.declaration;
    record.argumentCount = routine.nargs;
    record.moduleHandle = handle;
    // A failed look-up leaves the library loaded and the routine unregistered.
    if (!lookUp(record)) fail(">>> Error:\n" + lastLoaderError() + "\n");

    if (old) {
        record.libraryIndex = replaced;
        *old = record;
        const int total = recordCount();
        for (int idx = replaced + 1; idx < total; ++idx) {
            for (std::vector<compiledEntry> *t : {&compiledFunctions, &compiledProcedures})
                for (compiledEntry &e : *t) {
                    if (e.moduleHandle || e.libraryIndex != idx) continue;
                    const txString path = libraryPath(e.name);
                    e.moduleHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                    if (!e.moduleHandle)
                        fail(">>> Failed loading generated library: " + path + "\n" +
                             lastLoaderError() + "\n");
                    if (!lookUp(e)) fail(">>> Error:\n" + lastLoaderError() + "\n");
                }
        }
    } else {
        record.libraryIndex = recordCount();
        table.push_back(record);
    }
    tx_output(function ? "Compiled function %s\n" : "Compiled procedure %s\n",
              routine.name.c_str());
    return true;
}

} // namespace

void resetCompiledCode() {
    for (compiledEntry &e : compiledFunctions) unload(e);
    compiledFunctions.clear();
    for (compiledEntry &e : compiledProcedures) unload(e);
    compiledProcedures.clear();
}

void davaveProcedure_compile(davaveType arg0, txString option1) {
    checkProcedureArguments("compile", arg0);
    if (option1 == "reset") {
        resetCompiledCode();
        return;
    }
    const txString file = arg0.toString();
    FILE *f = std::fopen(file.c_str(), "rb");
    if (!f) {
        tx_output(">>> File %s doesn't exist!\n", file.c_str());
        return;
    }
    std::fclose(f);

    try {
        if (option1 == "idl")
            translateIdlFile(file);
        else if (option1 == "c")
            importCppFile(file);
        else
            translateScriptFile(file);
    } catch (const davaveTypeException &) {
        tx_output(">>> Parsing davave-script failed.\n");
        return;
    }
    while (!translatedRoutines.empty()) {
        const translatedRoutine routine = translatedRoutines.front();
        translatedRoutines.pop_front();
        if (!buildRoutine(routine)) return;
    }
}
