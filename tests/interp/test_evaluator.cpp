// The evaluator, run end to end: lines are queued, the interpreter runs on
// the test thread until "exit", and the variables are read afterwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "davave_thread.h"
#include "evaluator.h"
#include "interp_harness.h"
#include "interpreterMain.h"
#include "txString.h"
#include "txStringList.h"
#include "variables.h"

namespace {

using interpHarness::acceptanceDir;
using interpHarness::joined;
using interpHarness::runLines;
using interpHarness::variable;

// Returns the elements in the order forEachValue visits them. A null variable or one of another
// type gives an empty vector, so a comparison with expected values fails cleanly instead of
// dereferencing a bad pointer.
std::vector<double> arrayValues(const conValue *v) {
    std::vector<double> out;
    if (!v || v->type != typeFits) return out;
    v->fvalue->forEachValue([&out](double x) { out.push_back(x); });
    return out;
}

// What a variable must hold after the lines ran.
struct Expect {
    const char *name;
    nodeEnum type; // typeUnknown: no such variable, or one that holds no value
    // Compared for typeCon and typeDbl only. A double holds each 32-bit integer exactly, so one
    // field serves both types and the cast back to int32_t in checkVariable loses nothing.
    double number = 0;
    // Compared for typeStr only, so a row expecting a string must set it and passes 0 for the
    // unused number.
    const char *text = nullptr;
};

// The ASSERT macros return from this helper only, so after a mismatch the caller's loop still goes
// on to the next expectation. The trace names the lines that ran and the variable.
void checkVariable(const Expect &e, const std::string &context) {
    SCOPED_TRACE(context + " / " + e.name);
    const conValue *v = variable(e.name);
    // Handled before the null check below, because a missing variable is an accepted outcome here
    // and a failure for the other types.
    if (e.type == typeUnknown) {
        EXPECT_TRUE(v == nullptr || v->type == typeUnknown);
        return;
    }
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->type, e.type);
    switch (e.type) {
    case typeCon:
        EXPECT_EQ(v->lvalue, static_cast<int32_t>(e.number));
        break;
    case typeDbl:
        // An infinity is matched by kind and sign, so -5 / 0 has to give negative infinity and not
        // just some infinity.
        if (std::isinf(e.number)) {
            EXPECT_TRUE(std::isinf(v->dvalue) && (v->dvalue > 0) == (e.number > 0));
        } else {
            EXPECT_DOUBLE_EQ(v->dvalue, e.number);
        }
        break;
    case typeStr:
        EXPECT_EQ(*v->svalue, e.text);
        break;
    // For other types, only the type itself has been checked by this point.
    default:
        break;
    }
}

struct ValueCase {
    std::vector<std::string> lines;
    std::vector<Expect> expects;
};

