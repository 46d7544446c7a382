// compile: translates user code, builds it into shared libraries with the
// external C++ compiler, loads them and registers the routines in the
// compiled-entry tables; /reset unloads everything.
//
// The new routines of one command go into one library, built by one
// compiler run from one translation unit; every generated file includes
// the fixed header, which the compiler takes precompiled. A routine
// compiled again is rebuilt in the library it lives in, with that
// library's other routines, and the libraries after it are loaded again.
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
// Besides the pieces of the command (-shared, the source, the library, the
// product library and the earlier libraries) it gets the options the build
// names (ZZ_USER_CODE_FLAGS in the top CMakeLists.txt).
#include <algorithm>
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

// The file name stem of each library built (without ".so"), by its index
// in the order of first compilation. A library holds one routine (its stem
// is the routine's name) or the routines one compile command built
// together; each links against every library before it.
std::vector<txString> libraryStems;

int libraryCount() {
    int n = static_cast<int>(libraryStems.size());
    for (const std::vector<compiledEntry> *t : {&compiledFunctions, &compiledProcedures})
        for (const compiledEntry &e : *t) n = std::max(n, e.libraryIndex + 1);
    return n;
}

txString libraryStem(int index) {
    if (index >= 0 && index < static_cast<int>(libraryStems.size()) &&
        !libraryStems[static_cast<size_t>(index)].empty())
        return libraryStems[static_cast<size_t>(index)];
    for (const std::vector<compiledEntry> *t : {&compiledFunctions, &compiledProcedures})
        for (const compiledEntry &e : *t)
            if (e.libraryIndex == index) return e.name;
    return txString();
}

void setLibraryStem(int index, const txString &stem) {
    if (index >= static_cast<int>(libraryStems.size()))
        libraryStems.resize(static_cast<size_t>(index) + 1);
    libraryStems[static_cast<size_t>(index)] = stem;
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

// What became of a routine: built, refused by the C++ compiler (said so;
// the routines after it are built still), or the command ends (a name
// clash or an interrupt, said so).
enum class buildOutcome { built, refused, ended };

// The options of every compiler run, as the build precompiled the fixed
// header with them.
std::vector<txString> userCodeFlags() {
    std::vector<txString> flags;
    const txString all = ZZ_USER_CODE_FLAGS;
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find(' ', at);
        if (end == std::string::npos) end = all.size();
        if (end > at) flags.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return flags;
}

bool sameFileText(const txString &path, const txString &text) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    txString read;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) read.append(buffer, n);
    std::fclose(f);
    return read == text;
}

bool copyFile(const txString &from, const txString &to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    std::vector<char> buffer(1 << 20);
    while (ok) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    if (!ok) std::remove(to.c_str());
    return ok;
}

// The fixed header precompiled in the private directory, once a process:
// a copy of the one the build made beside the programs when that was made
// from this program's header text, else one made now. Without it (the
// compiler cannot make it) every run reads the header's text, as slower
// but the same. False when an interrupt ended the work.
bool preparePrecompiledHeader(const txString &directory, bool verbose) {
    static bool ready = false;
    if (ready) return true;
    const txString header = directory + fixedHeaderFileName;
    const txString target = header + ".gch";
    if (!writeFixedHeader(directory)) return true;
    const txString beside = executableDirectory() + fixedHeaderFileName;
    if (sameFileText(beside, fixedHeaderText()) && copyFile(beside + ".gch", target)) {
        ready = true;
        return true;
    }
    std::vector<txString> argv = {"g++"};
    for (const txString &f : userCodeFlags()) argv.push_back(f);
    for (const char *a : {"-x", "c++-header", fixedHeaderFileName, "-o"}) argv.push_back(a);
    argv.push_back(target);
    if (verbose) {
        txString command;
        for (const txString &a : argv) command += a + " ";
        tx_output("%s\n", command.c_str());
    }
    const txString log = directory + "zizuziv-fixed.log";
    const compilerOutcome outcome = runCompiler(argv, directory, log);
    std::remove(log.c_str());
    if (outcome == compilerOutcome::interrupted) {
        std::remove(target.c_str());
        return false;
    }
    if (outcome != compilerOutcome::succeeded) std::remove(target.c_str());
    // A failed attempt is not repeated: the compiler reads the text.
    ready = true;
    return true;
}

