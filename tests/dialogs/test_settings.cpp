// The settings object and its store, driven through the probe program in a
// child process: loading happens before main and saving after it, so a
// test controls the store only through the child's environment.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>
#include "test_paths.h"

namespace {

using Fields = std::map<std::string, std::string>;

// A file that cannot be opened reads as an empty string, so a caller's search for a key in it
// fails instead of crashing.
std::string readFile(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first, because ofstream does not, and a fresh store has no folder for
// its file yet. The temporary stream is closed at the end of its statement, so the text is
// complete before a probe starts.
void writeFile(const std::string &path, const std::string &text) {
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    std::ofstream(path) << text;
}

// Quotes a string as one word for the shell that popen starts. Inside single quotes nothing can be
// escaped, so an embedded quote closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A fresh HOME and XDG_CONFIG_HOME for one probe life (or several).
struct Store {
    std::string root, home, config;
    Store() {
        std::string templText = zz::testPath("zzsettingsXXXXXX");
        // mkdtemp overwrites the trailing X characters in place, so it needs a writable buffer
        // rather than a constant string.
        char *templ = &templText[0];
        root = mkdtemp(templ);
        home = root + "/home";
        config = root + "/config";
        QDir().mkpath(QString::fromStdString(home));
        QDir().mkpath(QString::fromStdString(config));
    }
    // Lies below the folder that probe() passes as XDG_CONFIG_HOME, so a test can fill the store
    // before a run and read it afterwards.
    std::string file() const { return config + "/Zizuziv/zizuziv.conf"; }

    // Runs the probe with the arguments; returns the printed fields.
    Fields probe(const std::vector<std::string> &args = {}, int *status = nullptr) const {
        // Setting the variables through env limits them to the child; the test process keeps its
        // own HOME.
        std::string cmd = "env HOME=" + quoted(home) + " XDG_CONFIG_HOME=" + quoted(config) +
                          " " + ZZ_BINARY_DIR + "/bin/settings_probe";
        for (const std::string &a : args) cmd += " " + quoted(a);
        FILE *p = popen(cmd.c_str(), "r");
        Fields fields;
        // On this path *status is left untouched, which is why callers start it at -1.
        if (!p) return fields;
        char line[4096];
        while (fgets(line, sizeof line, p)) {
            std::string s(line);
            if (!s.empty() && s.back() == '\n') s.pop_back();
            // Splits at the first '=' only, so a value may itself contain one. Lines without '='
            // are dropped, and a repeated key keeps its last value.
            const size_t eq = s.find('=');
            if (eq != std::string::npos) fields[s.substr(0, eq)] = s.substr(eq + 1);
        }
        // Waits for the child to end, so whatever it saves on exit is in the store when probe()
        // returns. The next probe or readFile() relies on that.
        const int st = pclose(p);
        if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return fields;
    }
};

} // namespace

TEST(Settings, EmptyStoreGivesTheDefaultsAndIsWrittenAtExit) {
    Store store;
    int status = -1;
    Fields f = store.probe({}, &status);
    EXPECT_EQ(status, 0);
    const Fields expected = {
        {"defaultLimits", "0"}, {"defaultZoom", "5"},      {"viewingtools", "1"},
        {"davave", "1"},        {"xorigin", "50"},         {"yorigin", "100"},
        {"width", "800"},       {"height", "500"},         {"wiregridheight", "50"},
        {"wiregridwidth", "50"}, {"maximized", "false"},   {"plotstyle", "0"},
        {"textfont", "Courier"}, {"textsize", "12"},       {"helppath", "/"},
        {"openpath", store.home}, {"savepath", store.home}, {"linux_start_home", "false"},
        {"loadAllExt", "false"},
    };
    // Compares the whole map, so an additional printed field fails the test just as a missing one
    // does.
    EXPECT_EQ(f, expected);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(store.file())));

    // The written store as another INI reader sees it.
    const std::string script =
        "import configparser, sys\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1])\n"
        "for s in ('display', 'gui'):\n"
        "    print('[' + s + ']', len(c[s]))\n"
        "    for k, v in sorted(c[s].items()): print(k + '=' + v)\n";
    const std::string py = store.root + "/read.py";
    writeFile(py, script);
    FILE *p = popen((ZZ_PYTHON3 " " + py + " " + store.file()).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    // Reads up to end of file before pclose, so the script can finish writing and its exit status
    // is meaningful.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ASSERT_EQ(pclose(p), 0) << out;
    // The two section counts, 5 and 14, add up to the 19 fields expected above, so a key stored
    // twice or left out shows here. Keys are in the script's sorted order.
    const std::string want =
        "[display] 5\ndefaultLimits=0\ndefaultZoom=5\nplotstyle=0\nwiregridheight=50\n"
        "wiregridwidth=50\n[gui] 14\ndavave=1\nheight=500\nhelppath=/\nlinux_start_home=false\n"
        "loadAllExt=false\nmaximized=false\nopenpath=" +
        store.home + "\nsavepath=" + store.home +
        "\ntextfont=Courier\ntextsize=12\nviewingtools=1\nwidth=800\nxorigin=50\nyorigin=100\n";
    EXPECT_EQ(out, want);
}

