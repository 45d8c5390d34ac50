// Text conversion: 1 MiB of Shift_JIS and of UTF-8 to 16-bit text units by
// the engine, beside glibc's iconv converting the same bytes to UTF-16LE
// (CP932 and UTF-8). The text mixes kana, kanji, ASCII words and CR LF line
// ends, so both the double-byte and the single-byte paths run.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/player.h"
#include "input/text_convert.h"
#include "input/text_ops.h"
#include "support/fake_host.h"

namespace {

const size_t kTextBytes = 1 << 20;

std::vector<uint8_t> MakeShiftJis()
{
    std::mt19937 rng(2024);
    std::vector<uint8_t> out;
    while (out.size() < kTextBytes - 16) {
        uint32_t r = rng() % 100;
        if (r < 45) {  // hiragana
            out.push_back(0x82);
            out.push_back((uint8_t)(0x9F + rng() % 83));
        } else if (r < 75) {  // kanji of the first level
            out.push_back((uint8_t)(0x88 + rng() % 8));
            out.push_back((uint8_t)(0x9F + rng() % 94));
        } else if (r < 97) {  // an ASCII word and a space
            for (uint32_t n = 2 + rng() % 6; n > 0; n--)
                out.push_back((uint8_t)('a' + rng() % 26));
            out.push_back(' ');
        } else {
            out.push_back('\r');
            out.push_back('\n');
        }
    }
    return out;
}

std::vector<uint8_t> IconvAll(const char* to, const char* from, const std::vector<uint8_t>& in)
{
    iconv_t cd = iconv_open(to, from);
    std::vector<uint8_t> out(in.size() * 4 + 16);
    char* ip = (char*)in.data();
    char* op = (char*)out.data();
    size_t il = in.size(), ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

const std::vector<uint8_t>& ShiftJisText()
{
    static const std::vector<uint8_t> text = MakeShiftJis();
    return text;
}

// The same text in UTF-8, cut to 1 MiB at a character boundary.
std::vector<uint8_t> MakeUtf8()
{
    std::vector<uint8_t> text = IconvAll("UTF-8", "CP932", ShiftJisText());
    size_t n = text.size() < kTextBytes ? text.size() : kTextBytes;
    while (n > 0 && n < text.size() && (text[n] & 0xC0) == 0x80)
        n--;
    text.resize(n);
    return text;
}

const std::vector<uint8_t>& Utf8Text()
{
    static const std::vector<uint8_t> text = MakeUtf8();
    return text;
}

void BM_EngineToUnits(benchmark::State& state, int32_t encoding, const std::vector<uint8_t>& text)
{
    FakeHost host;
    Player* p = host.CreatePlayer(12u << 20);
    Text_SelectEncoding(p, encoding);
    int32_t units = 0;
    for (auto _ : state) {
        uint16_t* out = Text_ToUtf16(p, text.data(), 0, (int32_t)text.size(), &units);
        benchmark::DoNotOptimize(out);
        Heap_Delete(out);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
    state.counters["units"] = units;
}

void BM_IconvToUtf16(benchmark::State& state, const char* from, const std::vector<uint8_t>& text)
{
    iconv_t cd = iconv_open("UTF-16LE", from);
    std::vector<uint8_t> out(text.size() * 4 + 16);
    size_t written = 0;
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* ip = (char*)text.data();
        char* op = (char*)out.data();
        size_t il = text.size(), ol = out.size();
        iconv(cd, &ip, &il, &op, &ol);
        written = out.size() - ol;
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
    state.counters["units"] = (double)(written / 2);
}

void BM_ShiftJis_Engine(benchmark::State& state) { BM_EngineToUnits(state, TEXT_ENCODING_NONE, ShiftJisText()); }
void BM_ShiftJis_Iconv(benchmark::State& state) { BM_IconvToUtf16(state, "CP932", ShiftJisText()); }
void BM_Utf8_Engine(benchmark::State& state) { BM_EngineToUnits(state, TEXT_ENCODING_UTF8, Utf8Text()); }
void BM_Utf8_Iconv(benchmark::State& state) { BM_IconvToUtf16(state, "UTF-8", Utf8Text()); }

}  // namespace

BENCHMARK(BM_ShiftJis_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShiftJis_Iconv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf8_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf8_Iconv)->Unit(benchmark::kMicrosecond);
