#include "ButtonKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace {

class TPressOnEnter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        static_cast<QAbstractButton*>(watched)->click();
        return true;
    }
};

}  // namespace

void PressOnEnter(QAbstractButton* button)
{
    button->installEventFilter(new TPressOnEnter(button));
}

void ShowFocusFromTheStart(QWidget* window)
{
    // The style draws a focus frame only in a window that has seen the
    // focus move by keyboard; this marks the window as such.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
}
