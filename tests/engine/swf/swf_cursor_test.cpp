// The SWF reader: tag headers in both forms with their incomplete and lying
// cases, bit fields, the bit-packed records, colours, strings and SOUNDINFO.
// Every fixture sits in a vector of exactly its own size, so the sanitizer
// build catches any read past the data; truncated records must read as if
// zero-padded and raise "Corrupt SWF Data".
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "core/host_context.h"
#include "core/player.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"
#include "swf/swf_cursor.h"

namespace {

// The cursor only needs a movie to exist for tag reading; it never looks
// inside one it was not initialised from.
MovieInstance* AnyMovie() {
    // SwfCursor_NextTag returns -1 for a cursor without a movie, so Reader needs some non-null
    // address. The pointer must not be given to SwfCursor_Init, which takes its bounds from the
    // cursor at the start of the movie record.
    static int stand_in;
    return (MovieInstance*)&stand_in;
}

// Owns a copy of the fixture and a cursor that points into that copy. The default copy of a Reader
// would leave the new cursor pointing at the old Reader's bytes, so build a fresh one for each
// cursor. Without a player and context, a test can see an overrun only through the cursor's own
// flag.
struct Reader {
    std::vector<uint8_t> bytes;
    SwfCursor c;
    explicit Reader(const std::vector<uint8_t>& b, Player* player = nullptr, HostContext* ctx = nullptr)
        : bytes(b) {
        SwfCursor_InitOver(&c, AnyMovie(), player, ctx, bytes.data(), (int32_t)bytes.size(), 0);
    }
};

// A player that records the errors it reports.
struct ErrorSink {
    // The tests declare the sink before the Reader, so the host, player and context outlive the
    // cursor that holds pointers to them.
    FakeHost host;
    Player* player;
    ErrorSink() { player = host.CreatePlayer(); }
    HostContext* ctx() { return player->hostContext; }
    std::vector<int32_t> errors() { return host.Errors(); }
};

SwfBytes Bytes(std::initializer_list<uint8_t> list) { return SwfBytes(list); }

// --- tag headers ---

struct TagCase {
    const char* name;
    SwfBytes data;
    // May be smaller than the data, to cut a header short, or larger, to claim bytes that are not
    // there.
    int32_t limit;  // -1: the data's size
    bool strict;
    int32_t code;
    // After a complete header this is the first body byte (2 for the short form, 6 for the long
    // one). The rejected headers go back to 0, except the one with a negative length, which stays
    // at 6.
    int32_t position;  // after the call
    int32_t tagEnd;    // checked when code >= 0
    bool error;
};

// Builds a long-form header: the low six bits of the first word are all ones and a 32-bit
// little-endian length follows. Code 12 gives 12 * 64 + 63 = 0x033F, stored as 3F 03. The length
// is written as given and bodyBytes is independent of it, so the two can disagree.
SwfBytes LongTag(uint16_t code, uint32_t length, size_t bodyBytes) {
    SwfBytes b = {(uint8_t)((code << 6 | 63) & 0xFF), (uint8_t)((code << 6 | 63) >> 8), (uint8_t)length,
                  (uint8_t)(length >> 8), (uint8_t)(length >> 16), (uint8_t)(length >> 24)};
    b.resize(b.size() + bodyBytes, 0xAA);
    return b;
}

TEST(SwfCursorNextTag, HeadersAndTheirIncompleteAndLyingForms) {
    // A short header holds the code above a six-bit length: 03 03 is 0x0303 = 12 * 64 + 3, so code
    // 12 with three body bytes, ending at 2 + 3 = 5. In 05 03 the length is 5 but two bytes
    // follow; strict mode reports that as corrupt, while the lenient mode returns -1 as for a tag
    // that has not fully arrived.
    const TagCase cases[] = {
        {"ShowFrame", Bytes({0x40, 0x00}), -1, true, 1, 2, 2, false},
        {"End", Bytes({0x00, 0x00}), -1, true, 0, 2, 2, false},
        {"short body", Bytes({0x03, 0x03, 1, 2, 3}), -1, true, 12, 2, 5, false},
        {"63-byte body in the long form", LongTag(12, 63, 63), -1, true, 12, 6, 69, false},
        {"one byte before the limit", Bytes({0x40}), -1, true, -1, 0, 0, false},
        {"limit cuts the header", Bytes({0x40, 0x00}), 1, true, -1, 0, 0, false},
        {"three of four length bytes", Bytes({0x3F, 0x03, 63, 0, 0}), -1, true, -1, 0, 0, false},
        {"body past the data, strict", Bytes({0x05, 0x03, 1, 2}), -1, true, -1, 0, 0, true},
        {"body past the data, not strict", Bytes({0x05, 0x03, 1, 2}), -1, false, -1, 0, 0, false},
        {"negative long length", LongTag(2, 0x80000000u, 0), -1, false, -1, 6, 0, true},
        // 6 + 0x7FFFFFFF wraps a 32-bit sum negative.
        {"length that wraps the position", LongTag(2, 0x7FFFFFFFu, 4), -1, true, -1, 0, 0, true},
        // The caller's limit may not reach past the data.
        {"limit beyond the data", Bytes({0x08, 0x03, 1, 2, 3, 4}), 1000, true, -1, 0, 0, true},
    };
    for (const TagCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        ErrorSink sink;
        sink.ctx()->strictTags = tc.strict;
        Reader r(tc.data, sink.player, sink.ctx());
        // None of the successful cases ends at 0, so a call that forgot to store the tag end would
        // show.
        r.c.tagEnd = 0;
        int32_t limit = tc.limit < 0 ? (int32_t)tc.data.size() : tc.limit;
        EXPECT_EQ(tc.code, SwfCursor_NextTag(&r.c, limit));
        EXPECT_EQ(tc.position, r.c.position);
        // The start of the tag is recorded even when the header is refused.
        EXPECT_EQ(0, r.c.tagStart);
        if (tc.code >= 0) {
            EXPECT_EQ(tc.tagEnd, r.c.tagEnd);
        }
        // Comparing the whole list also checks the count: a corrupt header reports error 3 once,
        // and an incomplete one reports nothing.
        EXPECT_EQ(tc.error ? std::vector<int32_t>{3} : std::vector<int32_t>{}, sink.errors());
    }
}

TEST(SwfCursorNextTag, WalksATagStreamAndStopsWithoutAMovie) {
    SwfBuilder tags;
    // The 70-byte body does not fit the six-bit short length, so the stream mixes both header
    // forms.
    tags.Tag(SwfBuilder::TagSetBackgroundColor, SwfBytes{1, 2, 3}).ShowFrame().Tag(12, SwfBytes(70, 0)).End();
    Reader r(tags.bytes());
    std::vector<int32_t> codes;
    // Code 0 (End) does not stop this loop; it runs until the position reaches the limit and
    // NextTag returns -1. That is why 0 is among the expected codes.
    for (int32_t code; (code = SwfCursor_NextTag(&r.c, (int32_t)r.bytes.size())) >= 0;) {
        codes.push_back(code);
        // NextTag leaves the position just after the header, so the caller has to jump to tagEnd
        // to pass over a body it does not read.
        r.c.position = r.c.tagEnd;
    }
    EXPECT_EQ((std::vector<int32_t>{9, 1, 12, 0}), codes);
    EXPECT_EQ((int32_t)r.bytes.size(), r.c.position);

    // The bytes and the limit are the same as above, so the missing movie alone makes the call
    // fail.
    SwfCursor none;
    SwfCursor_Init(&none, nullptr, r.bytes.data(), 0);
    EXPECT_EQ(-1, SwfCursor_NextTag(&none, (int32_t)r.bytes.size()));
}

TEST(SwfCursorNextTag, PositionPastTheDataIsCorrupt) {
    ErrorSink sink;
    Reader r(Bytes({0x40, 0x00}), sink.player, sink.ctx());
    // The data is two bytes long, so 3 is beyond even the end position. Unlike a header that is
    // merely cut short, this raises the error and leaves the player dead.
    r.c.position = 3;
    EXPECT_EQ(-1, SwfCursor_NextTag(&r.c, 2));
    EXPECT_EQ(std::vector<int32_t>{3}, sink.errors());
    EXPECT_TRUE(sink.player->dead);
}

// --- bit fields ---

TEST(SwfCursorBits, MostSignificantFirstAcrossWords) {
    Reader r(Bytes({0xE6, 0x5A, 0xFF, 0x01, 0x80, 0x00, 0x00, 0x00}));
    EXPECT_EQ(-1, SwfCursor_ReadSignedBits(&r.c, 3));  // 111
    // Widths of zero and below consume nothing: the flag read next is still the fourth bit of 0xE6
    // (111 0 0110).
    EXPECT_EQ(0u, SwfCursor_ReadBits(&r.c, 0));
    EXPECT_EQ(0u, SwfCursor_ReadBits(&r.c, -4));
    EXPECT_EQ(0u, SwfCursor_ReadFlag(&r.c));           // 0
    EXPECT_EQ(6u, SwfCursor_ReadBits(&r.c, 4));        // 0110
    SwfCursor_Realign(&r.c);
    EXPECT_EQ(1, r.c.position) << "realigning gives back the unread bytes of the word";
    // 0x5A is 010 11010. The first field has a clear top bit and stays 2; the second is 26 with
    // its top bit set, so it reads as 26 - 32 = -6.
    EXPECT_EQ(2, SwfCursor_ReadSignedBits(&r.c, 3));   // 0x5A: 010 11010
    EXPECT_EQ(-6, SwfCursor_ReadSignedBits(&r.c, 5));  // 11010
}

TEST(SwfCursorBits, SignExtensionAndWordStraddle) {
    // 011 then 111 packed with padding: 0111 1100 = 0x7C.
    Reader r(Bytes({0x7C, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}));
    EXPECT_EQ(3, SwfCursor_ReadSignedBits(&r.c, 3));
    EXPECT_EQ(-1, SwfCursor_ReadSignedBits(&r.c, 3));
    EXPECT_EQ(0u, SwfCursor_ReadBits(&r.c, 2));
    // 28 bits starting in the first word and ending in the second.
    EXPECT_EQ(0x123456u, SwfCursor_ReadBits(&r.c, 24));
    EXPECT_EQ(0x789ABCDu, SwfCursor_ReadBits(&r.c, 28));
    EXPECT_EQ(0xEu, SwfCursor_ReadBits(&r.c, 4));
    // The fields add up to 3 + 3 + 2 + 24 + 28 + 4 = 64 bits, exactly the eight bytes. Using up
    // the data is not an overrun; the flag is set by the next read, which consumes bits past it.
    EXPECT_EQ(0, r.c.bitsLeft);
    EXPECT_FALSE(r.c.overrun);
    EXPECT_EQ(0, SwfCursor_ReadSignedBits(&r.c, 32)) << "past the data: zeros";
    EXPECT_TRUE(r.c.overrun);
}

// The bit reader and the cursor's bit functions against a plain reference
// (bit i of the data is bit 7 - i % 8 of byte i / 8; bits past the data are
// zero), over random field widths, with runs handed back and forth between
// the two and streams cut at every length.
uint32_t ReferenceBits(const SwfBytes& data, uint64_t bit, int n) {
    // Works one bit at a time so that it shares no word or shift logic with the code under test.
    // From bit 4 of 0xE6, four bits give 0110 = 6; a width of zero or less gives 0.
    uint32_t v = 0;
    for (int i = 0; i < n; i++, bit++) {
        uint32_t b = bit / 8 < data.size() ? (data[bit / 8] >> (7 - bit % 8)) & 1 : 0;
        v = v << 1 | b;
    }
    return v;
}

TEST(SwfCursorBits, ReaderAndCursorAgreeWithAReference) {
    // The seed is fixed, so a failing field number means the same data and widths on the next run.
    std::mt19937 rng(77);
    SwfBytes full(40);
    for (uint8_t& b : full) b = (uint8_t)rng();
    std::vector<int> widths;
    int total = 0;
    // The widths, 0 to 32 bits, add up to at least 360 bits against 320 bits of data, so even the
    // uncut stream is read past its end.
    while (total < 40 * 8 + 40) {
        int n = (int)(rng() % 33);
        widths.push_back(n);
        total += n;
    }
    for (size_t len = 0; len <= full.size(); len++) {
        SCOPED_TRACE(testing::Message() << "data cut to " << len);
        SwfBytes data(full.begin(), full.begin() + len);
        Reader r(data);
        uint64_t bit = 0;
        size_t i = 0;
        // Once a field is wrong, later ones would probably be misaligned too. The outer loop
        // therefore stops after the current group instead of flooding the log.
        bool mismatch = false;
        while (i < widths.size() && !mismatch) {
            // Alternate: a few fields through the cursor, a few through a run.
            for (int k = 0; k < 3 && i < widths.size(); k++, i++) {
                int n = widths[i];
                uint32_t want = ReferenceBits(data, bit, n);
                uint32_t got = (i & 1) ? (uint32_t)SwfCursor_ReadSignedBits(&r.c, n) : SwfCursor_ReadBits(&r.c, n);
                // Odd-numbered fields are read signed, so the reference is sign-extended to match:
                // a 3-bit 101 becomes 0xFFFFFFFD, which is -3. Width 32 is left out because
                // shifting a 32-bit value by 32 is undefined, and no extension is needed there.
                if ((i & 1) && n > 0 && n < 32 && (want >> (n - 1) & 1)) want |= ~0u << n;
                mismatch |= got != want;
                EXPECT_EQ(want, got) << "cursor field " << i << " of " << n << " bits";
                bit += n;
            }
            // In a run, fields are read or peeked (all 32 bits, or the top
            // 25) and then skipped, as a parser that looks at a record's
            // first bits does.
            SwfBitReader run = SwfBits_Begin(&r.c);
            for (int k = 0; k < 5 && i < widths.size(); k++, i++) {
                int n = widths[i];
                uint32_t want, got;
                if (k == 2) {
                    // A peek returns 32 bits whatever the field's width is; the skip after it
                    // alone moves the run, by n bits.
                    want = ReferenceBits(data, bit, 32);
                    got = SwfBits_Peek(&run);
                    SwfBits_Skip(&run, (uint32_t)n);
                } else if (k == 4) {
                    want = ReferenceBits(data, bit, 25);
                    // Peek25 keeps its 25 bits at the top of the word. The shift brings them down
                    // and drops the low 7 bits, about which the test promises nothing.
                    got = SwfBits_Peek25(&run) >> 7;
                    SwfBits_Skip(&run, (uint32_t)n);
                } else {
                    want = ReferenceBits(data, bit, n);
                    got = (i & 1) ? (uint32_t)SwfBits_ReadSigned(&run, n) : SwfBits_Read(&run, n);
                    if ((i & 1) && n > 0 && n < 32 && (want >> (n - 1) & 1)) want |= ~0u << n;
                }
                mismatch |= got != want;
                EXPECT_EQ(want, got) << "run field " << i << " of " << n << " bits, step " << k;
                bit += n;
            }
            // Hands the run's place back to the cursor. The next round's cursor fields start from
            // there, so a wrong hand-over shows up as a mismatch in them.
            SwfBits_End(&r.c, run);
        }
        // The flag depends on the bits consumed, not on those peeked at: ending exactly on the
        // last bit must leave it clear.
        EXPECT_EQ(bit > len * 8, (bool)r.c.overrun);
        SwfCursor_Realign(&r.c);
        // Rounds up to a whole byte, so 13 bits used give position 2. The position goes on
        // counting past the end of the data.
        EXPECT_EQ((int64_t)((bit + 7) / 8), r.c.position) << "realigned past the last field's byte";
    }
}

// Every width at every bit offset of the first words, well inside the data
// (where the inline paths serve): any bit dropped at a word or byte edge
// shows against the reference.
TEST(SwfCursorBits, EveryWidthAtEveryOffset) {
    std::mt19937 rng(5);
    SwfBytes data(24);
    for (uint8_t& b : data) b = (uint8_t)rng();
    // Sign-extends the low n bits of v. Widths 0 and 32 come back unchanged, which also avoids a
    // shift by 32.
    auto widen = [](uint32_t v, int n) { return (n > 0 && n < 32 && (v >> (n - 1) & 1)) ? v | ~0u << n : v; };
    int wrong = 0;
    for (int start = 0; start < 64; start++) {
        for (int n = 0; n <= 32; n++) {
            // The furthest look is a 32-bit peek after start 63 and width 32, which needs 127
            // bits. The data has 192, so no zero padding can hide a mistake here.
            uint32_t want = ReferenceBits(data, (uint64_t)start, n);
            uint32_t next7 = widen(ReferenceBits(data, (uint64_t)(start + n), 7), 7);
            // The cursor, its position reached in two reads.
            Reader c(data);
            // One read yields at most 32 bits, so larger offsets need two: 63 is reached as 31 +
            // 32.
            SwfCursor_ReadBits(&c.c, start / 2);
            SwfCursor_ReadBits(&c.c, start - start / 2);
            // The 7 bits that follow show that the field consumed exactly n bits, which its value
            // alone would not prove. The && also fixes the order of the two reads.
            bool ok = SwfCursor_ReadBits(&c.c, n) == want && (uint32_t)SwfCursor_ReadSignedBits(&c.c, 7) == next7;
            // Runs, handing back to the cursor after the field.
            for (int form = 0; form < 2; form++) {
                Reader r(data);
                SwfBitReader run = SwfBits_Begin(&r.c);
                SwfBits_Skip(&run, (uint32_t)start);
                uint32_t got = form ? (uint32_t)SwfBits_ReadSigned(&run, n) : SwfBits_Read(&run, n);
                ok &= got == (form ? widen(want, n) : want);
                // Both peeks are compared from the same bit, start + n, so a peek that moved the
                // run would spoil the second one or the 7-bit read after the hand-over.
                ok &= SwfBits_Peek(&run) == ReferenceBits(data, (uint64_t)(start + n), 32);
                ok &= SwfBits_Peek25(&run) >> 7 == ReferenceBits(data, (uint64_t)(start + n), 25);
                SwfBits_End(&r.c, run);
                ok &= (uint32_t)SwfCursor_ReadSignedBits(&r.c, 7) == next7;
            }
            // Prints the first five failures but counts them all, for the check after the loops.
            if (!ok && ++wrong <= 5) ADD_FAILURE() << "start " << start << ", " << n << " bits";
        }
    }
    EXPECT_EQ(0, wrong);
}

// Peeking looks past the end without consuming anything there; widths
// outside 1..32 read nothing (n <= 0) or 32 bits (n > 32), as the cursor's
// functions do.
TEST(SwfCursorBits, RunPeeksAndOddWidths) {
    Reader r(Bytes({0xA5, 0x0F}));
    SwfBitReader run = SwfBits_Begin(&r.c);
    EXPECT_EQ(0xA50F0000u, SwfBits_Peek(&run));
    EXPECT_EQ(0u, SwfBits_Read(&run, 0));
    EXPECT_EQ(0, SwfBits_ReadSigned(&run, -3));
    EXPECT_EQ(0xA50Fu, SwfBits_Read(&run, 16));
    EXPECT_EQ(0u, SwfBits_Peek(&run));
    EXPECT_EQ(0u, SwfBits_Peek25(&run));
    SwfBits_End(&r.c, run);
    EXPECT_FALSE(r.c.overrun) << "the peeks past the end consumed nothing";
    EXPECT_EQ(2, r.c.position);

    Reader over(Bytes({0xA5, 0x0F}));
    run = SwfBits_Begin(&over.c);
    // Fifteen bits skipped leave the last bit of 0x0F, a 1, at the top of the peeked word with
    // zeros below it. The skip of 2 that follows uses that bit and one more that does not exist.
    SwfBits_Skip(&run, 15);
    EXPECT_EQ(0x80000000u, SwfBits_Peek(&run));
    SwfBits_Skip(&run, 2);
    SwfBits_End(&over.c, run);
    EXPECT_TRUE(over.c.overrun) << "a skip past the end consumes bits that are not there";

    // Widths 40 and 33 both act as 32, so the reads consume 32 + 9 + 7 + 32 = 80 bits, which is
    // exactly the ten bytes. The 9-bit field is FF plus the top bit of 80, nine ones, hence -1.
    Reader wide(Bytes({0x81, 0x02, 0x03, 0x04, 0xFF, 0x80, 0x90, 0x00, 0x00, 0x01}));
    run = SwfBits_Begin(&wide.c);
    EXPECT_EQ(0x81020304u, SwfBits_Read(&run, 40));
    EXPECT_EQ(-1, SwfBits_ReadSigned(&run, 9));
    EXPECT_EQ(0u, SwfBits_Read(&run, 7));
    EXPECT_EQ((int32_t)0x90000001u, SwfBits_ReadSigned(&run, 33));
    SwfBits_End(&wide.c, run);
    EXPECT_EQ(10, wide.c.position);
    EXPECT_FALSE(wide.c.overrun);
}

// --- records ---

TEST(SwfCursorRecords, RectExamples) {
    Rect rect;
    // The five-bit field width is 0, so the four coordinates take no bits and read 0. The record
    // still fills a whole byte.
    Reader zero(Bytes({0x00}));
    SwfCursor_ReadRect(&zero.c, &rect);
    EXPECT_EQ(0, rect.xmin);
    EXPECT_EQ(0, rect.xmax);
    EXPECT_EQ(0, rect.ymin);
    EXPECT_EQ(0, rect.ymax);
    EXPECT_EQ(1, zero.c.position);
    EXPECT_FALSE(zero.c.overrun);

    // The header's frame RECT at the very end of the data: the reader's
    // four-byte loads must not touch the bytes after it.
    Reader stage(Bytes({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}));
    // 0x78 starts with 01111, a width of 15. The record is 5 + 4 * 15 = 65 bits, so ymax ends on
    // the first bit of the ninth byte. The fields come in the order xmin, xmax, ymin, ymax.
    SwfCursor_ReadRect(&stage.c, &rect);
    EXPECT_EQ(0, rect.xmin);
    EXPECT_EQ(11000, rect.xmax);
    EXPECT_EQ(0, rect.ymin);
    EXPECT_EQ(8000, rect.ymax);
    EXPECT_EQ(9, stage.c.position);
    EXPECT_FALSE(stage.c.overrun);
}

TEST(SwfCursorRecords, MatrixDefaultsAndRoundTrip) {
    Matrix m;
    // Seven zero bits: no scale, no rotation and a translation width of 0. Missing scale terms
    // must read as 1.0, which is 0x10000 in 16.16 fixed point, and not as 0.
    Reader identity(Bytes({0x00}));
    SwfCursor_ReadMatrix(&identity.c, &m);
    EXPECT_EQ(0x10000, m.a);
    EXPECT_EQ(0, m.b);
    EXPECT_EQ(0, m.c);
    EXPECT_EQ(0x10000, m.d);
    EXPECT_EQ(0, m.tx);
    EXPECT_EQ(0, m.ty);
    EXPECT_EQ(1, identity.c.position);

    // Scale and rotation terms are 16.16 fixed point: 0x18000 is 1.5, -0x8000 is -0.5 and 0x4000
    // is 0.25. The signs and sizes vary so that a missing sign extension or a swapped pair of
    // terms shows.
    const SwfBuilder::Matrix cases[] = {
        {0x18000, 0, 0, -0x8000, 200, -300},
        {0x10000, 0x4000, -0x2000, 0x10000, 0, 0},
        {-0x10000, 0x7FFF, 5, 0x20000, -20000, 1},
    };
    for (const auto& want : cases) {
        SwfBuilder b;
        b.PutMatrix(want).U8(0xC3);
        Reader r(b.bytes());
        SwfCursor_ReadMatrix(&r.c, &m);
        EXPECT_EQ(want.a, m.a);
        EXPECT_EQ(want.b, m.b);
        EXPECT_EQ(want.c, m.c);
        EXPECT_EQ(want.d, m.d);
        EXPECT_EQ(want.tx, m.tx);
        EXPECT_EQ(want.ty, m.ty);
        EXPECT_EQ(0xC3, SwfCursor_ReadU8(&r.c)) << "the record ends on its own last byte";
        EXPECT_FALSE(r.c.overrun);
    }
}

TEST(SwfCursorRecords, CxformWithAndWithoutAlpha) {
    Cxform cx;
    Reader plain(Bytes({0x00}));
    SwfCursor_ReadCxform(&plain.c, &cx, false);
    EXPECT_EQ(0, cx.flags);
    // The neutral transform is a multiplier of 256, which stands for 1.0, and an addend of 0. A
    // record with neither kind of term must still fill in every pair this way.
    for (const CxformPair& p : cx.pairs) {
        EXPECT_EQ(256, p.mul);
        EXPECT_EQ(0, p.add);
    }
    EXPECT_EQ(1, plain.c.position);

    SwfBuilder::Cxform want;
    want.multR = 128;
    want.multG = -256;
    want.multB = 300;
    want.multA = 64;
    want.addR = -5;
    want.addG = 255;
    want.addB = 0;
    want.addA = -128;
    for (bool withAlpha : {false, true}) {
        SwfBuilder b;
        b.PutCxform(want, withAlpha).U8(0x5E);
        Reader r(b.bytes());
        SwfCursor_ReadCxform(&r.c, &cx, withAlpha);
        EXPECT_EQ(CXFORM_HAS_MUL | CXFORM_HAS_ADD, cx.flags);
        EXPECT_EQ(128, cx.pairs[CXFORM_RED].mul);
        EXPECT_EQ(-256, cx.pairs[CXFORM_GREEN].mul);
        EXPECT_EQ(300, cx.pairs[CXFORM_BLUE].mul);
        EXPECT_EQ(-5, cx.pairs[CXFORM_RED].add);
        EXPECT_EQ(255, cx.pairs[CXFORM_GREEN].add);
        EXPECT_EQ(0, cx.pairs[CXFORM_BLUE].add);
        // The form without alpha carries no alpha terms, so the pair must come out neutral
        // although the source values are 64 and -128.
        EXPECT_EQ(withAlpha ? 64 : 256, cx.pairs[CXFORM_ALPHA].mul);
        EXPECT_EQ(withAlpha ? -128 : 0, cx.pairs[CXFORM_ALPHA].add);
        EXPECT_EQ(0x5E, SwfCursor_ReadU8(&r.c)) << (withAlpha ? "alpha" : "no alpha");
    }
    // Multiplier terms that all say 1.0 still set the multiply flag.
    SwfBuilder b;
    // Written by hand: add flag clear, multiply flag set, a four-bit width, then three terms. 256
    // needs ten bits because nine signed bits end at 255. The result's flags follow the record's
    // flag bits, not the values.
    b.Flag(false).Flag(true).Bits(10, 4).SignedBits(256, 10).SignedBits(256, 10).SignedBits(256, 10);
    Reader ones(b.bytes());
    SwfCursor_ReadCxform(&ones.c, &cx, false);
    EXPECT_EQ(CXFORM_HAS_MUL, cx.flags);
}

// A record cut short anywhere reads exactly as if the missing bytes were
// zero, raises the error, and never reads past the data.
TEST(SwfCursorRecords, TruncatedRecordsReadZerosAndRaise) {
    SwfBuilder rect, matrix, cxform;
    rect.PutRect({-1000, 65535, 12345, -4}, 31);
    matrix.PutMatrix({0x123456, -0x654321, 0x7FFFF, -1, 1000000, -1000000});
    SwfBuilder::Cxform cx;
    cx.multR = -1000;
    cx.multA = 999;
    cx.addB = 7;
    cxform.PutCxform(cx, true);
    struct Kind {
        const char* name;
        SwfBytes bytes;
        // Each reader copies its whole struct into out, so the struct must fit in 32 bytes. A
        // smaller one leaves the tail at the zeros that both buffers start with.
        void (*read)(SwfCursor*, int32_t out[8]);
    } kinds[] = {
        {"RECT", rect.bytes(),
         [](SwfCursor* c, int32_t out[8]) {
             Rect r;
             SwfCursor_ReadRect(c, &r);
             memcpy(out, &r, sizeof r);
         }},
        {"MATRIX", matrix.bytes(),
         [](SwfCursor* c, int32_t out[8]) {
             Matrix m;
             SwfCursor_ReadMatrix(c, &m);
             memcpy(out, &m, sizeof m);
         }},
        {"CXFORM", cxform.bytes(),
         [](SwfCursor* c, int32_t out[8]) {
             Cxform x;
             SwfCursor_ReadCxform(c, &x, true);
             memcpy(out, &x, sizeof x);
         }},
    };
    for (const Kind& k : kinds) {
        for (size_t len = 0; len <= k.bytes.size(); len++) {
            SCOPED_TRACE(std::string(k.name) + " cut to " + std::to_string(len));
            Reader cut(SwfBytes(k.bytes.begin(), k.bytes.begin() + len));
            SwfBytes padded(k.bytes.begin(), k.bytes.begin() + len);
            // Zeroed bits can make a width field smaller but not larger, so the padded copy is
            // long enough for whatever the cut record asks for.
            padded.resize(k.bytes.size() + 8, 0);
            Reader pad(padded);
            int32_t got[8] = {}, expect[8] = {};
            k.read(&cut.c, got);
            k.read(&pad.c, expect);
            EXPECT_EQ(0, memcmp(got, expect, sizeof got));
            // The positions are compared with each other, not with the full size, since a cut
            // width field shortens the record. A RECT cut to nothing reads width 0 and leaves both
            // cursors at 1, yet only the cut one has overrun.
            EXPECT_EQ(pad.c.position, cut.c.position);
            EXPECT_EQ(len < k.bytes.size(), (bool)cut.c.overrun);
        }
    }
}

TEST(SwfCursorRecords, OverrunReportsOneErrorOnThePlayer) {
    ErrorSink sink;
    Reader r(Bytes({0xF8, 0x00}), sink.player, sink.ctx());  // RECT of 31-bit fields in 2 bytes
    Rect rect;
    SwfCursor_ReadRect(&r.c, &rect);
    // The cursor has already overrun; further reads give zeros and must not report the error
    // again.
    SwfCursor_ReadRect(&r.c, &rect);
    EXPECT_EQ(0u, SwfCursor_ReadU32(&r.c));
    EXPECT_EQ(std::vector<int32_t>{3}, sink.errors());
    EXPECT_TRUE(sink.player->dead);
}

// --- plain fields, colours, copies ---

TEST(SwfCursorFields, LittleEndianAndZerosPastTheEnd) {
    Reader r(Bytes({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB}));
    EXPECT_EQ(0x1234, SwfCursor_ReadU16(&r.c));
    EXPECT_EQ(0x12345678u, SwfCursor_ReadU32(&r.c));
    EXPECT_FALSE(r.c.overrun);
    EXPECT_EQ(0x00AB, SwfCursor_ReadU16(&r.c)) << "the missing high byte reads 0";
    EXPECT_TRUE(r.c.overrun);
    // The position moves by the full field width even when part of it is missing: 6 + 2 = 8 in
    // seven bytes of data.
    EXPECT_EQ(8, r.c.position);
    EXPECT_EQ(0u, SwfCursor_ReadU32(&r.c));
    r.c.position = -2;
    EXPECT_EQ(0, SwfCursor_ReadU8(&r.c)) << "nothing before the data is read either";

    Reader before(Bytes({0xFF, 0xFF}));
    // Sixteen bits from here would cover the byte before the data and then the first 0xFF. The
    // expected value is 0 and not 0x00FF: a read that starts before the data yields nothing from
    // inside it either.
    before.c.position = -1;
    SwfBitReader run = SwfBits_Begin(&before.c);
    EXPECT_EQ(0u, SwfBits_Read(&run, 16));
    SwfBits_End(&before.c, run);
    EXPECT_TRUE(before.c.overrun);
    // A fresh Reader, because the overrun flag of the first one is already set and would prove
    // nothing about the cursor's own bit function.
    Reader before2(Bytes({0xFF, 0xFF}));
    before2.c.position = -1;
    EXPECT_EQ(0u, SwfCursor_ReadBits(&before2.c, 16));
    EXPECT_TRUE(before2.c.overrun);
}

TEST(SwfCursorFields, Colours) {
    Reader r(Bytes({0x11, 0x22, 0x33, 0x11, 0x22, 0x33, 0x44, 0x10, 0x20, 0x30, 0x80}));
    uint16_t lanes[4];
    SwfCursor_ReadColor(&r.c, lanes, false);
    // The stream holds red, green, blue; the lanes are stored blue, green, red, alpha, with 255
    // when the record has no alpha.
    EXPECT_EQ((std::vector<uint16_t>{0x33, 0x22, 0x11, 255}), std::vector<uint16_t>(lanes, lanes + 4));
    SwfCursor_ReadColor(&r.c, lanes, true);
    EXPECT_EQ((std::vector<uint16_t>{0x33, 0x22, 0x11, 0x44}), std::vector<uint16_t>(lanes, lanes + 4));
    // The packed form runs the other way from the lanes: red is in the lowest byte and alpha in
    // the highest, so 10 20 30 becomes 0xFF302010.
    EXPECT_EQ(0xFF302010u, SwfCursor_ReadPackedColor(&r.c, false));
    r.c.position = 7;
    EXPECT_EQ(0x80302010u, SwfCursor_ReadPackedColor(&r.c, true));
}

TEST(SwfCursorFields, CopyBytesStaysInTheTagAndTheData) {
    Reader r(Bytes({1, 2, 3, 4, 5, 6}));
    uint8_t out[8] = {};
    EXPECT_EQ(0, SwfCursor_CopyBytes(&r.c, out, 8)) << "more than the data holds: nothing";
    EXPECT_EQ(6, SwfCursor_CopyBytes(&r.c, out, 6)) << "no tag read yet: only the data bounds it";
    EXPECT_EQ(0, memcmp(out, "\1\2\3\4\5\6", 6));
    r.c.position = 1;
    r.c.tagEnd = 4;
    // A request that passes the tag end is shortened to it, here from 8 bytes to 4 - 1 = 3. A
    // request that passes the end of the data is refused whole, as the first call and the one with
    // tagEnd 100 show.
    EXPECT_EQ(3, SwfCursor_CopyBytes(&r.c, out, 8));
    EXPECT_EQ(4, r.c.position);
    EXPECT_EQ(0, SwfCursor_CopyBytes(&r.c, out, 8));
    r.c.tagEnd = 100;  // a tag end that lies about the data
    r.c.position = 2;
    EXPECT_EQ(0, SwfCursor_CopyBytes(&r.c, out, 50));
    EXPECT_EQ(2, r.c.position);
    r.c.position = -1;
    EXPECT_EQ(0, SwfCursor_CopyBytes(&r.c, out, 1));
    r.c.position = 0;
    EXPECT_EQ(0, SwfCursor_CopyBytes(&r.c, out, -3));
}

// --- strings ---

TEST(SwfCursorStrings, InPlaceCopiedAndChecked) {
    SwfBuilder b;
    b.String("label").String("").String("x");
    Reader r(b.bytes());
    // The returned pointer aims into the movie data itself, so it lives as long as those bytes and
    // is not to be freed.
    char* first = SwfCursor_ReadStringInPlace(&r.c);
    EXPECT_EQ((char*)r.bytes.data(), first);
    EXPECT_STREQ("label", first);
    EXPECT_STREQ("", SwfCursor_ReadStringChecked(&r.c));
    EXPECT_EQ(7, r.c.position);
    // The heap works inside this block of 1024 * 8 = 8192 bytes, so the block has to outlive the
    // heap and what is allocated from it. The 64-bit elements give it eight-byte alignment.
    std::vector<uint64_t> block(1024);
    EngineHeap* heap = Heap_Create(block.data(), 8192);
    char* copy = SwfCursor_ReadStringCopy(&r.c, heap);
    EXPECT_STREQ("x", copy);
    EXPECT_NE((char*)r.bytes.data() + 7, copy);
    // The copy belongs to the caller, who gives it back to the heap.
    Heap_Delete(copy);
    EXPECT_FALSE(r.c.overrun);
    r.c.position = -1;
    EXPECT_EQ(nullptr, SwfCursor_ReadStringChecked(&r.c));
    EXPECT_FALSE(r.c.overrun) << "a negative position is refused quietly";
}

TEST(SwfCursorStrings, UnterminatedAtTheEnd) {
    {
        ErrorSink sink;
        Reader r(Bytes({'a', 'b', 'c'}), sink.player, sink.ctx());
        EXPECT_EQ(nullptr, SwfCursor_ReadStringChecked(&r.c));
        EXPECT_EQ(std::vector<int32_t>{3}, sink.errors());
    }
    {
        ErrorSink sink;
        Reader r(Bytes({'a', 0}), sink.player, sink.ctx());
        // Not even an empty string fits here, since its terminator would need a byte. This raises
        // the error, unlike a negative position.
        r.c.position = 2;
        EXPECT_EQ(nullptr, SwfCursor_ReadStringChecked(&r.c)) << "starts at the end";
        EXPECT_EQ(std::vector<int32_t>{3}, sink.errors());
    }
    Reader r(Bytes({'a', 'b', 'c'}));
    // The three readers answer a missing terminator differently: this one returns an empty string,
    // while the checked and the copying ones return null.
    EXPECT_STREQ("", SwfCursor_ReadStringInPlace(&r.c));
    EXPECT_TRUE(r.c.overrun);
    EXPECT_GT(r.c.position, 3) << "left past the end for the tag loop to see";
    r.c.position = 0;
    std::vector<uint64_t> block(1024);
    EXPECT_EQ(nullptr, SwfCursor_ReadStringCopy(&r.c, Heap_Create(block.data(), 8192)));
}

// --- SOUNDINFO ---

SwfBytes SoundInfo(uint8_t flags, int envelopePoints) {
    // The low four bits of flags choose which optional fields follow, in this order; the high bits
    // add no bytes. An envelope point takes eight bytes: a 32-bit position, then 16-bit left and
    // right levels.
    SwfBuilder b;
    b.U8(flags);
    if (flags & 1) b.U32(44100);
    if (flags & 2) b.U32(88200);
    if (flags & 4) b.U16(3);
    if (flags & 8) {
        b.U8((uint8_t)envelopePoints);
        for (int i = 0; i < envelopePoints; i++) b.U32(1000u * i).U16(100 + i).U16(200 + i);
    }
    b.U8(0xEE);  // the byte after the record
    return b.bytes();
}

TEST(SwfCursorSoundInfo, FieldsAndAtMostEightEnvelopePoints) {
    const struct {
        uint8_t flags;
        int points;
    } cases[] = {{0x00, 0}, {0x20, 0}, {0x11, 0}, {0x06, 0}, {0x0F, 10}, {0x08, 8}, {0x08, 0}, {0x38, 3}};
    for (auto sc : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << (int)sc.flags << " points " << sc.points);
        SwfBytes bytes = SoundInfo(sc.flags, sc.points);
        Reader r(bytes);
        SwfSoundInfo info;
        SwfSoundInfo_Init(&info);
        SwfCursor_ReadSoundInfo(&r.c, &info);
        // Finding the marker shows that the reader moved past the whole record. With ten points it
        // stores eight but must still step over the other two.
        EXPECT_EQ(0xEE, SwfCursor_ReadU8(&r.c));
        EXPECT_EQ(sc.flags >> 4, info.flags);
        EXPECT_EQ((sc.flags & 1) ? 44100u : 0u, info.inPoint);
        // An absent out point reads as 0x7FFFFFFF, the largest signed 32-bit value, whereas an
        // absent in point or loop count reads 0.
        EXPECT_EQ((sc.flags & 2) ? 88200u : 0x7FFFFFFFu, info.outPoint);
        EXPECT_EQ((sc.flags & 4) ? 3 : 0, info.loopCount);
        int kept = sc.points < 8 ? sc.points : 8;
        EXPECT_EQ(kept, info.envelopeCount);
        for (int i = 0; i < kept; i++) {
            EXPECT_EQ(1000u * i, info.envelope[i].position);
            EXPECT_EQ(100 + i, info.envelope[i].left);
            EXPECT_EQ(200 + i, info.envelope[i].right);
        }
        Reader skip(bytes);
        SwfCursor_ReadSoundInfo(&skip.c, nullptr);
        EXPECT_EQ(0xEE, SwfCursor_ReadU8(&skip.c)) << "skipping moves past the same bytes";
        EXPECT_FALSE(r.c.overrun);
    }
}