TEST(Settings, StoredValuesAreLoadedWithTheAdjustments) {
    struct Case {
        std::string stored;
        Fields expected; // values of these keys; $HOME stands for the home folder
    };
    // A help path gains a missing final slash, and an empty one becomes "/". A text size that is
    // no number loads as 0, not as the default 12. Keys absent from the file keep their defaults,
    // as height does beside a stored width.
    const std::vector<Case> cases = {
        {"[gui]\nhelppath=/opt/doc\n", {{"helppath", "/opt/doc/"}}},
        {"[gui]\nhelppath=\n", {{"helppath", "/"}}},
        {"[gui]\nwidth=1000\n", {{"width", "1000"}, {"height", "500"}}},
        {"[gui]\ntextsize=abc\n", {{"textsize", "0"}}},
        {"[gui]\nopenpath=/data/x\n", {{"openpath", "/data/x"}, {"savepath", "$HOME"}}},
        {"[display]\nwiregridwidth=77\n[gui]\nloadAllExt=true\nlinux_start_home=true\n",
         {{"wiregridwidth", "77"}, {"loadAllExt", "true"}, {"linux_start_home", "true"}}},
    };
    for (const Case &c : cases) {
        // Each case gets its own store, since a probe writes its settings back on exit and would
        // pass them to the next case.
        Store store;
        writeFile(store.file(), c.stored);
        const Fields f = store.probe();
        for (const auto &[key, value] : c.expected) {
            // Resolved here because the home folder's name is known only once this case's store
            // exists.
            const std::string v = value == "$HOME" ? store.home : value;
            EXPECT_EQ(f.count(key) ? f.at(key) : "<missing>", v) << c.stored;
        }
    }
    // Keys nobody reads are written back as they were read.
    Store store;
    writeFile(store.file(),
              "[display]\nwiregridwidth=77\n[gui]\nloadAllExt=true\nlinux_start_home=true\n");
    store.probe();
    const std::string text = readFile(store.file());
    EXPECT_NE(text.find("wiregridwidth=77"), std::string::npos) << text;
    EXPECT_NE(text.find("loadAllExt=true"), std::string::npos) << text;
    EXPECT_NE(text.find("linux_start_home=true"), std::string::npos) << text;
}

TEST(Settings, ChangesOfOneRunAreLoadedByTheNext) {
    Store store;
    int status = -1;
    store.probe({"maximized=true", "width=1234", "textfont=DejaVu Sans Mono", "savepath=/data/s"},
                &status);
    ASSERT_EQ(status, 0);
    // Runs without arguments, so the changed values can come only from the store; height, never
    // changed, still has its default.
    const Fields f = store.probe();
    EXPECT_EQ(f.at("maximized"), "true");
    EXPECT_EQ(f.at("width"), "1234");
    EXPECT_EQ(f.at("textfont"), "DejaVu Sans Mono");
    EXPECT_EQ(f.at("savepath"), "/data/s");
    EXPECT_EQ(f.at("height"), "500");
}

TEST(Settings, DefaultHelpPathLooksBesideTheExecutable) {
    Store store;
    const std::string t = store.root + "/tree";
    struct Case {
        std::string exe, created, expected;
    };
    // The executables are never created; only the style sheet is. The first two paths are cut at
    // the last "zizuziv", in either letter case, before "doc/" is added, so /zizuziv/ZIZUZIV gives
    // /zizuziv/doc/. Without a match, /bin/prog gives /bin/progdoc/.
    const std::vector<Case> cases = {
        {t + "/Zizuziv/build/zizuziv", t + "/Zizuziv/build/doc/davave.css",
         t + "/Zizuziv/build/doc/"},
        // The later of two occurrences counts.
        {t + "/zizuziv/ZIZUZIV", t + "/zizuziv/doc/davave.css", t + "/zizuziv/doc/"},
        // No occurrence: the whole path is the base.
        {t + "/bin/prog", t + "/bin/progdoc/davave.css", t + "/bin/progdoc/"},
    };
    for (const Case &c : cases) {
        writeFile(c.created, "body {}\n");
        const Fields f = store.probe({"exe=" + c.exe, "defaultHelpPath"});
        EXPECT_EQ(f.count("defaultHelpPath") ? f.at("defaultHelpPath") : "", c.expected) << c.exe;
        // Removed so that a later lookup in the same tree cannot find this case's file.
        std::remove(c.created.c_str());
    }
    const Fields f = store.probe({"exe=" + t + "/none/prog", "defaultHelpPath"});
    const std::string system = "/usr/share/doc/davave/";
    // With no style sheet beside the executable, the result depends on whether the machine has the
    // system documentation, so both outcomes are covered.
    if (QFile::exists(QString::fromStdString(system + "davave.css"))) {
        EXPECT_EQ(f.at("defaultHelpPath"), system);
    } else {
        ASSERT_TRUE(f.count("defaultHelpPath"));
        const std::string r = f.at("defaultHelpPath");
        EXPECT_FALSE(r.empty());
        EXPECT_EQ(r.back(), '/');
        EXPECT_NE(r, system);
    }
}
