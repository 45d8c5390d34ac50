// Clip properties (see properties.h).
//
// Positions are twips shown as pixels (÷ 20), scales and the alpha as
// percentages, angles in degrees; the matrix keeps 16.16 columns, so a
// scale or rotation set by a script rebuilds the columns from their angles
// and lengths. A script that moves, scales, turns or fades a clip takes it
// from its timeline (the node's script-transformed flag).
#include "script/properties.h"

#include "core/driver_hooks.h"
#include "core/heap.h"
#include "core/player.h"
#include "core/player_error.h"
#include "render/bounds.h"
#include "render/cxform.h"
#include "script/conversions.h"
#include "script/paths.h"
#include "script/str.h"
#include "script/value.h"
#include "script/var_access.h"
#include "swf/display.h"
#include "swf/fixed.h"
#include "swf/movie.h"
#include "swf/sprite.h"
#include "swf/trig.h"

namespace {

// 21474836 × 100 is 2147483600, just under the int32 limit of 2147483647; one more would overflow
// the product in Prop_Get.
const int32_t kScaleLimit = 21474836;  // 16.16 scale whose percentage still fits

void SetNumber(ScriptValue* out, const Num* n) { ScriptValue_SetNumber(out, n); }

void SetQuotient(ScriptValue* out, int64_t numerator, int32_t denominator)
{
    // numerator / denominator exactly as 32.32, saturating.
    Num a, b, q;
    // Widths and heights are computed in 64 bits and may not fit Num_SetInt. Dividing first brings
    // them into range at the cost of the fraction: 3000000000 twips give 150000000 pixels.
    if (numerator > 0x7FFFFFFF || numerator < -0x7FFFFFFF) {
        Num_SetInt(&a, (int32_t)(numerator / denominator));
        SetNumber(out, &a);
        return;
    }
    Num_SetInt(&a, (int32_t)numerator);
    Num_SetInt(&b, denominator);
    Num_Div(&a, &b, &q);
    SetNumber(out, &q);
}

// The scale is the column's length and so carries no sign: (-65536, 0) measures 65536, the same as
// (65536, 0), and the mirroring shows only in the angle.
int32_t ColumnScale(int32_t x, int32_t y)
{
    Point v = {x, y};
    return Vec_Length(&v);
}

int32_t Angle(int32_t y, int32_t x) { return Fixed_Atan2Deg(y, x, 16, 16); }
int32_t Sin(int32_t angle) { return Fixed_SinDeg(angle, 16, 16); }
int32_t Cos(int32_t angle) { return Fixed_CosDeg(angle, 16, 16); }
// Negates in unsigned arithmetic, so that the lowest int32 wraps to itself instead of overflowing.
int32_t Neg(int32_t v) { return (int32_t)(0u - (uint32_t)v); }

// The integer part of value × k ÷ d (k and d small), saturating.
int32_t ScaledIntPart(const Num* value, int32_t k, int32_t d)
{
    // The arithmetic below writes into its first argument, so it works on a copy of the caller's
    // number.
    Num n = *value, f;
    Num_SetInt(&f, k);
    Num_Mul(&n, &f);
    if (d != 1) {
        Num_SetInt(&f, d);
        Num_DivInPlace(&n, &f);
    }
    return Num_IntPart(&n);
}

// The matrix changed by a script: drawn again, cached values refreshed.
void MatrixChanged(Sprite* clip, DisplayNode* node)
{
    node->flags |= NODE_SCRIPT_TRANSFORMED;
    Display_MarkDirty(node);
    // Comes after the matrix is final: outside SWF4 mode Prop_Get answers _xscale and _yscale from
    // the clip's cached fields, which would otherwise be out of date.
    Sprite_CacheTransformProps(clip, node);
}

int32_t AlphaMultiplier(const DisplayNode* node)
{
    return (node->cxform.flags & CXFORM_HAS_MUL) ? node->cxform.pairs[CXFORM_ALPHA].mul : 256;
}

void SetAlpha(DisplayNode* node, const Num* value)
{
    // value × 2.56 as value × 256 ÷ 100, so that 50 gives exactly 128; the
    // multiplier is a 16-bit field.
    int32_t mul = ScaledIntPart(value, 256, 100);
    // 20000 percent gives 51200, which would turn into -14336 when cut to 16 bits.
    if (mul > 32767)
        mul = 32767;
    if (mul < -32768)
        mul = -32768;
    // An unchanged alpha returns before the node is flagged, so it does not take the clip from its
    // timeline. SetScale and SetRotation flag the node even when the matrix stays the same.
    if (mul == AlphaMultiplier(node))
        return;
    Cxform* cx = &node->cxform;
    // A multiplier or addend means nothing while its flag is clear. All four channels get neutral
    // values first, so that leftover numbers do not come into effect when the flags are updated.
    for (int i = 0; i < 4; ++i) {
        if (!(cx->flags & CXFORM_HAS_MUL))
            cx->pairs[i].mul = 256;
        if (!(cx->flags & CXFORM_HAS_ADD))
            cx->pairs[i].add = 0;
    }
    cx->pairs[CXFORM_ALPHA].mul = (int16_t)mul;
    Cxform_UpdateFlags(cx);
    node->flags |= NODE_SCRIPT_TRANSFORMED;
    Display_MarkDirty(node);
}

void SetScale(Sprite* clip, DisplayNode* node, const Num* value, bool yColumn)
{
    Num n = *value, hundred;
    Num_SetInt(&hundred, 100);
    Num_DivInPlace(&n, &hundred);
    int32_t s = Num_ToFixed(&n);
    // Zero would shrink the column to (0, 0), which has no direction left to read an angle from.
    // The smallest step, 1/65536, keeps it from vanishing, though its angle is then coarse.
    if (s == 0)
        s = 1;
    Matrix* m = &node->matrix;
    if (!yColumn) {
        int32_t current = ColumnScale(m->a, m->b);
        // A difference of up to 16/65536, about 0.024 percent, leaves the column alone, so writing
        // back a scale just read adds no rounding error to the angle.
        if ((int64_t)s - current > 16 || (int64_t)current - s > 16) {
            int32_t theta = Angle(m->b, m->a);
            // The column is rebuilt at its old angle with the new length: (0, 65536) set to 50
            // percent stays at 90 degrees and becomes (0, 32768).
            m->a = Fixed_MulRound(s, Cos(theta));
            m->b = Fixed_MulRound(s, Sin(theta));
        }
    } else {
        int32_t current = ColumnScale(m->c, m->d);
        if ((int64_t)s - current > 16 || (int64_t)current - s > 16) {
            // The y column is (-sin, cos) times its scale, so c is negated both when reading the
            // angle and when writing it back. A column turned by 90 degrees, (-65536, 0), doubles
            // to (-131072, 0).
            int32_t theta = Angle(Neg(m->c), m->d);
            m->c = Neg(Fixed_MulRound(s, Sin(theta)));
            m->d = Fixed_MulRound(s, Cos(theta));
        }
    }
    MatrixChanged(clip, node);
}

void SetRotation(Sprite* clip, DisplayNode* node, const Num* value)
{
    Matrix* m = &node->matrix;
    int32_t sx = ColumnScale(m->a, m->b);
    int32_t sy = ColumnScale(m->c, m->d);
    int32_t thetaX = Angle(m->b, m->a);
    int32_t thetaY = Angle(Neg(m->c), m->d);
    int32_t r = Num_ToFixed(value);
    // Keeps the skew between the columns: with the x column at 10 degrees, the y column at 30 and
    // a new rotation of 50, the y column goes to 70. Unsigned arithmetic lets the sum wrap.
    int32_t skewed = (int32_t)((uint32_t)thetaY + (uint32_t)r - (uint32_t)thetaX);
    // Starting from a copy carries the translation over unchanged.
    Matrix next = *m;
    next.a = Fixed_MulRound(sx, Cos(r));
    next.b = Fixed_MulRound(sx, Sin(r));
    next.c = Neg(Fixed_MulRound(sy, Sin(skewed)));
    next.d = Fixed_MulRound(sy, Cos(skewed));
    if (next.a != m->a || next.b != m->b || next.c != m->c || next.d != m->d)
        *m = next;
    node->flags |= NODE_SCRIPT_TRANSFORMED;
    Display_MarkDirty(node);
    Sprite_CacheTransformProps(clip, node);
}

void Rename(Player* player, Sprite* clip, const ScriptValue* value)
{
    char* name = ScriptValue_ToString(player, value);
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->forgetContextClip)
        hooks->forgetContextClip(player, clip);
    DisplayNode* node = clip->node;
    if (!name)
        return;
    // A clip without a display node has nowhere to keep a name, so the converted text is freed
    // here; otherwise the node takes it over below.
    if (!node) {
        Heap_Delete(name);
        return;
    }
    Heap_Delete(node->name);
    node->name = name;
    // Paths cached in the subtree contain the old name. They go before the text fields are
    // rebound, because bindings are keyed by variable paths.
    Path_ClearCachedPaths(node);
    Var_RebindTextFields(node);
}