TEST(SwfCursorSoundInfo, TruncatedEnvelopeReadsZeros) {
    SwfBytes bytes = SoundInfo(0x08, 10);
    bytes.resize(2 + 8 * 2 + 3);  // two whole points and part of a third
    Reader r(bytes);
    SwfSoundInfo info;
    SwfSoundInfo_Init(&info);
    SwfCursor_ReadSoundInfo(&r.c, &info);
    EXPECT_TRUE(r.c.overrun);
    // The count comes from the record's count byte, 10 capped to 8, and not from how many points
    // the data really holds; the missing ones are zero-filled.
    EXPECT_EQ(8, info.envelopeCount);
    EXPECT_EQ(1000u, info.envelope[1].position);
    EXPECT_EQ(0u, info.envelope[3].position);
    EXPECT_EQ(0, info.envelope[7].right);
}

// --- cursors made from a movie's own cursor ---

TEST(SwfCursorInit, TakesBoundsAndOwnerFromTheMovieCursor) {
    // The movie will declare four bytes; the fifth, 0x99, lies in the buffer but outside the
    // movie, so it shows if a cursor is bounded wrongly.
    std::vector<uint8_t> data = {0x40, 0x00, 0x00, 0x00, 0x99};
    HostContext ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.strictTags = 1;
    // The movie's own cursor sits at the start of the movie record.
    SwfCursor own;
    SwfCursor_InitOver(&own, nullptr, nullptr, &ctx, data.data(), 4, 0);
    MovieInstance* movie = (MovieInstance*)&own;
    own.movie = movie;

    SwfCursor c;
    // Filled with junk so that a field SwfCursor_Init fails to set does not pass by happening to
    // be zero.
    memset(&c, 0x5A, sizeof c);
    SwfCursor_Init(&c, movie, data.data() + 2, 0);
    EXPECT_EQ(data.data() + 4, c.end) << "bounded by the movie's declared data";
    EXPECT_EQ(&ctx, c.hostContext);
    EXPECT_EQ(SWF_TAG_END_UNSET, c.tagEnd);
    // Offsets count from the cursor's own base, which is two bytes into the movie, so the end at
    // byte 4 is offset 2.
    EXPECT_EQ(2, SwfCursor_EndOffset(&c));
    // The read takes bytes 2 and 3 and then two past the end. Little-endian order would put the
    // 0x99 in bits 16 to 23, the part the shift keeps.
    EXPECT_EQ(0u, SwfCursor_ReadU32(&c) >> 16) << "the byte after the declared data is not read";
    EXPECT_TRUE(c.overrun);

    std::vector<uint8_t> elsewhere(8, 1);
    SwfCursor_Init(&c, movie, elsewhere.data(), 0);
    EXPECT_EQ(0, SwfCursor_EndOffset(&c)) << "bytes outside the movie are not bounded by it";
    EXPECT_FALSE(SwfCursor_HasBytes(&c, 1));

    // The cursor being set up is also the one the bounds come from, so SwfCursor_Init must not
    // lose the old end before it has used it.
    SwfCursor_Init(&own, movie, data.data(), 2);
    EXPECT_EQ(data.data() + 4, own.end) << "re-initialising the movie's own cursor keeps its bounds";
    EXPECT_EQ(2, own.position);
}

}  // namespace
