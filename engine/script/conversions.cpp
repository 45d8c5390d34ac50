// Number and value conversions (see conversions.h).
//
// Number text is summed digit by digit as digit x 10^e in 32.32 fixed
// point, from the most significant digit down to 10^-10, below which a
// digit adds nothing; ten or more integer digits (leading zeros included)
// are taken as out of range.
#include "script/conversions.h"

#include "core/heap.h"
#include "core/player.h"
#include "script/paths.h"
#include "script/str.h"
#include "script/value.h"

namespace {

// round(d x 2^32 / 10) for d = 1..9.
const uint32_t kTenths[9] = {0x1999999A, 0x33333333, 0x4CCCCCCD, 0x66666666, 0x80000000,
                             0x9999999A, 0xB3333333, 0xCCCCCCCD, 0xE6666666};
// round(2^34 / 10^k) for k = 0..9; a product with it is shifted right by 2.
const uint32_t kQuarterPowers[10] = {0,         1717986918, 171798692, 17179869, 1717987,
                                     171799,    17180,      1718,      172,      17};

const int32_t kExponentLimit = 100000;  // far beyond any exponent that matters

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const char* Num_SkipSpaces(const char* text)
{
    while (*text == '\t' || *text == '\n' || *text == '\r' || *text == ' ')
        ++text;
    return text;
}

const char* Num_ParseSign(const char* text, bool* negative)
{
    *negative = false;
    if (*text == '+' || *text == '-') {
        *negative = *text == '-';
        ++text;
    }
    return text;
}

int32_t Num_DigitValue(int32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

bool Num_ParseInt(const char* text, int32_t* out, int32_t radix, bool strict)
{
    if (!text || radix < 2 || radix > 36)
        return false;
    bool negative;
    const char* c = Num_ParseSign(Num_SkipSpaces(text), &negative);
    if (!*c)
        return false;
    uint32_t value = 0;
    bool digits = false;
    for (; *c; ++c) {
        int32_t d = Num_DigitValue((uint8_t)*c);
        if (d < 0 || d >= radix) {
            if (strict || !digits)
                return false;
            break;
        }
        // Tests value * radix + d against 0x7FFFFFFF by dividing, so the test itself cannot
        // overflow. In radix 10 with value 214748364, a next digit 7 gives the limit 214748364 and
        // passes, while 8 gives 214748363 and saturates. '-2147483648' takes the saturating path
        // too, and 0x80000000 is its exact value.
        if (value > (0x7FFFFFFFu - (uint32_t)d) / (uint32_t)radix) {
            *out = negative ? (int32_t)0x80000000 : 0x7FFFFFFF;
            return true;
        }
        value = value * (uint32_t)radix + (uint32_t)d;
        digits = true;
    }
    *out = negative ? (int32_t)(0u - value) : (int32_t)value;
    return true;
}

void Num_PowerOfTen(Num* out, int32_t exponent, int32_t digit)
{
    Num_SetInt(out, digit);
    if (digit == 0)
        return;
    // Repeated squaring: square runs through 10, 10^2, 10^4 and so on, and out is multiplied by it
    // for each set bit of the exponent. For exponent 5 (binary 101) out takes 10 and then 10^4.
    // The loop ends early once out is infinite, since further factors cannot bring it back.
    if (exponent >= 0) {
        Num square;
        Num_SetInt(&square, 10);
        for (int32_t e = exponent; e > 0 && Num_InfinityKind(out) == 0; e >>= 1) {
            if (e & 1)
                Num_Mul(out, &square);
            Num_Mul(&square, &square);
        }
        return;
    }
    // Keeps -exponent within the ten entries of kQuarterPowers. It also makes 10^-9 the last
    // decimal place that can contribute to a sum.
    if (exponent <= -10) {
        Num_SetInt(out, 0);
        return;
    }
    // Tenths have their own rounded table because the general path below loses the last bit: 5 x
    // 1717986918 shifted right by 2 is 0x7FFFFFFF, while the table gives exactly one half,
    // 0x80000000.
    if (exponent == -1 && digit >= 1 && digit <= 9) {
        Num_SetBits(out, kTenths[digit - 1]);
        return;
    }
    Num factor;
    // The table entry is four times too large, which carries two extra bits of precision through
    // the multiplication. The shift afterwards takes them off: 5 x 10^-2 is 858993460 >> 2 =
    // 214748365.
    Num_SetBits(&factor, kQuarterPowers[-exponent]);
    Num_Mul(out, &factor);
    // The product is non-negative for the digits a number holds; the shift
    // keeps the sign for any other.
    Num_SetBits(out, (uint64_t)((int64_t)Num_Bits(out) >> 2));
}

char* Num_ToString(EngineHeap* heap, const Num* number)
{
    int kind = Num_InfinityKind(number);
    if (kind > 0)
        return Str_Dup(heap, "Infinity");
    if (kind < 0)
        return Str_Dup(heap, "-Infinity");
    if (Num_IsZero(number))
        return Str_Dup(heap, "0");
    char text[40];
    int32_t n = 0;
    int64_t bits = (int64_t)Num_Bits(number);
    // Negated as unsigned, because the most negative 64-bit value has no positive counterpart in
    // int64_t.
    uint64_t magnitude = bits < 0 ? (uint64_t)0 - (uint64_t)bits : (uint64_t)bits;
    if (bits < 0)
        text[n++] = '-';
    magnitude += 21;  // rounds at the 8th decimal
    char digits[16];
    int32_t d = 0;
    // Taken after the rounding amount was added, so a fraction just below one carries into the
    // whole part: 2.999999999 prints as '3'.
    uint32_t whole = (uint32_t)(magnitude >> 32);
    do {
        digits[d++] = (char)('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (d > 0)
        text[n++] = digits[--d];
    text[n++] = '.';
    uint64_t fraction = magnitude & 0xFFFFFFFFu;
    for (int32_t i = 0; i < 8 && fraction; ++i) {
        fraction *= 10;  // the exact Num product of a fraction and 10
        text[n++] = (char)('0' + (fraction >> 32));
        fraction &= 0xFFFFFFFFu;
    }
    // The point was always appended, so trimming zeros stops there at the latest and never reaches
    // the whole part. '100.' loses just its point and stays '100'.
    while (text[n - 1] == '0')
        --n;
    if (text[n - 1] == '.')
        --n;
    return Str_DupN(heap, text, n);
}

bool Num_FromString(const char* text, Num* out, bool strict)
{
    if (!text)
        return false;
    bool negative;
    const char* c = Num_ParseSign(Num_SkipSpaces(text), &negative);
    const char* first = c;
    int32_t intDigits = 0;
    while (IsDigit(*c)) {
        ++c;
        ++intDigits;
    }
    int32_t fracDigits = 0;
    if (*c == '.') {
        ++c;
        while (IsDigit(*c)) {
            ++c;
            ++fracDigits;
        }
    }
    // A sign, a point or an exponent alone is no number, but '5.' and '.5' both are.
    if (intDigits + fracDigits == 0)
        return false;
    const char* digitsEnd = c;
    // The exponent saturates instead of wrapping: '1e4294967296' is huge.
    int64_t e = intDigits - 1;
    if (*c == 'e' || *c == 'E') {
        bool expNegative;
        const char* x = Num_ParseSign(c + 1, &expNegative);
        // An 'e' without digits after it is left unread, so '3e' is 3 when lenient and refused
        // when strict.
        if (IsDigit(*x)) {
            int64_t exponent = 0;
            for (; IsDigit(*x); ++x) {
                // Growth stops once the exponent has reached the limit, so it never exceeds
                // 999999, while the remaining digits are still read past.
                if (exponent < kExponentLimit)
                    exponent = exponent * 10 + (*x - '0');
            }
            e += expNegative ? -exponent : exponent;
            c = x;
        }
    }
    if (strict && *c)
        return false;
    // e is the power of ten of the first digit, leading zeros included. Eleven integer digits or
    // '1e10' give e = 10 and become infinite before anything is summed.
    if (e >= 10) {
        Num_SetInfinity(out, negative);
        return true;
    }
    Num sum;
    Num_SetInt(&sum, 0);
    // Each digit adds digit x 10^e and lowers e by one; the point is stepped over without changing
    // e. '12.5' starts at e = 1 and sums 10 + 2 + 0.5, and '.5' starts at e = -1.
    for (const char* p = first; p < digitsEnd && e >= -10; ++p) {
        if (*p == '.')
            continue;
        int32_t digit = *p - '0';
        if (digit) {
            Num term;
            Num_PowerOfTen(&term, (int32_t)e, digit);
            Num_Add(&sum, &term);
        }
        --e;
    }
    if (negative)
        Num_Negate(&sum);
    *out = sum;
    return true;
}

void ScriptValue_ToNumber(Player* player, Num* out, const ScriptValue* value, bool strict)
{
    // The fallback is stored in out before the switch. A string that fails to parse leaves out
    // untouched, and types without a case of their own, such as objects, do too, so both end up
    // with 0 or -infinity according to the mode.
    bool lenient = !strict && Script_Swf4Mode(player);
    if (lenient)
        Num_SetInt(out, 0);
    else
        Num_SetInfinity(out, true);
    switch (value->type) {
    case SCRIPT_NUMBER:
        *out = value->payload.number;
        break;
    case SCRIPT_BOOLEAN:
        Num_SetInt(out, value->payload.boolean ? 1 : 0);
        break;
    case SCRIPT_NULL:
    case SCRIPT_UNDEFINED:
        Num_SetInt(out, 0);
        break;
    case SCRIPT_STRING:
        // Leniency also decides about trailing text: '12abc' is 12 in the lenient case and falls
        // back to -infinity in the other.
        Num_FromString(value->payload.string, out, !lenient);
        break;
    default:
        break;
    }
}

bool ScriptValue_ToBool(Player* player, const ScriptValue* value)
{
    switch (value->type) {
    case SCRIPT_NUMBER:
    // A string is judged by its number, not by its length: '0.0' is false, and in SWF4 mode so is
    // 'abc', which converts to 0.
    case SCRIPT_STRING: {
        Num n;
        ScriptValue_ToNumber(player, &n, value, false);
        return !Num_IsZero(&n);
    }
    case SCRIPT_BOOLEAN:
        return value->payload.boolean != 0;
    case SCRIPT_OBJECT:
        return true;
    default:
        return false;
    }
}

char* ScriptValue_ToString(Player* player, const ScriptValue* value)
{
    EngineHeap* heap = player->hostContext->heap;
    switch (value->type) {
    case SCRIPT_NUMBER:
        return Num_ToString(heap, &value->payload.number);
    case SCRIPT_BOOLEAN:
        if (Script_Swf4Mode(player))
            return Str_Dup(heap, value->payload.boolean ? "1" : "0");
        return Str_Dup(heap, value->payload.boolean ? "true" : "false");
    case SCRIPT_STRING:
        return Str_Dup(heap, value->payload.string);
    case SCRIPT_NULL:
        return Str_Dup(heap, "null");
    // Undefined and objects give an empty string rather than null, so callers can treat null as
    // having no text. A returned string belongs to the caller, who releases it with Heap_Delete.
    default:
        return Str_Dup(heap, "");
    }
}

int32_t ScriptValue_ToInt(Player* player, const ScriptValue* value)
{
    Num n;
    ScriptValue_ToNumber(player, &n, value, false);
    return Num_IntPart(&n);
}