// One source for several routines: the fixed header once, then each
// routine's file after its own include of it, under its own name and line
// numbers (so that the compiler's messages name the routine's file).
bool writeUnitSource(const txString &path, const std::vector<txString> &sources) {
    txString text = txString("#include \"") + fixedHeaderFileName + "\"\n";
    const txString include = text;
    for (const txString &source : sources) {
        txString routine = readWholeText(temporaryDirectory() + source);
        int firstLine = 1;
        if (routine.compare(0, include.size(), include) == 0) {
            routine.erase(0, include.size());
            firstLine = 2;
        }
        text += "#line " + txString::number(firstLine) + " \"" + source + "\"\n" + routine;
        if (!text.empty() && text.back() != '\n') text += "\n";
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && whole;
}

// Builds the library `stem`.so from the routines' sources (each NAME.cpp
// in the private directory), linking it against the libraries before
// `position`. `syntaxOnly` checks the sources without building anything.
compilerOutcome compileLibrary(const txString &stem, const std::vector<txString> &names,
                               int position, bool verbose, const txString &log,
                               bool syntaxOnly = false) {
    const txString tmp = temporaryDirectory();
    std::vector<txString> sources;
    for (const txString &n : names) sources.push_back(n + ".cpp");
    txString source = sources.front();
    if (sources.size() > 1) {
        source = stem + ".cpp";
        if (!writeUnitSource(tmp + source, sources)) {
            std::remove((tmp + source).c_str());
            return compilerOutcome::failed;
        }
    }
    std::vector<txString> argv = {"g++"};
    if (syntaxOnly) {
        argv.push_back("-fsyntax-only");
    } else {
        argv.push_back("-shared");
    }
    for (const txString &f : userCodeFlags()) argv.push_back(f);
    argv.push_back(source);
    if (!syntaxOnly) {
        argv.push_back("-o");
        argv.push_back(tmp + stem + libraryExtension);
        argv.push_back(executableDirectory() + productLibrary);
        for (int i = 0; i < position; ++i) {
            const txString earlier = libraryStem(i);
            if (!earlier.empty()) argv.push_back(libraryPath(earlier));
        }
        if (verbose) {
            txString command;
            for (const txString &a : argv) command += a + " ";
            tx_output("%s\n", command.c_str());
        }
    }
    const compilerOutcome outcome = runCompiler(argv, tmp, log);
    if (sources.size() > 1) std::remove((tmp + source).c_str());
    return outcome;
}

compiledEntry *entryOf(const translatedRoutine &routine) {
    std::vector<compiledEntry> &table =
        routine.kind == 1 ? compiledFunctions : compiledProcedures;
    for (compiledEntry &e : table)
        if (e.name == routine.name) return &e;
    return nullptr;
}

void unloadFrom(int index) {
    for (std::vector<compiledEntry> *t : {&compiledFunctions, &compiledProcedures})
        for (compiledEntry &e : *t)
            if (e.libraryIndex >= index) unload(e);
}

// Loads the library for one of its routines (each routine holds a
// reference of its own) and looks the routine up; failures throw.
void loadEntry(compiledEntry &e) {
    const txString path = libraryPath(libraryStem(e.libraryIndex));
    e.moduleHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!e.moduleHandle)
        fail(">>> Failed loading generated library: " + path + "\n" + lastLoaderError() + "\n");
    // A failed look-up leaves the library loaded and the routine unregistered.
    if (!lookUp(e)) fail(">>> Error:\n" + lastLoaderError() + "\n");
}

// The libraries after `index`, unloaded while it was rebuilt, loaded again:
// they link against it by its path.
void reloadAfter(int index) {
    const int total = libraryCount();
    for (int idx = index + 1; idx < total; ++idx)
        for (std::vector<compiledEntry> *t : {&compiledFunctions, &compiledProcedures})
            for (compiledEntry &e : *t)
                if (!e.moduleHandle && e.libraryIndex == idx) loadEntry(e);
}

// The record of a routine just built into the library of `index`.
compiledEntry recordOf(const translatedRoutine &routine, int index) {
    compiledEntry record;
    record.name = routine.name;
    record.declaration = routine.declaration;
    record.argumentCount = routine.nargs;
    record.idl = routine.idl;
    record.libraryIndex = index;
    return record;
}

// The routines built and not yet said so: a command's routines are named
// in the order of its file, whichever library each went to.
std::vector<std::pair<txString, int>> builtNotAnnounced;

