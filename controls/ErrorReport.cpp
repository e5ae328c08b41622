#include "ErrorReport.h"

#include "NumberText.h"

#include <cstdio>
#include <utility>

namespace torvel {

namespace {

void WriteToStderr(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

ErrorReporter& Reporter()
{
    static ErrorReporter reporter;
    return reporter;
}

}  // namespace

void SetErrorReporter(ErrorReporter reporter)
{
    Reporter() = std::move(reporter);
}

void ReportError(const QString& message)
{
    // Called from catch blocks at Qt's event-handler boundaries, so it must
    // not throw in turn.
    try {
        if (Reporter())
            Reporter()(message);
        else
            WriteToStderr(message);
    } catch (...) {
        WriteToStderr(message);
    }
}

QString ExceptionMessage(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const EConvertError& e) {
        return e.Message();  // exact, also for a text that holds a NUL
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown exception");
}

void ReportException(std::exception_ptr error)
{
    ReportError(ExceptionMessage(error));
}

}  // namespace torvel
