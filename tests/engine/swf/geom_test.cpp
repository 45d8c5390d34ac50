// Vectors, rectangles and matrices: exact cases for the rules callers rely
// on (emptiness, edge inclusion, singular inverses, saturation), and sweeps
// of length and inversion against plain floating-point references.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "swf/fixed.h"
#include "swf/geom.h"

namespace {

// Checks integer points and rectangles against 16.16 matrices, scale factors and degree angles.
// Each test builds its input by hand or from a seeded generator, calls the geometry functions
// through pointers and compares the outputs field by field. Results are compared exactly where the
// arithmetic is exact, and within a tolerance where tables, division or several roundings come in.
// Several calls pass the same object as input and output, so later assertions in those tests work
// on the overwritten value and their order matters.
const int32_t kOne = 0x10000;
const int32_t kDeg = 0x10000;

// Both x edges come first, then both y edges, unlike Rect_FromPoints, which takes its arguments
// point by point.
Rect R(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) { return Rect{xmin, xmax, ymin, ymax}; }
// The elements act as x' = a*x + c*y + tx and y' = b*x + d*y + ty, so b feeds y and c feeds x. The
// scale and skew elements are 16.16, the translation is in whole coordinate units.
Matrix M(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty)
{
    return Matrix{a, b, c, d, tx, ty};
}

void ExpectRect(const Rect& want, const Rect& got, const char* what)
{
    EXPECT_EQ(want.xmin, got.xmin) << what;
    EXPECT_EQ(want.xmax, got.xmax) << what;
    EXPECT_EQ(want.ymin, got.ymin) << what;
    EXPECT_EQ(want.ymax, got.ymax) << what;
}

// Stricter than Rect_IsEmpty: all four edges must hold RECT_EMPTY, so a result with one leftover
// coordinate fails.
void ExpectEmpty(const Rect& r, const char* what)
{
    ExpectRect(R(RECT_EMPTY, RECT_EMPTY, RECT_EMPTY, RECT_EMPTY), r, what);
}

// ---------------------------------------------------------------- vectors

struct LengthCase {
    int32_t x, y, expect;
};

// The table stores sqrt(1 + t^2) for t from 0 to 1, so the length is the larger magnitude times
// the entry for the ratio of the smaller to it. For two magnitudes of 2^31 - 1 the ratio comes out
// as 0 and the length as 2^31 - 1; the true diagonal would not fit in 32 bits.
TEST(GeomVec, LengthExactCases)
{
    const LengthCase cases[] = {
        {3, 4, 5},
        {-3, 4, 5},
        {0, 0, 0},
        {0, -9, 9},
        {300, 400, 500},
        {20, 20, 28},                    // 28.28: the table's sqrt 2 rounds down
        {INT32_MIN, 0, 0x7FFFFFFF},      // |-2^31| is taken as 2^31 - 1
        {0, INT32_MIN, 0x7FFFFFFF},
        {INT32_MIN, INT32_MIN, 0x7FFFFFFF},  // a divisor of 2^31 - 1 gives ratio 0
    };
    for (const LengthCase& c : cases) {
        Point v = {c.x, c.y};
        EXPECT_EQ(c.expect, Vec_Length(&v)) << c.x << ", " << c.y;
    }
}

TEST(GeomVec, LengthWithinTheTablesPrecisionOfHypot)
{
    // Linear interpolation of sqrt(1 + t^2) over 1/64 steps is good to about
    // 3e-5 relative; the ratio's 16-bit quantisation adds less than that.
    std::mt19937 rng(11);
    for (int i = 0; i < 100000; i++) {
        // The shift is at least 2, which keeps each magnitude below 2^30 and the diagonal below
        // about 1.52e9, inside the positive range. The varying shift gives short and long vectors
        // equal weight.
        int32_t x = (int32_t)(rng() >> (2 + rng() % 30)) * ((rng() & 1) ? -1 : 1);
        int32_t y = (int32_t)(rng() >> (2 + rng() % 30)) * ((rng() & 1) ? -1 : 1);
        Point v = {x, y};
        double exact = hypot((double)x, (double)y);
        // The relative part covers the table and the ratio, the extra 1.0 covers rounding to an
        // integer, which dominates for short vectors: at length 1000 the allowance is 1.05.
        ASSERT_NEAR(exact, Vec_Length(&v), exact * 5e-5 + 1.0) << x << ", " << y;
    }
}

TEST(GeomVec, ScaleLerpPolarAndSetLength)
{
    Point p0 = {10, -20}, p1 = {30, 40}, out;
    // The end point is the first argument and the start point the second, so a factor of 0 gives
    // p0 and 1.0 gives p1. Halfway, x is (10 + 30) / 2 = 20 and y is (-20 + 40) / 2 = 10.
    Vec_Lerp(&p1, &p0, 0, &out);
    EXPECT_EQ(10, out.x);
    EXPECT_EQ(-20, out.y);
    Vec_Lerp(&p1, &p0, kOne, &out);
    EXPECT_EQ(30, out.x);
    EXPECT_EQ(40, out.y);
    Vec_Lerp(&p1, &p0, kOne / 2, &out);
    EXPECT_EQ(20, out.x);
    EXPECT_EQ(10, out.y);

    Point centre = {5, 5};
    // The offset at 90 degrees is (0, 100), added to the centre (5, 5). A null centre, as in the
    // next call, stands for the origin.
    Vec_FromPolar(100, 90 * kDeg, &centre, &out);
    EXPECT_EQ(5, out.x);
    EXPECT_EQ(105, out.y);
    Vec_FromPolar(100, 180 * kDeg, nullptr, &out);
    EXPECT_EQ(-100, out.x);
    EXPECT_EQ(0, out.y);

    Point v = {3, 4};
    // The length is 5, so both coordinates are scaled by 10 / 5 = 2. The zero vector below has no
    // direction to stretch and has to stay zero.
    Vec_SetLength(&v, 10);
    EXPECT_EQ(6, v.x);
    EXPECT_EQ(8, v.y);
    Point zero = {0, 0};
    Vec_SetLength(&zero, 10);
    EXPECT_EQ(0, zero.x);
    EXPECT_EQ(0, zero.y);

    Point s = {3, -5};
    Vec_Scale(&s, kOne + kOne / 2, &s);  // in place
    EXPECT_EQ(5, s.x);                   // 4.5 rounds up
    EXPECT_EQ(-7, s.y);                  // -7.5 rounds up
}

// ------------------------------------------------------------- rectangles

TEST(GeomRect, EmptyRectsAndNullPointers)
{
    Rect e;
    Rect_SetEmpty(&e);
    Rect r = R(0, 10, 0, 20), out;

    // An empty or null rectangle adds nothing to a union. If RECT_EMPTY were treated as an
    // ordinary coordinate here, it would end up as an edge of the result.
    Rect_Union(&e, &r, &out);
    ExpectRect(r, out, "union(empty, r)");
    Rect_Union(&r, nullptr, &out);
    ExpectRect(r, out, "union(r, null)");
    Rect_Union(nullptr, &e, &out);
    EXPECT_TRUE(Rect_IsEmpty(&out));

    // For intersection the rule is the opposite: one empty or null operand, on either side, makes
    // the whole result empty.
    Rect_Intersect(&r, &e, &out);
    ExpectEmpty(out, "intersect(r, empty)");
    Rect_Intersect(nullptr, &r, &out);
    ExpectEmpty(out, "intersect(null, r)");
    EXPECT_FALSE(Rect_Intersects(&e, &r));
    EXPECT_FALSE(Rect_Intersects(&r, &e));
    EXPECT_FALSE(Rect_Intersects(nullptr, &r));

    // The marker value has to survive: moving the edges by 3 would turn the empty rectangle into
    // one that no longer reads as empty.
    Rect_Inset(3, &e);
    ExpectEmpty(e, "inset(empty)");
    // Nothing to compare here; the check is that a null rectangle is accepted and the call
    // returns.
    Rect_Inset(3, nullptr);

    Matrix id;
    Matrix_Identity(&id);
    Matrix_TransformRect(&id, &e, &out);
    ExpectEmpty(out, "transform(empty)");
    Matrix_TransformRect(&id, nullptr, &out);
    ExpectEmpty(out, "transform(null)");
}

TEST(GeomRect, TouchingRectsIntersectButDoNotOverlap)
{
    Rect a = R(0, 10, 0, 10), b = R(10, 20, 0, 10), out;
    // The x range runs from max(0, 10) to min(10, 20), that is 10 to 10. Zero width is still a
    // valid rectangle, distinct from the empty one; Rect_Intersects counts the shared edge,
    // Rect_Overlaps does not.
    Rect_Intersect(&a, &b, &out);
    ExpectRect(R(10, 10, 0, 10), out, "zero-width intersection");
    EXPECT_TRUE(Rect_Intersects(&a, &b));
    EXPECT_FALSE(Rect_Overlaps(&a, &b));

    // One unit of gap is enough: the left edge would be 11 and the right edge 10, and crossed
    // edges give the empty rectangle.
    Rect c = R(11, 20, 0, 10);
    Rect_Intersect(&a, &c, &out);
    ExpectEmpty(out, "disjoint");
    EXPECT_FALSE(Rect_Intersects(&a, &c));

    Rect d = R(5, 15, 5, 15);
    EXPECT_TRUE(Rect_Overlaps(&a, &d));
    Rect_Intersect(&a, &d, &a);  // in place
    ExpectRect(R(5, 10, 5, 10), a, "overlap in place");
    // Here a is already the 5 to 10 square left by the intersection above, which is why the union
    // starts at x = 5 and not at 0.
    Rect_Union(&a, &c, &a);
    ExpectRect(R(5, 20, 0, 10), a, "union in place");
}

TEST(GeomRect, InsetFromPointsAndNearlyEqual)
{
    Rect r = R(0, 10, 0, 30);
    Rect_Inset(2, &r);
    ExpectRect(R(2, 8, 2, 28), r, "inset 2");
    Rect_Inset(-2, &r);
    ExpectRect(R(0, 10, 0, 30), r, "inset -2 grows");
    Rect_Inset(5, &r);
    ExpectRect(R(5, 5, 5, 25), r, "inset to zero width");
    // The x edges would cross at 6 and 4. The y edges, 6 and 24, would still be in order, yet the
    // whole rectangle becomes empty.
    Rect_Inset(1, &r);
    ExpectEmpty(r, "inset past half the width");

    // The points (7, -3) and (-2, 9) are neither lower-left nor upper-right corners; each axis is
    // sorted separately.
    Rect_FromPoints(7, -3, -2, 9, &r);
    ExpectRect(R(-2, 7, -3, 9), r, "from points");

    Rect e1, e2;
    Rect_SetEmpty(&e1);
    Rect_SetEmpty(&e2);
    Rect a = R(0, 10, 0, 10), b = R(1, 11, -1, 9);
    // Every edge differs by exactly 1, so this pins the tolerance as inclusive.
    EXPECT_TRUE(Rect_NearlyEqual(&a, &b, 1));
    EXPECT_FALSE(Rect_NearlyEqual(&a, &b, 0));
    EXPECT_TRUE(Rect_NearlyEqual(&e1, &e2, 0));
    // Null counts as empty and two empties are equal, but an empty and a real rectangle differ
    // whatever the tolerance.
    EXPECT_TRUE(Rect_NearlyEqual(nullptr, &e2, 0));
    EXPECT_FALSE(Rect_NearlyEqual(&a, &e1, 1000));
    // The xmin values lie 2^32 - 2 apart, which would read as -2 if cut to 32 bits.
    Rect far1 = R(INT32_MIN + 1, INT32_MAX, 0, 0), far2 = R(INT32_MAX, INT32_MAX, 0, 0);
    EXPECT_FALSE(Rect_NearlyEqual(&far1, &far2, 1));  // no wrap in the difference
}

TEST(GeomRect, AnchorPoints)
{
    const Rect r = R(-10, 21, 4, 9);
    // Indices 0 to 3 are the corners, starting at (xmin, ymax) and going by way of (xmax, ymax); 4
    // to 7 are the edge middles, starting on ymax; 8 is the centre, and so is the out-of-range -1.
    // Middles round down: (-10 + 21) / 2 gives 5 and (4 + 9) / 2 gives 6.
    const Point expect[] = {{-10, 9}, {21, 9}, {21, 4}, {-10, 4}, {5, 9},
                            {21, 6},  {5, 4},  {-10, 6}, {5, 6}, {5, 6}};
    const int ks[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1};
    for (int i = 0; i < 10; i++) {
        Point p;
        Rect_AnchorPoint(&r, ks[i], &p);
        EXPECT_EQ(expect[i].x, p.x) << "k=" << ks[i];
        EXPECT_EQ(expect[i].y, p.y) << "k=" << ks[i];
    }
    Rect wide = R(INT32_MAX - 2, INT32_MAX, -7, -4);
    Point p;
    Rect_AnchorPoint(&wide, 8, &p);
    EXPECT_EQ(INT32_MAX - 1, p.x);  // the sum does not wrap
    EXPECT_EQ(-6, p.y);             // arithmetic shift: floor of -5.5
}

// --------------------------------------------------------------- matrices

TEST(GeomMatrix, InvertExactCases)
{
    struct Case {
        const char* what;
        Matrix m, expect;
        int32_t tol;
    };
    Matrix rot30, rotm30, id;
    Matrix_SetRotation(30 * kDeg, &rot30);
    Matrix_SetRotation(-30 * kDeg, &rotm30);
    Matrix_Identity(&id);
    // The inverse translation is the old one taken through the inverse scale and negated: -10 *
    // 0.5 = -5 and -10 * 2 = -20. The two singular cases differ: without skew the result is all
    // zeros, even where d alone could be inverted, while with skew (1 * 4 - 2 * 2 = 0) it is the
    // identity.
    const Case cases[] = {
        {"scale 2, 0.5 with translation", M(2 * kOne, 0, 0, kOne / 2, 10, 10),
         M(kOne / 2, 0, 0, 2 * kOne, -5, -20), 0},
        {"singular without skew", M(0, 0, 0, kOne, 10, 10), M(0, 0, 0, 0, 0, 0), 0},
        {"singular with skew", M(kOne, 2 * kOne, 2 * kOne, 4 * kOne, 10, 10), id, 0},
        {"rotation by 30", rot30, rotm30, 2},
        {"identity", id, id, 0},
        // 1/65536 scale: the reciprocal saturates instead of wrapping to 0.
        {"tiny scale", M(1, 0, 0, kOne, 0, 0), M(0x7FFFFFFF, 0, 0, kOne, 0, 0), 0},
    };
    for (const Case& c : cases) {
        Matrix out;
        Matrix_Invert(&c.m, &out);
        EXPECT_TRUE(Matrix_NearlyEqual(&c.expect, &out, c.tol))
            << c.what << ": " << out.a << " " << out.b << " " << out.c << " " << out.d << " "
            << out.tx << " " << out.ty;
    }
}

// Random skewed matrices of every scale from 1/16 to 4096: the product with
// the inverse is the identity to within the inverse's 16-bit precision,
// which is relative to the largest element of the matrix.
TEST(GeomMatrix, ConcatWithInverseIsNearIdentity)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int tested = 0;
    for (int i = 0; i < 20000; i++) {
        double scale = pow(2.0, -4 + 16 * (rng() / 4294967296.0));
        double a = unit(rng) * scale, b = unit(rng) * scale, c = unit(rng) * scale,
               d = unit(rng) * scale;
        double det = a * d - b * c;
        double big = fmax(fmax(fabs(a), fabs(b)), fmax(fabs(c), fabs(d)));
        if (fabs(det) < 0.25 * big * big)  // keep away from singular
            continue;
        Matrix m = M((int32_t)lround(a * kOne), (int32_t)lround(b * kOne),
                     (int32_t)lround(c * kOne), (int32_t)lround(d * kOne),
                     (int32_t)(rng() % 20001) - 10000, (int32_t)(rng() % 20001) - 10000);
        Matrix inv, prod, id;
        Matrix_Invert(&m, &inv);
        Matrix_Concat(&m, &inv, &prod);
        Matrix_Identity(&id);
        // The inverse's elements are near 1/big and carry half a unit of
        // error each; the product scales that error by big.
        int32_t tol = (int32_t)(big * 2) + 4;
        // With elements near 1 the tolerance is about 6 units; at 4096 it is 8196, an eighth of
        // 1.0.
        ASSERT_TRUE(Matrix_NearlyEqual(&id, &prod, tol))
            << "m " << m.a << " " << m.b << " " << m.c << " " << m.d << " -> " << prod.a << " "
            << prod.b << " " << prod.c << " " << prod.d << " " << prod.tx << " " << prod.ty;
        tested++;
    }
    // The singularity filter skips candidates silently, so this makes sure that enough of the
    // 20000 were really inverted.
    EXPECT_GT(tested, 5000);
}

