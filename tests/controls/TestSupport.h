// Shared pieces of the controls tests.
#pragma once

#include "ErrorReport.h"

#include <QLocale>
#include <QStringList>

#include <utility>

// Records what the code under test reports instead of letting it reach a
// message box: a modal box would block the run, and a message that a test did
// not ask for should fail that test (see VerifyNoMessages).
class TErrorRecorder {
public:
    TErrorRecorder()
    {
        torvel::SetErrorReporter([this](const QString& message) { FMessages << message; });
    }
    ~TErrorRecorder() { torvel::SetErrorReporter({}); }
    TErrorRecorder(const TErrorRecorder&) = delete;
    TErrorRecorder& operator=(const TErrorRecorder&) = delete;

    // The messages reported since the last call, oldest first.
    QStringList Take() { return std::exchange(FMessages, {}); }

private:
    QStringList FMessages;
};

// The default locale for one scope; the numeric tests pin "." and switch to a
// comma locale on purpose.
class TLocaleScope {
public:
    explicit TLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TLocaleScope() { QLocale::setDefault(FSaved); }
    TLocaleScope(const TLocaleScope&) = delete;
    TLocaleScope& operator=(const TLocaleScope&) = delete;

private:
    QLocale FSaved;
};

inline QLocale DotLocale()
{
    return QLocale::c();
}

inline QLocale CommaLocale()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

#include <QMetaType>

#include <cstdio>

Q_DECLARE_METATYPE(long double)

// A long double written exactly (hexadecimal significand), for comparisons to
// the last bit with a readable failure message.
inline QString Exact(long double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%La", value);
    return QString::fromLatin1(buffer);
}
