// Vector, rectangle and matrix operations over 16.16 fixed point. Every
// product rounds through Fixed_MulRound; sums wrap in unsigned arithmetic
// as 32-bit values do on the device, so no input can overflow a signed
// type. Magnitudes of 0x80000000 are taken as 0x7FFFFFFF where an absolute
// value is needed.
#include "swf/geom.h"

#include "swf/fixed.h"
#include "swf/trig.h"

// Computes affine geometry on 32-bit values: vector lengths and scalings, rectangle combinations,
// and the building, joining, applying and inverting of matrices, with float counterparts of two
// matrix operations at the end. Larger operations are layered on smaller ones: a rectangle goes
// corner by corner through Matrix_TransformPoint, which adds the translation to
// Matrix_TransformVector's result, and line widths use that same vector transform followed by
// Vec_Length. Functions keep no state between calls and need no order of calls. Results are
// usually gathered in locals and stored last, which is what lets an output overlap an input.
static inline int32_t Geom_Add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static inline int32_t Geom_Sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
static inline int32_t Geom_Neg(int32_t a) { return (int32_t)(0u - (uint32_t)a); }
static inline uint32_t Geom_Abs(int32_t a) { return a < 0 ? 0u - (uint32_t)a : (uint32_t)a; }
static inline int32_t Geom_Min(int32_t a, int32_t b) { return a < b ? a : b; }
static inline int32_t Geom_Max(int32_t a, int32_t b) { return a > b ? a : b; }

// ---------------------------------------------------------------- vectors

int32_t Vec_Length(const Point* v)
{
    uint32_t ax = Geom_Abs(v->x);
    uint32_t ay = Geom_Abs(v->y);
    if (ax > 0x7FFFFFFF)
        ax = 0x7FFFFFFF;
    if (ay > 0x7FFFFFFF)
        ay = 0x7FFFFFFF;
    // The longer side becomes the divisor, so the ratio below stays within 0..1 and inside the
    // table's range.
    int32_t hi = (int32_t)(ax > ay ? ax : ay);
    int32_t lo = (int32_t)(ax > ay ? ay : ax);
    if (hi == 0)
        return 0;
    // sqrt(1 + t^2) for t = lo / hi in 0..1, interpolated over 1/64 steps;
    // s holds 30 fraction bits.
    uint32_t t = (uint32_t)Fixed_Div(lo, hi);
    // The top bits of t pick the table step and the low 10 bits are the weight within it. For (3,
    // 4), t is 0xC000, so i = 48 and f = 0, the factor is 1.25 and the length 5. When both sides
    // are equal, i is 64 and entry 65 is still read, with weight 0, so the table must reach that
    // far.
    uint32_t i = t >> 10;
    uint32_t f = t & 0x3FF;
    uint32_t s = (1024 - f) * Trig_LengthTable[i] + f * Trig_LengthTable[i + 1];
    // Dropping 14 of the 30 fraction bits leaves a 16.16 factor between 1 and sqrt 2.
    return Fixed_MulRound(hi, (int32_t)(s >> 14));
}

void Vec_Scale(const Point* v, int32_t s, Point* out)
{
    int32_t x = Fixed_MulRound(v->x, s);
    int32_t y = Fixed_MulRound(v->y, s);
    out->x = x;
    out->y = y;
}

void Vec_Lerp(const Point* p1, const Point* p0, int32_t t, Point* out)
{
    // Both ends are exact: at t = 0x10000 the product gives back the difference itself, so the sum
    // is p1 even if that difference wrapped. Note that p1 is the first parameter although t = 0
    // selects p0.
    int32_t x = Geom_Add(p0->x, Fixed_MulRound(Geom_Sub(p1->x, p0->x), t));
    int32_t y = Geom_Add(p0->y, Fixed_MulRound(Geom_Sub(p1->y, p0->y), t));
    out->x = x;
    out->y = y;
}

