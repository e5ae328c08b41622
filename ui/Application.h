// The application object and the conventions every window shares: the
// application's title, the default error report (a modal message box), the
// window font, and the hint timing.
#pragma once

#include <QApplication>
#include <QFont>
#include <QSize>
#include <QString>

// Catches whatever an event handler lets escape, so that no exception crosses
// Qt's event loop, and reports it; the program then goes on.
class TTorvelApplication : public QApplication {
    Q_OBJECT
public:
    TTorvelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The executable's file name without its directory, cut at its first ".",
// every character after the first in lower case ("TorvelAngle" gives
// "Torvelangle").
QString ApplicationTitle(const QString& executablePath);
QString ApplicationTitle();

// The message as the error report shows it: a full stop is appended when the
// last character sorts above ".".
QString ErrorReportText(const QString& message);

// The message, or as much of it as a message box on a screen of `screen`
// pixels shows in `font` with its OK button still on the screen, then "…";
// a run of text too wide for the box gets invisible break opportunities
// (zero-width spaces), so that the box wraps it instead of outgrowing the
// screen. A short message of short words comes back unchanged.
QString MessageFittingScreen(const QString& message, const QFont& font, const QSize& screen);

// Makes the error reporter show a modal box with an error icon, the message
// and an OK button, titled with the application's title.
void InstallMessageBoxReporter();

// Loads the metric-compatible Tahoma that Debian's fonts-wine ships, where it
// is installed; elsewhere "Tahoma" falls back to the system's sans-serif.
void LoadWindowFonts();

// Hints appear after the pointer rests for `wakeUpMs` and stay for
// `displayMs`, for every widget of the application.
void SetHintTiming(int wakeUpMs, int displayMs);
int HintWakeUpDelay();
int HintDisplayTime();

// Calls fn and hands any exception it raises to the error reporter: every
// event handler runs through this.
template <class Fn>
void Guarded(Fn&& fn)
{
    try {
        fn();
    } catch (...) {
        extern void ReportCurrentException();
        ReportCurrentException();
    }
}
void ReportCurrentException();