void announce(const translatedRoutine &routine) {
    builtNotAnnounced.emplace_back(routine.name, routine.kind);
}

void sayBuilt(const std::vector<translatedRoutine> &order) {
    for (const translatedRoutine &r : order)
        for (auto it = builtNotAnnounced.begin(); it != builtNotAnnounced.end(); ++it)
            if (it->first == r.name && it->second == r.kind) {
                tx_output(r.kind == 1 ? "Compiled function %s\n" : "Compiled procedure %s\n",
                          r.name.c_str());
                builtNotAnnounced.erase(it);
                break;
            }
    builtNotAnnounced.clear();
}

// Removes a library file that is about to be built again; throws when it
// cannot go or is still loaded (the loader would hand out the old code
// instead of reading the new file).
void clearLibraryFile(const txString &stem) {
    const txString library = libraryPath(stem);
    if (std::remove(library.c_str()) != 0 && errno != ENOENT)
        fail(">>> Failed deleting file: " + stem + libraryExtension);
    if (void *still = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(still);
        fail(">>> Failed unloading library: " + library + "\n");
    }
}

// Builds, loads and registers one translated routine, in a library of its
// own or, when it replaces a routine compiled before, in that routine's
// library; failures of loading throw.
buildOutcome buildRoutine(const translatedRoutine &routine, bool verbose, bool compilerText);

// Rebuilds the library of `index` in place from its routines' sources (the
// newest of each), after `recompiled` (routines of this command that live
// there) were translated anew, and loads it and those after it again.
buildOutcome rebuildLibrary(int index, const std::vector<translatedRoutine> &recompiled,
                            bool verbose, bool compilerText) {
    const txString tmp = temporaryDirectory();
    const txString stem = libraryStem(index);
    // Its routines in their order, those of this command among them.
    std::vector<compiledEntry *> members;
    std::vector<compiledEntry *> functions;
    for (std::vector<compiledEntry> *t : {&compiledFunctions, &compiledProcedures})
        for (compiledEntry &e : *t)
            if (e.libraryIndex == index) {
                members.push_back(&e);
                if (t == &compiledFunctions) functions.push_back(&e);
            }
    const auto isFunctionEntry = [&](const compiledEntry &e) {
        return std::find(functions.begin(), functions.end(), &e) != functions.end();
    };
    unloadFrom(index);
    clearLibraryFile(stem);

    std::vector<txString> names;
    for (const compiledEntry *e : members) names.push_back(e->name);
    const auto recompiledRoutine = [&](const compiledEntry *e) -> const translatedRoutine * {
        for (const translatedRoutine &r : recompiled)
            if (r.name == e->name && (r.kind == 1) == isFunctionEntry(*e)) return &r;
        return nullptr;
    };
    const txString log = tmp + stem + ".log";
    compilerOutcome outcome = compileLibrary(stem, names, index, verbose, log);
    std::vector<const compiledEntry *> refused;
    if (outcome == compilerOutcome::failed && members.size() > 1) {
        // Which routines the compiler refuses, each on its own, so that each
        // is named as when it is built alone; the others are built again.
        std::vector<txString> kept;
        for (compiledEntry *e : members) {
            const txString own = tmp + e->name + ".log";
            const compilerOutcome alone = compileLibrary(e->name, {e->name}, index, false, own, true);
            if (alone == compilerOutcome::interrupted) {
                std::remove(own.c_str());
                outcome = alone;
                break;
            }
            if (alone == compilerOutcome::failed) {
                const translatedRoutine *r = recompiledRoutine(e);
                if (r) reportCompilerErrors(*r, own, compilerText, verbose);
                refused.push_back(e);
            } else {
                kept.push_back(e->name);
            }
            std::remove(own.c_str());
        }
        if (outcome != compilerOutcome::interrupted)
            outcome = kept.empty() || refused.empty()
                          ? compilerOutcome::failed
                          : compileLibrary(stem, kept, index, verbose, log);
    } else if (outcome == compilerOutcome::failed) {
        if (const translatedRoutine *r = recompiledRoutine(members.front()))
            reportCompilerErrors(*r, log, compilerText, verbose);
    }
    std::remove(log.c_str());
    if (outcome == compilerOutcome::interrupted) {
        std::remove(libraryPath(stem).c_str());
        for (const translatedRoutine &r : recompiled) std::remove((tmp + r.name + ".cpp").c_str());
        endInterruptedCommand();
        return buildOutcome::ended;
    }
    if (outcome == compilerOutcome::failed) {
        // Reported above; the routines after it are built still.
        std::remove(libraryPath(stem).c_str());
        return buildOutcome::refused;
    }
    for (compiledEntry *e : members) {
        if (std::find(refused.begin(), refused.end(), e) != refused.end()) {
            // Left without a library: a call says it is not loaded.
            e->libraryIndex = -1;
            continue;
        }
        if (const translatedRoutine *r = recompiledRoutine(e)) *e = recordOf(*r, index);
        loadEntry(*e);
    }
    reloadAfter(index);
    for (const compiledEntry *e : members)
        if (std::find(refused.begin(), refused.end(), e) == refused.end())
            if (const translatedRoutine *r = recompiledRoutine(e)) announce(*r);
    return buildOutcome::built;
}