void Vec_FromPolar(int32_t radius, int32_t angle, const Point* centre, Point* out)
{
    int32_t x = Fixed_MulRound(radius, Fixed_CosDeg(angle, 16, 16));
    int32_t y = Fixed_MulRound(radius, Fixed_SinDeg(angle, 16, 16));
    if (centre) {
        x = Geom_Add(x, centre->x);
        y = Geom_Add(y, centre->y);
    }
    out->x = x;
    out->y = y;
}

void Vec_SetLength(Point* v, int32_t length)
{
    int32_t current = Vec_Length(v);
    // The test prevents a division by zero and also skips a length past 31 bits, which comes back
    // negative. Setting (3, 4) to length 10 gives the factor 10 / 5 = 2.0 and the vector (6, 8).
    if (current > 0)
        Vec_Scale(v, Fixed_Div(length, current), v);
}

// ------------------------------------------------------------- rectangles

void Rect_FromPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rect* out)
{
    // The two points may be any pair of opposite corners; sorting each axis establishes min <=
    // max.
    out->xmin = Geom_Min(x1, x2);
    out->xmax = Geom_Max(x1, x2);
    out->ymin = Geom_Min(y1, y2);
    out->ymax = Geom_Max(y1, y2);
}

void Rect_Inset(int32_t d, Rect* r)
{
    // An empty rect must not reach the arithmetic, because moving xmin off RECT_EMPTY would make
    // it count as a real rect.
    if (Rect_IsEmpty(r))
        return;
    r->xmin = Geom_Add(r->xmin, d);
    r->ymin = Geom_Add(r->ymin, d);
    r->xmax = Geom_Sub(r->xmax, d);
    r->ymax = Geom_Sub(r->ymax, d);
    // Edges that meet are kept, edges that cross make the rect empty: 0..10 inset by 5 becomes
    // 5..5, while inset by 6 it would be 6..4.
    if (r->xmax < r->xmin || r->ymax < r->ymin)
        Rect_SetEmpty(r);
}

// Midpoint by arithmetic shift of the sum, taken in 64 bits so that far
// coordinates do not wrap.
static int32_t Geom_Mid(int32_t a, int32_t b) { return (int32_t)(((int64_t)a + b) >> 1); }

void Rect_AnchorPoint(const Rect* r, int k, Point* out)
{
    int32_t x, y;
    switch (k) {
    case 0: x = r->xmin; y = r->ymax; break;
    case 1: x = r->xmax; y = r->ymax; break;
    case 2: x = r->xmax; y = r->ymin; break;
    case 3: x = r->xmin; y = r->ymin; break;
    case 4: x = Geom_Mid(r->xmin, r->xmax); y = r->ymax; break;
    case 5: x = r->xmax; y = Geom_Mid(r->ymin, r->ymax); break;
    case 6: x = Geom_Mid(r->xmin, r->xmax); y = r->ymin; break;
    case 7: x = r->xmin; y = Geom_Mid(r->ymin, r->ymax); break;
    default: x = Geom_Mid(r->xmin, r->xmax); y = Geom_Mid(r->ymin, r->ymax); break;
    }
    out->x = x;
    out->y = y;
}

void Rect_Union(const Rect* r1, const Rect* r2, Rect* out)
{
    // Empty inputs are handled before any minimum is taken, since RECT_EMPTY is the lowest 32-bit
    // value and would win as xmin. With both inputs empty or null the result is empty.
    if (Rect_IsEmpty(r1)) {
        if (r2)
            *out = *r2;
        else
            Rect_SetEmpty(out);
        return;
    }
    if (Rect_IsEmpty(r2)) {
        *out = *r1;
        return;
    }
    // Built in a local because out may be r1 or r2, whose fields are still being read.
    Rect u;
    u.xmin = Geom_Min(r1->xmin, r2->xmin);
    u.xmax = Geom_Max(r1->xmax, r2->xmax);
    u.ymin = Geom_Min(r1->ymin, r2->ymin);
    u.ymax = Geom_Max(r1->ymax, r2->ymax);
    *out = u;
}

