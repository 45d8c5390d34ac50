// Subtree bounds (see bounds.h).
//
// The walk is the display list's own: down through first children, back up
// through parent links, with no stack, so any nesting is measured and
// nothing can fail. Each node's matrix chain is composed by climbing from
// it to the subtree's root.
#include "render/bounds.h"

#include "render/morph.h"
#include "swf/character.h"
#include "swf/display.h"

namespace {

// The node's character bounds in its own coordinates; a morph shape's at
// the node's ratio (a 16.16 fraction).
void CharacterBounds(const DisplayNode* node, Rect* out)
{
    const CharacterRecord* ch = node->character;
    if (!ch || Rect_IsEmpty(&ch->bounds)) {
        Rect_SetEmpty(out);
        return;
    }
    *out = ch->bounds;
    if (ch->type == CHAR_MORPH_SHAPE && !Rect_IsEmpty(&ch->typeData.morph.endBounds))
        Rect_Lerp(&ch->bounds, &ch->typeData.morph.endBounds, node->ratio, out);
}

}  // namespace

void Render_SubtreeBounds(const DisplayNode* node, const Matrix* matrix, Rect* out)
{
    Rect_SetEmpty(out);
    if (!node)
        return;
    DisplayNode* top = (DisplayNode*)node;
    for (DisplayNode* n = top; n; n = Display_NextInTree(n, top)) {
        Rect local;
        CharacterBounds(n, &local);
        if (Rect_IsEmpty(&local))
            continue;
        Matrix m = n->matrix;
        for (const DisplayNode* p = n; p != top; p = p->parent)
            Matrix_Concat(&m, &p->parent->matrix, &m);
        Matrix_Concat(&m, matrix, &m);
        Rect r;
        Matrix_TransformRect(&m, &local, &r);
        Rect_Union(out, &r, out);
    }
}

void Render_TreeBounds(const DisplayNode* node, Rect* out)
{
    Matrix identity;
    Matrix_Identity(&identity);
    Render_SubtreeBounds(node, &identity, out);
}