TEST(Evaluator, ValuesOfStatements) {
    const double inf = INFINITY;
    // The integer rows pin down when a result changes type. 5 / 2 becomes the double 2.5 while 6 /
    // 2 stays the integer 3. -2147483647 - 1 is the lowest 32-bit integer, and dividing it by -1
    // gives 2147483648, which no longer fits and so must be a double. Addition, decrement and
    // multiplication wrap instead: 2147483647 + 1 gives -2147483648, and 65536 * 65536 is 2^32,
    // whose low 32 bits are 0. Loop bounds 1.7 and 3.9 are cut to 1 and 3, so s is 1 + 2 + 3 and i
    // ends one past the bound.
    const std::vector<ValueCase> cases = {
        {{"x = 5", "x /= 2"}, {{"x", typeDbl, 2.5}}},
        {{"y = 6", "y /= 2"}, {{"y", typeCon, 3}}},
        {{"z = 5", "z /= 0"}, {{"z", typeDbl, inf}}},
        {{"z = -5", "z /= 0"}, {{"z", typeDbl, -inf}}},
        {{"z = -2147483647", "z -= 1", "z /= -1"}, {{"z", typeDbl, 2147483648.0}}},
        {{"x = y = 3"}, {{"x", typeCon, 3}, {"y", typeCon, 3}}},
        {{"s = 0", "for i=1,3 s += i"}, {{"s", typeCon, 6}, {"i", typeCon, 4}}},
        {{"s = 0", "for i=1.7,3.9 s += i"}, {{"s", typeCon, 6}, {"i", typeCon, 4}}},
        {{"n = 0", "for (i = 0; i < 5; i++) n += 2"}, {{"n", typeCon, 10}, {"i", typeCon, 5}}},
        {{"k = 0", "while (k < 4) k++"}, {{"k", typeCon, 4}}},
        {{"k = 10", "k--", "r = 1.5", "r++"}, {{"k", typeCon, 9}, {"r", typeDbl, 2.5}}},
        {{"w = 2147483647", "w += 1", "u = -2147483647", "u--", "u--", "p = 65536", "p *= 65536"},
         {{"w", typeCon, -2147483648.0}, {"u", typeCon, 2147483647}, {"p", typeCon, 0}}},
        {{"q = \"ab\"", "q += 1"}, {{"q", typeStr, 0, "ab1"}}},
        {{"q = \"ab\"", "q += \"cd\"", "q += 2.5"}, {{"q", typeStr, 0, "abcd2.5"}}},
        {{"w = 2", "w += \"x\""}, {{"w", typeStr, 0, "2x"}}},
        {{"tmpmem = 1.9"}, {{"tmpmem", typeCon, 1}}},
        {{"if (1 > 0) v = 1; else v = 2"}, {{"v", typeCon, 1}}},
        {{"if (1 < 0) v = 1; else v = 2"}, {{"v", typeCon, 2}}},
        {{"j = 0", "if \"a\" < \"b\" j = 1"}, {{"j", typeCon, 1}}},
        {{"j = 0", "if \"b\" <= \"a\" j = 1"}, {{"j", typeCon, 0}}},
        {{"a = 1 > 0 ? 7 : 8", "b = 2.5 >= 3 ? 7 : 8"}, {{"a", typeCon, 7}, {"b", typeCon, 8}}},
        {{"a = 1 < 2 AND 3 > 4", "b = 1 < 2 OR 3 > 4", "c = !(1 > 2)"},
         {{"a", typeCon, 0}, {"b", typeCon, 1}, {"c", typeCon, 1}}},
        {{"x = -5", "y = - -2.5"}, {{"x", typeCon, -5}, {"y", typeDbl, 2.5}}},
        {{"{ a = 1; b = a }"}, {{"a", typeCon, 1}, {"b", typeCon, 1}}},
        {{"t_ = 5"}, {{"t_", typeUnknown}}},
    };
    for (const ValueCase &c : cases) {
        // Rows reuse names such as x and z, so each row is checked before the next one runs.
        runLines(c.lines);
        for (const Expect &e : c.expects) checkVariable(e, joined(c.lines));
    }
    // The memory budget follows tmpmem.
    runLines({"tmpmem = 1.9"});
    // The budget takes the integer that tmpmem stores, so 1.9 arrives as 1.
    EXPECT_EQ(memoryBudget.load(), 1);
    runLines({"tmpmem = 4096"});
    EXPECT_EQ(memoryBudget.load(), 4096);
}

TEST(Evaluator, ArrayLiterals) {
    // A range includes both ends when the step of 1 lands on them, and it counts down when the
    // first number is larger. 2.5:4 yields 2.5 and 3.5, since 4.5 would pass the end, and 1.5:1.5
    // yields its single value.
    runLines({"a = [1, 3:6]", "b = [5:2]", "c = [2.5:4]", "d = [7]", "e = [1.5:1.5, 2]"});
    const struct {
        const char *name;
        std::vector<double> values;
    } rows[] = {{"a", {1, 3, 4, 5, 6}},
                {"b", {5, 4, 3, 2}},
                {"c", {2.5, 3.5}},
                {"d", {7}},
                {"e", {1.5, 2}}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const conValue *v = variable(r.name);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->type, typeFits);
        EXPECT_EQ(v->fvalue->bitpix, Fits::R8);
        // naxis[0] holds the number of axes; the lengths follow from naxis[1] on.
        EXPECT_EQ(v->fvalue->naxis[0], 1);
        EXPECT_EQ(arrayValues(v), r.values);
    }

    // Rows of unequal length are padded with zeros to the longest: [1,2] beside [3,4,5] is stored
    // as 1, 2, 0, which makes a 3 by 2 array. Unlike the flat literals above, the nested one is
    // expected as R4.
    runLines({"m = [[1,2],[3,4,5]]", "t = [\"a\", \"b\"]", "u = [\"a\", t, 1]", "a = [1, 3:6]",
              "a2 = a", "a2 += 1", "s = [a2]"});
    const conValue *m = variable("m");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->type, typeFits);
    EXPECT_EQ(m->fvalue->bitpix, Fits::R4);
    EXPECT_EQ(m->fvalue->naxis[1], 3);
    EXPECT_EQ(m->fvalue->naxis[2], 2);
    EXPECT_EQ(arrayValues(m), (std::vector<double>{1, 2, 0, 3, 4, 5}));

    const conValue *t = variable("t");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->type, typeStrarr);
    // The cast views the list as a plain vector so that it can be compared with the expected
    // strings in one step.
    EXPECT_EQ(static_cast<const std::vector<txString> &>(*t->arrvalue),
              (std::vector<txString>{"a", "b"}));
    const conValue *u = variable("u");
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->type, typeStrarr);
    // Three items are listed and three elements expected, so t counts as one item although it
    // holds two strings. The contents of u are not compared.
    EXPECT_EQ(u->arrvalue->size(), 3u);

    // A copy is independent of the array it was made from, both ways.
    EXPECT_EQ(arrayValues(variable("a")), (std::vector<double>{1, 3, 4, 5, 6}));
    // a2 += 1 must change only a2; a keeps the values it had when it was copied.
    EXPECT_EQ(arrayValues(variable("a2")), (std::vector<double>{2, 4, 5, 6, 7}));
    ASSERT_NE(variable("s"), nullptr);
    // Wrapping a single array in brackets has to produce a new Fits object. If s and a2 shared
    // one, an in-place change such as += on either would show up in the other.
    EXPECT_NE(variable("s")->fvalue, variable("a2")->fvalue);
}