TEST(GeomMatrix, ConcatOrderAndIdentity)
{
    Matrix t, s, out, id;
    Matrix_SetTranslation(10, 0, &t);
    Matrix_SetScale(2 * kOne, 2 * kOne, &s);
    // The first argument is applied first: (0 + 10) * 2 = 20. The other order would give 10.
    Matrix_Concat(&t, &s, &out);
    Point p = {0, 0};
    Matrix_TransformPoint(&out, &p, &p);
    EXPECT_EQ(20, p.x);  // translate first, then scale
    EXPECT_EQ(0, p.y);

    // All six elements are distinct and nonzero, so a swapped or dropped element shows up.
    Matrix skew = M(kOne, 0x4000, -0x2000, 3 * kOne, 7, -9);
    Matrix_Identity(&id);
    Matrix_Concat(&skew, &id, &out);
    EXPECT_TRUE(Matrix_NearlyEqual(&skew, &out, 0));
    Matrix_Concat(&id, &skew, &out);
    EXPECT_TRUE(Matrix_NearlyEqual(&skew, &out, 0));

    // Concatenation equals transforming by one matrix, then the other.
    Matrix r;
    Matrix_SetRotation(37 * kDeg, &r);
    Matrix_Concat(&skew, &r, &out);
    Point q = {1000, -300}, once, twice;
    Matrix_TransformPoint(&out, &q, &once);
    Matrix_TransformPoint(&skew, &q, &twice);
    Matrix_TransformPoint(&r, &twice, &twice);
    // The two paths round differently: one rounds the combined matrix and then the point once, the
    // other rounds the point after each matrix.
    EXPECT_NEAR(twice.x, once.x, 2);
    EXPECT_NEAR(twice.y, once.y, 2);

    // out may alias either input.
    Matrix a = skew;
    // Writing a while it is still being read would spoil later elements. The reference is out,
    // computed above from the same inputs into separate storage.
    Matrix_Concat(&a, &r, &a);
    EXPECT_TRUE(Matrix_NearlyEqual(&out, &a, 0));
}

