// Points, rectangles and matrices of the engine's integer geometry, and the
// two float forms used by the player API's floating-point conversions.
// Matrix elements a, b, c, d are 16.16; tx, ty are in the coordinate unit
// (twips or device units). A point maps as x' = a*x + c*y + tx,
// y' = b*x + d*y + ty. All functions are pure and write through out
// pointers; an out pointer may equal an input unless noted.
#ifndef LUMARIND_SWF_GEOM_H
#define LUMARIND_SWF_GEOM_H

#include <stdint.h>

struct Point {
    int32_t x;
    int32_t y;
};

// Empty when xmin is RECT_EMPTY; operations that produce an empty rect set
// all four fields to RECT_EMPTY.
struct Rect {
    int32_t xmin;
    int32_t xmax;
    int32_t ymin;
    int32_t ymax;
};

// SWF order: a scale x, b rotate-skew 0, c rotate-skew 1, d scale y.
struct Matrix {
    int32_t a;
    int32_t b;
    int32_t c;
    int32_t d;
    int32_t tx;
    int32_t ty;
};

struct MatrixF {
    float a;
    float b;
    float c;
    float d;
    float tx;
    float ty;
};

struct PointF {
    float x;
    float y;
};

static_assert(sizeof(Point) == 8, "Point layout");
static_assert(sizeof(Rect) == 16, "Rect layout");
static_assert(sizeof(Matrix) == 24, "Matrix layout");
static_assert(sizeof(MatrixF) == 24, "MatrixF layout");

#define RECT_EMPTY ((int32_t)0x80000000)

// Null counts as empty.
inline bool Rect_IsEmpty(const Rect* r) { return r == nullptr || r->xmin == RECT_EMPTY; }
inline void Rect_SetEmpty(Rect* r) { r->xmin = r->xmax = r->ymin = r->ymax = RECT_EMPTY; }

// Vectors.
int32_t Vec_Length(const Point* v);
void Vec_Scale(const Point* v, int32_t s, Point* out);
// out = p0 + (p1 - p0) * t, t in 16.16 (0 gives p0, 0x10000 gives p1).
void Vec_Lerp(const Point* p1, const Point* p0, int32_t t, Point* out);
// radius * (cos, sin) of a 16.16-degree angle, plus centre when not null.
void Vec_FromPolar(int32_t radius, int32_t angle, const Point* centre, Point* out);
// Scales v in place to the given length; a zero vector is left alone.
void Vec_SetLength(Point* v, int32_t length);

// Rectangles.
void Rect_FromPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rect* out);
// Shrinks by d on every side (negative d grows); null or empty left alone.
void Rect_Inset(int32_t d, Rect* r);
// k = 0 (xmin, ymax), 1 (xmax, ymax), 2 (xmax, ymin), 3 (xmin, ymin),
// 4..7 the midpoints of the bottom(ymax), right, top(ymin) and left sides,
// anything else the centre.
void Rect_AnchorPoint(const Rect* r, int k, Point* out);
void Rect_Union(const Rect* r1, const Rect* r2, Rect* out);
// Rects that only touch give a zero-width or zero-height result.
void Rect_Intersect(const Rect* r1, const Rect* r2, Rect* out);
// Edges inclusive; false when either is null or empty.
bool Rect_Intersects(const Rect* r1, const Rect* r2);
// Edges exclusive; no emptiness test (both must be non-null).
bool Rect_Overlaps(const Rect* r1, const Rect* r2);
bool Rect_NearlyEqual(const Rect* r1, const Rect* r2, int32_t tol);

// Matrices.
void Matrix_Identity(Matrix* m);
void Matrix_SetTranslation(int32_t tx, int32_t ty, Matrix* m);
void Matrix_SetScale(int32_t sx, int32_t sy, Matrix* m);
void Matrix_SetRotation(int32_t angle, Matrix* m);
// Rotation that keeps (px, py) in place.
void Matrix_SetRotationAbout(int32_t angle, int32_t px, int32_t py, Matrix* m);
void Matrix_TransformPoint(const Matrix* m, const Point* p, Point* out);
void Matrix_TransformVector(const Matrix* m, const Point* p, Point* out);
// Saturating transform; returns true (with the values reached so far) at
// the first overflow.
bool Matrix_TransformPointChecked(const Matrix* m, const Point* p, Point* out);
// Bounding box of the transformed rect; null or empty gives empty.
void Matrix_TransformRect(const Matrix* m, const Rect* r, Rect* out);
// A line width in device units (at least 1 for a positive width).
int32_t Matrix_ScaleLength(const Matrix* m, int32_t len);
void Matrix_Scale(const Matrix* m, int32_t s, Matrix* out);
// The matrix that applies first, then second.
void Matrix_Concat(const Matrix* first, const Matrix* second, Matrix* out);
// Singular without skew gives all zeros; singular with skew the identity.
void Matrix_Invert(const Matrix* m, Matrix* out);
bool Matrix_NearlyEqual(const Matrix* m1, const Matrix* m2, int32_t tol);
// scales = (|(a, b)|, |(c, d)|); returns (and stores) the rotation of
// (a, b) in 16.16 degrees.
int32_t Matrix_Decompose(const Matrix* m, Point* scales, int32_t* rotation);
bool Matrix_IsAxisAligned(const Matrix* m);

void Matrix_TransformPointFloat(const MatrixF* mf, const PointF* p, PointF* out);
void Matrix_InvertFloat(const MatrixF* mf, MatrixF* out);

#endif
