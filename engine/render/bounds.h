// Bounds of display subtrees for scripts: the union of the character
// bounds of a node and all its descendants, each through its matrix chain
// down to the node (the node's own matrix included). Only characters with
// bounds of their own count (shapes, texts, edit texts, morph shapes at
// their ratio); clips add nothing but their children.
#ifndef LUMARIND_RENDER_BOUNDS_H
#define LUMARIND_RENDER_BOUNDS_H

#include "swf/geom.h"

struct DisplayNode;

// The subtree's bounds through matrix (the empty rect when nothing draws).
void Render_SubtreeBounds(const DisplayNode* node, const Matrix* matrix, Rect* out);
// Render_SubtreeBounds under the identity: twips of the node's parent.
void Render_TreeBounds(const DisplayNode* node, Rect* out);

#endif
