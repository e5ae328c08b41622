// The application-wide error reporter.
#include "ErrorReport.h"
#include "NumberText.h"
#include "TestSupport.h"

#include <QTest>

#include <stdexcept>

using namespace torvel;

class TErrorReportTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function. Installing an empty reporter puts the default back, so a
    // reporter left behind does not reach the next test. The throwing reporter at 46 needs this,
    // since no recorder is there to undo it.
    void cleanup() { SetErrorReporter({}); }

    void an_installed_reporter_receives_each_message();
    void an_empty_reporter_restores_the_default();
    void a_throwing_reporter_does_not_throw_out_of_report_error();
    void a_caught_exception_reports_its_message();
    void a_conversion_error_reports_its_text_whole_even_with_a_nul();
    void anything_else_thrown_reports_a_fixed_text();
};

void TErrorReportTest::an_installed_reporter_receives_each_message()
{
    TErrorRecorder recorder;
    ReportError(QStringLiteral("one"));
    ReportError(QStringLiteral("two"));
    QCOMPARE(recorder.Take(), (QStringList{"one", "two"}));
}

void TErrorReportTest::an_empty_reporter_restores_the_default()
{
    QStringList seen;
    SetErrorReporter([&](const QString& message) { seen << message; });
    SetErrorReporter({});
    // Passes only if the second, empty call replaced the lambda, so that the message went past it
    // and left seen empty.
    ReportError(QStringLiteral("to stderr"));  // the default: no box, nothing recorded
    QCOMPARE(seen, QStringList());
}

void TErrorReportTest::a_throwing_reporter_does_not_throw_out_of_report_error()
{
    SetErrorReporter([](const QString&) { throw std::runtime_error("reporter failed"); });
    // This test has no check of its own. It fails only if an exception thrown by the reporter
    // escapes ReportError.
    ReportError(QStringLiteral("falls back to stderr"));
}

void TErrorReportTest::a_caught_exception_reports_its_message()
{
    TErrorRecorder recorder;
    try {
        throw EInvalidOp();
    } catch (...) {
        // The exception pointer is reported through whichever reporter is installed, here the
        // recorder, as the exception's own message text.
        ReportException(std::current_exception());
    }
    QCOMPARE(recorder.Take(), QStringList{QStringLiteral("Invalid floating point operation")});
}

void TErrorReportTest::a_conversion_error_reports_its_text_whole_even_with_a_nul()
{
    // A NUL sits between "1" and "2". The expected message holds all three characters, so a
    // message built through a NUL-terminated C string would stop after "1" and fail here.
    const QString text = QStringLiteral("1") + QChar(0) + QStringLiteral("2");
    try {
        TextToFloat(text);
        QFAIL("accepted");
    } catch (...) {
        QCOMPARE(ExceptionMessage(std::current_exception()),
                 QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
}

void TErrorReportTest::anything_else_thrown_reports_a_fixed_text()
{
    try {
        // An int does not derive from std::exception, so ExceptionMessage has no text to take from
        // it and must fall back.
        throw 42;
    } catch (...) {
        QCOMPARE(ExceptionMessage(std::current_exception()), QStringLiteral("Unknown exception"));
    }
}

QTEST_GUILESS_MAIN(TErrorReportTest)
#include "ErrorReportTest.moc"
