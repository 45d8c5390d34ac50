// Table-driven sine, cosine and arctangent in fixed-point degrees.
// Sine interpolates linearly between quarter-degree entries of sin * 2^31;
// arctangent evaluates a Newton-form polynomial fitted to arctan over 0..1
// and uses 90 - atan(1/x) above 1. Angles are reduced and folded into
// 0..90 degrees in unsigned arithmetic so that any 32-bit input is safe.
#include "swf/trig.h"

#include "swf/fixed.h"

// sin(i/4 degrees) * 2^31, floored; entry 360 is exactly 2^31.
const uint32_t Trig_SineTable[TRIG_SINE_ENTRIES] = {
    0x00000000, 0x008EFA17, 0x011DF37C, 0x01ACEB7C, 0x023BE165, 0x02CAD484,
    0x0359C428, 0x03E8AF9D, 0x04779632, 0x05067734, 0x059551F1, 0x062425B6,
    0x06B2F1D2, 0x0741B592, 0x07D07044, 0x085F2136, 0x08EDC7B6, 0x097C6312,
    0x0A0AF299, 0x0A997597, 0x0B27EB5C, 0x0BB65335, 0x0C44AC72, 0x0CD2F660,
    0x0D61304D, 0x0DEF5989, 0x0E7D7162, 0x0F0B7727, 0x0F996A26, 0x102749AE,
    0x10B5150F, 0x1142CB97, 0x11D06C96, 0x125DF75B, 0x12EB6B35, 0x1378C774,
    0x14060B67, 0x1493365F, 0x152047AA, 0x15AD3E9A, 0x163A1A7E, 0x16C6DAA6,
    0x17537E63, 0x17E00505, 0x186C6DDD, 0x18F8B83C, 0x1984E373, 0x1A10EED2,
    0x1A9CD9AC, 0x1B28A351, 0x1BB44B13, 0x1C3FD044, 0x1CCB3236, 0x1D56703B,
    0x1DE189A5, 0x1E6C7DC7, 0x1EF74BF2, 0x1F81F37B, 0x200C73B4, 0x2096CBF0,
    0x2120FB83, 0x21AB01BF, 0x2234DDFA, 0x22BE8F87, 0x234815BA, 0x23D16FE7,
    0x245A9D64, 0x24E39D85, 0x256C6F9F, 0x25F51307, 0x267D8713, 0x2705CB19,
    0x278DDE6E, 0x2815C069, 0x289D7061, 0x2924EDAB, 0x29AC37A0, 0x2A334D95,
    0x2ABA2EE3, 0x2B40DAE2, 0x2BC750E9, 0x2C4D9050, 0x2CD39870, 0x2D5968A2,
    0x2DDF003F, 0x2E645EA0, 0x2EE9831F, 0x2F6E6D15, 0x2FF31BDD, 0x30778ED2,
    0x30FBC54D, 0x317FBEAA, 0x32037A45, 0x3286F778, 0x330A35A1, 0x338D341A,
    0x340FF242, 0x34926F73, 0x3514AB0D, 0x3596A46C, 0x36185AEE, 0x3699CDF1,
    0x371AFCD4, 0x379BE6F6, 0x381C8BB5, 0x389CEA71, 0x391D028B, 0x399CD362,
    0x3A1C5C56, 0x3A9B9CC9, 0x3B1A941C, 0x3B9941B0, 0x3C17A4E8, 0x3C95BD25,
    0x3D1389CB, 0x3D910A3C, 0x3E0E3DDB, 0x3E8B240E, 0x3F07BC37, 0x3F8405BB,
    0x40000000, 0x407BAA69, 0x40F7045F, 0x41720D45, 0x41ECC483, 0x42672980,
    0x42E13BA3, 0x435AFA54, 0x43D464FA, 0x444D7AFF, 0x44C63BCB, 0x453EA6C7,
    0x45B6BB5D, 0x462E78F8, 0x46A5DF02, 0x471CECE6, 0x4793A210, 0x4809FDEB,
    0x487FFFE3, 0x48F5A767, 0x496AF3E1, 0x49DFE4C2, 0x4A547975, 0x4AC8B16B,
    0x4B3C8C11, 0x4BB008D8, 0x4C232730, 0x4C95E687, 0x4D084651, 0x4D7A45FD,
    0x4DEBE4FE, 0x4E5D22C5, 0x4ECDFEC6, 0x4F3E7874, 0x4FAE8F42, 0x501E42A5,
    0x508D9211, 0x50FC7CFB, 0x516B02D8, 0x51D92320, 0x5246DD48, 0x52B430C8,
    0x53211D18, 0x538DA1AE, 0x53F9BE04, 0x54657194, 0x54D0BBD6, 0x553B9C45,
    0x55A6125B, 0x56101D94, 0x5679BD6B, 0x56E2F15D, 0x574BB8E6, 0x57B41383,
    0x581C00B3, 0x58837FF3, 0x58EA90C3, 0x595132A2, 0x59B7650F, 0x5A1D278C,
    0x5A827999, 0x5AE75AB9, 0x5B4BCA6C, 0x5BAFC836, 0x5C13539A, 0x5C766C1C,
    0x5CD91140, 0x5D3B428B, 0x5D9CFF83, 0x5DFE47AD, 0x5E5F1A90, 0x5EBF77B4,
    0x5F1F5EA0, 0x5F7ECEDD, 0x5FDDC7F3, 0x603C496C, 0x609A52D2, 0x60F7E3B0,
    0x6154FB90, 0x61B19A00, 0x620DBE8B, 0x626968BE, 0x62C49827, 0x631F4C54,
    0x637984D4, 0x63D34136, 0x642C810B, 0x648543E3, 0x64DD894F, 0x653550E2,
    0x658C9A2D, 0x65E364C4, 0x6639B03A, 0x668F7C24, 0x66E4C817, 0x673993A8,
    0x678DDE6E, 0x67E1A7FF, 0x6834EFF3, 0x6887B5E1, 0x68D9F964, 0x692BBA13,
    0x697CF789, 0x69CDB161, 0x6A1DE736, 0x6A6D98A4, 0x6ABCC547, 0x6B0B6CBC,
    0x6B598EA2, 0x6BA72A97, 0x6BF4403A, 0x6C40CF2B, 0x6C8CD70B, 0x6CD8577A,
    0x6D23501A, 0x6D6DC08E, 0x6DB7A879, 0x6E01077F, 0x6E49DD44, 0x6E92296D,
    0x6ED9EBA1, 0x6F212385, 0x6F67D0C0, 0x6FADF2FC, 0x6FF389DF, 0x70389513,
    0x707D1443, 0x70C10717, 0x71046D3D, 0x71474660, 0x7189922B, 0x71CB504E,
    0x720C8074, 0x724D224E, 0x728D358B, 0x72CCB9DA, 0x730BAEED, 0x734A1474,
    0x7387EA23, 0x73C52FAB, 0x7401E4C0, 0x743E0917, 0x74799C65, 0x74B49E5F,
    0x74EF0EBB, 0x7528ED32, 0x75623979, 0x759AF34B, 0x75D31A60, 0x760AAE72,
    0x7641AF3C, 0x76781C79, 0x76ADF5E6, 0x76E33B3E, 0x7717EC41, 0x774C08AB,
    0x777F903B, 0x77B282B3, 0x77E4DFD1, 0x7816A758, 0x7847D909, 0x787874A6,
    0x78A879F4, 0x78D7E8B5, 0x7906C0AF, 0x793501A8, 0x7962AB66, 0x798FBDB0,
    0x79BC384D, 0x79E81B06, 0x7A1365A4, 0x7A3E17F2, 0x7A6831B9, 0x7A91B2C7,
    0x7ABA9AE6, 0x7AE2E9E3, 0x7B0A9F8D, 0x7B31BBB2, 0x7B583E20, 0x7B7E26A9,
    0x7BA3751D, 0x7BC8294C, 0x7BEC430A, 0x7C0FC229, 0x7C32A67D, 0x7C54EFDB,
    0x7C769E17, 0x7C97B108, 0x7CB82885, 0x7CD80464, 0x7CF7447E, 0x7D15E8AD,
    0x7D33F0C9, 0x7D515CAE, 0x7D6E2C37, 0x7D8A5F3F, 0x7DA5F5A4, 0x7DC0EF44,
    0x7DDB4BFB, 0x7DF50BAB, 0x7E0E2E32, 0x7E26B371, 0x7E3E9B49, 0x7E55E59D,
    0x7E6C9250, 0x7E82A146, 0x7E981262, 0x7EACE58A, 0x7EC11AA4, 0x7ED4B197,
    0x7EE7AA4B, 0x7EFA04A8, 0x7F0BC096, 0x7F1CDE00, 0x7F2D5CD1, 0x7F3D3CF3,
    0x7F4C7E53, 0x7F5B20DF, 0x7F692483, 0x7F76892E, 0x7F834ED0, 0x7F8F7558,
    0x7F9AFCB8, 0x7FA5E4E1, 0x7FB02DC5, 0x7FB9D758, 0x7FC2E18E, 0x7FCB4C5A,
    0x7FD317B4, 0x7FDA4390, 0x7FE0CFE7, 0x7FE6BCAF, 0x7FEC09E2, 0x7FF0B779,
    0x7FF4C56E, 0x7FF833BD, 0x7FFB025F, 0x7FFD3153, 0x7FFEC096, 0x7FFFB025,
    0x80000000, 0x7FFFB025, 0x7FFEC096, 0x7FFD3153, 0x7FFB025F, 0x7FF833BD,
    0x7FF4C56E, 0x7FF0B779, 0x7FEC09E2, 0x7FE6BCAF, 0x7FE0CFE7, 0x7FDA4390,
    0x7FD317B4, 0x7FCB4C5A, 0x7FC2E18E, 0x7FB9D758, 0x7FB02DC5, 0x7FA5E4E1,
    0x7F9AFCB8, 0x7F8F7558, 0x7F834ED0, 0x7F76892E, 0x7F692483, 0x7F5B20DF,
    0x7F4C7E53, 0x7F3D3CF3, 0x7F2D5CD1, 0x7F1CDE00, 0x7F0BC096, 0x7EFA04A8,
    0x7EE7AA4B, 0x7ED4B197, 0x7EC11AA4, 0x7EACE58A, 0x7E981262, 0x7E82A146,
    0x7E6C9250, 0x7E55E59D, 0x7E3E9B49, 0x7E26B371, 0x7E0E2E32, 0x7DF50BAB,
    0x7DDB4BFB, 0x7DC0EF44, 0x7DA5F5A4, 0x7D8A5F3F, 0x7D6E2C37, 0x7D515CAE,
    0x7D33F0C9, 0x7D15E8AD, 0x7CF7447E, 0x7CD80464, 0x7CB82885, 0x7C97B108,
    0x7C769E17, 0x7C54EFDB, 0x7C32A67D, 0x7C0FC229, 0x7BEC430A, 0x7BC8294C,
    0x7BA3751D, 0x7B7E26A9, 0x7B583E20, 0x7B31BBB2, 0x7B0A9F8D, 0x7AE2E9E3,
    0x7ABA9AE6, 0x7A91B2C7, 0x7A6831B9, 0x7A3E17F2, 0x7A1365A4, 0x79E81B06,
    0x79BC384D, 0x798FBDB0, 0x7962AB66, 0x793501A8, 0x7906C0AF, 0x78D7E8B5,
    0x78A879F4, 0x787874A6, 0x7847D909, 0x7816A758, 0x77E4DFD1, 0x77B282B3,
    0x777F903B, 0x774C08AB, 0x7717EC41, 0x76E33B3E, 0x76ADF5E6, 0x76781C79,
    0x7641AF3C, 0x760AAE72, 0x75D31A60, 0x759AF34B, 0x75623979, 0x7528ED32,
    0x74EF0EBB, 0x74B49E5F, 0x74799C65, 0x743E0917, 0x7401E4C0, 0x73C52FAB,
    0x7387EA23, 0x734A1474, 0x730BAEED, 0x72CCB9DA, 0x728D358B, 0x724D224E,
    0x720C8074, 0x71CB504E, 0x7189922B, 0x71474660, 0x71046D3D, 0x70C10717,
    0x707D1443, 0x70389513, 0x6FF389DF, 0x6FADF2FC, 0x6F67D0C0, 0x6F212385,
    0x6ED9EBA1, 0x6E92296D, 0x6E49DD44, 0x6E01077F, 0x6DB7A879, 0x6D6DC08E,
    0x6D23501A, 0x6CD8577A, 0x6C8CD70B, 0x6C40CF2B, 0x6BF4403A, 0x6BA72A97,
    0x6B598EA2, 0x6B0B6CBC, 0x6ABCC547, 0x6A6D98A4, 0x6A1DE736, 0x69CDB161,
    0x697CF789, 0x692BBA13, 0x68D9F964, 0x6887B5E1, 0x6834EFF3, 0x67E1A7FF,
    0x678DDE6E, 0x673993A8, 0x66E4C817, 0x668F7C24, 0x6639B03A, 0x65E364C4,
    0x658C9A2D, 0x653550E2,
};