TEST(GeomMatrix, TransformRectCoversAllFourCornersWhenSkewed)
{
    Matrix rot45;
    Matrix_SetRotation(45 * kDeg, &rot45);
    Rect r = R(0, 10, 0, 10), out;
    // The corners land near (0, 0), (7, 7), (-7, 7) and (0, 14). Taking only the corners (0, 0)
    // and (10, 10) would give a box of zero width.
    Matrix_TransformRect(&rot45, &r, &out);
    ExpectRect(R(-7, 7, 0, 14), out, "rotated 45");

    Matrix flip = M(-kOne, 0, 0, 2 * kOne, 100, 0);
    // The mirrored edges arrive swapped, x = 0 going to 100 and x = 10 to 90, and have to be put
    // back in order.
    Matrix_TransformRect(&flip, &r, &r);  // in place, mirrored
    ExpectRect(R(90, 100, 0, 20), r, "mirrored");
}

TEST(GeomMatrix, TransformPointCheckedSaturates)
{
    struct Case {
        const char* what;
        Matrix m;
        Point p;
        bool overflow;
        Point expect;
    };
    // When x overflows, y comes out as 0 although the input y is 5; when only y overflows, x keeps
    // its computed value. The last case exceeds the range by one: 0x10 + 0x7FFFFFF0 = 2^31.
    const Case cases[] = {
        {"fits", M(2 * kOne, kOne, -kOne, kOne, 5, 6), {100, 10}, false, {195, 116}},
        {"x product", M(2 * kOne, 0, 0, kOne, 0, 0), {0x40000000, 5}, true, {0x7FFFFFFF, 0}},
        {"x translation", M(kOne, 0, 0, kOne, 0x7FFFFFFF, 0), {1, 5}, true, {0x7FFFFFFF, 0}},
        {"x negative", M(kOne, 0, 0, kOne, INT32_MIN, 0), {-1, 5}, true, {INT32_MIN, 0}},
        {"y skew product", M(kOne, 2 * kOne, 0, kOne, 0, 0), {0x40000000, 5}, true,
         {0x40000000, 0x7FFFFFFF}},
        {"y sum", M(kOne, kOne, 0, kOne, 0, 0x7FFFFFF0), {0x10, 0}, true, {0x10, 0x7FFFFFFF}},
    };
    for (const Case& c : cases) {
        // The filler differs from every expected coordinate, so it shows whether both were
        // written, also on overflow.
        Point out = {0x55, 0x55};
        EXPECT_EQ(c.overflow, Matrix_TransformPointChecked(&c.m, &c.p, &out)) << c.what;
        EXPECT_EQ(c.expect.x, out.x) << c.what;
        EXPECT_EQ(c.expect.y, out.y) << c.what;
    }
}