TEST(Evaluator, StringArraysGrowInPlace) {
    // Adding a string appends one element and adding an array appends each of its elements. The
    // expected list still starts with "a", so -= must not remove anything.
    runLines({"t = [\"a\"]", "t += \"b\"", "t += [\"c\", \"d\"]", "t -= \"a\""});
    const conValue *t = variable("t");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->type, typeStrarr);
    EXPECT_EQ(static_cast<const std::vector<txString> &>(*t->arrvalue),
              (std::vector<txString>{"a", "b", "c", "d"}));
}

// x = x + e for a variable holding text gives what x + e gives, whatever
// e is: strings and numbers appended to a string (x itself too), strings
// and string arrays to a string array, inside loops as well; a copy taken
// before stays as it was, and a pair + refuses is refused with the
// variable left alone.
TEST(Evaluator, TextAddedToItsOwnVariable) {
    // Numbers are appended as text, one statement at a time: "abcd" becomes "abcd1" and then
    // "abcd12.5", so 1 and 2.5 are never summed. The s + s row reads the variable while it is
    // being extended, and the t = s row would expose a buffer still shared with the copy.
    const std::vector<ValueCase> cases = {
        {{"s = \"ab\"", "s = s + \"cd\"", "s = s + 1", "s = s + 2.5"},
         {{"s", typeStr, 0, "abcd12.5"}}},
        {{"s = \"ab\"", "s = s + s"}, {{"s", typeStr, 0, "abab"}}},
        {{"s = \"\"", "for i=1,5 s = s + i"}, {{"s", typeStr, 0, "12345"}}},
        {{"s = \"x\"", "t = s", "s = s + \"y\""},
         {{"s", typeStr, 0, "xy"}, {"t", typeStr, 0, "x"}}},
        {{"s = \"x\"", "s = s + [1, 2]"}, {{"s", typeStr, 0, "x"}}},
    };
    for (const ValueCase &c : cases) {
        runLines(c.lines);
        for (const Expect &e : c.expects) checkVariable(e, joined(c.lines));
    }
    // A string plus a string array is the array with the string in front.
    runLines({"s = \"a\"", "s = s + [\"b\", \"c\"]"});
    const conValue *sv = variable("s");
    ASSERT_NE(sv, nullptr);
    ASSERT_EQ(sv->type, typeStrarr);
    EXPECT_EQ(static_cast<const std::vector<txString> &>(*sv->arrvalue),
              (std::vector<txString>{"a", "b", "c"}));

    // t grows from one to two strings, u copies those two, and t goes on to four. t + t then
    // doubles it to eight, which goes wrong if the elements being read are those being appended
    // to, and the loop adds the last two.
    runLines({"t = [\"a\"]", "t = t + \"b\"", "u = t", "t = t + [\"c\", \"d\"]", "t = t + t",
              "for i=1,2 t = t + \"e\""});
    const conValue *t = variable("t");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->type, typeStrarr);
    EXPECT_EQ(static_cast<const std::vector<txString> &>(*t->arrvalue),
              (std::vector<txString>{"a", "b", "c", "d", "a", "b", "c", "d", "e", "e"}));
    const conValue *u = variable("u");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(static_cast<const std::vector<txString> &>(*u->arrvalue),
              (std::vector<txString>{"a", "b"}));

    const QStringList texts = runLines({"t = [\"a\"]", "t = t + 1", "print t"});
    EXPECT_TRUE(texts.contains("Cannot add an integer number to a string array")) << texts.join("|").toStdString();
    const conValue *kept = variable("t");
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->type, typeStrarr);
    // One element left means that the refused number was neither converted to text nor appended.
    EXPECT_EQ(kept->arrvalue->size(), 1u);
}