// sqrt(1 + (i/64)^2) * 2^20, rounded; entry 65 repeats entry 64 so that
// interpolation at i = 64 reads no further.
const uint32_t Trig_LengthTable[TRIG_LENGTH_ENTRIES] = {
    0x00100000, 0x00100080, 0x00100200, 0x0010047F, 0x001007FE, 0x00100C7B,
    0x001011F6, 0x0010186D, 0x00101FE0, 0x0010284D, 0x001031B3, 0x00103C0F,
    0x00104761, 0x001053A5, 0x001060DB, 0x00106EFF, 0x00107E0F, 0x00108E0A,
    0x00109EEB, 0x0010B0B0, 0x0010C358, 0x0010D6DD, 0x0010EB3F, 0x00110078,
    0x00111688, 0x00112D69, 0x00114519, 0x00115D95, 0x001176D9, 0x001190E2,
    0x0011ABAC, 0x0011C735, 0x0011E378, 0x00120072, 0x00121E20, 0x00123C7E,
    0x00125B89, 0x00127B3E, 0x00129B98, 0x0012BC96, 0x0012DE33, 0x0013006C,
    0x0013233E, 0x001346A5, 0x00136A9F, 0x00138F28, 0x0013B43D, 0x0013D9DC,
    0x00140000, 0x001426A7, 0x00144DCF, 0x00147574, 0x00149D93, 0x0014C62A,
    0x0014EF36, 0x001518B5, 0x001542A2, 0x00156CFE, 0x001597C3, 0x0015C2F1,
    0x0015EE85, 0x00161A7C, 0x001646D4, 0x0016738B, 0x0016A09E, 0x0016A09E,
};

