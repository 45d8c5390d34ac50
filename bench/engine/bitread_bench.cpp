// Bit reading speed: shape-record streams of about 2 MB walked record by
// record through the cursor's bit functions and through a local bit run,
// against a plain loop over the same bytes.
#include <benchmark/benchmark.h>

#include <random>

#include "support/swf_builder.h"
#include "swf/swf_cursor.h"

namespace {

// About 2 MB of shape records. Mixed: one record in ten a move, the rest
// straight and curved edges of small and large deltas in random order (the
// edge kind is a coin toss for the branch predictor); curves: curved edges
// only, as in glyph outlines.
SwfBytes MakeShapeStream(bool curvesOnly) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int32_t> small(-200, 200), wide(-20000, 20000), kind(0, 9);
    SwfBuilder b;
    while (b.size() < (2u << 20)) {
        int k = curvesOnly ? 9 : kind(rng);
        if (k == 0) {
            SwfBuilder::StyleChange sc;
            sc.moveX = wide(rng);
            sc.moveY = wide(rng);
            b.StyleChangeRecord(sc);
        } else if (k < 6) {
            b.StraightEdge(k < 3 ? small(rng) : wide(rng), k == 4 ? 0 : small(rng));
        } else {
            b.CurvedEdge(small(rng), small(rng), wide(rng), small(rng));
        }
    }
    b.EndShape();
    return b.bytes();
}

const SwfBytes& ShapeStream(bool curvesOnly) {
    static SwfBytes mixed = MakeShapeStream(false), curves = MakeShapeStream(true);
    return curvesOnly ? curves : mixed;
}

MovieInstance* AnyMovie() {
    static int stand_in;
    return (MovieInstance*)&stand_in;
}

// Walks shape records as the shape parser does, through Bits(reader, n)
// and Signed(reader, n); returns a checksum of the fields so that nothing is
// optimised away.
template <typename R, uint32_t (*Bits)(R*, int32_t), int32_t (*Signed)(R*, int32_t)>
inline uint32_t WalkShapeRecords(R* r) {
    uint32_t sum = 0;  // wraps; twips coordinates are 32-bit too
    for (;;) {
        if (Bits(r, 1)) {
            uint32_t straight = Bits(r, 1);
            int32_t n = (int32_t)Bits(r, 4) + 2;
            if (straight) {
                if (Bits(r, 1)) {
                    sum += Signed(r, n);
                    sum += Signed(r, n);
                } else {
                    sum += Bits(r, 1);
                    sum += Signed(r, n);
                }
            } else {
                for (int i = 0; i < 4; i++) sum += Signed(r, n);
            }
        } else {
            uint32_t flags = Bits(r, 5);
            if (flags == 0 || (flags & 0x10)) break;
            if (flags & 1) {
                int32_t n = (int32_t)Bits(r, 5);
                sum += Signed(r, n);
                sum += Signed(r, n);
            }
        }
    }
    return sum;
}

// The cursor's own bit functions, the state in the cursor record.
__attribute__((noinline)) uint32_t WalkWithCursor(SwfCursor* c) {
    uint32_t sum = WalkShapeRecords<SwfCursor, SwfCursor_ReadBits, SwfCursor_ReadSignedBits>(c);
    SwfCursor_Realign(c);
    return sum;
}

// A local bit run, as a parser that owns the loop uses it.
__attribute__((noinline)) uint32_t WalkWithBitReader(SwfCursor* c) {
    SwfBitReader r = SwfBits_Begin(c);
    uint32_t sum = WalkShapeRecords<SwfBitReader, SwfBits_Read, SwfBits_ReadSigned>(&r);
    SwfBits_End(c, r);
    SwfCursor_Realign(c);
    return sum;
}

// state.range(0): 0 the mixed stream, 1 curves only.
template <uint32_t (*Walk)(SwfCursor*)>
void BM_ShapeRecords(benchmark::State& state) {
    SwfBytes data = ShapeStream(state.range(0) != 0);
    for (auto _ : state) {
        SwfCursor c;
        SwfCursor_InitOver(&c, AnyMovie(), nullptr, nullptr, data.data(), (int32_t)data.size(), 0);
        benchmark::DoNotOptimize(Walk(&c));
        if (c.overrun || c.position != (int32_t)data.size()) state.SkipWithError("stream misread");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}
BENCHMARK_TEMPLATE(BM_ShapeRecords, WalkWithCursor)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_ShapeRecords, WalkWithBitReader)->Arg(0)->Arg(1);

void BM_PlainByteLoop(benchmark::State& state) {
    SwfBytes data = ShapeStream(false);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (size_t i = 0; i < data.size(); i++) sum = sum * 31 + data[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}
BENCHMARK(BM_PlainByteLoop);

}  // namespace

BENCHMARK_MAIN();
