// The scan engine as the rest of the program sees it: the calculator with its
// settings, its stability measure and Calculate, the contact scan over all
// chain lengths into a ranked result list. The parts Calculate is built from
// live in files of their own (docs/architecture.md lists them).
//
// Every real is an 80-bit x87 extended number (`Extended`, Extended.h: the
// processor's long double or the exact software type), and every operation is
// written in the order that decides its rounding, so results are exact to the
// last bit. The engine has no user interface and no Qt dependency.
#pragma once

#include "BestList.h"
#include "Extended.h"
#include "ScanOutput.h"

#include <cstdint>
#include <stdexcept>

// Settings outside the scan's domain, refused before anything is stored: a
// first chain length below 4 (length 1 divides by zero, length 3 has an
// infinite base tangent), and a step limit (Revolutions Test Count x chain
// length) outside the 32-bit signed range. No other setting is checked.
class EScanSettings : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class TTorvelCalc {
public:
    TTorvelCalc() = default;

    // The list Calculate fills; owned by whoever assigns it.
    TBestList* FBestList = nullptr;

    void SetRevTestCount(std::int32_t value) { FRevTestCount = value; }
    void SetContactTolerance(Extended value) { FContactTolerance = value; }
    void SetMeasureLimit(Extended value) { FMeasureLimit = value; }
    void SetAngleThreshold(Extended value) { FAngleThreshold = value; }
    void SetBestCapacity(std::int32_t value) { FBestCapacity = value; }
    void SetStartLoops(std::int32_t value) { FStartLoops = value; }
    void SetFinishLoops(std::int32_t value) { FFinishLoops = value; }
    void SetAngleWeight(std::int32_t value) { FAngleWeight = value; }
    void SetLinksWeight(std::int32_t value) { FLinksWeight = value; }
    void SetTimeWeight(std::int32_t value) { FTimeWeight = value; }
    void SetCyclesWeight(std::int32_t value) { FCyclesWeight = value; }

    std::int32_t RevTestCount() const { return FRevTestCount; }
    Extended ContactTolerance() const { return FContactTolerance; }
    Extended MeasureLimit() const { return FMeasureLimit; }
    Extended AngleThreshold() const { return FAngleThreshold; }
    std::int32_t BestCapacity() const { return FBestCapacity; }
    std::int32_t StartLoops() const { return FStartLoops; }
    std::int32_t FinishLoops() const { return FFinishLoops; }
    std::int32_t AngleWeight() const { return FAngleWeight; }
    std::int32_t LinksWeight() const { return FLinksWeight; }
    std::int32_t TimeWeight() const { return FTimeWeight; }
    std::int32_t CyclesWeight() const { return FCyclesWeight; }

    // Threads the scan uses: 0 (the default) means one per core, or one for a
    // scan too small to share out; 1 the plain sequential scan; more, exactly
    // that many. The result is the same for every count.
    void SetScanThreads(int count) { FScanThreads = count; }
    int ScanThreads() const { return FScanThreads; }

    Extended StabilityMeasure(Extended links, Extended angle, Extended time, Extended cycles) const;

    // Scans both pairings of every chain length from StartLoops to FinishLoops
    // and ranks the contacts into FBestList. The list is not cleared first:
    // the items already in it take part in the duplicate test and the ranking
    // like the ones found.
    //
    // The setters accept any value and only two settings are checked, for a
    // range that is not empty: a first chain length below 4, and Revolutions
    // Test Count x chain length outside the 32-bit signed range, either of
    // which throws EScanSettings before anything is stored. Every other
    // setting (weights of any size or sign, a capacity of 0 or below, bounds,
    // tolerance or list items that are infinite or not a number) is scanned as
    // it stands: a floating-point fault of the scan's own arithmetic (an
    // overflowing measure, a comparison with a value that is not a number)
    // ends the scan where it arises and throws EMathError, with the list
    // holding exactly what was stored before it. Exception and list are the
    // same for every thread count.
    void Calculate();

    const TScanWork& LastScanWork() const { return FWork; }

private:
    std::int32_t FRevTestCount = 0;
    Extended FContactTolerance = 0;
    Extended FMeasureLimit = 0;
    Extended FAngleThreshold = 0;
    std::int32_t FBestCapacity = 0;
    std::int32_t FStartLoops = 0;
    std::int32_t FFinishLoops = 0;
    std::int32_t FAngleWeight = 0;
    std::int32_t FLinksWeight = 0;
    std::int32_t FTimeWeight = 0;
    std::int32_t FCyclesWeight = 0;

    int FScanThreads = 0;
    TScanWork FWork;
};

// The calculator the main window writes its values into: created by each
// main window before anything else and set here, so it refers to the newest.
// The window's unit owns every calculator it creates and keeps them all alive
// until the program ends, releasing them at exit; nothing frees one earlier.
extern TTorvelCalc* Calc;

namespace torvel {

// The three settings the main window fixes (no field shows them), and
// torvel-scan with it: the measure limit, the result list's capacity and the
// contact tolerance.
inline constexpr Extended FixedMeasureLimit = 2000000;
inline constexpr std::int32_t FixedBestCapacity = 40;
// 0.3 rounded to Extended, written as its 64-bit significand times a power of
// two so that every format reads the same number.
inline constexpr Extended FixedContactTolerance = 0x999999999999999ap-65L;
#if defined(TORVEL_NATIVE_X87)
static_assert(FixedContactTolerance == 0.3L);
#endif

}  // namespace torvel
