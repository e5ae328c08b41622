#include "EditNumber.h"

#include "EditNumberHint.h"
#include "ErrorReport.h"
#include "NumberText.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include <exception>

namespace {

// What a key event types, as the field filters it: its text, with two
// corrections so that the filter sees the same on every platform. Delete is a
// key, not a character (some platforms give it the text DEL). Ctrl+letter
// types that letter's control character (Ctrl+V: 22), also where the
// platform gives no text for it, so the clipboard and undo shortcuts are
// discarded like every other control character.
QString TypedText(const QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete)
        return {};
    QString text = event->text();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (text.isEmpty() && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)
        && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
        text = QChar(event->key() - Qt::Key_A + 1);
    }
    return text;
}

}  // namespace

TEditNum::TEditNum(QWidget* parent)
    : QLineEdit(parent)
{
    // An input method would hand composed text to the field without a key
    // event, past the keystroke filter; a number needs none.
    setAttribute(Qt::WA_InputMethodEnabled, false);

    // textChanged comes for the user's edits and for setText() alike, and
    // only when the text really changed.
    connect(this, &QLineEdit::textChanged, this, [this] {
        try {
            HandleTextChange();
        } catch (...) {
            torvel::ReportException(std::current_exception());
        }
    });
}

QString TEditNum::FieldText() const
{
    return text();
}

void TEditNum::SetFieldText(const QString& text)
{
    setText(text);
}

void TEditNum::ClearFieldText()
{
    clear();
}

void TEditNum::HintChanged()
{
    setToolTip(torvel::HintForDisplay(Hint()));
}

void TEditNum::focusOutEvent(QFocusEvent* event)
{
    // The focus leaves the field for another control of its window. A
    // context menu (popup) or a switch to another window keeps the field
    // the window's focused control: that is no leaving.
    const bool leaving =
        event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
    std::exception_ptr failure;
    bool clamped = false;
    if (leaving) {
        try {
            ClampOnLeave();
            clamped = true;
        } catch (...) {
            // A text that is no number: it stays as typed, the value stays 0,
            // there is no OnExit, and the message goes to the reporter.
            failure = std::current_exception();
        }
    }
    QLineEdit::focusOutEvent(event);
    if (failure)
        torvel::ReportException(failure);
    if (clamped) {
        try {
            emit OnExit(this);
        } catch (...) {
            torvel::ReportException(std::current_exception());
        }
    }
}

void TEditNum::keyPressEvent(QKeyEvent* event)
{
    try {
        // As a key pressed down: Up and Down move the focus, whatever the
        // modifiers, and do not move the caret.
        const int key = event->key();
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && HasTopWindow()) {
            PostFocusMove(key == Qt::Key_Down);
            event->accept();
            return;
        }
        // As a character typed: Enter moves to the next control in both
        // modes and never reaches the text. Character 13 is Enter however it
        // was typed: Ctrl+M gives it too.
        const QString typed = TypedText(event);
        if (key == Qt::Key_Return || key == Qt::Key_Enter || typed == QStringLiteral("\r")) {
            if (HasTopWindow())
                PostFocusMove(true);
            event->accept();
            return;
        }
        // The editing shortcuts are commands, not typed characters: Qt delivers
        // Ctrl+V with the text "v", which the character filter would swallow
        // along with paste, copy, cut and select-all. A text pasted this way
        // is not filtered (the change handling reads it like any other).
        for (const QKeySequence::StandardKey command :
             {QKeySequence::Paste, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::SelectAll,
              QKeySequence::Undo, QKeySequence::Redo}) {
            if (event->matches(command)) {
                QLineEdit::keyPressEvent(event);
                return;
            }
        }
        // An event that types several characters at once passes only when
        // each of them would.
        for (const QChar c : typed) {
            if (!AcceptsCharacter(c)) {
                event->accept();
                return;
            }
        }
        QLineEdit::keyPressEvent(event);
    } catch (...) {
        torvel::ReportException(std::current_exception());
    }
}

bool TEditNum::AcceptsCharacter(QChar c) const
{
    // "+", "E" and spaces would convert, but typing them is not allowed; a
    // pasted or assigned text is not filtered at all.
    const bool digitOrSign = c == u'\b' || c == u'-' || (c >= u'0' && c <= u'9');
    if (!EditFloat())
        return digitOrSign;  // "-" anywhere, any number of times

    const QChar separator = torvel::DecimalSeparator();
    if (!digitOrSign && c != separator)
        return false;
    if ((c == separator || c == u'-') && text().contains(c))
        return false;  // also when the one there is selected and would be replaced
    if (c == u'-') {
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        return start == 0;  // a minus sign only at the very start
    }
    return true;
}

bool TEditNum::HasTopWindow() const
{
    return window() != this;
}

void TEditNum::PostFocusMove(bool next)
{
    // Queued, so the focus moves (and the clamp and OnExit run) only after
    // this key has been handled. QWidget::focusNextPrevChild climbs to the
    // window and moves from the window's focused control as Tab or
    // Shift+Tab would, in tab order.
    QMetaObject::invokeMethod(
        this, [this, next] { QWidget::focusNextPrevChild(next); }, Qt::QueuedConnection);
}
