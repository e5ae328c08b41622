// Keyboard conventions both windows share.
#pragma once

class QAbstractButton;
class QWidget;

// Enter presses the focused push button, as Space does: the convention of the
// desktop the program comes from, where a focused button takes Enter even
// when it is not the window's default button (and these windows have none).
void PressOnEnter(QAbstractButton* button);

// The focused control of `window` shows its focus from the moment the window
// is shown, not only once a key has moved the focus: a keyboard user sees at
// once where the keys go. Showing a window hides it again, so call this from
// the window's showEvent.
void ShowFocusFromTheStart(QWidget* window);
