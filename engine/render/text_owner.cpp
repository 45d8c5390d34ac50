// The owner answers of text-drawing contexts: what the edit-text field that
// owns a context tells it. A context without an owner gets the ownerless
// answers the drawing context relies on for its own measuring.
#include "render/text_owner.h"

#include "input/edit_text.h"
#include "swf/character.h"
#include "swf/display.h"

bool TextOwner_UsesOutlines(const EditText* field)
{
    return field && ((field->flags & TEXT_OWNER_USE_OUTLINES) || field->deviceFontsOff);
}

const Matrix* TextOwner_DeviceMatrix(const EditText* field)
{
    return field ? &field->deviceMatrix : nullptr;
}

MovieInstance* TextOwner_FontMovie(const EditText* field)
{
    if (!field || !field->node || !field->node->character)
        return nullptr;
    return field->node->character->movie;
}

FontRef* TextOwner_Font(EditText* field)
{
    return field ? &field->font : nullptr;
}