struct FailureCase {
    std::vector<std::string> lines;
    // Must equal one whole entry of the returned texts, since QStringList::contains does not match
    // substrings.
    const char *message;
    // May be empty, in which case only the message is checked.
    std::vector<Expect> expects;
};

TEST(Evaluator, FailuresLeaveVariablesAlone) {
    const std::string dir = acceptanceDir();
    const std::string w2 = dir + "/w2.fits";
    // Removes a leftover from an earlier run; otherwise the check at the end of the test could not
    // tell it from a file written by the failing assignment.
    std::remove(w2.c_str());
    // 20971520 is what tmpmem holds when the assignment is refused. 3e10 is beyond the 32-bit
    // range and is rejected, whereas a small fraction such as 1.9 is accepted and truncated in
    // ValuesOfStatements. The loop rows queue g = 1 after the bad line to show that the
    // interpreter carries on with the next one.
    const std::vector<FailureCase> cases = {
        {{"v = 7", "v = [1, \"a\"]"}, "Wrong argument type to set an array", {{"v", typeCon, 7}}},
        {{"nv = [1, \"a\"]"}, "Wrong argument type to set an array", {{"nv", typeUnknown}}},
        {{"v = 7", "v = 'nosuch.fits'"},
         "Could not open file for reading: nosuch.fits (no such file)",
         {{"v", typeCon, 7}}},
        {{"tmpmem = 0"}, "Variable tmpmem must be >= 1", {{"tmpmem", typeCon, 20971520}}},
        {{"tmpmem = \"a\""},
         "Variable tmpmem must be of integer type",
         {{"tmpmem", typeCon, 20971520}}},
        {{"tmpmem = 3e10"},
         "Variable tmpmem must be of integer type",
         {{"tmpmem", typeCon, 20971520}}},
        {{"buffer1 = 5"}, "Variable buffer1 must be of FITS type", {}},
        {{"if 2.5 j = 1"}, "Wrong argument for conditional statement", {{"j", typeUnknown}}},
        {{"for i = \"a\", 3 j = 1", "g = 1"},
         "IDL type loops must have integer arguments",
         {{"g", typeCon, 1}}},
        {{"for i = 1, 3e10 j = 1", "g = 1"},
         "IDL type loops must have integer arguments",
         {{"g", typeCon, 1}}},
        {{"s2 = \"ab\"", "s2 -= \"a\""},
         "Invalid operator for strings",
         {{"s2", typeStr, 0, "ab"}}},
        {{"s2 = \"ab\"", "s2 += [\"a\"]"},
         "Cannot add this to a string",
         {{"s2", typeStr, 0, "ab"}}},
        {{"x = [1]", "x += \"a\""}, "invalid operation to fits", {}},
        {{"m = [1, 2] AND 1"}, "invalid operation to fits", {{"m", typeUnknown}}},
        {{"'" + w2 + "' = \"x\""}, "Don't know how to write this to a fits file", {}},
    };
    for (const FailureCase &c : cases) {
        const QStringList texts = runLines(c.lines);
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.message))) << joined(c.lines) << "\n"
                                                                  << texts.join('\n').toStdString();
        for (const Expect &e : c.expects) checkVariable(e, joined(c.lines));
    }
    EXPECT_NE(access(w2.c_str(), F_OK), 0);
}

