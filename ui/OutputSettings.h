// The settings a results table came from, as the user reads them: under the
// main window's own captions, the numbers as its fields show them. The
// results window lists them on request, tells a screen reader of them, and
// names its saved files after them.
#pragma once

#include <QList>
#include <QString>

#include "RunSettings.h"

struct TSettingLine {
  QString Caption;
  QString Value;
};

struct TSettingGroup {
  QString Heading;
  QList<TSettingLine> Lines;
};

// The main window's two groups in its order (left, then right, each top to
// bottom), then the three settings the window fixes and does not show.
QList<TSettingGroup> RunSettingsGroups(const TRunSettings& settings);

// One group after another, each a heading line and "caption: value" lines,
// with an empty line between groups; lines end in "\n", the last one none.
QString RunSettingsText(const TRunSettings& settings);

// The same in one sentence per group, for assistive technology.
QString RunSettingsDescription(const TRunSettings& settings);

// The name, without extension, a saved table is offered: the program and the
// chain range, "torvel-30-180".
QString RunSettingsFileName(const TRunSettings& settings);
