#include "OutputSettings.h"

#include <QCoreApplication>
#include <QStringList>

#include "NumberText.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TOutputForm", text); }

QString Whole(std::int32_t value) { return QString::number(value); }

}  // namespace

QList<TSettingGroup> RunSettingsGroups(const TRunSettings& settings) {
  return {
      {Tr("Range To Be Tested"),
       {{Tr("First Untwisted Chain Length"), Whole(settings.StartLoops)},
        {Tr("Last Untwisted Chain Length"), Whole(settings.FinishLoops)},
        {Tr("Revolutions Test Count"), Whole(settings.RevTestCount)},
        {Tr("Threshold Collision Angle (x10^-8)"), torvel::FloatToText(settings.AngleThreshold)}}},
      {Tr("Stability Measure Weighting Factors"),
       {{Tr("Links in Untwisted Chain"), Whole(settings.LinksWeight)},
        {Tr("Collision Angle"), Whole(settings.AngleWeight)},
        {Tr("Elapsed Time Between Contact"), Whole(settings.TimeWeight)},
        {Tr("Torvel Revolutions Between Contact"), Whole(settings.CyclesWeight)}}},
      {Tr("Fixed Settings"),
       {{Tr("Contact Tolerance"), torvel::FloatToText(settings.ContactTolerance)},
        {Tr("Stability Measure Limit"), torvel::FloatToText(settings.MeasureLimit)},
        {Tr("Most Results Kept"), Whole(settings.BestCapacity)}}},
  };
}

QString RunSettingsText(const TRunSettings& settings) {
  QStringList groups;
  for (const TSettingGroup& group : RunSettingsGroups(settings)) {
    QStringList lines{group.Heading};
    for (const TSettingLine& line : group.Lines) lines << line.Caption + QStringLiteral(": ") + line.Value;
    groups << lines.join(u'\n');
  }
  return groups.join(QStringLiteral("\n\n"));
}

QString RunSettingsDescription(const TRunSettings& settings) {
  QStringList sentences;
  for (const TSettingGroup& group : RunSettingsGroups(settings)) {
    QStringList parts;
    for (const TSettingLine& line : group.Lines) parts << line.Caption + u' ' + line.Value;
    sentences << group.Heading + QStringLiteral(": ") + parts.join(QStringLiteral(", ")) + u'.';
  }
  return Tr("Settings of this table.") + u' ' + sentences.join(u' ');
}

QString RunSettingsFileName(const TRunSettings& settings) {
  return QStringLiteral("torvel-%1-%2").arg(settings.StartLoops).arg(settings.FinishLoops);
}
