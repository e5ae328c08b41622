// Enter presses the focused push button, as Space does: the convention of the
// desktop the program comes from, where a focused button takes Enter even
// when it is not the window's default button (and these windows have none).
#pragma once

class QAbstractButton;

void PressOnEnter(QAbstractButton* button);
