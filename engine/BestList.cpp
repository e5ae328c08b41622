/*
 * Keeps the ranked results as heap items whose pointers the vector orders, so inserting or
 * deleting shifts only pointers. AddBest appends, InsertBest places an item at a checked position,
 * and Delete frees and removes one. The destructor frees every item still held.
 */
#include "BestList.h"

#include <memory>
#include <stdexcept>
#include <string>

TBestList::TBestList()
{
    // One more than the main window's capacity of 40: a full list briefly
    // holds no more than that, so its scan allocates nothing but its items.
    FItems.reserve(41);
}

TBestList::~TBestList()
{
    for (TBestItem* item : FItems)
        delete item;
}

TBestItem& TBestList::AddBest(Extended normal, Extended twisted, Extended loops, Extended circle,
                              Extended collAngle, Extended stability)
{
    // The unique_ptr keeps the item owned until push_back succeeds, so a throwing push_back frees
    // it; release hands ownership to the list only afterwards.
    auto item = std::make_unique<TBestItem>(TBestItem{normal, twisted, loops, circle, collAngle, stability});
    FItems.push_back(item.get());
    return *item.release();
}

TBestItem& TBestList::InsertBest(int index, Extended normal, Extended twisted, Extended loops,
                                 Extended circle, Extended collAngle, Extended stability)
{
    // index == Count() is accepted and appends; for example, with 3 items, index 3 adds a fourth
    // at the end.
    if (index < 0 || index > Count())
        throw std::out_of_range("list index out of bounds (" + std::to_string(index) + ")");
    auto item = std::make_unique<TBestItem>(TBestItem{normal, twisted, loops, circle, collAngle, stability});
    FItems.insert(FItems.begin() + index, item.get());
    return *item.release();
}

void TBestList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("list index out of bounds (" + std::to_string(index) + ")");
    // The item is freed before its pointer is erased, since the vector holds the only pointer to
    // it.
    delete FItems[static_cast<std::size_t>(index)];
    FItems.erase(FItems.begin() + index);
}
