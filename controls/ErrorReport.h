// The application-wide error reporter. An exception that ends an event
// handler must not cross Qt's event loop: the handler catches it at its
// boundary and hands its message here. The default reporter writes the
// message to stderr; the main window installs one that shows the message
// box, tests install one that records.
#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace torvel {

using ErrorReporter = std::function<void(const QString& message)>;

// Installs reporter; an empty one restores the default (stderr).
void SetErrorReporter(ErrorReporter reporter);

// Hands message to the installed reporter. Never throws: should the reporter
// itself throw, the message goes to stderr instead.
void ReportError(const QString& message);

// The message of a caught exception: what() of a std::exception, or a fixed
// text for anything else.
QString ExceptionMessage(std::exception_ptr error);

// ReportError(ExceptionMessage(error)); for use inside catch (...).
void ReportException(std::exception_ptr error);

}  // namespace torvel