int32_t FramesLoaded(Sprite* clip)
{
    if (!Sprite_IsMovie(clip))
        return clip->frameCount;
    MovieInstance* movie = clip->movie;
    // Counts first, so that the index read below is current. With index 4 of 10 frames the result
    // is 5; an index of -1 gives 0.
    Movie_CountLoadedFrames(movie);
    // loadedFrames is the index of the last complete frame.
    int64_t loaded = movie->loadedFrames >= MOVIE_ALL_FRAMES_LOADED ? clip->frameCount : (int64_t)movie->loadedFrames + 1;
    if (loaded < 0)
        loaded = 0;
    return loaded < clip->frameCount ? (int32_t)loaded : clip->frameCount;
}

}  // namespace

bool Prop_Get(Player* player, Sprite* clip, int32_t index, ScriptValue* out)
{
    if (!clip) {
        Player_RaiseError(player, PLAYER_ERR_SCRIPT_PROCESSING);
        return false;
    }
    DisplayNode* node = clip->node;
    Matrix identity;
    Matrix_Identity(&identity);
    // Without a display node the clip reads as untransformed: _x, _y and _rotation are 0, _alpha
    // is 100 and _visible is true.
    const Matrix* m = node ? &node->matrix : &identity;
    Num n;
    switch (index) {
    case PROP_X:
        SetQuotient(out, m->tx, 20);
        return true;
    case PROP_Y:
        SetQuotient(out, m->ty, 20);
        return true;
    case PROP_XSCALE:
    case PROP_YSCALE: {
        if (Script_Swf4Mode(player)) {
            int32_t s = index == PROP_XSCALE ? ColumnScale(m->a, m->b) : ColumnScale(m->c, m->d);
            if (s > kScaleLimit)
                s = kScaleLimit;
            // The percentage is formed in 16.16: a half scale, 32768, times 100 is 3276800, which
            // is 50.0.
            Num_FromFixed(&n, s * 100);
        } else {
            n = index == PROP_XSCALE ? clip->xscale : clip->yscale;
        }
        SetNumber(out, &n);
        return true;
    }
    case PROP_CURRENTFRAME:
        // Frames are counted from 0 inside and from 1 in scripts.
        ScriptValue_SetInt(out, (int32_t)((uint32_t)clip->currentFrame + 1));
        return true;
    case PROP_TOTALFRAMES:
        ScriptValue_SetInt(out, clip->frameCount);
        return true;
    case PROP_ALPHA:
        SetQuotient(out, (int64_t)(node ? AlphaMultiplier(node) : 256) * 100, 256);
        return true;
    case PROP_VISIBLE:
        ScriptValue_SetBool(out, node ? (node->flags & NODE_VISIBLE) != 0 : 1);
        return true;
    case PROP_WIDTH:
    case PROP_HEIGHT: {
        Rect r;
        Render_TreeBounds(node, &r);
        int64_t size = 0;
        // An empty rectangle counts as size 0; its edges are not subtracted.
        if (!Rect_IsEmpty(&r))
            size = index == PROP_WIDTH ? (int64_t)r.xmax - r.xmin : (int64_t)r.ymax - r.ymin;
        SetQuotient(out, size, 20);
        return true;
    }
    // Only the x column's angle is reported, the one SetRotation sets to the requested value, so a
    // skewed clip still reads back its rotation.
    case PROP_ROTATION:
        Num_FromFixed(&n, Angle(m->b, m->a));
        SetNumber(out, &n);
        return true;
    case PROP_TARGET: {
        char* path = Path_GetClipPath(player, clip, '/');
        // The path is a new string that is not freed here; it goes to the value with false, while
        // text still owned elsewhere, such as the node's name, goes with true.
        ScriptValue_SetString(out, player->hostContext->heap, path, false);
        return true;
    }
    case PROP_FRAMESLOADED:
        ScriptValue_SetInt(out, FramesLoaded(clip));
        return true;
    case PROP_NAME:
        if (node && node->name)
            ScriptValue_SetString(out, player->hostContext->heap, node->name, true);
        else
            ScriptValue_Reset(out);
        return true;
    case PROP_URL: {
        const DriverHooks* hooks = player->driverHooks;
        const char* url = hooks->movieUrl && clip->movie ? hooks->movieUrl(player, clip->movie) : nullptr;
        ScriptValue_SetString(out, player->hostContext->heap, (char*)(url ? url : ""), true);
        return true;
    }
    case PROP_HIGHQUALITY:
        ScriptValue_SetInt(out, player->quality == PLAYER_QUALITY_HIGH ? 1 : 0);
        return true;
    case PROP_FOCUSRECT: {
        const DriverHooks* hooks = player->driverHooks;
        ScriptValue_SetInt(out, hooks->focusRectShown && hooks->focusRectShown(player) ? 1 : 0);
        return true;
    }
    case PROP_SOUNDBUFTIME:
        ScriptValue_SetInt(out, player->soundBufferTime);
        return true;
    default:
        ScriptValue_Reset(out);
        return false;
    }
}

