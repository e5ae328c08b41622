// A plain, literal transcription of the contact scan, written for the tests
// only: no batching, no bounds, no threads, the repeat filter by repeated
// subtraction and the arctangent for every contact. It is slow on purpose and
// shares no code with the engine's scan but the sine, cosine and arctangent
// (held to MPFR bit for bit by tst_extended_math), so a whole-table comparison
// catches a fault in any of the engine's shortcuts. It stops at the first fault, as a
// program whose faults trap would: it looks at the floating-point flags after
// every product of the measure and tells a comparison with a NaN (the only
// other operations that can fault within the settings the engine accepts).
#pragma once

#include "TorvelAngleCalc.h"

struct TReferenceSettings {
    int first = 30, last = 180, revs = 40000;
    long double threshold = 1000;
    int angleWeight = 2, linksWeight = 1, timeWeight = 2, cyclesWeight = 1;
    long double tolerance = 0.3L, limit = 2000000;
    int capacity = 40;
};

// What happened on the way, so that a test can show its settings reach the
// rules it means to exercise.
struct TReferenceEvents {
    long long duplicatesDropped = 0;  // acceptable contacts dropped as duplicates
    long long displaced = 0;          // items deleted from a full list
    long long repeatsDropped = 0;
    long long contacts = 0;  // contacts examined, repeats included
    // The flags (FE_DIVBYZERO, FE_OVERFLOW, FE_INVALID) of the first fault,
    // 0 if none; the scan stopped there and stored nothing after it.
    int fault = 0;
};

// The sine, cosine and arctangent the scan uses: by default the engine's
// correctly rounded ones; the tool that makes the stored expected tables
// passes MPFR's instead.
struct TReferenceFunctions {
    Extended (*sin)(Extended);
    Extended (*cos)(Extended);
    Extended (*atan)(Extended);
};
extern const TReferenceFunctions CorrectlyRounded;

TReferenceEvents ReferenceCalculate(const TReferenceSettings& s, TBestList& list,
                                    const TReferenceFunctions& functions = CorrectlyRounded);