TEST(Evaluator, ArrayWrittenToFitsFileReadsBackInPeers) {
    const std::string file = acceptanceDir() + "/w.fits";
    std::remove(file.c_str());
    runLines({"'" + file + "' = [1, 2, 3]"});
    ASSERT_EQ(access(file.c_str(), F_OK), 0);

    // ZZ_FITSVERIFY must expand to a string literal, because it is joined to the text beside it at
    // compile time; the same holds for ZZ_PYTHON3 below. Redirecting stderr puts the tool's
    // complaints into the failure output as well.
    const std::string verify = ZZ_FITSVERIFY " -q " + file + " 2>&1";
    FILE *p = popen(verify.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    EXPECT_NE(out.find("verification OK"), std::string::npos) << out;

    // Matching only the end of the dtype ignores the byte-order prefix, as FITS data is
    // big-endian. The script's exit code carries the verdict, so a Python that cannot start or
    // import astropy fails the test too.
    const std::string python = ZZ_PYTHON3 " -c \"from astropy.io import fits; "
                               "d = fits.getdata('" +
                               file +
                               "'); import sys; "
                               "sys.exit(0 if str(d.dtype).endswith('f8') and "
                               "list(d) == [1.0, 2.0, 3.0] else 1)\"";
    EXPECT_EQ(std::system(python.c_str()), 0);
}

// Counts davaveVar announcements and tries the data lock for reading from
// a thread of its own, as the viewer does while handling the signal.
class AnnouncementCounter : public QObject {
public:
    // Written on the receiver thread and read on the test thread, hence atomic.
    std::atomic<int> count{0};
    std::atomic<int> lockFree{0};
    // Needs no lock of its own: the blocking connection holds the emitting thread until onVariable
    // has returned, so the test reads it only between calls.
    std::vector<int> indexes;
    void onVariable(int index) {
        // Only tries the lock. The emitter waits for this slot to finish, so a plain lockForRead
        // would deadlock if the emitter held the write lock; a failed try just leaves lockFree
        // behind count.
        if (dataLock().tryLockForRead()) {
            ++lockFree;
            dataLock().unlock();
        }
        indexes.push_back(index);
        ++count;
    }
};

QCoreApplication &application() {
    // QCoreApplication keeps references to argc and argv, so both must live as long as the
    // application and cannot be ordinary locals.
    static int argc = 1;
    static char name[] = "test_interp";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

class AnnouncementTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        receiverThread_.start();
        // The counter has to live on a different thread from the emitter, since a blocking queued
        // call within one thread deadlocks. The lambda runs on the counter's thread because the
        // counter is the connection's context object.
        counter_.moveToThread(&receiverThread_);
        connection_ = QObject::connect(
            &davave_thread::instance(), &davave_thread::davaveVar, &counter_,
            [this](int index) { counter_.onVariable(index); }, Qt::BlockingQueuedConnection);
        // Makes buffer2 the current buffer for these tests. The name is looked up again at each
        // call, so no index is kept from before the variable exists.
        setCurrentBufferProvider([] { return lookupVariable("buffer2"); });
    }
    void TearDown() override {
        // Disconnecting comes first, because an emission after the receiver's event loop ends
        // would block for good. The provider is global and is cleared so that later tests see no
        // current buffer, and the thread is joined before the members are destroyed.
        QObject::disconnect(connection_);
        setCurrentBufferProvider({});
        receiverThread_.quit();
        receiverThread_.wait();
    }
    QThread receiverThread_;
    AnnouncementCounter counter_;
    QMetaObject::Connection connection_;
};

TEST_F(AnnouncementTest, LoopsAnnounceTheCurrentBufferOnceAtTheEnd) {
    // What the start-up statement announces by itself.
    runLines({});
    // Each runLines call repeats the start-up announcements, so they are measured once here and
    // subtracted once per later run. The counters are not reset again and the totals below
    // accumulate.
    const int startup = counter_.count.load();
    counter_.count = 0;
    counter_.lockFree = 0;
    runLines({"buffer2 = 0"});
    EXPECT_EQ(counter_.count.load() - startup, 1);
    const int buffer2 = lookupVariable("buffer2");
    ASSERT_GE(buffer2, 0);

    runLines({"buffer2 = 0", "for i=1,100 buffer2 = i"});
    // Two runs so far: one announcement from the first, then one for the plain assignment and one
    // for the whole loop of 100 passes, 3 in all.
    EXPECT_EQ(counter_.count.load() - 2 * startup, 3);
    EXPECT_EQ(counter_.indexes.back(), buffer2);
    EXPECT_EQ(variable("buffer2")->lvalue, 100);

    runLines({"buffer2 = 0", "for i=1,3 for j=1,3 buffer2 = j", "x = 1"});
    // Adds three to the earlier 3: the assignment, the nested loops together, and x = 1. The inner
    // loop must not announce at the end of each outer pass.
    EXPECT_EQ(counter_.count.load() - 3 * startup, 3 + 1 + 1 + 1);
    EXPECT_EQ(counter_.indexes.back(), lookupVariable("x"));

    // A failed assignment announces nothing; a compound one announces.
    runLines({"x = 1", "x = [1, \"a\"]", "x += 1"});
    // Two of the three statements count, which takes the total from 6 to 8.
    EXPECT_EQ(counter_.count.load() - 4 * startup, 6 + 2);
    // Equality means that the read lock could be taken during each announcement, so none was
    // emitted with the data locked for writing.
    EXPECT_EQ(counter_.lockFree.load(), counter_.count.load());
    EXPECT_EQ(loopDepth.load(), 0);
}

