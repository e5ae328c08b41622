// torvel-scan as a script sees it: its output byte for byte, its exit status,
// and one clear line on stderr for bad input.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ReferenceScan.h"
#include "ResultTable.h"

Q_DECLARE_METATYPE(TReferenceSettings)

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct TRun {
    int status = -1;
    QByteArray out, err;
};

TRun Scan(const QStringList& arguments, const QString& outputFile = {})
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(QStringLiteral(TORVEL_SCAN), arguments);
    TRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// How the tool's stdout is broken before it starts.
enum class TBrokenOut { FullDisk, Closed, SizeLimit, PipeNobodyReads };

struct TBrokenRun {
    QProcess::ExitStatus exit = QProcess::CrashExit;
    int status = -1;  // the exit status, or the signal for a crash
    QByteArray out, err;
};

TBrokenRun ScanInto(TBrokenOut broken, const QStringList& arguments, bool ignoreSigpipe = true,
                    const QString& file = {})
{
    QProcess process;
    if (broken == TBrokenOut::FullDisk)
        process.setStandardOutputFile("/dev/full");
    if (broken == TBrokenOut::SizeLimit)
        process.setStandardOutputFile(file);
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([broken, ignoreSigpipe] {
        ::signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
        if (broken == TBrokenOut::Closed)
            ::close(STDOUT_FILENO);
        if (broken == TBrokenOut::SizeLimit) {
            // 100 bytes: the table's one write stops part-way, the next fails.
            const rlimit limit{100, 100};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        }
        if (broken == TBrokenOut::PipeNobodyReads) {
            int ends[2];
            if (::pipe(ends) == 0) {
                ::close(ends[0]);
                ::dup2(ends[1], STDOUT_FILENO);
                ::close(ends[1]);
            }
        }
    });
    process.start(QStringLiteral(TORVEL_SCAN), arguments);
    TBrokenRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.exit = process.exitStatus();
    run.status = process.exitCode();
    run.err = process.readAllStandardError();
    if (!file.isEmpty()) {
        QFile written(file);
        if (written.open(QIODevice::ReadOnly))
            run.out = written.readAll();
    }
    return run;
}

// The table the literal transcription of the scan gives for the same
// settings. The expected text is computed on the machine that runs the test,
// not stored: the platform's extended sine, cosine and arctangent differ in the
// last bit between processor makers, and so, now and then, does a printed
// digit of the table.
QByteArray ReferenceTable(const TReferenceSettings& settings)
{
    TBestList list;
    ReferenceCalculate(settings, list);
    return QByteArray::fromStdString(TableText(ResultTableRows(list), "\n"));
}

