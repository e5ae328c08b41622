#include "Application.h"

#include "DesignScale.h"
#include "ErrorReport.h"
#include "TorvelVersion.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// What has to be settled before the application object exists; returns argc
// so that it can run in the base class's initialiser.
int& BeforeApplication(int& argc)
{
    LeaveScalingToTheDesign();
    return argc;
}

}  // namespace

TTorvelApplication::TTorvelApplication(int& argc, char** argv) : QApplication(BeforeApplication(argc), argv)
{
    // The name matches the desktop entry's StartupWMClass (Qt makes it the
    // window class on X11); the desktop file name is the Wayland app id. No
    // display name: Qt would append it to every window title.
    setApplicationName(QString::fromLatin1(torvel::CommandName));
    setApplicationVersion(QString::fromLatin1(torvel::Version));
    setDesktopFileName(QString::fromLatin1(torvel::DesktopId));
}

bool TTorvelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

void ReportCurrentException()
{
    torvel::ReportException(std::current_exception());
}

QString ApplicationTitle(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString ApplicationTitle()
{
    return ApplicationTitle(QCoreApplication::applicationFilePath());
}

QString ErrorReportText(const QString& message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

namespace {

// The height of text laid out `width` pixels wide, its line ends kept, a
// word longer than a line broken anywhere; counting stops above `enough`.
int WrappedHeight(const QString& text, const QFont& font, int width, int enough)
{
    QString lines = text;
    lines.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(lines, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && height <= enough; line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

// No message can need more characters than a screen shows, so no more are
// ever laid out, however long the message.
constexpr qsizetype MostCharactersMeasured = 8000;

// A message box grows as wide as its longest unbreakable run of text, on a
// small screen up to the screen's whole width, its frame then past the
// edges. An invisible break opportunity (zero-width space) wherever a run
// gets wider than `width` lets the box wrap the run instead.
QString BreakLongRuns(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    const QChar breakHere(0x200B);
    QString broken;
    broken.reserve(text.size() + text.size() / 16);
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == breakHere) {
            run = 0;
        } else if (!c.isLowSurrogate()) {
            const qsizetype units = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            run += metrics.horizontalAdvance(text.mid(i, units));
            if (run > width && !broken.isEmpty()) {
                broken += breakHere;
                run = metrics.horizontalAdvance(text.mid(i, units));
            }
        }
        broken += c;
    }
    return broken;
}

}  // namespace

QString MessageFittingScreen(const QString& message, const QFont& font, const QSize& screen)
{
    // A message box wraps its text at least half the screen's width or 500
    // pixels wide, whichever is less, beside its icon; its title, margins and
    // button take less than half the screen's height. Text laid out narrower
    // and allowed half the height is therefore a box that fits.
    const int width = std::max(100, std::min(screen.width() / 2, 500) - 150);
    const int height = std::max(QFontMetrics(font).lineSpacing(), screen.height() / 2);
    const auto fits = [&](const QString& text) { return WrappedHeight(text, font, width, height) <= height; };
    if (message.size() <= MostCharactersMeasured && fits(message))
        return BreakLongRuns(message, font, width);
    const QString ellipsis(QChar(0x2026));
    qsizetype fitting = 0;
    qsizetype tooLong = std::min(message.size(), MostCharactersMeasured) + 1;
    while (tooLong - fitting > 1) {
        const qsizetype middle = fitting + (tooLong - fitting) / 2;
        if (fits(message.left(middle) + ellipsis))
            fitting = middle;
        else
            tooLong = middle;
    }
    if (fitting > 0 && message.at(fitting - 1).isHighSurrogate())
        --fitting;  // never half a character
    return BreakLongRuns(message.left(fitting) + ellipsis, font, width);
}

void InstallMessageBoxReporter()
{
    torvel::SetErrorReporter([](const QString& message) {
        QWidget* parent = QApplication::activeWindow();
        QMessageBox box(QMessageBox::Critical, ApplicationTitle(), QString(), QMessageBox::Ok, parent);
        // The message quotes what the user typed or pasted; it is shown as
        // typed, never read as markup.
        box.setTextFormat(Qt::PlainText);
        // However long the message, the box and its OK button stay on the
        // screen: the text is cut to what the screen can show.
        const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const QFont font = label ? label->font() : box.font();
        box.setText(MessageFittingScreen(ErrorReportText(message), font,
                                         screen ? screen->availableGeometry().size() : QSize(640, 480)));
        box.exec();
        // A field left by a click on a button reports its error while the
        // click's press is still on its way: the box takes the release, and
        // the button would stay drawn pressed with no release to come. The
        // press is lost, as the failed leaving means; the button comes up.
        QTimer::singleShot(0, qApp, [] {
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isDown())
                    button->setDown(false);
        });
    });
}

void LoadWindowFonts()
{
    // Only the regular face: the package's bold file maps no characters (its
    // character map is empty to font lookup), so text set in it falls back to
    // another family. Without it, bold text is Tahoma made bold.
    const QString regular = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(regular))
        QFontDatabase::addApplicationFont(regular);
}

namespace {

int WakeUpDelay = 700;
int DisplayTime = 10000;

// Qt has no application-wide setting for how long the pointer must rest
// before a tooltip shows; the style answers that question.
class THintStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return WakeUpDelay;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// ... nor for how long it stays: that is given with each tooltip shown.
class THintTimer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->toolTip().isEmpty())
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        // Hints are composed in the window's font: their columns are lined
        // up with spaces, which only line up in that font.
        QToolTip::setFont(widget->window()->font());
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), DisplayTime);
        return true;
    }
};

}  // namespace

void SetHintTiming(int wakeUpMs, int displayMs)
{
    WakeUpDelay = wakeUpMs;
    DisplayTime = displayMs;
    static QPointer<QObject> timer;
    if (!qApp)
        return;
    if (!timer) {
        timer = new THintTimer(qApp);
        qApp->installEventFilter(timer);
        QApplication::setStyle(new THintStyle(QApplication::style()->name()));
    }
}

int HintWakeUpDelay()
{
    return QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
}

int HintDisplayTime()
{
    return DisplayTime;
}
