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
#include "ZenSettings.h"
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

    // The console reads the desktop program's settings and writes none back.
    settings.saveAtExit = false;

    davave_thread &thread = davave_thread::instance();
    // Help requests are answered on the interpreter thread (this thread
    // runs no event loop): a console has no browser, so a page is printed
    // as plain text; a page on the web is given by its address. The pages
    // are looked for where the desktop program beside this one finds them.
    settleHelpPath(QCoreApplication::applicationDirPath() + QStringLiteral("/zizuziv"));
    QObject::connect(
        &thread, &davave_thread::davaveHelp, &thread,
        [](const QString &topic) {
            const helpPageLookup page = lookUpHelpPage(topic);
            if (page.address.isEmpty()) {
                tx_output("%s\n", page.missing.toLocal8Bit().constData());
                return;
            }
            const QStringList text = helpPageText(page.address);
            if (text.isEmpty()) {
                tx_output("%s\n", page.address.toString().toLocal8Bit().constData());
                return;
            }
            for (const QString &line : text) tx_output("%s\n", line.toUtf8().constData());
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
