// Text conversion: 1 MiB of Shift_JIS and of UTF-8 to 16-bit text units by
// the engine, beside glibc's iconv converting the same bytes to UTF-16LE
// (CP932 and UTF-8). The text mixes kana, kanji, ASCII words and CR LF line
// ends, so both the double-byte and the single-byte paths run.
//
// Layout: a word-wrapped field 160 pixels wide takes a text of 400 and of
// 4,000 characters from a host whose widths are those of a proportional
// font; the counters give the host's width calls a line.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/player.h"
#include "input/edit_text.h"
#include "input/edit_text_content.h"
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

// Widths of a proportional face: narrow, middle and wide letters.
int32_t HostWidth(const uint8_t* text, uint32_t count)
{
    int32_t w = 0;
    for (uint32_t i = 0; i < count; i++) {
        uint8_t c = text[i];
        w += c == 'i' || c == 'l' || c == ' ' ? 3 : (c == 'm' || c == 'w' ? 9 : 6);
    }
    return w;
}

std::string LayoutText(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        for (uint32_t k = 1 + rng() % 9; k > 0 && s.size() < n; k--)
            s += (char)('a' + rng() % 26);
        if (s.size() < n)
            s += ' ';
    }
    return s;
}

void BM_Layout(benchmark::State& state)
{
    FakeHost host;
    host.OnCall(0x2C, [](FakeHost&, const FakeHostCall& c) {
        *(int32_t*)c.Ptr(3) = HostWidth((const uint8_t*)c.Str(1), c.args[2]);
        return 1u;
    });
    host.OnCall(0x28, [](FakeHost&, const FakeHostCall& c) {
        *(int16_t*)c.Ptr(1) = 12;
        *(int16_t*)c.Ptr(2) = 3;
        *(int16_t*)c.Ptr(3) = 3;
        return 0u;
    });
    Player* p = host.CreatePlayer(4u << 20);
    EditText field;
    EditText_Init(&field, nullptr, p);
    field.flags = EDIT_WORD_WRAP;
    Rect r = {0, 160, 0, 1000};
    EditText_SetLayoutRect(&field, &r, 160, 1000);
    size_t n = (size_t)state.range(0);
    // Two texts in turn: the same text again would keep its lines.
    std::string texts[2] = {LayoutText(n, 7), LayoutText(n, 8)};
    int64_t widthCalls = 0, lines = 0, i = 0;
    for (auto _ : state) {
        host.ClearCalls();
        EditText_SetText(&field, texts[i++ & 1].c_str());
        widthCalls += (int64_t)host.CountCalls(0x2C);
        lines += field.lineCount;
    }
    state.counters["lines"] = (double)field.lineCount;
    state.counters["widthCallsPerLine"] = lines ? (double)widthCalls / (double)lines : 0;
    EditText_Destroy(&field, 0);
}

BENCHMARK(BM_Layout)->Arg(400)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShiftJis_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShiftJis_Iconv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf8_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf8_Iconv)->Unit(benchmark::kMicrosecond);
