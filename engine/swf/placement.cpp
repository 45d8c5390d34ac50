// Placement records and the transform comparisons the display list makes.
#include "swf/placement.h"

#include <string.h>

// Fills placement records and colour transforms with neutral values, and compares transforms field
// by field without changing them. Placement_Init starts from zeroed memory and then writes the two
// identities over it.
void Placement_IdentityCxform(Cxform* cx)
{
    cx->flags = 0;
    for (int i = 0; i < 4; i++) {
        cx->pairs[i].mul = 256;
        cx->pairs[i].add = 0;
    }
}

void Placement_Init(PlacementRecord* placement)
{
    memset(placement, 0, sizeof(*placement));
    Matrix_Identity(&placement->matrix);
    Placement_IdentityCxform(&placement->cxform);
}

bool Placement_CxformEqual(const Cxform* a, const Cxform* b)
{
    if (a->flags != b->flags)
        return false;
    for (int i = 0; i < 4; i++) {
        // Pairs count only where the shared flags use them, so two transforms with flags 0 are
        // equal whatever their pairs hold.
        if ((a->flags & CXFORM_HAS_MUL) && a->pairs[i].mul != b->pairs[i].mul)
            return false;
        if ((a->flags & CXFORM_HAS_ADD) && a->pairs[i].add != b->pairs[i].add)
            return false;
    }
    return true;
}

bool Placement_MatrixEqual(const Matrix* a, const Matrix* b)
{
    return a->a == b->a && a->b == b->b && a->c == b->c && a->d == b->d && a->tx == b->tx && a->ty == b->ty;
}
