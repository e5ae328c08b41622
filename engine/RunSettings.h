// The settings one scan ran with, kept apart from the calculator: the eight
// the user sets and the three fixed ones. A results window keeps them beside
// its table, so that the table can be traced to its inputs after the fields
// have been edited and the calculator holds other values.
#pragma once

#include "Extended.h"
#include "TorvelAngleCalc.h"

#include <cstdint>

struct TRunSettings {
    std::int32_t StartLoops = 0;
    std::int32_t FinishLoops = 0;
    std::int32_t RevTestCount = 0;
    Extended AngleThreshold = 0;
    std::int32_t LinksWeight = 0;
    std::int32_t AngleWeight = 0;
    std::int32_t TimeWeight = 0;
    std::int32_t CyclesWeight = 0;
    Extended ContactTolerance = 0;
    Extended MeasureLimit = 0;
    std::int32_t BestCapacity = 0;

    // Field by field, the reals by value.
    friend bool operator==(const TRunSettings&, const TRunSettings&) = default;
};

// What `calc` holds now; the scan threads are no setting of the result.
inline TRunSettings RunSettingsOf(const TTorvelCalc& calc)
{
    TRunSettings settings;
    settings.StartLoops = calc.StartLoops();
    settings.FinishLoops = calc.FinishLoops();
    settings.RevTestCount = calc.RevTestCount();
    settings.AngleThreshold = calc.AngleThreshold();
    settings.LinksWeight = calc.LinksWeight();
    settings.AngleWeight = calc.AngleWeight();
    settings.TimeWeight = calc.TimeWeight();
    settings.CyclesWeight = calc.CyclesWeight();
    settings.ContactTolerance = calc.ContactTolerance();
    settings.MeasureLimit = calc.MeasureLimit();
    settings.BestCapacity = calc.BestCapacity();
    return settings;
}
