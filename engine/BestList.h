// The ranked result list: the records the scan keeps, in the order the
// ranking gives them.
#pragma once

#include "Extended.h"

#include <vector>

// One ranked result.
struct TBestItem {
    Extended Normal = 0;     // untwisted chain length j
    Extended Twisted = 0;    // twisted length paired with it: j - 1 or j + 1
    Extended Loops = 0;      // elapsed time of the contact, in steps
    Extended Circle = 0;     // revolutions at the contact, rounded
    Extended CollAngle = 0;  // |collision angle| x 10^8
    Extended Stability = 0;  // stability measure
};

// The ordered list that owns its items. The scan keeps it in ascending order of
// |Stability| (equal values in arrival order), never above its capacity.
//
// Each item lives on the heap and the list orders pointers to them: an item
// inserted into a long list moves 8 bytes per item behind it rather than 96
// (a list of 10000 places takes thousands of insertions).
class TBestList {
public:
    TBestList();
    ~TBestList();
    TBestList(const TBestList&) = delete;
    TBestList& operator=(const TBestList&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    TBestItem& Items(int index) { return *FItems.at(static_cast<std::size_t>(index)); }
    const TBestItem& Items(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }

    // The returned reference stays valid while the item is in the list.
    TBestItem& AddBest(Extended normal, Extended twisted, Extended loops, Extended circle,
                       Extended collAngle, Extended stability);
    TBestItem& InsertBest(int index, Extended normal, Extended twisted, Extended loops,
                          Extended circle, Extended collAngle, Extended stability);
    void Delete(int index);

private:
    // Owned; plain pointers, so that an insertion moves them as one block of
    // memory.
    std::vector<TBestItem*> FItems;
};
