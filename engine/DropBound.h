// The drop bound: the largest |Stability| of a full result list. A contact
// whose |measure| is not below it finds no item with a larger one, so a full
// list drops it, whatever else is true of it. The ranking writes the bound
// after every change of the list; the chain scans read it, on any thread, to
// spare themselves contacts, and whole chain lengths, that cannot be stored.
//
// Once the list is full it stays full (a stored contact displaces the last
// item), and its largest |Stability| can only fall: a contact is stored only
// before an item with a larger measure, and the item deleted is one of the
// list's. So a bound read some time ago is one from before, at least as
// large as the current one, and never drops a contact that could be stored.
#pragma once

#include "Extended.h"
#include "number/ExtendedBits.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace torvel {

class TDropBound {
public:
    // Sets the bound (+inf while no bound holds), and its double rounded up
    // (`up`, not below it). One writer at a time.
    void Set(Extended bound, double up)
    {
        const TBits bits = BitsOf(bound);
        // A sequence lock: an odd version while the two halves change.
        const std::uint64_t version = FVersion.load(std::memory_order_relaxed);
        FVersion.store(version + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        FLow.store(bits.Significand, std::memory_order_relaxed);
        FHigh.store(std::uint16_t(bits.SignExponent), std::memory_order_relaxed);
        FUp.store(up, std::memory_order_relaxed);
        FVersion.store(version + 2, std::memory_order_release);
    }

    // The bound exactly, as some writer set it.
    Extended Exact() const
    {
        for (;;) {
            const std::uint64_t before = FVersion.load(std::memory_order_acquire);
            const std::uint64_t low = FLow.load(std::memory_order_relaxed);
            const std::uint16_t high = FHigh.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((before & 1) == 0 && FVersion.load(std::memory_order_relaxed) == before)
                return FromBits(low, high);
        }
    }

    // A double not below the bound; +inf while no bound holds.
    double Up() const { return FUp.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> FVersion{0};
    // The bound's bits (ExtendedBits.h), +inf until set.
    std::atomic<std::uint64_t> FLow{IntegerBit};
    std::atomic<std::uint16_t> FHigh{std::uint16_t(ExponentMask)};
    std::atomic<double> FUp{HUGE_VAL};
};

}  // namespace torvel
