// Writes the stored expected tables of tests/engine/expected/: the literal
// scan of ReferenceScan.cpp with MPFR's correctly rounded sine, cosine and
// arctangent in place of the engine's, for a fixed list of settings, printed
// as torvel-scan prints its table. The engine's own functions take no part,
// so the files hold it to an independent implementation.
//
// Run: build/tests/engine/mpfr_tables tests/engine/expected
// It rewrites settings.txt (one line per table: its name, a TAB, then
// torvel-scan's options) and one <name>.table per line, and reports for each
// whether the platform's sinl/cosl/atanl would have given another table.
#include "HardwareExtended.h"
#include "MpfrExtended.h"
#include "ReferenceScan.h"
#include "ResultTable.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct TStored {
    const char* name;
    TReferenceSettings settings;
};

TReferenceSettings Make(int first, int last, int revs, int threshold, int angle, int links, int time, int cycles,
                        int best = 40)
{
    TReferenceSettings s;
    s.first = first;
    s.last = last;
    s.revs = revs;
    s.threshold = threshold;
    s.angleWeight = angle;
    s.linksWeight = links;
    s.timeWeight = time;
    s.cyclesWeight = cycles;
    s.capacity = best;
    return s;
}

// Chosen to cover both passes over the whole range of chain lengths, the
// weights at 0 and at their most, a long list, and the chain lengths whose
// base tangent the platform's sine or cosine gets wrong here (first pass
// 1253, 1274, 1606; second pass 18, 269, 995).
const std::vector<TStored> Stored = {
    {"defaults", Make(30, 180, 40000, 1000, 2, 1, 2, 1)},
    {"short-chains", Make(4, 40, 200000, 100000, 2, 1, 2, 1)},
    {"weights-zero", Make(4, 60, 40000, 1000, 0, 0, 0, 0)},
    {"weights-one", Make(4, 60, 20000, 5000, 1, 1, 1, 1)},
    {"heaviest-weights", Make(4, 100, 20000, 100000, 4, 4, 0, 0)},
    {"around-269", Make(260, 280, 100000, 100000, 1, 0, 0, 0)},
    {"around-995", Make(990, 1000, 100000, 100000, 1, 0, 0, 0)},
    {"long-list", Make(100, 400, 20000, 100000, 1, 0, 1, 0, 500)},
    {"long-chains", Make(1200, 2000, 1000000, 100000, 3, 0, 0, 1)},
};

std::string Options(const TReferenceSettings& s)
{
    return "--first " + std::to_string(s.first) + " --last " + std::to_string(s.last) + " --revs " +
           std::to_string(s.revs) + " --threshold " + std::to_string(static_cast<long long>(s.threshold)) +
           " --angle-weight " + std::to_string(s.angleWeight) + " --links-weight " +
           std::to_string(s.linksWeight) + " --time-weight " + std::to_string(s.timeWeight) +
           " --cycles-weight " + std::to_string(s.cyclesWeight) + " --best " + std::to_string(s.capacity);
}

Extended PlatformSin(Extended x) { return sinl(ToHardware(x)); }
Extended PlatformCos(Extended x) { return cosl(ToHardware(x)); }
Extended PlatformAtan(Extended x) { return atanl(ToHardware(x)); }

std::string Table(const TReferenceSettings& s, const TReferenceFunctions& functions)
{
    TBestList list;
    ReferenceCalculate(s, list, functions);
    return TableText(ResultTableRows(list), "\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mpfr_tables DIRECTORY\n");
        return 2;
    }
    mpfr_extended::UseExtendedRange();
    const std::string dir = argv[1];
    const TReferenceFunctions mpfr{mpfr_extended::Sin, mpfr_extended::Cos, mpfr_extended::Atan};
    const TReferenceFunctions platform{PlatformSin, PlatformCos, PlatformAtan};
    std::ofstream list(dir + "/settings.txt", std::ios::binary);
    for (const TStored& stored : Stored) {
        const auto start = std::chrono::steady_clock::now();
        const std::string table = Table(stored.settings, mpfr);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::ofstream(dir + "/" + stored.name + ".table", std::ios::binary) << table;
        list << stored.name << '\t' << Options(stored.settings) << '\n';
        const bool differs = Table(stored.settings, platform) != table;
        std::fflush(stdout);
        std::printf("%-18s %5.1f s, %s\n", stored.name, seconds,
                    differs ? "the platform's functions give another table" : "the same with the platform's functions");
    }
    return list.good() ? 0 : 1;
}