void Rect_Intersect(const Rect* r1, const Rect* r2, Rect* out)
{
    if (Rect_IsEmpty(r1) || Rect_IsEmpty(r2)) {
        Rect_SetEmpty(out);
        return;
    }
    Rect s;
    s.xmin = Geom_Max(r1->xmin, r2->xmin);
    s.xmax = Geom_Min(r1->xmax, r2->xmax);
    s.ymin = Geom_Max(r1->ymin, r2->ymin);
    s.ymax = Geom_Min(r1->ymax, r2->ymax);
    // The strict comparison keeps rects that only touch: 0..10 with 10..20 leaves 10..10, but
    // 0..10 with 11..20 would leave 11..10 and becomes empty.
    if (s.xmax < s.xmin || s.ymax < s.ymin)
        Rect_SetEmpty(&s);
    *out = s;
}

bool Rect_Intersects(const Rect* r1, const Rect* r2)
{
    if (Rect_IsEmpty(r1) || Rect_IsEmpty(r2))
        return false;
    // For rects with ordered edges this is true exactly when Rect_Intersect would give a non-empty
    // result.
    return r2->xmax >= r1->xmin && r1->xmax >= r2->xmin && r2->ymax >= r1->ymin &&
           r1->ymax >= r2->ymin;
}

bool Rect_Overlaps(const Rect* r1, const Rect* r2)
{
    // A rect emptied by Rect_SetEmpty still gives false here, as no value is less than its xmax of
    // RECT_EMPTY.
    return r1->xmin < r2->xmax && r2->xmin < r1->xmax && r1->ymin < r2->ymax &&
           r2->ymin < r1->ymax;
}

static bool Geom_Near(int32_t a, int32_t b, int32_t tol)
{
    // The difference of two 32-bit values can need 33 bits, so it is taken in 64 bits; far-apart
    // values cannot wrap round and look close.
    int64_t d = (int64_t)a - b;
    return (d < 0 ? -d : d) <= tol;
}

bool Rect_NearlyEqual(const Rect* r1, const Rect* r2, int32_t tol)
{
    bool e1 = Rect_IsEmpty(r1);
    bool e2 = Rect_IsEmpty(r2);
    // Two empty rects are equal whatever their other fields hold, and an empty one never equals a
    // real one, however large tol is.
    if (e1 || e2)
        return e1 && e2;
    return Geom_Near(r1->xmin, r2->xmin, tol) && Geom_Near(r1->xmax, r2->xmax, tol) &&
           Geom_Near(r1->ymin, r2->ymin, tol) && Geom_Near(r1->ymax, r2->ymax, tol);
}

// --------------------------------------------------------------- matrices

void Matrix_Identity(Matrix* m)
{
    m->a = FIXED_ONE;
    m->b = 0;
    m->c = 0;
    m->d = FIXED_ONE;
    m->tx = 0;
    m->ty = 0;
}

void Matrix_SetTranslation(int32_t tx, int32_t ty, Matrix* m)
{
    Matrix_Identity(m);
    m->tx = tx;
    m->ty = ty;
}

void Matrix_SetScale(int32_t sx, int32_t sy, Matrix* m)
{
    m->a = sx;
    m->b = 0;
    m->c = 0;
    m->d = sy;
    m->tx = 0;
    m->ty = 0;
}

void Matrix_SetRotation(int32_t angle, Matrix* m)
{
    int32_t cs = Fixed_CosDeg(angle, 16, 16);
    int32_t sn = Fixed_SinDeg(angle, 16, 16);
    // With x' = a*x + c*y and y' = b*x + d*y, a quarter turn has a = 0, b = 1.0, c = -1.0, d = 0
    // and takes (10, 0) to (0, 10).
    m->a = cs;
    m->b = sn;
    m->c = Geom_Neg(sn);
    m->d = cs;
    m->tx = 0;
    m->ty = 0;
}

