// compile: translates user code, builds one shared library per routine
// with the external C++ compiler, loads it and registers the routine in
// the compiled-entry tables; /reset unloads everything.
//
// The generated sources and the libraries live in a directory private to
// this process (made with mkdtemp, so mode 0700 and a name nobody can
// guess or take first, removed at exit); libraries are loaded only from
// there, never from the working directory or a fixed name in a shared
// directory.
//
// The compiler runs as a child process with an argument vector (no shell),
// so no file name is ever read as shell syntax, in the private directory and
// in a process group of its own: an interrupt (SIGINT or the window's
// "Send Interrupt") kills the whole group at once and the command ends.
// Besides the pieces of the command (-shared, -DTXQT, the source, the
// library, the product library and the earlier libraries) it gets -fPIC,
// which shared code needs here, -fpermissive, which lets generated list
// literals take the address of a temporary range value (it lives until the
// call that reads it ends), and -O2, since compiled code exists to run fast.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "argumentCheckers.h"
#include "builtinRegistry.h"
#include "codeGenerator.h"
#include "compiledEntry.h"
#include "entriesCompile.h"
#include "idlTranslator.h"
#include "interpreterMain.h"
#include "scriptTranslator.h"
#include "safeFile.h"
#include "txOutput.h"

extern char **environ;