TEST(Evaluator, HeadlessLoopsAnnounceNothing) {
    std::atomic<int> count{0};
    QObject receiver;
    // The receiver belongs to the test thread, where the interpreter also emits, so the lambda is
    // called directly and no event loop is needed.
    QObject::connect(&davave_thread::instance(), &davave_thread::davaveVar, &receiver,
                     [&count](int) { ++count; });
    runLines({});
    const int startup = count.exchange(0);
    runLines({"k = 0", "while (k < 3) k++", "for i=1,2 k++"});
    // Only k = 0 counts. With no current buffer set, neither loop has anything to announce at its
    // end.
    EXPECT_EQ(count.load() - startup, 1);
    EXPECT_EQ(currentBufferIndex(), -1);
}

TEST(Evaluator, LoopPassesFreeTheirTemporaries) {
    runLines({"t = 0"});
    // Taken after a first run, so that only what the loop leaves behind is measured.
    const long before = Fits::liveFitsCount.load();
    runLines({"for i=1,100000 t = [1,2,3]"});
    // Allows a few live arrays, such as the one t still holds, but a leak of even one per pass
    // would add 100000.
    EXPECT_LE(Fits::liveFitsCount.load(), before + 3);
    EXPECT_EQ(arrayValues(variable("t")), (std::vector<double>{1, 2, 3}));
}

TEST(Evaluator, ScriptStopsAtItsFailingStatement) {
    const std::string script = acceptanceDir() + "/fail.dav";
    FILE *f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The first line fails, so w exists afterwards only if the script went on past it.
    std::fputs("v = [1, \"a\"]\nw = 1\n", f);
    std::fclose(f);
    const QStringList texts = runLines({";@" + script});
    EXPECT_TRUE(texts.contains("Wrong argument type to set an array"));
    EXPECT_TRUE(texts.contains("parse error executing script."));
    EXPECT_EQ(variable("w"), nullptr);

    // At the console the failing line prints only its own message.
    const QStringList typed = runLines({"v = [1, \"a\"]", "w = 1"});
    EXPECT_FALSE(typed.contains("parse error executing script."));
    // Typed lines stand alone, so w = 1 still runs after the failure, unlike in the script.
    EXPECT_NE(variable("w"), nullptr);
}

// A procedure dispatcher that fails every call and changes method.
std::vector<int> procedureCalls;
bool failingProcedure(parseNode *call) {
    // Records the argument count so that the test can tell that the call reached this dispatcher
    // with its arguments.
    procedureCalls.push_back(call->call.nargs);
    // Leaves a value behind on purpose: unless the caller puts method back, g = method would read
    // 99.
    variableRow(methodVariableRow).lvalue = 99;
    return false;
}

TEST(Evaluator, FailedProcedureCallsFailTheirStatement) {
    // The dispatchers are global, so the installed pair is saved here. Only the procedure side is
    // replaced; the function side is passed back unchanged.
    const builtinFunctionDispatcher function = installedFunctionDispatcher();
    const builtinProcedureDispatcher procedure = installedProcedureDispatcher();
    installBuiltinDispatchers(function, &failingProcedure);

    const std::string script = acceptanceDir() + "/failcall.dav";
    FILE *f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("echo 1, 2\nw = 1\n", f);
    std::fclose(f);
    procedureCalls.clear();
    const QStringList texts = runLines({";@" + script, "g = method"});
    // Restored before the checks, because a failing ASSERT returns from the test at once and would
    // leave the failing dispatcher in place for later tests.
    installBuiltinDispatchers(function, procedure);

    EXPECT_TRUE(texts.contains("parse error executing script.")) << texts.join('\n').toStdString();
    EXPECT_EQ(variable("w"), nullptr);
    ASSERT_FALSE(procedureCalls.empty());
    // Looks at the last call only, which is echo 1, 2 with its two arguments.
    EXPECT_EQ(procedureCalls.back(), 2);
    // method is restored after the call.
    checkVariable({"g", typeCon, 0}, "g = method");
}

} // namespace
