#include "RevolutionLanes.h"

#if TORVEL_X86_LANES
#include "../CpuFeatures.h"
#include "../RevolutionRunParts.h"

#include <immintrin.h>

namespace torvel {

namespace {

using namespace runs;

// GCC 12 warns inside its own AVX-512 headers (an intentionally undefined
// vector in _mm512_set1_epi64).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

constexpr int Lanes = TBinadeModel::Lanes;

// The eight lanes of the run's next eight revolutions, one by one as the
// portable loop steps them.
struct alignas(64) TLanes {
    std::int64_t Z[Lanes], When[Lanes];
    std::uint64_t At[Lanes];
    double Rab[Lanes];
};

TLanes FirstLanes(const TBinadeModel& b, const TRevolutionRun& run)
{
    TLanes lanes;
    TCursor at = CursorOf(b, run);
    for (int l = 0; l < Lanes; ++l) {
        lanes.Z[l] = at.Z;
        lanes.When[l] = at.When;
        lanes.At[l] = at.At;
        lanes.Rab[l] = RabOf(b, at.At);
        const std::int64_t next = at.Z + b.Delta;
        const bool w = next >= b.O;
        at.Z = w ? next - b.O : next;
        at.When += b.Steps + b.K - (w ? 1 : 0);
        at.At += std::uint64_t(b.Unit);
    }
    return lanes;
}

// Writes the lanes' contacts (hit) packed in lane order: every one in full
// (Every) or its time alone (Record).
template <TNoting noting>
__attribute__((target("avx512f"))) void LaneContacts(__mmask8 hit, __m512i m, __m512i t, __m512d rab,
                                                     __m512i exponent, TOutput& out)
{
    if constexpr (noting == TNoting::Record) {
        _mm512_mask_compressstoreu_epi64(out.Times + out.Found, hit, t);
    } else {
        // An extended value's second half: the sign and exponent, then padding.
        const __m512i firstHalf = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
        const __m512i secondHalf = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
        Extended* const to = out.M + out.Found;
        _mm512_mask_compressstoreu_epi64(out.T + out.Found, hit, t);
        _mm512_mask_compressstoreu_pd(out.Rab + out.Found, hit, rab);
        const __m512i packed = _mm512_maskz_compress_epi64(hit, m);
        _mm512_storeu_si512(reinterpret_cast<void*>(to), _mm512_permutex2var_epi64(packed, firstHalf, exponent));
        _mm512_storeu_si512(reinterpret_cast<void*>(to + 4),
                            _mm512_permutex2var_epi64(packed, secondHalf, exponent));
    }
    out.Found += __builtin_popcount(hit);
}

// The revolutions noting every contact eight at a time, one per lane of an
// AVX-512 vector, for one or two contact windows that do not overlap: lane l holds
// revolution r + l, and every lane moves on by eight revolutions at once
// (z by 8 Delta modulo O). The contacts of the eight are packed in lane
// order, so they come out in scan order. Stops before any eight whose
// revolutions end at a tie (the caller's loop then stops there), when fewer
// than eight are left and when the batch has no room for eight more
// revolutions' contacts; returns the revolutions done.
template <int windows, TNoting noting>
__attribute__((target("avx512f"))) std::int64_t Wide(const TBinadeModel& b, std::int64_t revolutions,
                                                     TRevolutionRun& run)
{
    if (revolutions < 2 * Lanes)
        return 0;
    const std::int64_t o = b.O, advance = b.Steps + b.K;
    TOutput out(run, noting);
    TLanes lanes = FirstLanes(b, run);
    __m512i z = _mm512_load_si512(lanes.Z), when = _mm512_load_si512(lanes.When);
    __m512i at = _mm512_load_si512(lanes.At);
    __m512d rab = _mm512_load_pd(lanes.Rab);
    const __m512i vo = _mm512_set1_epi64(o), vshift = _mm512_set1_epi64(b.LaneShift);
    const __m512i tie = _mm512_set1_epi64(o - 1), one = _mm512_set1_epi64(1);
    const __m512i start = _mm512_set1_epi64(b.WindowStart), width = _mm512_set1_epi64(b.WindowWidth);
    const __m512i moveWhen = _mm512_set1_epi64(Lanes * advance - b.LaneWraps);
    const __m512i moveAt = _mm512_set1_epi64(std::int64_t(Lanes * std::uint64_t(b.Unit)));
    const __m512d moveRab = _mm512_set1_pd(Lanes * b.AB);
    const __m512i exponent = _mm512_set1_epi64(std::int64_t(b.E + ExponentBias));
    const int room = out.Room - out.Found;
    std::int64_t done = 0;
    int used = 0;  // of the room
    for (; done + Lanes <= revolutions && used + Lanes <= room; done += Lanes) {
        __m512i next = _mm512_add_epi64(z, vshift);
        const __mmask8 wrapped = _mm512_cmpge_epi64_mask(next, vo);
        next = _mm512_mask_sub_epi64(next, wrapped, next, vo);
        // Revolution r + l ends where revolution r + l + 1 starts.
        const __mmask8 ties =
            (_mm512_cmpeq_epi64_mask(z, tie) & 0xFE) | (_mm512_cmpeq_epi64_mask(next, tie) & 0x01);
        if (ties != 0) [[unlikely]]
            break;
        const __m512i q = _mm512_sub_epi64(z, start);
        __mmask8 hit = _mm512_cmple_epu64_mask(q, width);
        __m512i m = _mm512_add_epi64(at, z), t = when;
        if constexpr (windows == 2) {
            const __mmask8 later = _mm512_cmple_epu64_mask(_mm512_add_epi64(q, vo), width);
            hit |= later;
            m = _mm512_mask_add_epi64(m, later, m, vo);
            t = _mm512_mask_add_epi64(t, later, t, one);
        }
        LaneContacts<noting>(hit, m, t, rab, exponent, out);
        used += __builtin_popcount(hit);
        z = next;
        when = _mm512_mask_sub_epi64(_mm512_add_epi64(when, moveWhen), wrapped,
                                     _mm512_add_epi64(when, moveWhen), one);
        at = _mm512_add_epi64(at, moveAt);
        rab = _mm512_add_pd(rab, moveRab);
    }
    _mm512_store_si512(lanes.Z, z);
    _mm512_store_si512(lanes.When, when);
    _mm512_store_si512(lanes.At, at);
    if constexpr (noting == TNoting::Every)
        out.Candidates = out.Found;
    out.Into(run);
    Finish(b, TCursor{lanes.Z[0], lanes.When[0], lanes.At[0]}, done, run);
    return done;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template <TNoting noting>
std::int64_t WideOf(const TBinadeModel& b, std::int64_t revolutions, TRevolutionRun& run)
{
    if (b.Windows == 1)
        return Wide<1, noting>(b, revolutions, run);
    if (b.Windows == 2 && b.WindowsApart)
        return Wide<2, noting>(b, revolutions, run);
    return 0;
}

// The start of the next `count` revolutions, one by one: z and the time at
// the landing.
void QuietLanes(const TBinadeModel& b, const TRevolutionRun& run, int count, std::int64_t* zs,
                std::int64_t* ts)
{
    std::int64_t z = run.Z, t = run.T;
    for (int l = 0; l < count; ++l) {
        zs[l] = z;
        ts[l] = t;
        const std::int64_t next = z + b.Delta;
        const bool w = next >= b.O;
        z = w ? next - b.O : next;
        t += b.Steps + b.K - (w ? 1 : 0);
    }
}

void QuietFinish(const TBinadeModel& b, std::int64_t done, std::int64_t z, std::int64_t t,
                 TRevolutionRun& run)
{
    run.Steps += (t - run.T) - done * b.K;
    run.N += std::uint64_t(done);
    run.Z = z;
    run.T = t;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The quiet revolutions eight at a time, one per lane of an AVX-512 vector,
// as long as none of the eight holds a candidate or ends at a tie: the lanes
// only find such a revolution, and the portable loop takes it. Returns the
// revolutions done.
template <int windows>
__attribute__((target("avx512f"))) std::int64_t QuietWide(const TBinadeModel& b, std::int64_t revolutions,
                                                          TRevolutionRun& run)
{
    if (revolutions < 2 * Lanes)
        return 0;
    const TQuietWindow c = QuietWindow(b, run);
    alignas(64) std::int64_t zs[Lanes], ts[Lanes];
    QuietLanes(b, run, Lanes, zs, ts);
    __m512i z = _mm512_load_si512(zs), t = _mm512_load_si512(ts);
    const __m512i o = _mm512_set1_epi64(b.O), shift = _mm512_set1_epi64(b.LaneShift);
    const __m512i tieAt = _mm512_set1_epi64(c.TieAt), span = _mm512_set1_epi64(std::int64_t(c.Span));
    const __m512i move = _mm512_set1_epi64(Lanes * (b.Steps + b.K) - b.LaneWraps);
    const __m512i one = _mm512_set1_epi64(1);
    std::int64_t done = 0;
    for (; done + Lanes <= revolutions; done += Lanes) {
        __mmask8 event = _mm512_cmpeq_epi64_mask(z, tieAt);
        for (int i = 0; i < windows; ++i)
            event |= _mm512_cmple_epu64_mask(_mm512_sub_epi64(z, _mm512_set1_epi64(c.K - i * b.O)), span);
        if (event != 0) [[unlikely]]
            break;
        const __m512i next = _mm512_add_epi64(z, shift);
        const __mmask8 wrapped = _mm512_cmpge_epi64_mask(next, o);
        z = _mm512_mask_sub_epi64(next, wrapped, next, o);
        t = _mm512_mask_sub_epi64(_mm512_add_epi64(t, move), wrapped, _mm512_add_epi64(t, move), one);
    }
    _mm512_store_si512(zs, z);
    _mm512_store_si512(ts, t);
    QuietFinish(b, done, zs[0], ts[0], run);
    return done;
}

// The same four at a time in an AVX2 vector. AVX2 compares 64-bit numbers
// only as signed ones: with the top bit flipped, the signed order is the
// unsigned one.
template <int windows>
__attribute__((target("avx2"))) std::int64_t QuietAvx2(const TBinadeModel& b, std::int64_t revolutions,
                                                       TRevolutionRun& run)
{
    constexpr int lanes = 4;
    if (revolutions < 2 * lanes)
        return 0;
    const TQuietWindow c = QuietWindow(b, run);
    alignas(32) std::int64_t zs[lanes], ts[lanes];
    QuietLanes(b, run, lanes, zs, ts);
    __m256i z = _mm256_load_si256(reinterpret_cast<const __m256i*>(zs));
    __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(ts));
    // Four revolutions move z by 4 Delta = wraps x O + shift.
    const unsigned __int128 four = static_cast<unsigned __int128>(b.Delta) * lanes;
    const std::int64_t wraps = std::int64_t(four / std::uint64_t(b.O));
    const __m256i shift = _mm256_set1_epi64x(std::int64_t(four % std::uint64_t(b.O)));
    const __m256i top = _mm256_set1_epi64x(b.O - 1), o = _mm256_set1_epi64x(b.O);
    const __m256i tieAt = _mm256_set1_epi64x(c.TieAt);
    const __m256i flip = _mm256_set1_epi64x(INT64_MIN);
    const __m256i beyond = _mm256_set1_epi64x(std::int64_t(c.Span ^ std::uint64_t(INT64_MIN)));
    const __m256i move = _mm256_set1_epi64x(lanes * (b.Steps + b.K) - wraps);
    std::int64_t done = 0;
    for (; done + lanes <= revolutions; done += lanes) {
        __m256i event = _mm256_cmpeq_epi64(z, tieAt);
        for (int i = 0; i < windows; ++i) {
            const __m256i q = _mm256_xor_si256(_mm256_sub_epi64(z, _mm256_set1_epi64x(c.K - i * b.O)), flip);
            // q <= span as unsigned numbers: not q > span
            event = _mm256_or_si256(event, _mm256_xor_si256(_mm256_cmpgt_epi64(q, beyond),
                                                            _mm256_set1_epi64x(-1)));
        }
        if (!_mm256_testz_si256(event, event)) [[unlikely]]
            break;
        const __m256i next = _mm256_add_epi64(z, shift);
        const __m256i wrapped = _mm256_cmpgt_epi64(next, top);  // all ones where it wrapped
        z = _mm256_sub_epi64(next, _mm256_and_si256(wrapped, o));
        t = _mm256_add_epi64(_mm256_add_epi64(t, move), wrapped);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(zs), z);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ts), t);
    QuietFinish(b, done, zs[0], ts[0], run);
    return done;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template <int windows>
std::int64_t QuietLanesOf(const TBinadeModel& b, std::int64_t revolutions, TLaneKind lanes,
                           TRevolutionRun& run)
{
    return lanes == TLaneKind::Avx512 ? QuietWide<windows>(b, revolutions, run)
                                      : QuietAvx2<windows>(b, revolutions, run);
}

std::int64_t QuietFast(const TBinadeModel& b, std::int64_t revolutions, TLaneKind lanes, TRevolutionRun& run)
{
    switch (b.Windows) {
    case 0: return QuietLanesOf<0>(b, revolutions, lanes, run);
    case 1: return QuietLanesOf<1>(b, revolutions, lanes, run);
    case 2: return QuietLanesOf<2>(b, revolutions, lanes, run);
    case 3: return QuietLanesOf<3>(b, revolutions, lanes, run);
    default: return QuietLanesOf<4>(b, revolutions, lanes, run);
    }
}

}  // namespace

std::int64_t WideRun(const TBinadeModel& b, std::int64_t revolutions, TNoting noting, TRevolutionRun& run)
{
    switch (noting) {
    case TNoting::Every: return WideOf<TNoting::Every>(b, revolutions, run);
    case TNoting::Record: return WideOf<TNoting::Record>(b, revolutions, run);
    default: return 0;
    }
}

std::int64_t QuietLanesRun(const TBinadeModel& b, std::int64_t revolutions, TLaneKind lanes,
                           TRevolutionRun& run)
{
    return QuietFast(b, revolutions, lanes, run);
}

TLaneKind X86Lanes()
{
    return CpuHasAvx512() ? TLaneKind::Avx512 : CpuHasAvx2() ? TLaneKind::Avx2 : TLaneKind::None;
}

}  // namespace torvel
#endif