// Builds new routines (none compiled before) into one library after all
// others: one compiler run for all of them. When the compiler refuses the
// whole, each routine is built on its own, as it says which of them fail.
buildOutcome buildNewRoutines(const std::vector<translatedRoutine> &routines, bool verbose,
                              bool compilerText) {
    const txString tmp = temporaryDirectory();
    const int index = libraryCount();
    const txString stem = routines.size() == 1 ? routines.front().name
                                               : txString(routines.front().name + "-unit");
    clearLibraryFile(stem);
    std::vector<txString> names;
    for (const translatedRoutine &r : routines) names.push_back(r.name);
    const txString log = tmp + stem + ".log";
    const compilerOutcome outcome = compileLibrary(stem, names, index, verbose, log);
    if (outcome == compilerOutcome::failed && routines.size() == 1)
        reportCompilerErrors(routines.front(), log, compilerText, verbose);
    std::remove(log.c_str());
    switch (outcome) {
    case compilerOutcome::succeeded:
        break;
    case compilerOutcome::failed:
        std::remove(libraryPath(stem).c_str());
        if (routines.size() == 1) return buildOutcome::refused;
        for (const translatedRoutine &r : routines)
            if (buildRoutine(r, verbose, compilerText) == buildOutcome::ended)
                return buildOutcome::ended;
        return buildOutcome::built;
    case compilerOutcome::interrupted:
        std::remove(libraryPath(stem).c_str());
        for (const translatedRoutine &r : routines) std::remove((tmp + r.name + ".cpp").c_str());
        endInterruptedCommand();
        return buildOutcome::ended;
    }
    setLibraryStem(index, stem);
    for (const translatedRoutine &r : routines) {
        compiledEntry record = recordOf(r, index);
        loadEntry(record);
        (r.kind == 1 ? compiledFunctions : compiledProcedures).push_back(record);
    }
    for (const translatedRoutine &r : routines) announce(r);
    return buildOutcome::built;
}

buildOutcome buildRoutine(const translatedRoutine &routine, bool verbose, bool compilerText) {
    const compiledEntry *old = entryOf(routine);
    if (old && old->libraryIndex >= 0)
        return rebuildLibrary(old->libraryIndex, {routine}, verbose, compilerText);
    if (!old) return buildNewRoutines({routine}, verbose, compilerText);
    // A routine the compiler refused before: built anew after all others,
    // under its record.
    const txString tmp = temporaryDirectory();
    const int index = libraryCount();
    clearLibraryFile(routine.name);
    const txString log = tmp + routine.name + ".log";
    const compilerOutcome outcome = compileLibrary(routine.name, {routine.name}, index, verbose, log);
    if (outcome == compilerOutcome::failed)
        reportCompilerErrors(routine, log, compilerText, verbose);
    std::remove(log.c_str());
    if (outcome == compilerOutcome::interrupted) {
        std::remove(libraryPath(routine.name).c_str());
        std::remove((tmp + routine.name + ".cpp").c_str());
        endInterruptedCommand();
        return buildOutcome::ended;
    }
    if (outcome == compilerOutcome::failed) {
        std::remove(libraryPath(routine.name).c_str());
        return buildOutcome::refused;
    }
    setLibraryStem(index, routine.name);
    compiledEntry *e = entryOf(routine);
    *e = recordOf(routine, index);
    loadEntry(*e);
    announce(routine);
    return buildOutcome::built;
}

