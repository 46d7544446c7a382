// davave-console: runs the interpreter thread, feeds it Davave lines from
// standard input, or from a script file named as the only argument, through
// the command queue, and prints every console text as one line on standard
// output (flushed at once, so the output of shell commands stays in place).
#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "davave_thread.h"
#include "helpPages.h"
#include "interpreterMain.h"
#include "txOutput.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");

    if (argc > 2) {
        fprintf(stderr, "usage: %s [script]\n", argv[0]);
        return 2;
    }
    std::ifstream file;
    if (argc == 2) {
        file.open(argv[1]);
        if (!file) {
            fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
            return 1;
        }
    }
    std::istream &in = argc == 2 ? static_cast<std::istream &>(file) : std::cin;

    installConsoleSink([](const QString &text) {
        QByteArray bytes = text.toUtf8();
        bytes.append('\n');
        fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        fflush(stdout);
    });

    davave_thread &thread = davave_thread::instance();
    // Help requests are answered on the interpreter thread (this thread
    // runs no event loop): with the page's address, which a console cannot
    // open, or with the line that says there is none.
    settleHelpPath();
    QObject::connect(
        &thread, &davave_thread::davaveHelp, &thread,
        [](const QString &topic) {
            const helpPageLookup page = lookUpHelpPage(topic);
            const QString line = page.address.isEmpty() ? page.missing : page.address.toString();
            tx_output("%s\n", line.toLocal8Bit().constData());
        },
        Qt::DirectConnection);
    thread.setEntry([] { interpreterMain(); });
    thread.start();

    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        appendCommand(QString::fromStdString(line));
    }
    // "exit" ends the interpreter, unless the input ended inside a
    // definition body or a comment that takes it in: closing the queue then
    // ends the interpreter's input.
    appendCommand(QStringLiteral("exit"));
    closeCommandQueue();
    thread.wait();
    installConsoleSink({});
    return 0;
}
