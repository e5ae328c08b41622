// The sticky floating-point status flags of the software extended type.
//
// The x87 keeps its exception flags in its status word; the software type
// keeps the same five in one word per thread. Arithmetic raises them and never
// clears them, so code reads them after a whole computation, exactly as it
// reads the processor's flags with fetestexcept, and saves and restores them
// around arithmetic whose faults are none of its business (TSoftFlagsKept).
//
// The bit values are those of the x87 status word (and so of glibc's FE_*
// on x86), which makes the word easy to compare with the hardware's.
#pragma once

namespace torvel {

class TSoftFlags {
public:
    static constexpr unsigned Invalid = 0x01;
    static constexpr unsigned DivByZero = 0x04;
    static constexpr unsigned Overflow = 0x08;
    static constexpr unsigned Underflow = 0x10;
    static constexpr unsigned Inexact = 0x20;
    static constexpr unsigned All = Invalid | DivByZero | Overflow | Underflow | Inexact;
    // The three that end a computation; the other two pass silently.
    static constexpr unsigned Faults = Invalid | DivByZero | Overflow;

    static void Raise(unsigned flags) noexcept { FWord |= flags; }
    // The subset of `flags` that is raised.
    static unsigned Raised(unsigned flags = All) noexcept { return FWord & flags; }
    static bool Test(unsigned flags) noexcept { return (FWord & flags) != 0; }
    static void Clear(unsigned flags = All) noexcept { FWord &= ~flags; }
    static unsigned Save() noexcept { return FWord; }
    static void Restore(unsigned saved) noexcept { FWord = saved; }

private:
    // Defined in SoftExtended.cpp. Constant-initialised, so every access is a
    // plain thread-local load or store, with no initialisation check.
    static constinit thread_local unsigned FWord;
};

// Keeps the flags as they were across a scope: arithmetic in it may neither
// raise a flag its caller would see nor clear one the caller raised.
class TSoftFlagsKept {
public:
    TSoftFlagsKept() noexcept : FSaved(TSoftFlags::Save()) {}
    ~TSoftFlagsKept() { TSoftFlags::Restore(FSaved); }
    TSoftFlagsKept(const TSoftFlagsKept&) = delete;
    TSoftFlagsKept& operator=(const TSoftFlagsKept&) = delete;

private:
    unsigned FSaved;
};

}  // namespace torvel
