// 10,000 console texts emitted from the interpreter thread until the
// console shows the last one, against the same texts appended directly to
// a QTextEdit of the same size, in the same run (offscreen platform).
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <clocale>
#include <cstdio>
#include <vector>

#include "bench_common.h"
#include "davave_thread.h"
#include "qtdavave.h"
#include "txOutput.h"

namespace {

// Number of texts in both measurements, which alternate for five rounds in one process. The ratio
// printed at the end is console time over direct time, so above 1 the console is slower.
constexpr int lineCount = 10000;

double consoleRun() {
    QWidget host;
    host.resize(800, 300);
    // Owned by host, which deletes it when the function returns.
    auto *console = new qtdavave(&host);
    console->resize(800, 300);
    host.show();
    QApplication::processEvents();
    davave_thread &thread = davave_thread::instance();
    thread.setEntry([] {
        for (int i = 1; i <= lineCount; ++i) tx_output("line %d of the output\n", i);
    });
    const double t0 = bench::seconds();
    thread.start();
    // No newline here, since a block's text excludes its line break.
    const QString last = QStringLiteral("line %1 of the output").arg(lineCount);
    QTextDocument *doc = console->outputArea()->document();
    while (doc->lastBlock().text() != last) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double t = bench::seconds() - t0;
    // The thread object is shared by all rounds, so its run has to end before host goes away and
    // the next round sets a new entry.
    thread.wait();
    // One block per text is expected; a mismatch is only reported, and the time still counts.
    if (doc->blockCount() != lineCount) std::fprintf(stderr, "console shows %d lines\n", doc->blockCount());
    return t;
}

double directRun() {
    QTextEdit edit;
    edit.resize(800, 280);
    edit.setWordWrapMode(QTextOption::WrapAnywhere);
    edit.show();
    QApplication::processEvents();
    const double t0 = bench::seconds();
    for (int i = 1; i <= lineCount; ++i) edit.append(QStringLiteral("line %1 of the output").arg(i));
    // Inside the timed span, so that events the appends left pending count too.
    QApplication::processEvents();
    return bench::seconds() - t0;
}

} // namespace

int main(int argc, char **argv) {
    // Must precede the QApplication constructor, which picks the platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // After QApplication, whose constructor adopts the environment's locale on Unix.
    setlocale(LC_NUMERIC, "C");
    std::vector<double> console, direct;
    for (int r = 0; r < 5; ++r) {
        console.push_back(consoleRun());
        direct.push_back(directRun());
    }
    const double c = bench::median(console), d = bench::median(direct);
    std::printf("console_lines: %d texts: console %.3f s, direct QTextEdit appends %.3f s, ratio %.2f\n",
                lineCount, c, d, c / d);
    return 0;
}