// Fixed_AtanCore reads this array as two runs of eleven, nodes first and coefficients from index
// TRIG_ATAN_NODES on, so neither the order nor the split may change. With 25 fraction bits 1.0 is
// 33554432. The evaluation multiplies by distances to the first ten nodes; the last node, 1.0, is
// not read there.
const int32_t Trig_AtanFit[2 * TRIG_ATAN_NODES] = {
    // nodes 0, 0.0001, 0.0005, 0.001, 0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 1.0
    0, 3355, 16777, 33554, 335544, 3355443, 10066329, 16777216, 23488102, 30198988, 33554432,
    // divided differences of arctan in degrees; c1 is 180/pi
    0, 1922527331, -384492, -640841711, 4459892, 381432251, -104783335, -174281885, 172290461,
    -51671014, -30088283,
};

// Degrees held with 20 fraction bits, brought to n bits by shifting.
enum {
    // Each value is a whole number of degrees shifted left by 20: 360 is 0x168, which gives
    // 0x16800000. The low 20 bits are therefore zero, and shifting down to fewer fraction bits
    // loses nothing.
    TRIG_DEG360_Q20 = 0x16800000,
    TRIG_DEG270_Q20 = 0x10E00000,
    TRIG_DEG180_Q20 = 0x0B400000,
    TRIG_DEG90_Q20 = 0x05A00000,
};