void Prop_SetFromValue(Player* player, Sprite* clip, int32_t index, const ScriptValue* value)
{
    if (!clip) {
        Player_RaiseError(player, PLAYER_ERR_SCRIPT_PROCESSING);
        return;
    }
    switch (index) {
    case PROP_TARGET:
    case PROP_DROPTARGET:
    case PROP_URL:
        return;
    // A name is text, so it is handled before the conversion to a number. Prop_Set, when called
    // directly, ignores this index.
    case PROP_NAME:
        Rename(player, clip, value);
        return;
    default: {
        Num n;
        ScriptValue_ToNumber(player, &n, value, true);
        Prop_Set(player, clip, index, &n);
        return;
    }
    }
}

void Prop_Set(Player* player, Sprite* clip, int32_t index, const Num* value)
{
    // A null clip is accepted: the cases that need a node return, while quality, focus rectangle
    // and sound buffer time belong to the player and are still set.
    DisplayNode* node = clip ? clip->node : nullptr;
    const DriverHooks* hooks = player->driverHooks;
    switch (index) {
    case PROP_X:
    case PROP_Y: {
        if (!node)
            return;
        // 1.5 pixels become 30 twips, and any fraction of a twip is dropped. Comparing in twips
        // means a change too small to store neither redraws the clip nor takes it from its
        // timeline.
        int32_t twips = ScaledIntPart(value, 20, 1);
        int32_t* field = index == PROP_X ? &node->matrix.tx : &node->matrix.ty;
        if (*field != twips) {
            *field = twips;
            node->flags |= NODE_SCRIPT_TRANSFORMED;
            Display_MarkDirty(node);
        }
        return;
    }
    case PROP_XSCALE:
    case PROP_YSCALE:
        if (node)
            SetScale(clip, node, value, index == PROP_YSCALE);
        return;
    case PROP_ALPHA:
        if (node)
            SetAlpha(node, value);
        return;
    case PROP_VISIBLE: {
        if (!node)
            return;
        bool visible = !Num_IsZero(value);
        if (visible == ((node->flags & NODE_VISIBLE) != 0))
            return;
        // Unlike a move or a fade, this leaves NODE_SCRIPT_TRANSFORMED alone, so hiding a clip
        // does not take it from its timeline.
        if (visible)
            node->flags |= NODE_VISIBLE;
        else
            node->flags &= ~(uint32_t)NODE_VISIBLE;
        Display_MarkDirty(node);
        // Runs after the flag is cleared, so the hook finds the node already hidden. Showing a
        // clip calls no hook.
        if (!visible && hooks->focusNotifyDetached)
            hooks->focusNotifyDetached(player, node);
        return;
    }
    case PROP_ROTATION:
        if (node)
            SetRotation(clip, node, value);
        return;
    case PROP_HIGHQUALITY: {
        Num limit;
        Num_SetBits(&limit, 0x180000000ull);  // 1.5
        // 0 selects low quality, 1 high, and 2 high with bestQuality set. Any other nonzero value
        // up to 1.5 counts as 1.
        player->bestQuality = Num_Greater(value, &limit) ? 1 : 0;
        Player_ApplyQuality(player, Num_IsZero(value) ? PLAYER_QUALITY_LOW : PLAYER_QUALITY_HIGH);
        return;
    }
    case PROP_FOCUSRECT:
        if (hooks->focusShowRect)
            hooks->focusShowRect(player, !Num_IsZero(value));
        return;
    case PROP_SOUNDBUFTIME:
        player->soundBufferTime = Num_IntPart(value);
        return;
    // The frame counts, _width and _height end here too: writing them is silently ignored.
    default:
        return;
    }
}