void Matrix_SetRotationAbout(int32_t angle, int32_t px, int32_t py, Matrix* m)
{
    Matrix_SetRotation(angle, m);
    int32_t cs = m->a;
    int32_t sn = m->b;
    // The translation is the pivot minus its rotated image. It uses the same rounded products as
    // Matrix_TransformPoint, so the pivot maps back to itself exactly. A quarter turn about (10,
    // 0) rotates the pivot to (0, 10), giving a translation of (10, -10).
    m->tx = Geom_Sub(Geom_Sub(px, Fixed_MulRound(px, cs)), Fixed_MulRound(Geom_Neg(sn), py));
    m->ty = Geom_Sub(Geom_Sub(py, Fixed_MulRound(px, sn)), Fixed_MulRound(cs, py));
}

void Matrix_TransformVector(const Matrix* m, const Point* p, Point* out)
{
    // Both coordinates are read before anything is stored, so out may be p.
    int32_t x = p->x;
    int32_t y = p->y;
    int32_t nx = Fixed_MulRound(m->a, x);
    int32_t ny = Fixed_MulRound(m->d, y);
    // Skipping a zero skew only saves a multiply; the rounded product would be 0 anyway.
    if (m->c)
        nx = Geom_Add(nx, Fixed_MulRound(m->c, y));
    if (m->b)
        ny = Geom_Add(ny, Fixed_MulRound(m->b, x));
    out->x = nx;
    out->y = ny;
}

void Matrix_TransformPoint(const Matrix* m, const Point* p, Point* out)
{
    Point v;
    Matrix_TransformVector(m, p, &v);
    out->x = Geom_Add(v.x, m->tx);
    out->y = Geom_Add(v.y, m->ty);
}

// One coordinate of the checked transform: diag * own + t, then
// + skew * other when skew is set. At the first saturation the clamped
// value is stored and reported.
static bool Geom_CheckedCoord(int32_t diag, int32_t own, int32_t t, int32_t skew, int32_t other,
                              int32_t* out)
{
    int32_t v, prod;
    // The order of the terms matters: a sum that leaves the 32-bit range once t is added is
    // reported, even when the skew term would have brought it back. The short-circuit leaves the
    // clamped value of the failing step in v.
    if (Fixed_MulChecked(diag, own, &v) || Fixed_AddChecked(v, t, &v)) {
        *out = v;
        return true;
    }
    if (skew != 0) {
        if (Fixed_MulChecked(skew, other, &prod)) {
            *out = prod;  // the clamped product is the value in hand
            return true;
        }
        if (Fixed_AddChecked(v, prod, &v)) {
            *out = v;
            return true;
        }
    }
    *out = v;
    return false;
}

bool Matrix_TransformPointChecked(const Matrix* m, const Point* p, Point* out)
{
    int32_t x = p->x;
    int32_t y = p->y;
    int32_t nx, ny;
    // An overflow in x ends the work before y is computed, so y is stored as 0. An overflow in y,
    // below, leaves a valid x.
    if (Geom_CheckedCoord(m->a, x, m->tx, m->c, y, &nx)) {
        out->x = nx;
        out->y = 0;
        return true;
    }
    bool over = Geom_CheckedCoord(m->d, y, m->ty, m->b, x, &ny);
    out->x = nx;
    out->y = ny;
    return over;
}

static void Geom_Extend(Rect* r, const Point* p)
{
    if (p->x < r->xmin)
        r->xmin = p->x;
    if (p->x > r->xmax)
        r->xmax = p->x;
    if (p->y < r->ymin)
        r->ymin = p->y;
    if (p->y > r->ymax)
        r->ymax = p->y;
}

