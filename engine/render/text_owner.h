// What a text-drawing context asks of the text field it draws for: whether
// the field draws with glyph outlines, the matrix its layout was made for,
// the movie whose fonts it may use, and its font reference.
//
// These are the edit-text module's answers. A context without an owner (the
// text-width measuring of "gettextwidth", and every context until edit text
// fields are placed) gets the ownerless answers: device fonts, the font
// height taken as pixels, no embedded fonts.
#ifndef LUMARIND_RENDER_TEXT_OWNER_H
#define LUMARIND_RENDER_TEXT_OWNER_H

#include <stdint.h>

struct EditText;
struct FontRef;
struct Matrix;
struct MovieInstance;

// Edit-text flag: draw with embedded glyph outlines.
enum { TEXT_OWNER_USE_OUTLINES = 0x0100 };

bool TextOwner_UsesOutlines(const EditText* field);
// The field's device matrix, or null.
const Matrix* TextOwner_DeviceMatrix(const EditText* field);
// The movie of the field's character when the field has a display node.
MovieInstance* TextOwner_FontMovie(const EditText* field);
FontRef* TextOwner_Font(EditText* field);

#endif