const QByteArray Header =
    "Normal  \tTwisted \tCircle \tLoops  \tColl Angle x 10^8   \tStability Measure   ";

}  // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void prints_the_table_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<TReferenceSettings>("settings");
        TReferenceSettings defaults;
        TReferenceSettings oneLength;
        oneLength.first = oneLength.last = 138;
        TReferenceSettings weightsZero;
        weightsZero.first = 4;
        weightsZero.last = 30;
        weightsZero.angleWeight = weightsZero.linksWeight = weightsZero.timeWeight = weightsZero.cyclesWeight = 0;
        TReferenceSettings weightsOne;
        weightsOne.first = 4;
        weightsOne.last = 60;
        weightsOne.revs = 20000;
        weightsOne.threshold = 5000;
        weightsOne.angleWeight = weightsOne.linksWeight = weightsOne.timeWeight = weightsOne.cyclesWeight = 1;
        QTest::newRow("default settings") << QStringList{} << defaults;
        QTest::newRow("one chain length") << QStringList{"--first", "138", "--last", "138"} << oneLength;
        QTest::newRow("all weights zero")
            << QStringList{"--first", "4", "--last", "30", "--angle-weight", "0",
                           "--links-weight", "0", "--time-weight", "0", "--cycles-weight", "0"}
            << weightsZero;
        QTest::newRow("all weights one, options with =")
            << QStringList{"--first=4", "--last=60", "--revs=20000", "--threshold=5000", "--angle-weight=1",
                           "--links-weight=1", "--time-weight=1", "--cycles-weight=1"}
            << weightsOne;
    }
    void prints_the_table()
    {
        QFETCH(QStringList, arguments);
        QFETCH(TReferenceSettings, settings);
        const QByteArray expected = ReferenceTable(settings);
        QVERIFY(expected.count('\n') > 1);
        for (const char* threads : {"1", "2"}) {
            const TRun run = Scan(arguments + QStringList{"--threads", threads});
            QCOMPARE(run.status, 0);
            QCOMPARE(run.err, QByteArray());
            QCOMPARE(run.out, expected);
        }
        const TRun crlf = Scan(arguments + QStringList{"--crlf"});
        QCOMPARE(crlf.out, QByteArray(expected).replace("\n", "\r\n"));
    }

    // The default scan's best contact is the one the angle and time constants
    // of the measure were taken from, so its measure is exactly 1000.
    void default_scan_starts_with_the_measures_reference_contact()
    {
        const TRun run = Scan({});
        QCOMPARE(run.status, 0);
        const QList<QByteArray> lines = run.out.split('\n');
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines[1], QByteArray("   138  \t   137  \t       4  \t   74445  \t      0.008087279826  \t"
                                      "         1000.0000  "));
    }

    void no_results_prints_the_header_alone()
    {
        const TRun run = Scan({"--first", "50", "--last", "49"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, Header + "\n");
    }

    void bad_input_is_refused_with_one_line_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown option") << QStringList{"--frist", "30"} << "--frist";
        QTest::newRow("missing value") << QStringList{"--revs"} << "--revs";
        QTest::newRow("no number") << QStringList{"--first", "abc"} << "--first";
        QTest::newRow("fraction for a whole number") << QStringList{"--last", "100.5"} << "--last";
        QTest::newRow("below the range") << QStringList{"--first", "3"} << "--first";
        QTest::newRow("above the range") << QStringList{"--revs", "1000001"} << "--revs";
        QTest::newRow("weight out of range") << QStringList{"--time-weight", "5"} << "--time-weight";
        QTest::newRow("threshold with a comma") << QStringList{"--threshold", "1000,5"} << "--threshold";
        QTest::newRow("threshold below its range") << QStringList{"--threshold", "99.99"} << "--threshold";
        QTest::newRow("threshold that is no number") << QStringList{"--threshold", "inf"} << "--threshold";
        QTest::newRow("value on a flag") << QStringList{"--crlf=yes"} << "--crlf";
        QTest::newRow("value on --version") << QStringList{"--version=2"} << "--version";
        QTest::newRow("huge whole number") << QStringList{"--first", "99999999999999999999999"} << "--first";
    }
    void bad_input_is_refused_with_one_line()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const TRun run = Scan(arguments);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QVERIFY2(run.err.contains(named.toUtf8()), run.err.constData());
    }

    void threshold_takes_a_real_number()
    {
        const TRun run = Scan({"--first", "90", "--last", "91", "--threshold", "2500.5"});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.startsWith(Header));
    }

    // Whatever the tool prints, a write error is an error.
    void output_errors_end_with_status_1_and_one_line_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("broken");
        QTest::addColumn<QString>("cause");
        const QStringList table{"--first", "138", "--last", "138"};
        const QStringList help{"--help"};
        QTest::newRow("table to a full disk") << table << int(TBrokenOut::FullDisk) << "No space left on device";
        QTest::newRow("help to a full disk") << help << int(TBrokenOut::FullDisk) << "No space left on device";
        QTest::newRow("version to a full disk") << QStringList{"--version"} << int(TBrokenOut::FullDisk)
                                                << "No space left on device";
        QTest::newRow("table to a closed stdout") << table << int(TBrokenOut::Closed) << "Bad file descriptor";
        QTest::newRow("version to a closed stdout") << QStringList{"--version"} << int(TBrokenOut::Closed)
                                                    << "Bad file descriptor";
        QTest::newRow("help to a closed stdout") << help << int(TBrokenOut::Closed) << "Bad file descriptor";
        QTest::newRow("table cut off part-way by a file size limit") << table << int(TBrokenOut::SizeLimit) << "File too large";
        QTest::newRow("help cut off part-way by a file size limit") << help << int(TBrokenOut::SizeLimit) << "File too large";
        QTest::newRow("table into a pipe nobody reads, SIGPIPE ignored")
            << table << int(TBrokenOut::PipeNobodyReads) << "Broken pipe";
    }
    void output_errors_end_with_status_1_and_one_line()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, broken);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = broken == int(TBrokenOut::SizeLimit) ? dir.filePath("out") : QString();
        const TBrokenRun run = ScanInto(TBrokenOut(broken), arguments, true, file);
        QCOMPARE(run.exit, QProcess::NormalExit);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QVERIFY2(run.err.startsWith("torvel-scan: ") && run.err.contains(cause.toUtf8()), run.err.constData());
        if (!file.isEmpty()) {
            // What fitted was written: the first 100 bytes of the whole text.
            QCOMPARE(run.out.size(), 100);
            const QByteArray whole = Scan(arguments).out;
            QCOMPARE(run.out, whole.left(100));
        }
    }

    void a_pipe_nobody_reads_ends_the_tool_by_sigpipe()
    {
        const TBrokenRun run = ScanInto(TBrokenOut::PipeNobodyReads, {"--first", "138", "--last", "138"}, false);
        QCOMPARE(run.exit, QProcess::CrashExit);
        QCOMPARE(run.status, SIGPIPE);
        QCOMPARE(run.err, QByteArray());
    }

    void help_describes_the_options()
    {
        const TRun run = Scan({"--help"});
        QCOMPARE(run.status, 0);
        for (const char* option : {"--first", "--last", "--revs", "--threshold", "--angle-weight",
                                   "--links-weight", "--time-weight", "--cycles-weight", "--crlf", "--threads"})
            QVERIFY2(run.out.contains(option), option);
    }

    // Help and version end the program before any scan: no table follows.
    void help_and_version_answer_alone_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("startsWith");
        QTest::newRow("-h") << QStringList{"-h"} << QByteArray("Usage: torvel-scan [options]\n");
        QTest::newRow("--help after a setting")
            << QStringList{"--first", "40", "--help"} << QByteArray("Usage: torvel-scan [options]\n");
        QTest::newRow("--version")
            << QStringList{"--version"} << QByteArray("torvel-scan (Torvel Chain Calculator) " TORVEL_VERSION "\n");
        QTest::newRow("--version before a bad option")
            << QStringList{"--version", "--frist"} << QByteArray("torvel-scan (Torvel Chain Calculator) " TORVEL_VERSION "\n");
    }
    void help_and_version_answer_alone()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, startsWith);
        const TRun run = Scan(arguments);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        QVERIFY2(run.out.startsWith(startsWith), run.out.constData());
        QVERIFY(!run.out.contains(Header));
        if (arguments.contains("-h"))
            QCOMPARE(run.out, Scan({"--help"}).out);
    }

    void help_and_version_fail_on_a_full_disk_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("help") << "--help";
        QTest::newRow("version") << "--version";
    }
    void help_and_version_fail_on_a_full_disk()
    {
        QFETCH(QString, option);
        const TRun run = Scan({option}, QStringLiteral("/dev/full"));
        QCOMPARE(run.status, 1);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