void Matrix_TransformRect(const Matrix* m, const Rect* r, Rect* out)
{
    if (Rect_IsEmpty(r)) {
        Rect_SetEmpty(out);
        return;
    }
    // The source is copied and the box kept local, so out may be r.
    Rect src = *r;
    Point p = {src.xmin, src.ymin};
    Point q;
    Matrix_TransformPoint(m, &p, &q);
    Rect box = {q.x, q.x, q.y, q.y};
    // Without skew two opposite corners are enough, and extending the box in both directions
    // handles negative scales that swap the edges.
    p.x = src.xmax;
    p.y = src.ymax;
    Matrix_TransformPoint(m, &p, &q);
    Geom_Extend(&box, &q);
    // With skew the other two corners can be the extremes. A 10 by 10 square at the origin turned
    // by 45 degrees has its first two corners at about (0, 0) and (0, 14), a box without width;
    // the others, near (7, 7) and (-7, 7), supply it.
    if (m->b != 0 || m->c != 0) {
        p.x = src.xmax;
        p.y = src.ymin;
        Matrix_TransformPoint(m, &p, &q);
        Geom_Extend(&box, &q);
        p.x = src.xmin;
        p.y = src.ymax;
        Matrix_TransformPoint(m, &p, &q);
        Geom_Extend(&box, &q);
    }
    *out = box;
}

int32_t Matrix_ScaleLength(const Matrix* m, int32_t len)
{
    // Sending a diagonal through the matrix averages the two scales: without skew the factor is
    // sqrt((a^2 + d^2) / 2). For len 10 at scale 2.0 the vector is (20, 20), its length 28, and
    // the result 20.
    Point v = {len, len};
    Matrix_TransformVector(m, &v, &v);
    // The diagonal (len, len) has length len * sqrt 2: 46341/65536 ~ 1/sqrt 2.
    int32_t result = Fixed_MulRound(Vec_Length(&v), 46341);
    // Thin lines must not vanish when scaled down: a width of 20 at scale 0.01 rounds to 0 and is
    // raised to 1.
    if (len > 0 && result < 1)
        result = 1;
    return result;
}

void Matrix_Scale(const Matrix* m, int32_t s, Matrix* out)
{
    Matrix r;
    r.a = Fixed_MulRound(m->a, s);
    r.b = m->b ? Fixed_MulRound(m->b, s) : 0;
    r.c = m->c ? Fixed_MulRound(m->c, s) : 0;
    r.d = Fixed_MulRound(m->d, s);
    // The translation is scaled too, so the result acts like m followed by a uniform scale about
    // the origin.
    r.tx = Fixed_MulRound(m->tx, s);
    r.ty = Fixed_MulRound(m->ty, s);
    *out = r;
}

void Matrix_Concat(const Matrix* first, const Matrix* second, Matrix* out)
{
    // Copies let out be either input.
    Matrix m1 = *first;
    Matrix m2 = *second;
    Matrix r;
    // The OR is zero only when all four skews are zero. The products left out in that case are
    // zero, so the short form gives the same matrix as the full one.
    if ((m1.b | m1.c | m2.b | m2.c) == 0) {
        r.a = Fixed_MulRound(m1.a, m2.a);
        r.b = 0;
        r.c = 0;
        r.d = Fixed_MulRound(m1.d, m2.d);
        r.tx = Geom_Add(Fixed_MulRound(m1.tx, m2.a), m2.tx);
        r.ty = Geom_Add(Fixed_MulRound(m1.ty, m2.d), m2.ty);
    } else {
        r.a = Geom_Add(Fixed_MulRound(m1.a, m2.a), Fixed_MulRound(m1.b, m2.c));
        r.b = Geom_Add(Fixed_MulRound(m1.a, m2.b), Fixed_MulRound(m1.b, m2.d));
        r.c = Geom_Add(Fixed_MulRound(m1.c, m2.a), Fixed_MulRound(m1.d, m2.c));
        r.d = Geom_Add(Fixed_MulRound(m1.c, m2.b), Fixed_MulRound(m1.d, m2.d));
        // The first translation passes through the second matrix before the second translation is
        // added. Moving by 10 and then scaling by 2.0 gives tx = 20; scaling first gives tx = 10.
        r.tx = Geom_Add(Geom_Add(Fixed_MulRound(m1.tx, m2.a), Fixed_MulRound(m1.ty, m2.c)), m2.tx);
        r.ty = Geom_Add(Geom_Add(Fixed_MulRound(m1.tx, m2.b), Fixed_MulRound(m1.ty, m2.d)), m2.ty);
    }
    *out = r;
}

