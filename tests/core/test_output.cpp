/*
 * Checks how formatted text travels from the print functions to the console signal, and how
 * command lines are queued and read back. Tests that expect output hold a CapturedConsole and
 * inspect the texts it collected, one entry per call that got through. Where silence or progress
 * is expected, a lambda is connected to the davave_thread singleton instead and disconnected
 * before its local variables go. debugFlag and the command queue are shared by the whole process,
 * so tests reset the one and read the other from its current end.
 */
#include <gtest/gtest.h>

#include <string>

#include "console_sink.h"
#include "txOutput.h"

TEST(Output, CutsAt1022Characters) {
    CapturedConsole console;
    std::string big(2000, 'x');
    EXPECT_EQ(tx_output("%s", big.c_str()), 1);
    ASSERT_EQ(console.texts().size(), 1);
    EXPECT_EQ(console.texts()[0].size(), 1022);
}

TEST(Output, TrailingNewlines) {
    CapturedConsole console;
    tx_output("one\n");
    // Just one trailing newline is dropped, so "two\n\n" arrives as "two\n". An empty text still
    // produces an entry.
    tx_output("two\n\n");
    tx_output("%s", "");
    tx_output("no newline");
    ASSERT_EQ(console.texts().size(), 4);
    EXPECT_EQ(console.texts()[0], "one");
    EXPECT_EQ(console.texts()[1], "two\n");
    EXPECT_EQ(console.texts()[2], "");
    EXPECT_EQ(console.texts()[3], "no newline");
}

TEST(Output, UserTextIsNeverAFormat) {
    CapturedConsole console;
    tx_output("%s", "100%d");
    // The newline of the format is the one removed; the newline inside the argument survives.
    tx_print("%s\n", "50%s\n");
    ASSERT_EQ(console.texts().size(), 2);
    EXPECT_EQ(console.texts()[0], "100%d");
    EXPECT_EQ(console.texts()[1], "50%s\n");
}

TEST(Output, PrintIsUncut) {
    CapturedConsole console;
    std::string big(4999, 'y');
    big += '\n';
    tx_print("%s\n", big.c_str());
    // A null argument arrives as empty text, not as a placeholder such as "(null)".
    tx_print("%s\n", nullptr);
    ASSERT_EQ(console.texts().size(), 2);
    EXPECT_EQ(console.texts()[0].size(), 5000);
    EXPECT_TRUE(console.texts()[0].endsWith('\n'));
    EXPECT_EQ(console.texts()[1], "");
}

TEST(Output, Utf8IsDecoded) {
    CapturedConsole console;
    tx_output("%s", "\xc3\xa5ngstr\xc3\xb6m");
    ASSERT_EQ(console.texts().size(), 1);
    EXPECT_EQ(console.texts()[0], QString::fromUtf8("ångström"));
    // Ten UTF-8 bytes become eight characters, because two of the letters take two bytes each.
    EXPECT_EQ(console.texts()[0].size(), 8);
}

TEST(Output, NothingWithoutConsole) {
    // The rest is meaningful only while no console is attached. The calls still return 1 although
    // nothing is emitted.
    ASSERT_FALSE(consoleAttached());
    int seen = 0;
    auto c = QObject::connect(&davave_thread::instance(), &davave_thread::davaveText,
                              [&](const QString &) { ++seen; });
    EXPECT_EQ(tx_output("dropped %d", 1), 1);
    EXPECT_EQ(tx_print("%s\n", "dropped"), 1);
    debugFlag = 1;
    EXPECT_EQ(debugOutput("dropped"), 1);
    // Left at 1, the flag would let debug text into the lists that later tests compare.
    debugFlag = 0;
    QObject::disconnect(c);
    EXPECT_EQ(seen, 0);
}

TEST(Output, DebugOutputFollowsTheFlag) {
    CapturedConsole console;
    debugOutput("hidden %d\n", 1);
    debugFlag = 1;
    debugOutput("shown %d\n", 2);
    debugFlag = 0;
    ASSERT_EQ(console.texts().size(), 1);
    EXPECT_EQ(console.texts()[0], "shown 2");
}

TEST(Output, ProgressSignal) {
    QList<QPair<int, QString>> seen;
    auto c = QObject::connect(&davave_thread::instance(), &davave_thread::davaveProgress,
                              [&](int v, const QString &t) {
                                  seen.append({v, t});
                              });
    notifyProgress(-100, "reading file...");
    notifyProgress(0, nullptr);
    QObject::disconnect(c);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].first, -100);
    EXPECT_EQ(seen[0].second, "reading file...");
    EXPECT_EQ(seen[1].second, "");
}

TEST(CommandQueue, LinesAreReadInOrder) {
    // Starting at the current size skips lines queued earlier in the process. takeCommand moves
    // the index on by itself and returns false at the end of the queue.
    int index = commandQueue().size();
    appendCommand("a = 1");
    appendCommand("print a");
    QString line;
    ASSERT_TRUE(takeCommand(&index, &line));
    EXPECT_EQ(line, "a = 1");
    ASSERT_TRUE(takeCommand(&index, &line));
    EXPECT_EQ(line, "print a");
    EXPECT_FALSE(takeCommand(&index, &line));
}