// n must lie in 0..20, because a larger n would make the shift count negative. With 16 fraction
// bits, 360 degrees becomes 0x01680000.
static uint32_t Trig_Degrees(uint32_t q20, int n) { return q20 >> (20 - n); }

// 90 or 180 degrees (20 fraction bits) at m fraction bits, rounded.
static int32_t Trig_DegreesOut(uint32_t q20, int m)
{
    // Shifting up keeps 180 degrees inside a signed result only as far as m = 23, where it is
    // 0x5A000000; one more bit would reach the sign.
    if (m >= 20)
        return (int32_t)(q20 << (m - 20));
    // Whole degrees have no bits set among the low 20, so the added half never carries: 90 at m =
    // 16 is exactly 0x005A0000.
    return (int32_t)((q20 + (1u << (19 - m))) >> (20 - m));
}

// Reduces any angle into 0..360 inclusive; an exact negative multiple of
// 360 becomes 360, which the folding handles.
static uint32_t Trig_Reduce(int32_t angle, int n)
{
    uint32_t full = Trig_Degrees(TRIG_DEG360_Q20, n);
    uint32_t a = (uint32_t)angle;
    if (angle >= 0) {
        // Whole turns are taken off, so 370 degrees becomes 10 and exactly 360 becomes 0.
        if (a >= full)
            a -= full * (a / full);
        return a;
    }
    // Negating in unsigned arithmetic gives the right magnitude even for INT32_MIN, which has no
    // positive counterpart in int32_t. The sum below adds one turn more than fits in mag, and the
    // unsigned wrap cancels out. For -90 degrees no whole turn fits, so one is added and the
    // result is 270; for -360 two are added and the result is 360.
    uint32_t mag = 0u - a;
    return a + full * (mag / full + 1);
}

