/*
 * Reads a widget's help context from its dynamic property, and for F1 walks out from the focused
 * widget through its parents to the first non-zero one.
 */
#include "HelpContext.h"

#include <QVariant>
#include <QWidget>

int HelpContextOf(const QWidget* widget) {
  if (widget == nullptr) return 0;
  const QVariant value = widget->property(HelpContextProperty);
  bool ok = false;
  const int context = value.toInt(&ok);
  // A missing property, or one that does not convert to an int, counts as 0, the same as no
  // context.
  return ok ? context : 0;
}

int FindHelpContext(const QWidget* focused) {
  for (const QWidget* w = focused; w != nullptr; w = w->parentWidget())
    if (const int context = HelpContextOf(w); context != 0) return context;
  return 0;
}