TEST(GeomMatrix, RotationAboutAPointKeepsIt)
{
    for (int32_t angle : {17 * kDeg, 90 * kDeg, -135 * kDeg, 200 * kDeg}) {
        Matrix m;
        Matrix_SetRotationAbout(angle, 1234, -567, &m);
        Point p = {1234, -567};
        Matrix_TransformPoint(&m, &p, &p);
        // The translation and the transformed point are each rounded to whole units, hence the
        // slack of 1.
        EXPECT_NEAR(1234, p.x, 1) << angle;
        EXPECT_NEAR(-567, p.y, 1) << angle;
    }
}

TEST(GeomMatrix, ScaleLengthDecomposeAndAxisAlignment)
{
    Matrix id, tiny, m;
    Matrix_Identity(&id);
    EXPECT_EQ(20, Matrix_ScaleLength(&id, 20));
    EXPECT_EQ(0, Matrix_ScaleLength(&id, 0));
    Matrix_SetScale(655, 655, &tiny);  // 0.01
    // The scaled length is about 0.01 and would round to 0; a nonzero length is kept at 1 or more,
    // while a zero length above stays 0.
    EXPECT_EQ(1, Matrix_ScaleLength(&tiny, 1));
    Matrix_SetScale(3 * kOne, 3 * kOne, &m);
    EXPECT_NEAR(60, Matrix_ScaleLength(&m, 20), 1);

    Matrix rot;
    Matrix_SetRotation(30 * kDeg, &rot);
    Matrix_Scale(&rot, 2 * kOne, &m);
    Point scales;
    int32_t angle = 0;
    // The angle is both returned and stored. Either output pointer may be null, and the next line
    // relies on angle having been filled here.
    EXPECT_NEAR(30 * kDeg, Matrix_Decompose(&m, &scales, &angle), 48);
    EXPECT_EQ(angle, Matrix_Decompose(&m, nullptr, nullptr));
    EXPECT_NEAR(2 * kOne, scales.x, 8);
    EXPECT_NEAR(2 * kOne, scales.y, 8);

    // Skew of up to 16 units either way is tolerated, 17 is not. INT32_MIN has a case of its own
    // because its magnitude has no positive 32-bit value. Both scales have to be positive, so
    // mirrored and flat matrices fail.
    const struct {
        Matrix m;
        bool aligned;
    } cases[] = {
        {M(kOne, 0, 0, kOne, 0, 0), true},
        {M(kOne, 16, -16, kOne, 0, 0), true},
        {M(kOne, 17, 0, kOne, 0, 0), false},
        {M(kOne, 0, INT32_MIN, kOne, 0, 0), false},
        {M(-kOne, 0, 0, kOne, 0, 0), false},  // mirrored
        {M(kOne, 0, 0, 0, 0, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.aligned, Matrix_IsAxisAligned(&c.m)) << c.m.a << " " << c.m.b << " " << c.m.c;
}

TEST(GeomMatrixFloat, InvertAndTransform)
{
    MatrixF m = {2.0f, 0.5f, -1.0f, 3.0f, 10.0f, -4.0f};
    MatrixF inv;
    Matrix_InvertFloat(&m, &inv);
    PointF p = {3.0f, 7.0f}, q, back;
    // The point goes to (9, 18.5), and the inverse then has to bring it back to (3, 7).
    Matrix_TransformPointFloat(&m, &p, &q);
    EXPECT_FLOAT_EQ(2.0f * 3 - 7 + 10, q.x);
    EXPECT_FLOAT_EQ(0.5f * 3 + 21 - 4, q.y);
    Matrix_TransformPointFloat(&inv, &q, &back);
    EXPECT_NEAR(3.0f, back.x, 1e-5);
    EXPECT_NEAR(7.0f, back.y, 1e-5);

    // As in the fixed-point version, a singular matrix with skew yields the identity, and the
    // translation (5, 5) is dropped.
    MatrixF singular = {1.0f, 2.0f, 2.0f, 4.0f, 5.0f, 5.0f};
    Matrix_InvertFloat(&singular, &inv);
    EXPECT_TRUE(inv.a == 1.0f && inv.b == 0.0f && inv.c == 0.0f && inv.d == 1.0f &&
                inv.tx == 0.0f && inv.ty == 0.0f);

    MatrixF scale = {4.0f, 0.0f, 0.0f, 0.5f, 8.0f, 8.0f};
    // The elements are powers of two, so exact comparison is possible: the translation is -8 *
    // 0.25 = -2 and -8 * 2 = -16.
    Matrix_InvertFloat(&scale, &inv);
    EXPECT_TRUE(inv.a == 0.25f && inv.d == 2.0f && inv.tx == -2.0f && inv.ty == -16.0f);

    MatrixF flat = {0.0f, 0.0f, 0.0f, 2.0f, 8.0f, 8.0f};
    // inv still holds nonzero values from the case above, so the zeros prove that these fields
    // were written.
    Matrix_InvertFloat(&flat, &inv);
    EXPECT_TRUE(inv.a == 0.0f && inv.d == 0.0f && inv.tx == 0.0f && inv.ty == 0.0f);
}

} // namespace
