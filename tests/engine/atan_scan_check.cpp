// Every distinct arctangent argument of a literal scan (ReferenceScan.cpp),
// the engine's arctangent against MPFR's: the full run behind the sample
// that tst_extended_math checks. Takes about a minute for the default
// settings, the widest scan: --first 4 --last 2000 --revs 1000000
// --threshold 100000 (some 4.6 million distinct arguments).
//
// Run: build/tests/engine/atan_scan_check [first last revs]
// Prints the number of arguments and of differences; exits 1 on any.
#include "HardwareExtended.h"
#include "MpfrExtended.h"
#include "ReferenceScan.h"
#include "math/ExtendedMath.h"
#include "number/ExtendedBits.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<Extended> Arguments;

Extended RecordingAtan(Extended x)
{
    Arguments.push_back(x);
    return torvel::Atan(x);
}

}  // namespace

int main(int argc, char** argv)
{
    mpfr_extended::UseExtendedRange();
    TReferenceSettings settings;
    settings.first = argc > 3 ? std::atoi(argv[1]) : 4;
    settings.last = argc > 3 ? std::atoi(argv[2]) : 2000;
    settings.revs = argc > 3 ? std::atoi(argv[3]) : 1000000;
    settings.threshold = 100000;
    TBestList list;
    ReferenceCalculate(settings, list, {torvel::Sin, torvel::Cos, RecordingAtan});
    std::sort(Arguments.begin(), Arguments.end());
    Arguments.erase(std::unique(Arguments.begin(), Arguments.end()), Arguments.end());
    long long differences = 0;
    for (const Extended x : Arguments) {
        const Extended want = mpfr_extended::Atan(x);
        if (!torvel::SameBits(torvel::Atan(x), want)) {
            if (++differences <= 10)
                std::printf("atan(%La): MPFR %La\n", ToHardware(x), ToHardware(want));
        }
    }
    std::printf("%zu distinct arguments, %lld differences\n", Arguments.size(), differences);
    return differences == 0 ? 0 : 1;
}