// Takes the quarter-degree entry at or below the angle, adds the matching share of the step to the
// next entry, and rounds the 31-bit value to m bits. Sine and cosine both end here after folding,
// so the sign is left to them.
int32_t Fixed_InterpolateSine(int32_t angle, int n, int m)
{
    uint32_t a = (uint32_t)angle;
    uint32_t i, f;
    int step;  // log2 of the angle units in a quarter degree
    // The high part of the angle picks the entry and the low n - 2 bits are the remainder f. At n
    // = 16 a quarter degree is 16384 units, so 30 degrees (1966080) gives index 120 with f = 0,
    // and entry 120 is 0x40000000, one half.
    if (n >= 2) {
        step = n - 2;
        i = (a >> step) & 0x1FF;
        f = a - (i << step);
    } else {
        // One unit is a whole or a half degree here, a multiple of a quarter, so the scaled angle
        // lands on an entry and nothing is left to interpolate.
        step = 0;
        i = (a << (2 - n)) & 0x1FF;
        f = 0;
    }
    uint32_t v = Trig_SineTable[i];
    // The last entry has no successor; folded angles never get there.
    if (f != 0 && i + 1 < TRIG_SINE_ENTRIES) {
        // The step difference reaches 2^23 and f 2^18: the product needs 64
        // bits. Signed, so that an unfolded angle past 90 degrees (where the
        // entries fall) still interpolates between its neighbours.
        int64_t diff = (int64_t)Trig_SineTable[i + 1] - (int64_t)Trig_SineTable[i];
        // Half the divisor makes the shift round to nearest; for step 0 it has to be 0, since a
        // shift by -1 is undefined. At n = 16, 0.125 degrees is 8192 units: i is 0, f is 8192,
        // diff is 9370135, and the value becomes 4685068, half the first step rounded up.
        int64_t half = step > 0 ? (int64_t)1 << (step - 1) : 0;
        v = (uint32_t)((int64_t)v + ((diff * f + half) >> step));
    }
    if (m >= 31)
        return (int32_t)v;
    // Adds half of the last kept bit before dropping the rest. For 90 degrees at m = 16, (2^31 +
    // 2^14) >> 15 is 65536, exactly 1.0.
    return (int32_t)(((uint64_t)v + (1u << (30 - m))) >> (31 - m));
}

int32_t Fixed_SinDeg(int32_t angle, int n, int m)
{
    uint32_t a = Trig_Reduce(angle, n);
    uint32_t d90 = Trig_Degrees(TRIG_DEG90_Q20, n);
    uint32_t d180 = Trig_Degrees(TRIG_DEG180_Q20, n);
    bool negate = false;
    // The second half turn repeats the first with the sign flipped: 210 degrees becomes 30 and
    // gives -32768 at m = 16. A reduced angle of 360 becomes 180 here and 0 in the mirror step, so
    // it yields 0.
    if (a >= d180) {
        a -= d180;
        negate = true;
    }
    // sin(a) equals sin(180 - a), so 150 degrees is read as 30. Exactly 90 stays as it is and hits
    // the peak entry.
    if (a > d90)
        a = d180 - a;
    int32_t v = Fixed_InterpolateSine((int32_t)a, n, m);
    // The sign is applied after rounding, so opposite angles give exactly opposite results.
    return negate ? -v : v;
}

// Shifts the reduced angle by a quarter turn so that the sine table serves cosine too. The three
// branches leave a value in 0..90 degrees, as Fixed_InterpolateSine requires.
int32_t Fixed_CosDeg(int32_t angle, int n, int m)
{
    uint32_t a = Trig_Reduce(angle, n);
    uint32_t d90 = Trig_Degrees(TRIG_DEG90_Q20, n);
    uint32_t d180 = Trig_Degrees(TRIG_DEG180_Q20, n);
    uint32_t d270 = Trig_Degrees(TRIG_DEG270_Q20, n);
    bool negate = false;
    // From 270 degrees up, cos(a) is sin(a - 270): 300 is read as 30 and gives one half. A reduced
    // angle of 360 becomes 90 and gives 1.0.
    if (a >= d270) {
        a -= d270;
    } else if (a < d90) {
        // cos(a) is sin(90 - a); a is below d90 in this branch, so the unsigned subtraction cannot
        // wrap.
        a = d90 - a;
    } else {
        // From 90 up to 270 degrees, cos(a) is -sin(a - 90). For 240 the difference is 150, which
        // mirrors to 30, and the result is minus one half.
        a -= d90;
        negate = true;
        if (a > d90)
            a = d180 - a;
    }
    int32_t v = Fixed_InterpolateSine((int32_t)a, n, m);
    return negate ? -v : v;
}