namespace {

const char *const libraryExtension = ".so";
const char *const productLibrary = "Zizuziv.so";

txString privateDirectoryPath;

// Removes the private directory and the files in it (it holds no
// subdirectories of its own making).
void removePrivateDirectory() {
    if (privateDirectoryPath.empty()) return;
    if (DIR *d = opendir(privateDirectoryPath.c_str())) {
        while (const dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            unlink((privateDirectoryPath + e->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(privateDirectoryPath.c_str());
    privateDirectoryPath.clear();
}

// The process's private build directory, ending in "/": made on first use
// in the system's temporary directory; empty when it cannot be made.
txString temporaryDirectory() {
    if (!privateDirectoryPath.empty()) return privateDirectoryPath;
    const char *dir = std::getenv("TMPDIR");
    txString t = dir && *dir ? dir : "/tmp";
    if (t.back() != '/') t += '/';
    // The compiler runs inside this directory with paths into it: a
    // relative TMPDIR would name another place there.
    if (t.front() != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return txString();
        t = txString(cwd) + "/" + t;
    }
    std::string pattern = t + "zizuziv-compile-XXXXXX";
    if (!mkdtemp(&pattern[0])) return txString();
    if (char *real = realpath(pattern.c_str(), nullptr)) {
        pattern = real;
        std::free(real);
    }
    privateDirectoryPath = pattern + "/";
    std::atexit(removePrivateDirectory);
    return privateDirectoryPath;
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

enum class compilerOutcome { succeeded, failed, interrupted };

// Kills the compiler's process group and reaps the driver and every process
// of the group that its death hands to this process.
void killCompiler(pid_t group) {
    kill(-group, SIGKILL);
    int status;
    for (;;) {
        const pid_t r = waitpid(-group, &status, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
    }
}

// Removes the files in a directory (it holds no subdirectories).
void emptyDirectory(const txString &directory) {
    if (DIR *d = opendir(directory.c_str())) {
        while (const dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            unlink((directory + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
}

// The environment of the compiler: this process's, with TMPDIR naming the
// given directory, so that its own temporaries (cc*.s, cc*.o) go there and
// are removed with it whatever way the compiler ends.
std::vector<std::string> compilerEnvironment(const txString &temporaries) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
    env.push_back("TMPDIR=" + temporaries);
    return env;
}

txString readWholeText(const txString &path) {
    txString text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The full path of a program named without a directory, found on PATH as
// the shell would; the name itself when it holds a "/" or is not found.
std::string programPath(const std::string &name) {
    if (name.find('/') != std::string::npos) return name;
    const char *path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t colon = dirs.find(':', at);
        if (colon == std::string::npos) colon = dirs.size();
        std::string dir = dirs.substr(at, colon - at);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = colon + 1;
    }
    return name;
}

// The compiler's supervisor: the child this process forks, the leader of
// the compiler's process group. It starts the compiler in the group, waits
// for it and exits with its status. Asked by the kernel to be told when
// this process dies (the console killed, say), it kills the whole group at
// once, itself included, so that no compiler outlives the console. Only
// async-signal-safe calls run here: the child of a threaded process.
void killOwnGroup(int) { kill(0, SIGKILL); }

[[noreturn]] void superviseCompiler(pid_t parent, const char *program, char *const *args,
                                    char *const *env, const char *directory, const char *log) {
    setpgid(0, 0);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The interpreter's own handlers and masks are no business of the
    // compiler.
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaction(sig, &action, nullptr);
    action.sa_handler = killOwnGroup;
    sigaction(SIGTERM, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before the request was made.
    if (getppid() != parent) killOwnGroup(0);
    if (chdir(directory) != 0) _exit(126);
    const int out = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) _exit(126);
    dup2(out, 1);
    dup2(out, 2);
    if (out > 2) close(out);
    const pid_t compiler = fork();
    if (compiler < 0) _exit(126);
    if (compiler == 0) {
        action.sa_handler = SIG_DFL;
        sigaction(SIGTERM, &action, nullptr);
        execve(program, args, env);
        _exit(127);
    }
    int status = 0;
    while (waitpid(compiler, &status, 0) < 0)
        if (errno != EINTR) _exit(126);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// Runs the compiler with the argument vector in the directory and waits for
// it, ending it at once when an interrupt arrives. Its output (standard
// output and errors) goes to the file `log`; its temporaries to a folder of
// the directory that is emptied and removed when it ends.
compilerOutcome runCompiler(const std::vector<txString> &argv, const txString &directory,
                            const txString &log) {
    std::vector<char *> args;
    for (const txString &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const std::string program = argv.empty() ? std::string() : programPath(argv[0]);
    const txString temporaries = directory + "compiler-tmp";
    mkdir(temporaries.c_str(), 0700);
    const std::vector<std::string> environment = compilerEnvironment(temporaries);
    std::vector<char *> env;
    for (const std::string &e : environment) env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);

    // Programs of the group whose parent dies first come to this process, so
    // that none is left behind unreaped when the group is killed.
    int wasSubreaper = 0;
    prctl(PR_GET_CHILD_SUBREAPER, &wasSubreaper);
    if (!wasSubreaper) prctl(PR_SET_CHILD_SUBREAPER, 1);

    // A group of its own: the interrupt ends the supervisor, the driver and
    // every program it started, and a terminal's Ctrl-C reaches only this
    // process.
    const pid_t parent = getpid();
    const pid_t pid = argv.empty() ? -1 : fork();
    if (pid == 0)
        superviseCompiler(parent, program.c_str(), args.data(), env.data(), directory.c_str(),
                          log.c_str());
    compilerOutcome outcome = compilerOutcome::failed;
    if (pid > 0) {
        // Either side may set the group first; the kill below needs it.
        setpgid(pid, pid);
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                outcome = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? compilerOutcome::succeeded
                                                                        : compilerOutcome::failed;
                break;
            }
            if (r < 0 && errno != EINTR) break;
            if (interruptRequested()) {
                killCompiler(pid);
                outcome = compilerOutcome::interrupted;
                break;
            }
            const timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    if (!wasSubreaper) prctl(PR_SET_CHILD_SUBREAPER, 0);
    emptyDirectory(temporaries);
    rmdir(temporaries.c_str());
    return outcome;
}

// The compiler's messages for a routine it refused: one line naming the
// routine and the line of the user's file where its first error is, then
// the compiler's text as it wrote it.
void reportCompilerErrors(const translatedRoutine &routine, const txString &log, bool withText,
                          bool verbose) {
    const txString text = readWholeText(log);
    const txString marker = routine.name + ".cpp:";
    int generatedLine = 0;
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + marker.size())) {
        const size_t lineStart = at + marker.size();
        const size_t lineEnd = text.find('\n', at);
        const txString rest = text.substr(
            lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
        if (rest.find("error") == std::string::npos) continue;
        generatedLine = std::atoi(rest.c_str());
        if (generatedLine > 0) break;
    }
    const int sourceLine = generatedLine > 0 ? sourceLineOf(routine, generatedLine) : 0;
    const txString file = routine.sourceFile.empty() ? txString("the source") : routine.sourceFile;
    if (sourceLine > 0)
        tx_output(">>> Failed compiling %s: the C++ compiler's first error is at line %i of %s\n",
                  routine.name.c_str(), sourceLine, file.c_str());
    else
        tx_output(">>> Failed compiling %s (from %s): the C++ compiler refused it\n",
                  routine.name.c_str(), file.c_str());
    // A Davave script's user is shown the one line: the generated C++ is
    // none of theirs to read; with /verbose also the compiler's first error
    // line, which tells why.
    if (!withText) {
        if (!verbose) return;
        txString first;
        for (size_t start = 0; start < text.size();) {
            size_t nl = text.find('\n', start);
            if (nl == std::string::npos) nl = text.size();
            const txString line = text.substr(start, nl - start);
            if (first.empty() && !line.empty()) first = line;
            if (line.find("error") != std::string::npos) {
                first = line;
                break;
            }
            start = nl + 1;
        }
        tx_print("%s", first.empty() ? "(the C++ compiler wrote no message)" : first.c_str());
        return;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        tx_print("%s", text.substr(start, nl - start).c_str());
        start = nl + 1;
    }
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
    void *entry = dlsym(e.moduleHandle, routineSymbolName(e.name).c_str());
    if (!entry) return false;
    e.entryPoints[e.argumentCount] = entry;
    e.slotCaller = dlsym(e.moduleHandle, slotCallerName(e.name).c_str());
    return true;
}

int recordCount() {
    return static_cast<int>(compiledFunctions.size() + compiledProcedures.size());
}

// What the name that a routine would take already is.
const char *clashKind(bool function, int code) {
    switch (code) {
    case -1:
        return function ? "builtin function" : "builtin procedure";
    case -2:
        return function ? "stored function" : "stored procedure";
    default:
        return function ? "compiled procedure" : "compiled function";
    }
}

// An interrupt ends the command, in the translation or in the compiler.
void endInterruptedCommand() {
    // The handler's message ("Interrupt encountered.") now, not at the
    // next line; the window's action printed its own.
    reportInterrupt();
    // What the command translated is not built later either, and its
    // sources go.
    for (const translatedRoutine &r : translatedRoutines)
        std::remove((temporaryDirectory() + r.name + ".cpp").c_str());
    translatedRoutines.clear();
}

// What became of one routine: built, refused by the C++ compiler (said
// so; the routines after it are built still), or the command ends (a name
// clash or an interrupt, said so).
enum class buildOutcome { built, refused, ended };

// Builds, loads and registers one translated routine; failures of loading
// throw.
// idlFile names the IDL file the routine comes from (empty for other
// files): a clash then names the file and the routine's line.
buildOutcome buildRoutine(const translatedRoutine &routine, bool verbose, const txString &idlFile,
                          bool compilerText) {
    const bool function = routine.kind == 1;
    const int clash = function ? checkCompiledFunctionName(routine.name)
                               : checkCompiledProcedureName(routine.name);
    if (clash != 0) {
        const txString message =
            ">>> \"" + routine.name + "\" exists already as " + clashKind(function, clash) + "!";
        const int line = idlFile.empty() ? 0 : idlRoutineLine(routine.name);
        if (line > 0)
            tx_output("%s (IDL file %s, line %d)\n", message.c_str(), idlFile.c_str(), line);
        else
            tx_output("%s\n", message.c_str());
        return buildOutcome::ended;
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

    std::vector<txString> argv = {"g++",           "-shared", "-fPIC", "-fpermissive",
                                  "-DTXQT",        "-O2",     routine.name + ".cpp",
                                  "-o",            library,   exeDir + productLibrary};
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
    if (verbose) tx_output("%s\n", command.c_str());
    const txString log = tmp + routine.name + ".log";
    const compilerOutcome outcome = runCompiler(argv, tmp, log);
    if (outcome == compilerOutcome::failed)
        reportCompilerErrors(routine, log, compilerText, verbose);
    std::remove(log.c_str());
    switch (outcome) {
    case compilerOutcome::succeeded:
        break;
    case compilerOutcome::failed:
        // Reported above; the routines after it are built still.
        std::remove(library.c_str());
        return buildOutcome::refused;
    case compilerOutcome::interrupted:
        std::remove(library.c_str());
        std::remove((tmp + routine.name + ".cpp").c_str());
        endInterruptedCommand();
        return buildOutcome::ended;
    }

    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        fail(">>> Failed loading generated library: " + library + "\n" + lastLoaderError() + "\n");

    compiledEntry record;
    record.name = routine.name;
    record.declaration = routine.declaration;
    record.argumentCount = routine.nargs;
    record.idl = routine.idl;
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
    return buildOutcome::built;
}

} // namespace

void resetCompiledCode() {
    for (compiledEntry &e : compiledFunctions) unload(e);
    compiledFunctions.clear();
    for (compiledEntry &e : compiledProcedures) unload(e);
    compiledProcedures.clear();
}

void davaveProcedure_compile(davaveType arg0, txString option1) {
    davaveProcedure_compile(arg0, option1, "");
}

void davaveProcedure_compile(davaveType arg0, txString option1, txString option2) {
    checkProcedureArguments("compile", arg0);
    const bool verbose = option2 == "verbose";
    if (option1 == "reset") {
        resetCompiledCode();
        return;
    }
    const txString file = arg0.toString();
    // A named pipe or a device is refused at the first look, before any
    // open that could wait.
    std::string why;
    FILE *f = openStreamForReading(file.c_str(), &why);
    if (!f) {
        if (why == "no such file")
            tx_output(">>> File %s doesn't exist!\n", file.c_str());
        else
            tx_output(">>> Could not open file %s for reading (%s)\n", file.c_str(), why.c_str());
        return;
    }
    std::fclose(f);

    const txString directory = temporaryDirectory();
    if (directory.empty()) {
        tx_output(">>> Failed creating the build directory: %s\n", std::strerror(errno));
        return;
    }
    // The generated sources go to the private directory too.
    struct sourceDirectoryScope {
        txString saved = generatedSourceDirectory();
        explicit sourceDirectoryScope(const txString &d) { setGeneratedSourceDirectory(d); }
        ~sourceDirectoryScope() { setGeneratedSourceDirectory(saved); }
    } scope(directory);

    try {
        if (option1 == "idl")
            translateIdlFile(file, verbose);
        else if (option1 == "c")
            importCppFile(file);
        else
            translateScriptFile(file);
    } catch (const davaveTypeException &) {
        if (option1 != "idl")
            tx_output(">>> Parsing davave-script failed.\n");
        else if (idlRefusedLine() > 0)
            tx_output(">>> Parsing IDL file %s failed at line %d.\n", file.c_str(), idlRefusedLine());
        else
            tx_output(">>> Parsing IDL file %s failed.\n", file.c_str());
        return;
    } catch (const translationInterrupted &) {
        endInterruptedCommand();
        return;
    }
    while (!translatedRoutines.empty()) {
        const translatedRoutine routine = translatedRoutines.front();
        translatedRoutines.pop_front();
        const bool script = option1 != "idl" && option1 != "c";
        if (buildRoutine(routine, verbose, option1 == "idl" ? file : txString(), !script) ==
            buildOutcome::ended)
            return;
    }
}