// v * 2^s, or v / 2^-s (arithmetic) for negative s.
static int32_t Geom_Shift(int32_t v, int s)
{
    if (s >= 0)
        return (int32_t)((uint32_t)v << s);
    return v >> -s;
}

// round(p / 2^g) for g > 0, half up.
static int64_t Geom_RoundShift(int64_t p, int g) { return (p + ((int64_t)1 << (g - 1))) >> g; }

void Matrix_Invert(const Matrix* m, Matrix* out)
{
    Matrix src = *m;
    Matrix r;
    // Without skew each axis inverts on its own. With a = 2.0 and tx = 100 the inverse has a = 0.5
    // and tx = -50, so 120 goes back to 10.
    if (src.b == 0 && src.c == 0) {
        r.b = 0;
        r.c = 0;
        if (src.a != 0 && src.d != 0) {
            r.a = Fixed_Div(FIXED_ONE, src.a);
            r.d = Fixed_Div(FIXED_ONE, src.d);
            r.tx = Geom_Neg(Fixed_MulRound(r.a, src.tx));
            r.ty = Geom_Neg(Fixed_MulRound(r.d, src.ty));
        } else {
            // One zero scale is enough to zero the whole matrix, which then sends every point to
            // the origin.
            r.a = r.d = r.tx = r.ty = 0;
        }
        *out = r;
        return;
    }

    // Normalise so that the determinant keeps its significant bits whatever
    // the scale: f is how far the largest element is below 2^29.
    uint32_t mag = Geom_Abs(src.a) | Geom_Abs(src.b) | Geom_Abs(src.c) | Geom_Abs(src.d);
    // The OR has the same top bit as the largest magnitude, which is all the loops need. It cannot
    // be zero, because b or c is non-zero here, so both loops end.
    int f = 0;
    while (mag < 0x1000000) {
        mag <<= 6;
        f += 6;
    }
    while (mag < 0x20000000) {
        mag <<= 1;
        f += 1;
    }
    // g is how many low bits the 64-bit products must lose to fit the determinant into 32 bits. If
    // the largest element is 1.0 (2^16), then f = 13 and g = 6, and a product of 2^32 becomes
    // 2^26.
    int g = 2 * (16 - f);
    int32_t det;
    if (g > 0) {
        int64_t ad = Geom_RoundShift((int64_t)src.a * src.d, g);
        int64_t bc = Geom_RoundShift((int64_t)src.b * src.c, g);
        det = (int32_t)(uint32_t)(uint64_t)(ad - bc);
    } else {
        // With f at 16 or more the elements are below 2^14, so the 32-bit products are exact and
        // need no shift.
        g = 0;
        det = (int32_t)((uint32_t)src.a * (uint32_t)src.d - (uint32_t)src.b * (uint32_t)src.c);
    }
    // This also catches a determinant that only became zero by rounding, and keeps the divisions
    // below from saturating.
    if (det == 0) {
        Matrix_Identity(out);
        return;
    }
    // The determinant has 32 - g fraction bits, so the 16-bit elements are shifted by 16 - g to
    // match before dividing. With g = 6, 1.0 becomes 2^26, and 2^26 / 2^26 gives 1.0. For large
    // elements s is negative and the shift goes right.
    int s = 16 - g;
    r.a = Fixed_Div(Geom_Shift(src.d, s), det);
    r.b = Geom_Neg(Fixed_Div(Geom_Shift(src.b, s), det));
    r.c = Geom_Neg(Fixed_Div(Geom_Shift(src.c, s), det));
    r.d = Fixed_Div(Geom_Shift(src.a, s), det);
    Point t = {src.tx, src.ty};
    // The inverse translation is the old one sent through the inverted elements and negated. r.tx
    // and r.ty are not set yet, which is fine because the vector transform does not read them.
    Matrix_TransformVector(&r, &t, &t);
    r.tx = Geom_Neg(t.x);
    r.ty = Geom_Neg(t.y);
    *out = r;
}

