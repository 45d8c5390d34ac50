// Bit reading speed: shape-record streams of about 2 MB walked record by
// record through the cursor's bit functions and through a local bit run,
// against a plain loop over the same bytes. The field walks read one field
// after another, each flag deciding what comes next; the record walk reads
// as a shape parser does, learning a record's layout from its first bits.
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

// Walks shape records field by field through Bits(reader, n) and
// Signed(reader, n), each flag read and tested before the next; returns a
// checksum of the fields so that nothing is optimised away.
template <typename R, uint32_t (*Bits)(R*, int32_t), int32_t (*Signed)(R*, int32_t)>
inline uint32_t WalkFields(R* r) {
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
__attribute__((noinline)) uint32_t WalkFieldsWithCursor(SwfCursor* c) {
    uint32_t sum = WalkFields<SwfCursor, SwfCursor_ReadBits, SwfCursor_ReadSignedBits>(c);
    SwfCursor_Realign(c);
    return sum;
}

// A local bit run, field by field.
__attribute__((noinline)) uint32_t WalkFieldsWithBitReader(SwfCursor* c) {
    SwfBitReader r = SwfBits_Begin(c);
    uint32_t sum = WalkFields<SwfBitReader, SwfBits_Read, SwfBits_ReadSigned>(&r);
    SwfBits_End(c, r);
    SwfCursor_Realign(c);
    return sum;
}

// What a shape parser hands on per edge: the pen before, the control point
// and the pen after, in shape units.
struct Segment {
    int32_t startX, startY, controlX, controlY, endX, endY;
    int32_t isLine;
};

// The records as a shape parser reads them: one peek yields the record's
// kind, field width and (for edges) first field; the pen stays in locals and
// each edge is written out. Straight edges of both kinds are told apart with
// masks rather than a branch, since they come in any order.
__attribute__((noinline)) uint32_t WalkRecordsWithBitReader(SwfCursor* c, Segment* out) {
    const int32_t fillBits = 0, lineBits = 0;  // the streams have no style indices
    SwfBitReader r = SwfBits_Begin(c);
    int32_t penX = 0, penY = 0;
    uint32_t edges = 0;
    for (;;) {
        uint32_t head = SwfBits_Peek25(&r);
        if (head >> 31) {
            // Edge: straight flag, field width - 2 in 4 bits; a straight edge
            // then has a general flag and, without it, a vertical flag.
            uint32_t n = (head >> 26 & 15) + 2, down = 32 - n;
            int32_t startX = penX, startY = penY;
            if (head & 0x40000000) {
                int32_t general = -(int32_t)(head >> 25 & 1);
                int32_t vertical = -(int32_t)(head >> 24 & 1) & ~general;
                uint32_t headBits = (uint32_t)(8 + general);
                int32_t first = (int32_t)(head << headBits) >> down;
                SwfBits_Skip(&r, headBits + n);
                int32_t second = (int32_t)SwfBits_Peek25(&r) >> down;  // dy of a general line
                SwfBits_Skip(&r, n & (uint32_t)general);
                penX += first & ~vertical;
                penY += (second & general) | (first & vertical);
                out->controlX = (startX + penX) >> 1;
                out->controlY = (startY + penY) >> 1;
                out->isLine = 1;
            } else {
                int32_t controlDx = (int32_t)(head << 6) >> down;
                SwfBits_Skip(&r, 6 + n);
                penX += controlDx;
                penY += SwfBits_ReadSigned(&r, (int32_t)n);
                out->controlX = penX;
                out->controlY = penY;
                penX += SwfBits_ReadSigned(&r, (int32_t)n);
                penY += SwfBits_ReadSigned(&r, (int32_t)n);
                out->isLine = 0;
            }
            out->startX = startX;
            out->startY = startY;
            out->endX = penX;
            out->endY = penY;
            edges++;
        } else {
            // Style change: five flags, move-to first (its width is in the head too).
            uint32_t flags = head >> 26 & 31;
            if (flags == 0) {
                SwfBits_Skip(&r, 6);
                break;
            }
            if (flags & 1) {
                int32_t m = (int32_t)(head >> 21 & 31);
                SwfBits_Skip(&r, 11);
                penX = SwfBits_ReadSigned(&r, m);
                penY = SwfBits_ReadSigned(&r, m);
            } else {
                SwfBits_Skip(&r, 6);
            }
            if (flags & 2) SwfBits_Read(&r, fillBits);
            if (flags & 4) SwfBits_Read(&r, fillBits);
            if (flags & 8) SwfBits_Read(&r, lineBits);
            if (flags & 16) break;  // new style arrays follow, byte-aligned
        }
    }
    SwfBits_End(c, r);
    SwfCursor_Realign(c);
    return edges + (uint32_t)penX + (uint32_t)penY;
}

__attribute__((noinline)) uint32_t WalkRecords(SwfCursor* c) {
    Segment segment;
    uint32_t sum = WalkRecordsWithBitReader(c, &segment);
    benchmark::DoNotOptimize(segment);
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
BENCHMARK_TEMPLATE(BM_ShapeRecords, WalkFieldsWithCursor)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_ShapeRecords, WalkFieldsWithBitReader)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_ShapeRecords, WalkRecords)->Arg(0)->Arg(1);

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