buildOutcome buildTogether(const std::vector<translatedRoutine> &routines, bool verbose,
                           bool compilerText);

// Builds the routines of one compile command in their order: the new ones
// together, each library holding routines compiled before rebuilt in
// place.
buildOutcome buildRoutines(const std::vector<translatedRoutine> &routines, bool verbose,
                           bool compilerText, bool together) {
    if (routines.empty()) return buildOutcome::built;
    // A name given twice, or hand-written C++, is built a routine at a time
    // (the later one replaces the earlier, as compiled one by one).
    bool single = !together || routines.size() == 1;
    for (size_t i = 0; i < routines.size() && !single; ++i)
        for (size_t j = 0; j < i; ++j)
            if (routines[i].name == routines[j].name) single = true;
    if (single) {
        for (const translatedRoutine &r : routines) {
            const buildOutcome outcome = buildRoutine(r, verbose, compilerText);
            sayBuilt({r});
            if (outcome == buildOutcome::ended) return outcome;
        }
        return buildOutcome::built;
    }
    const buildOutcome outcome = buildTogether(routines, verbose, compilerText);
    sayBuilt(routines);
    return outcome;
}

buildOutcome buildTogether(const std::vector<translatedRoutine> &routines, bool verbose,
                           bool compilerText) {
    std::vector<translatedRoutine> fresh;
    std::vector<int> rebuilt;
    for (const translatedRoutine &r : routines) {
        const compiledEntry *old = entryOf(r);
        if (!old || old->libraryIndex < 0)
            fresh.push_back(r);
        else if (std::find(rebuilt.begin(), rebuilt.end(), old->libraryIndex) == rebuilt.end())
            rebuilt.push_back(old->libraryIndex);
    }
    std::sort(rebuilt.begin(), rebuilt.end());
    for (int index : rebuilt) {
        std::vector<translatedRoutine> here;
        for (const translatedRoutine &r : routines) {
            const compiledEntry *old = entryOf(r);
            if (old && old->libraryIndex == index) here.push_back(r);
        }
        if (rebuildLibrary(index, here, verbose, compilerText) == buildOutcome::ended)
            return buildOutcome::ended;
    }
    // Records the compiler refused before are built anew one at a time.
    std::vector<translatedRoutine> unbuilt;
    for (const translatedRoutine &r : fresh)
        if (!entryOf(r)) unbuilt.push_back(r);
    for (const translatedRoutine &r : fresh)
        if (entryOf(r) && buildRoutine(r, verbose, compilerText) == buildOutcome::ended)
            return buildOutcome::ended;
    if (unbuilt.empty()) return buildOutcome::built;
    return buildNewRoutines(unbuilt, verbose, compilerText);
}

} // namespace

void resetCompiledCode() {
    for (compiledEntry &e : compiledFunctions) unload(e);
    compiledFunctions.clear();
    for (compiledEntry &e : compiledProcedures) unload(e);
    compiledProcedures.clear();
    libraryStems.clear();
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
    if (!translatedRoutines.empty() && !preparePrecompiledHeader(directory, verbose)) {
        endInterruptedCommand();
        return;
    }
    // The routines in their order up to the first whose name is taken
    // already, which ends the command after them.
    const bool script = option1 != "idl" && option1 != "c";
    std::vector<translatedRoutine> routines;
    while (!translatedRoutines.empty()) {
        const translatedRoutine routine = translatedRoutines.front();
        const bool function = routine.kind == 1;
        int clash = function ? checkCompiledFunctionName(routine.name)
                             : checkCompiledProcedureName(routine.name);
        for (const translatedRoutine &r : routines)
            if (clash == 0 && r.name == routine.name && r.kind != routine.kind) clash = -3;
        if (clash != 0) {
            if (buildRoutines(routines, verbose, !script, option1 != "c") == buildOutcome::ended)
                return;
            translatedRoutines.pop_front();
            const txString message = ">>> \"" + routine.name + "\" exists already as " +
                                     clashKind(function, clash) + "!";
            const int line = option1 == "idl" ? idlRoutineLine(routine.name) : 0;
            if (line > 0)
                tx_output("%s (IDL file %s, line %d)\n", message.c_str(), file.c_str(), line);
            else
                tx_output("%s\n", message.c_str());
            return;
        }
        routines.push_back(routine);
        translatedRoutines.pop_front();
    }
    buildRoutines(routines, verbose, !script, option1 != "c");
}
