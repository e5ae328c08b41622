// Help context numbers on widgets, and the F1 rule that finds the one that
// applies to the focused control.
#pragma once

class QWidget;

// The dynamic property (int) that carries a widget's help context number;
// the main window's layout sets it on each numeric field.
inline constexpr char HelpContextProperty[] = "HelpContext";

// The help context of `widget` itself (0 when it has none).
int HelpContextOf(const QWidget* widget);

// F1: starting at `focused` and moving out through its parents, the first
// non-zero help context; 0 when no widget in the chain has one (a button,
// a panel, the window) or `focused` is null.
int FindHelpContext(const QWidget* focused);