// p * e / 2^25, rounded half up. The 16-bit-halves form of this product
// never overflows 32 bits over the fit's range, so the 64-bit form gives
// identical values.
static int32_t Trig_Mul25(int32_t p, int32_t e)
{
    return (int32_t)(((int64_t)p * e + (1 << 24)) >> 25);
}

// Evaluates c0 + (X - x0)(c1 + (X - x1)(c2 + ...)) from the innermost coefficient outwards. The
// ratio must lie in 0..1, the span of the nodes, so larger ratios have to be inverted by the
// caller first.
int32_t Fixed_AtanCore(int32_t x, int n, int m)
{
    const int32_t* node = Trig_AtanFit;
    const int32_t* coef = Trig_AtanFit + TRIG_ATAN_NODES;
    // Brings the ratio to the scale of the nodes: at n = 16, 1.0 is 65536 and becomes 33554432.
    // This needs n to be at most 25.
    int32_t X = (int32_t)((uint32_t)x << (25 - n));
    int32_t p = coef[10];
    // Coefficient k belongs to the product of the distances to the nodes before it, so the loop
    // has to run downwards. In the last round node 0 and c0 are both 0, so an input of 0 gives
    // exactly 0. The sum is formed unsigned because signed overflow would be undefined.
    for (int k = 9; k >= 0; k--)
        p = (int32_t)((uint32_t)Trig_Mul25(p, X - node[k]) + (uint32_t)coef[k]);
    // p is degrees with 25 fraction bits (45 degrees = 0x5A000000).
    if (m < 25)
        return (int32_t)(((int64_t)p + (1 << (24 - m))) >> (25 - m));
    return (int32_t)((uint32_t)p << (m - 25));
}

int32_t Fixed_AtanDeg(int32_t x, int n, int m)
{
    uint32_t e = x < 0 ? 0u - (uint32_t)x : (uint32_t)x;
    // Only INT32_MIN has a magnitude above this limit; the clamp keeps the casts to int32_t below
    // positive.
    if (e > 0x7FFFFFFF)
        e = 0x7FFFFFFF;
    uint32_t one = 1u << n;
    int32_t r;
    // Above 1 the fit does not hold, so the reciprocal goes in. For 2.0 the core gets 0.5 and
    // returns about 26.57 degrees, and 90 minus that is about 63.43. A ratio of exactly 1 takes
    // the other branch without a division.
    if (e > one)
        r = Trig_DegreesOut(TRIG_DEG90_Q20, m) -
            Fixed_AtanCore(Fixed_DivBits((int32_t)one, (int32_t)e, n), n, m);
    else
        r = Fixed_AtanCore((int32_t)e, n, m);
    // Arctangent is odd, so the work is done on the magnitude and the sign is put back last.
    return x < 0 ? -r : r;
}

int32_t Fixed_Atan2Deg(int32_t y, int32_t x, int n, int m)
{
    // There is no quotient on the vertical axis, so the answer is chosen from the sign of y before
    // dividing.
    if (x == 0) {
        int32_t q = Trig_DegreesOut(TRIG_DEG90_Q20, m);
        return y >= 0 ? q : -q;
    }
    // A vector and its opposite have the same quotient, so r covers just the right half-plane,
    // -90..90 degrees. For positive x it is already the answer.
    int32_t r = Fixed_AtanDeg(Fixed_DivBits(y, x, n), n, m);
    if (x > 0)
        return r;
    // For negative x, half a turn moves r into the correct quadrant. With x and y both -1 the
    // quotient is 1, and 45 - 180 is -135; with x = -1 and y = 1 it is -45 + 180 = 135. A y of 0
    // counts as non-negative, so the negative x axis is 180.
    int32_t half = Trig_DegreesOut(TRIG_DEG180_Q20, m);
    return y < 0 ? r - half : r + half;
}
