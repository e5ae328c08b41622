// The ranking: how a contact enters the result list. The list stays in
// ascending order of |Stability| (equal values in arrival order), holds no
// two contacts whose angles lie too close together, and never holds more
// than its capacity.
#pragma once

#include "BestList.h"
#include "DropBound.h"
#include "Extended.h"
#include "ScanOutput.h"

#include <cmath>
#include <cstdint>
#include <set>

namespace torvel {

// Ranks contacts into the list in the order they are handed over: the
// duplicate test against every item, the acceptance bounds, the rank position
// and the capacity rule, in that order. When the contacts come from a
// TExamine::Literal scan (mayFault) the comparisons may fault (a bound or a
// list item that is not a number); the fault is then raised before anything
// is stored, and every test goes through the items one by one, as written.
// Otherwise no comparison here can fault: every value is a number, and an
// infinite item only compares. Then the tests take the list's order and a
// sorted copy of its angles, so that a contact costs the logarithm of the
// list's length rather than the length itself (see Ranking.cpp).
//
// Add runs on one thread at a time; MayStore may be asked on any thread at
// any time.
class TRanking {
public:
    TRanking(TBestList& list, std::int32_t capacity, Extended limit, Extended threshold,
             bool mayFault);

    void Add(const TContact& c);

    // False when Add would certainly drop a contact of this measure (its
    // |measure| is not below the drop bound), which saves handing it over and
    // testing it against every item. Always true when the comparisons may
    // fault: then every contact must reach Add, to fault there. A bound of
    // +inf may stand for none (a list not yet full takes a measure of -inf).
    bool MayStore(Extended stability) const
    {
        const Extended bound = FDropBound.Exact();
        return FMayFault || torvel::Fabs(stability) < bound || bound == torvel::InfiniteExtended;
    }

    // The drop bound, for the chain scans to read on any thread (+inf while
    // the list is not full, and always when the comparisons may fault).
    const TDropBound& DropBound() const { return FDropBound; }

private:
    bool Full() const { return FCapacity > 0 && FList.Count() == FCapacity; }
    void UpdateDropBound();
    void Rank(const TContact& c);
    // Whether an item's angle lies within `closeness` of `angle`.
    bool Duplicate(Extended angle, Extended closeness) const;
    bool DuplicateOneByOne(Extended angle, Extended closeness) const;
    // The first index whose item has a larger |Stability| than `size`, -1
    // for none.
    int Position(Extended size) const;
    void Store(int p, const TContact& c);
    void RaiseAnyFault() const;

    TBestList& FList;
    std::int32_t FCapacity;
    Extended FLimit;
    Extended FThreshold;
    bool FMayFault;
    TDropBound FDropBound;
    // The bound as the ranking itself last set it (+inf for none), read
    // without the lock the chain scans need.
    Extended FBound = torvel::InfiniteExtended;
    // Only where no comparison can fault: whether the list is in ascending
    // order of |Stability| (a list handed over need not be; the ranking keeps
    // an ordered one in order), and the items' angles, sorted.
    bool FOrdered = false;
    std::multiset<Extended> FAngles;
};

// Whether a list item holds a value that is not a number, which makes the
// duplicate test or the rank search fault when it reaches that item.
bool HoldsNaN(const TBestList& list);

}  // namespace torvel
