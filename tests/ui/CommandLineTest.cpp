// The window program's command line, as a shell sees it: --help and
// --version answer on standard output and end the program before any window
// system is needed; nothing else is read.
#include <QProcess>
#include <QTest>

namespace {

struct TRun {
    int status = -1;
    QByteArray out, err;
};

// Runs the program with no display at all: an answer that needed the window
// system would fail instead of printing.
TRun Run(const QStringList& arguments, const QString& outputFile = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(QStringLiteral(TORVEL_PROGRAM), arguments);
    TRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

const QByteArray UsageLine = "Usage: torvel-chain-calculator [--help | --version]\n";
const QByteArray VersionLine = "torvel-chain-calculator (Torvel Chain Calculator) " TORVEL_VERSION "\n";

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answers_help_and_version_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("firstLine");
        QTest::newRow("--help") << QStringList{"--help"} << UsageLine;
        QTest::newRow("--version") << QStringList{"--version"} << VersionLine;
        QTest::newRow("--help after Qt's own options")
            << QStringList{"-style", "fusion", "--help"} << UsageLine;
        QTest::newRow("the first of the two wins") << QStringList{"--version", "--help"} << VersionLine;
    }
    void answers_help_and_version()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, firstLine);
        const TRun run = Run(arguments);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        QVERIFY2(run.out.startsWith(firstLine), run.out.constData());
    }

    void help_names_both_options_and_the_window_title()
    {
        const TRun run = Run({"--help"});
        for (const char* text : {"--help", "--version", "Torvel Chain Calculator", "F1"})
            QVERIFY2(run.out.contains(text), text);
    }

    // Anything else goes on to open the window, which needs a display: with
    // none the program must fail, not print help.
    void other_arguments_are_no_request_for_help_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("-h") << QStringList{"-h"};
        QTest::newRow("--help with a value") << QStringList{"--help=yes"};
        QTest::newRow("-version") << QStringList{"-version"};
    }
    void other_arguments_are_no_request_for_help()
    {
        QFETCH(QStringList, arguments);
        const TRun run = Run(arguments);
        QVERIFY(run.status != 0);
        QVERIFY2(!run.out.contains("Usage:") && !run.out.contains(VersionLine), run.out.constData());
    }

    void a_full_disk_is_an_error_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("help") << "--help";
        QTest::newRow("version") << "--version";
    }
    void a_full_disk_is_an_error()
    {
        QFETCH(QString, option);
        const TRun run = Run({option}, QStringLiteral("/dev/full"));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("cannot write"), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "CommandLineTest.moc"
