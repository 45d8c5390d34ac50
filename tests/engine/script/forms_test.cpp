// URL-encoded forms out of and into a clip's variables.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/forms.h"
#include "engine/script/str.h"
#include "engine/script/strbuf.h"
#include "engine/script/var_access.h"
#include "tests/engine/script/script_test_kit.h"

namespace {

// Checks form text in both directions: Var_EncodeForm writes a scope's variables as name=value
// pairs, and Var_DecodeForm and Var_DecodeQuery set a clip's variables from such text. Encoded
// copies the result into a std::string and frees the buffer, taking a null data pointer as empty
// text. The round trip hands the encoder's output to the decoder, so the two must agree on
// escapes, while the other tests pin each side alone.
std::string Encoded(ScriptKit& kit, ScriptObject* scope)
{
    StrBuf buffer;
    StrBuf_Init(&buffer, 5);
    EXPECT_TRUE(Var_EncodeForm(kit.p, &buffer, scope->first));
    std::string s = buffer.data ? buffer.data : "";
    Heap_Delete(buffer.data);
    return s;
}

std::string ValueOf(ScriptKit& kit, Sprite* clip, const char* name)
{
    return OwnedText(Var_GetString(kit.p, clip, name));
}

TEST(Forms, EncodeSkipsDollarNamesAndHiddenVariables)
{
    ScriptKit kit;
    ScriptObject scope;
    ScriptObject_Init(&scope, kit.p->hostContext);
    ScriptObject_SetVariableString(&scope, "a", "1 2", false);
    ScriptObject_SetVariableString(&scope, "$b", "x", false);
    ScriptObject_SetVariableString(&scope, "c", "&", false);
    ScriptValue v;
    ScriptValue_Init(&v);
    ScriptValue_SetInt(&v, 1);
    ScriptObject_SetVariable(&scope, "_capSMS", &v, false, VAR_HIDDEN);
    ScriptValue_SetBool(&v, 1);
    ScriptObject_SetVariable(&scope, "flag", &v, false, 0);
    EXPECT_EQ("a=1+2&c=%26&flag=true", Encoded(kit, &scope));
    // The boolean becomes text while encoding, so the same scope gives flag=1 instead of flag=true
    // once the mode changes.
    kit.swf4 = true;
    EXPECT_EQ("a=1+2&c=%26&flag=1", Encoded(kit, &scope));
    ScriptObject_Destroy(&scope, 0);
}

TEST(Forms, DecodeSetsTheClipsVariables)
{
    ScriptKit kit;
    Sprite* root = kit.Root();
    struct Case {
        const char* form;
        const char* name;
        const char* value;  // null: no such variable
    };
    // In the third row %41 decodes to A. The g spoils %4g and all three characters go; the first z
    // spoils %zz, so the second z survives, and + becomes a space.
    const Case cases[] = {
        {"a=1&&b", "a", "1"},
        {"a=1&&b", "b", ""},
        {"%41=%4g%zz+x", "A", "z x"},   // bad escapes are dropped with what follows
        {"k=v=w", "k", "v=w"},
        {"=nameless&n=1", "n", "1"},
        {"a%", "a", ""},                // a '%' at the very end
        {"a%4", "a", ""},
        {"q=%E9", "q", "\xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // Several rows set the same name, so a leftover from an earlier row could otherwise
        // satisfy the lookup.
        ScriptObject_RemoveAll(&root->variables);
        // An exactly sized copy: the sanitizer build sees any read past it.
        char* form = Str_Dup(kit.Heap(), c.form);
        Var_DecodeForm(kit.Heap(), root, form);
        Heap_Delete(form);
        VarEntry* e = ScriptObject_FindVariable(&root->variables, c.name);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.value, ScriptKit::Text(e->value));
    }
    // A null clip or a null form must be accepted without a crash.
    Var_DecodeForm(kit.Heap(), nullptr, "a=1");
    Var_DecodeForm(kit.Heap(), root, nullptr);

    ScriptObject_RemoveAll(&root->variables);
    Var_DecodeQuery(kit.Heap(), root, "http://host/page?x=1&y=a+b");
    EXPECT_EQ("1", ValueOf(kit, root, "x"));
    EXPECT_EQ("a b", ValueOf(kit, root, "y"));
    // An address without a '?' sets nothing, so the count stays at the two variables x and y.
    Var_DecodeQuery(kit.Heap(), root, "http://host/page");
    EXPECT_EQ(2, root->variables.nameIndex.count);
}

TEST(Forms, EncodeAndDecodeRoundTrip)
{
    ScriptKit kit;
    ScriptObject from;
    ScriptObject_Init(&from, kit.p->hostContext);
    // The values hold the form's own syntax characters (&, +, = and %) and bytes above 0x7F, which
    // come back intact only if the encoder escapes them.
    const char* pairs[][2] = {{"name", "J\xE9r\xF4me & co"}, {"sum", "1+1=2"}, {"empty", ""}, {"pct", "100%"}};
    for (auto& pair : pairs)
        ScriptObject_SetVariableString(&from, pair[0], pair[1], false);
    std::string form = Encoded(kit, &from);
    Var_DecodeForm(kit.Heap(), kit.Root(), form.c_str());
    for (auto& pair : pairs)
        EXPECT_EQ(pair[1], ValueOf(kit, kit.Root(), pair[0])) << pair[0];
    ScriptObject_Destroy(&from, 0);
}

TEST(Forms, AUtf8ByteOrderMarkIsSkipped)
{
    ScriptKit kit;
    kit.p->encodingIndex = 9;
    Var_DecodeForm(kit.Heap(), kit.Root(), "\xEF\xBB\xBFk=1");
    EXPECT_EQ("1", ValueOf(kit, kit.Root(), "k"));
    kit.p->encodingIndex = 0;
    Var_DecodeForm(kit.Heap(), kit.Root(), "\xEF\xBB\xBFm=1");
    // With this encoding index the three leading bytes are not skipped, so no variable named m is
    // set.
    EXPECT_EQ("(null)", ValueOf(kit, kit.Root(), "m"));
}

}  // namespace
