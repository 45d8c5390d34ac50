// The owner answers of text-drawing contexts. No edit-text field owns a
// context yet, so a field is never given here; the ownerless answers are the
// ones the drawing context relies on for its own measuring.
#include "render/text_owner.h"

bool TextOwner_UsesOutlines(const EditText* field)
{
    (void)field;
    return false;
}

const Matrix* TextOwner_DeviceMatrix(const EditText* field)
{
    (void)field;
    return nullptr;
}

MovieInstance* TextOwner_FontMovie(const EditText* field)
{
    (void)field;
    return nullptr;
}

FontRef* TextOwner_Font(EditText* field)
{
    (void)field;
    return nullptr;
}
