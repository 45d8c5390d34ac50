// Table-driven trigonometry in fixed-point degrees. Angles carry n input
// fraction bits (n <= 20; the engine uses 16) and results m output fraction
// bits (m <= 23; the engine uses 16).
#ifndef LUMARIND_SWF_TRIG_H
#define LUMARIND_SWF_TRIG_H

#include <stdint.h>

enum {
    TRIG_SINE_ENTRIES = 512,     // sin(i/4 degrees) * 2^31, i = 0..511
    TRIG_LENGTH_ENTRIES = 66,    // sqrt(1 + (i/64)^2) * 2^20, last repeated
    TRIG_ATAN_NODES = 11,
};

// Constant tables (read-only engine data).
extern const uint32_t Trig_SineTable[TRIG_SINE_ENTRIES];
extern const uint32_t Trig_LengthTable[TRIG_LENGTH_ENTRIES];
// Eleven nodes x0..x10 followed by eleven Newton coefficients c0..c10, all
// with 25 fraction bits; the fit is arctan in degrees over 0..1.
extern const int32_t Trig_AtanFit[2 * TRIG_ATAN_NODES];

// Sine and cosine of an angle in degrees (any value; reduced mod 360).
int32_t Fixed_SinDeg(int32_t angle, int n, int m);
int32_t Fixed_CosDeg(int32_t angle, int n, int m);

// Sine of an angle already folded into 0..90 degrees.
int32_t Fixed_InterpolateSine(int32_t angle, int n, int m);

// Arctangent in degrees of a ratio with n fraction bits.
int32_t Fixed_AtanDeg(int32_t x, int n, int m);

// Arctangent in degrees of a ratio in 0..1.
int32_t Fixed_AtanCore(int32_t x, int n, int m);

// Angle of the vector (x, y) in degrees, -180..180; (0, 0) gives +90.
int32_t Fixed_Atan2Deg(int32_t y, int32_t x, int n, int m);

#endif