bool Matrix_NearlyEqual(const Matrix* m1, const Matrix* m2, int32_t tol)
{
    // One tolerance serves two units: 16 means 16/65536 for a to d but 16 whole coordinate units
    // for tx and ty.
    return Geom_Near(m1->a, m2->a, tol) && Geom_Near(m1->b, m2->b, tol) &&
           Geom_Near(m1->c, m2->c, tol) && Geom_Near(m1->d, m2->d, tol) &&
           Geom_Near(m1->tx, m2->tx, tol) && Geom_Near(m1->ty, m2->ty, tol);
}

int32_t Matrix_Decompose(const Matrix* m, Point* scales, int32_t* rotation)
{
    Point col0 = {m->a, m->b};
    Point col1 = {m->c, m->d};
    int32_t rot = Fixed_Atan2Deg(m->b, m->a, 16, 16);
    if (scales) {
        // Lengths do not show a mirrored axis, so scales and rotation alone cannot always rebuild
        // the matrix.
        scales->x = Vec_Length(&col0);
        scales->y = Vec_Length(&col1);
    }
    if (rotation)
        *rotation = rot;
    return rot;
}

bool Matrix_IsAxisAligned(const Matrix* m)
{
    // A skew of 16 is 1/4096, a drift of one unit over 4096. Mirrored matrices and quarter turns
    // are rejected because a and d must be positive.
    return Geom_Abs(m->b) <= 16 && Geom_Abs(m->c) <= 16 && m->a > 0 && m->d > 0;
}

// ------------------------------------------------------------ float forms

void Matrix_TransformPointFloat(const MatrixF* mf, const PointF* p, PointF* out)
{
    float x = p->x;
    float y = p->y;
    out->x = mf->a * x + mf->c * y + mf->tx;
    out->y = mf->b * x + mf->d * y + mf->ty;
}

void Matrix_InvertFloat(const MatrixF* mf, MatrixF* out)
{
    MatrixF src = *mf;
    MatrixF r;
    // The cases match Matrix_Invert: singular with skew gives the identity, singular without skew
    // gives zeros. No normalising step is used, as floats carry their own exponent.
    if (src.b != 0.0f || src.c != 0.0f) {
        float det = src.a * src.d - src.b * src.c;
        if (det == 0.0f) {
            r.a = 1.0f;
            r.b = r.c = 0.0f;
            r.d = 1.0f;
            r.tx = r.ty = 0.0f;
        } else {
            r.a = src.d / det;
            r.b = -src.b / det;
            r.c = -src.c / det;
            r.d = src.a / det;
            // These use the inverted elements just computed, so they must come after r.a to r.d.
            r.tx = -(r.a * src.tx + r.c * src.ty);
            r.ty = -(r.b * src.tx + r.d * src.ty);
        }
    } else {
        r.b = r.c = 0.0f;
        if (src.a != 0.0f && src.d != 0.0f) {
            r.a = 1.0f / src.a;
            r.d = 1.0f / src.d;
            r.tx = -r.a * src.tx;
            r.ty = -r.d * src.ty;
        } else {
            r.a = r.d = r.tx = r.ty = 0.0f;
        }
    }
    *out = r;
}
