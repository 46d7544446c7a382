#pragma once
// What the end-to-end interpreter tests share: lines are queued, the
// interpreter runs on the test thread until "exit", and the console texts
// and the variables are read afterwards.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console_sink.h"
#include "davave_thread.h"
#include "interpreterMain.h"
#include "variables.h"

namespace interpHarness {

enum class emptyTexts { keep, drop };

// Runs the lines (then "exit") through the interpreter; returns the console
// texts, each without its final newline. "{tmp}" in a line stands for the
// test's private directory.
inline QStringList runLines(const std::vector<std::string> &lines,
                            emptyTexts empty = emptyTexts::keep) {
    CapturedConsole console;
    for (const std::string &line : lines) appendCommand(QString::fromStdString(zz::inTestDir(line)));
    appendCommand(QStringLiteral("exit"));
    EXPECT_EQ(interpreterMain(), 0);
    QStringList texts;
    for (QString t : console.texts()) {
        while (t.endsWith('\n')) t.chop(1);
        if (empty == emptyTexts::keep || !t.isEmpty()) texts.append(t);
    }
    return texts;
}

// The row of a variable, null when there is no such variable.
inline const conValue *variable(const char *name) {
    const int32_t index = lookupVariable(name);
    return index < 0 ? nullptr : &variableRow(index);
}

// The lines as one text, for a trace.
inline std::string joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines) s += l + " | ";
    return s;
}

// The directory the tests write their files and scripts to.
inline std::string acceptanceDir() {
    const std::string dir = zz::testPath("acc");
    mkdir(dir.c_str(), 0755);
    return dir;
}

} // namespace interpHarness
