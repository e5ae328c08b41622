#include "Ranking.h"

#include <iterator>

namespace torvel {

namespace {

// a < b and a <= b as ordered comparisons: with a NaN on either side they are
// false and raise the invalid-operation fault, whichever comparison
// instruction the compiler picks (clang uses the quiet one).
bool Less(Extended a, Extended b)
{
    if (torvel::IsUnordered(a, b)) [[unlikely]] {
        RaiseInvalid();
        return false;
    }
    return a < b;
}

bool LessOrEqual(Extended a, Extended b)
{
    if (torvel::IsUnordered(a, b)) [[unlikely]] {
        RaiseInvalid();
        return false;
    }
    return a <= b;
}

// Whether the items are in ascending order of |Stability|. No item is a NaN.
bool Ascending(const TBestList& list)
{
    for (int i = 1; i < list.Count(); ++i)
        if (torvel::Fabs(list.Items(i).Stability) < torvel::Fabs(list.Items(i - 1).Stability))
            return false;
    return true;
}

// Below this size an angle minus any finite item cannot overflow (the
// difference of two finite values overflows only where one of them comes
// within a rounding of the largest value).
constexpr Extended NoOverflow = 0x1p16300L;

// Two angles are one contact when they differ by less than this fraction of
// the new one: 1e-7 rounded to Extended, written as its 64-bit significand
// times a power of two so that every format reads the same number.
constexpr Extended DuplicateCloseness = 0xd6bf94d5e57a42bcp-87L;
#if defined(TORVEL_NATIVE_X87)
static_assert(DuplicateCloseness == 1e-7L);
#endif

}  // namespace

TRanking::TRanking(TBestList& list, std::int32_t capacity, Extended limit, Extended threshold,
                   bool mayFault)
    : FList(list), FCapacity(capacity), FLimit(limit), FThreshold(threshold), FMayFault(mayFault)
{
    if (FMayFault)
        return;
    FOrdered = Ascending(FList);
    for (int i = 0; i < FList.Count(); ++i)
        FAngles.insert(FList.Items(i).CollAngle);
    // A list handed over full bounds the contacts from the first one on.
    UpdateDropBound();
}

void TRanking::Add(const TContact& c)
{
    if (!FMayFault) {
        // A full list finds no place for a contact not below its bound, and
        // drops it whatever the other tests say. With a finite angle below
        // NoOverflow (every angle a scan finds) none of them can raise a
        // fault either, so they need not run.
        if (Full() && !(torvel::Fabs(c.Stability) < FBound) && torvel::Fabs(c.Angle) < NoOverflow)
            return;
        Rank(c);
        return;
    }
    // Contacts are examined a batch ahead of their ranking, so the flags
    // may already hold the fault of a later contact: the ranking of this
    // one answers for its own comparisons only, and the later fault stays.
    TFlagsKept later;
    ClearFaults();
    Rank(c);
}

// The largest |Stability| of a full list: its last item's in an ordered
// list, otherwise found item by item; +inf while the list is not full. No
// item is a NaN here (that makes the comparisons fault, and then there is no
// bound).
void TRanking::UpdateDropBound()
{
    if (!Full())
        return;
    TFlagsKept kept;
    Extended largest = 0;
    if (FOrdered) {
        largest = torvel::Fabs(FList.Items(FList.Count() - 1).Stability);
    } else {
        for (int i = 0; i < FList.Count(); ++i) {
            const Extended size = torvel::Fabs(FList.Items(i).Stability);
            if (size > largest)
                largest = size;
        }
    }
    double up = DoubleNotBelow(largest);
    KeepOrder(up);
    FBound = largest;
    FDropBound.Set(largest, up);
}

// The duplicate test, the acceptance bounds, the rank position and the
// capacity rule; a fault of their comparisons is raised before anything is
// stored.
void TRanking::Rank(const TContact& c)
{
    const int n = FList.Count();
    const Extended angle = c.Angle;
    const Extended closeness = torvel::Fabs(angle * DuplicateCloseness);
    if (Duplicate(angle, closeness)) {
        RaiseAnyFault();
        return;
    }
    bool acceptable = Less(c.Stability, FLimit) && LessOrEqual(0, angle) && Less(angle, FThreshold);
    const int p = Position(torvel::Fabs(c.Stability));
    RaiseAnyFault();
    if (p < 0 && n == FCapacity)
        acceptable = false;
    if (acceptable)
        Store(p, c);
}

// fl(angle - x) never rises as x rises (rounding keeps the order), so the
// items x with |fl(angle - x)| < closeness form one run of the sorted
// angles, and where the run is not empty it takes in x = angle itself (the
// difference 0). Then the nearest item at or above the angle, or the
// nearest below it, lies in the run: those two decide. Where an angle is not
// finite, or so large that a difference could overflow and leave its fault
// behind, every item is tested, as written.
bool TRanking::Duplicate(Extended angle, Extended closeness) const
{
    if (FMayFault || !(torvel::Fabs(angle) < NoOverflow))
        return DuplicateOneByOne(angle, closeness);
    const auto above = FAngles.lower_bound(angle);
    if (above != FAngles.end() && Less(torvel::Fabs(angle - *above), closeness))
        return true;
    return above != FAngles.begin() && Less(torvel::Fabs(angle - *std::prev(above)), closeness);
}

bool TRanking::DuplicateOneByOne(Extended angle, Extended closeness) const
{
    for (int i = 0; i < FList.Count(); ++i)
        if (Less(torvel::Fabs(angle - FList.Items(i).CollAngle), closeness))
            return true;
    return false;
}

// In an ordered list the items larger than `size` are a run at its end, and
// the first of them is found by halving.
int TRanking::Position(Extended size) const
{
    const int n = FList.Count();
    if (FOrdered) {
        int low = 0, high = n;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (size < torvel::Fabs(FList.Items(middle).Stability))
                high = middle;
            else
                low = middle + 1;
        }
        return low < n ? low : -1;
    }
    for (int i = 0; i < n; ++i)
        if (Less(size, torvel::Fabs(FList.Items(i).Stability)))
            return i;
    return -1;
}

// Stores an acceptable contact at p (-1: last), first deleting the last item
// of a full list; keeps the sorted angles and the drop bound in step.
void TRanking::Store(int p, const TContact& c)
{
    const int n = FList.Count();
    if (n == FCapacity) {
        if (!FMayFault)
            if (const auto held = FAngles.find(FList.Items(n - 1).CollAngle); held != FAngles.end())
                FAngles.erase(held);
        FList.Delete(n - 1);
    }
    const Extended collAngle = torvel::Fabs(c.Angle);
    if (p < 0)
        FList.AddBest(c.Normal, c.Twisted, c.Loops, c.Circle, collAngle, c.Stability);
    else
        FList.InsertBest(p, c.Normal, c.Twisted, c.Loops, c.Circle, collAngle, c.Stability);
    if (FMayFault)
        return;
    FAngles.insert(collAngle);
    UpdateDropBound();
}

void TRanking::RaiseAnyFault() const
{
    if (FMayFault)
        ThrowIfFaulted();
}

bool HoldsNaN(const TBestList& list)
{
    TFlagsKept kept;
    for (int i = 0; i < list.Count(); ++i)
        if (torvel::IsNaN(list.Items(i).CollAngle) || torvel::IsNaN(list.Items(i).Stability))
            return true;
    return false;
}

}  // namespace torvel
