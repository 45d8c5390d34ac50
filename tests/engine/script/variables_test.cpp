// Script values (copy and move), clip variables (the setter, names ignoring
// case, cached paths, the changed-variable registry and its sync) and the
// text-field binding table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/script/str.h"
#include "engine/script/var_access.h"
#include "tests/engine/script/script_test_kit.h"

namespace {

bool Registered(Player* p, VarEntry* entry)
{
    void* value = nullptr;
    return PtrHash_Get(&p->variableRegistry, entry, &value) && value == entry;
}

TEST(ScriptValueCopy, CopiesAndMovesKeepOrTakePaths)
{
    ScriptKit kit;
    EngineHeap* heap = kit.Heap();
    ScriptObject scope;
    ScriptObject_Init(&scope, kit.p->hostContext);
    struct Case {
        const char* name;
        int32_t type;
        bool copyPath;
        const char* expectedPath;  // of the destination, which starts with "kept"
    };
    const Case cases[] = {
        {"number keeps its own path", SCRIPT_NUMBER, false, "kept"},
        {"number takes the path", SCRIPT_NUMBER, true, "from"},
        {"string keeps its own path", SCRIPT_STRING, false, "kept"},
        {"string takes the path", SCRIPT_STRING, true, "from"},
        {"boolean takes the path", SCRIPT_BOOLEAN, true, "from"},
        {"object reference", SCRIPT_OBJECT, false, "kept"},
        {"null", SCRIPT_NULL, true, "from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptValue from, to;
        ScriptValue_Init(&from);
        ScriptValue_Init(&to);
        switch (c.type) {
        case SCRIPT_NUMBER: ScriptValue_SetInt(&from, 42); break;
        case SCRIPT_STRING: ScriptValue_SetString(&from, heap, (char*)"text", true); break;
        case SCRIPT_BOOLEAN: ScriptValue_SetBool(&from, 1); break;
        case SCRIPT_OBJECT: ScriptValue_SetObject(&from, &scope); break;
        default: from.type = c.type; break;
        }
        from.path = Str_Dup(heap, "from");
        ScriptValue_SetString(&to, heap, (char*)"old", true);
        to.path = Str_Dup(heap, "kept");
        EXPECT_TRUE(ScriptValue_Copy(&to, heap, &from, c.copyPath));
        EXPECT_EQ(c.type, to.type);
        EXPECT_STREQ(c.expectedPath, to.path);
        if (c.copyPath) {
            EXPECT_NE(from.path, to.path);
        }
        if (c.type == SCRIPT_STRING) {
            EXPECT_STREQ("text", to.payload.string);
            EXPECT_NE(from.payload.string, to.payload.string);
        }
        if (c.type == SCRIPT_NUMBER) {
            EXPECT_EQ(42, Num_IntPart(&to.payload.number));
        }
        if (c.type == SCRIPT_OBJECT) {
            EXPECT_EQ(nullptr, to.payload.object) << "a copied reference refers to no object";
        }
        // Copying a value onto itself changes nothing.
        EXPECT_TRUE(ScriptValue_Copy(&to, heap, &to, true));
        EXPECT_STREQ(c.expectedPath, to.path);

        ScriptValue moved;
        ScriptValue_Init(&moved);
        ScriptValue_Move(&moved, &to);
        EXPECT_EQ(c.type, moved.type);
        EXPECT_STREQ(c.expectedPath, moved.path);
        EXPECT_EQ(SCRIPT_UNDEFINED, to.type);
        EXPECT_EQ(nullptr, to.path);
        ScriptValue_Destroy(&to, 0);  // frees nothing: it was moved
        ScriptValue_Reset(&moved);
        ScriptValue_Reset(&from);
    }
    EXPECT_EQ(1, scope.refCount) << "only the free-standing scope's first reference counted";
    ScriptObject_Destroy(&scope, 0);
    // A clip's own scope is never referenced.
    ScriptValue v;
    ScriptValue_Init(&v);
    ScriptValue_SetObject(&v, &kit.Root()->variables);
    EXPECT_EQ(SCRIPT_UNDEFINED, v.type);
}

// Copying onto a value that already holds a text or path refills its block
// when a fresh copy would take one of the same size, and otherwise frees it
// and copies: either way the result is the source's text and path, and
// nothing is left behind.
TEST(ScriptValueCopy, TextsAndPathsAlreadyHeldAreRefilledOrReplaced)
{
    ScriptKit kit;
    EngineHeap* heap = kit.Heap();
    const struct {
        const char* oldText;
        const char* newText;
        bool sameBlock;
    } cases[] = {
        {"abcd", "wxyz", true},
        {"a", "b", true},
        {"ab", "abcdefghijklmnopqrstuvwxyz", false},
        {"abcdefghijklmnopqrstuvwxyz", "ab", false},
        {"", "", true},
    };
    uint32_t before = Player_GetUsedMemory(kit.p);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newText);
        ScriptValue from, to;
        ScriptValue_Init(&from);
        ScriptValue_Init(&to);
        ScriptValue_SetString(&from, heap, (char*)c.newText, true);
        from.path = Str_Dup(heap, c.newText);
        ScriptValue_SetString(&to, heap, (char*)c.oldText, true);
        to.path = Str_Dup(heap, c.oldText);
        char* oldText = to.payload.string;
        char* oldPath = to.path;
        EXPECT_TRUE(ScriptValue_Copy(&to, heap, &from, true));
        ASSERT_EQ(SCRIPT_STRING, to.type);
        EXPECT_STREQ(c.newText, to.payload.string);
        EXPECT_STREQ(c.newText, to.path);
        EXPECT_NE(from.payload.string, to.payload.string);
        EXPECT_NE(from.path, to.path);
        EXPECT_EQ(c.sameBlock, to.payload.string == oldText);
        EXPECT_EQ(c.sameBlock, to.path == oldPath);
        // A number copied over the text frees it and keeps the path.
        ScriptValue number;
        ScriptValue_Init(&number);
        ScriptValue_SetInt(&number, 5);
        EXPECT_TRUE(ScriptValue_Copy(&to, heap, &number, false));
        EXPECT_EQ(SCRIPT_NUMBER, to.type);
        EXPECT_STREQ(c.newText, to.path);
        ScriptValue_Reset(&to);
        ScriptValue_Reset(&from);
    }
    EXPECT_EQ(before, Player_GetUsedMemory(kit.p));
}

// The hash the variable paths compute while scanning a name is the name
// index's own, for every byte (the letters' neighbours included).
TEST(ClipVariables, ScanHashIsTheNameIndexHash)
{
    std::string every;
    for (int c = 1; c < 256; ++c)
        every += (char)c;
    for (const std::string& name : {std::string("score"), std::string("SCORE"), std::string("@[`{"), every}) {
        uint32_t h = 0;
        for (unsigned char c : name)
            h = Var_NameHashStep(h, c);
        EXPECT_EQ(StrHash_HashString(name.c_str()), h) << name.size();
    }
}

TEST(ScriptValueCopy, AFailedStringCopyLeavesATypedValueWithoutText)
{
    FakeHost host;
    host.SetMemoryLimit(0);
    Player* p = host.CreatePlayer();
    EngineHeap* heap = p->hostContext->heap;
    ScriptValue from, to;
    ScriptValue_Init(&from);
    ScriptValue_Init(&to);
    ScriptValue_SetString(&from, heap, (char*)"a string that no longer fits", true);
    std::vector<void*> fillers;
    for (uint32_t size = 1u << 20; size > 0; size >>= 1) {
        while (void* filler = Heap_AllocChunk(heap, size))
            fillers.push_back(filler);
    }
    EXPECT_FALSE(ScriptValue_Copy(&to, heap, &from, false));
    EXPECT_EQ(SCRIPT_STRING, to.type);
    EXPECT_EQ(nullptr, to.payload.string);
    ScriptValue_Reset(&to);
    // The setter reports the failed copy of a new entry's name.
    EXPECT_EQ(nullptr, ScriptObject_SetVariable(&p->root.sprite.variables, "newName", &from, false, 0));
    for (void* filler : fillers)
        Heap_Free(heap, filler);
    ScriptValue_Reset(&from);
    EXPECT_EQ(std::vector<int32_t>{1}, host.Errors());
    host.DestroyPlayer();
}

TEST(ClipVariables, NamesIgnoreCaseAndPathsAreCachedOnce)
{
    ScriptKit kit;
    ASSERT_TRUE(kit.Load(NamedClipsMovie()));
    Sprite* a = kit.Child(nullptr, "a");
    ASSERT_NE(nullptr, a);
    ScriptObject* scope = &a->variables;
    ScriptValue v;
    ScriptValue_Init(&v);
    ScriptValue_SetInt(&v, 1);
    EXPECT_EQ(nullptr, ScriptObject_SetVariable(scope, "", &v, false, 0));
    EXPECT_EQ(nullptr, ScriptObject_SetVariable(scope, nullptr, &v, false, 0));
    VarEntry* foo = ScriptObject_SetVariable(scope, "Foo", &v, false, 0);
    ASSERT_NE(nullptr, foo);
    EXPECT_STREQ("_level0/a:Foo", foo->value.path);
    const char* cached = foo->value.path;
    ScriptValue_SetInt(&v, 2);
    v.path = Str_Dup(kit.Heap(), "_level0/elsewhere:y");
    EXPECT_EQ(foo, ScriptObject_SetVariable(scope, "foo", &v, true, 0));
    EXPECT_STREQ("Foo", foo->name) << "the first spelling stays";
    EXPECT_EQ(cached, foo->value.path) << "the path is cached once";
    EXPECT_EQ(2, Num_IntPart(&foo->value.payload.number));
    EXPECT_TRUE(foo->flags & VAR_UPDATE_EDITED);
    EXPECT_EQ(foo, ScriptObject_FindVariable(scope, "FOO"));
    VarEntry* bar = ScriptObject_SetVariableString(scope, "bar", "x", false);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(foo, scope->first);
    EXPECT_EQ(bar, scope->last);
    EXPECT_EQ(bar, foo->next);
    EXPECT_TRUE(Registered(kit.p, foo));
    EXPECT_TRUE(Registered(kit.p, bar));

    // The sync hands each registered entry to the text fields once and
    // empties the registry.
    Var_SyncTextFields(kit.p);
    EXPECT_EQ(0, kit.p->variableRegistry.count);
    EXPECT_EQ(1, (int)std::count(kit.updated.begin(), kit.updated.end(), foo));
    EXPECT_FALSE(foo->flags & VAR_UPDATE_EDITED);

    // After a sync the next assignment registers the entry again.
    ScriptObject_SetVariable(scope, "foo", &v, true, 0);
    EXPECT_TRUE(Registered(kit.p, foo));
    EXPECT_EQ(1, kit.p->variableRegistry.count);
    // Without a text-field module the sync only clears the bit.
    kit.hooks.updateBoundFields = nullptr;
    Var_SyncTextFields(kit.p);
    EXPECT_FALSE(foo->flags & VAR_UPDATE_EDITED);
    EXPECT_EQ(0, kit.p->variableRegistry.count);
    ScriptValue_Reset(&v);

    // A free-standing scope registers nothing.
    ScriptObject context;
    ScriptObject_Init(&context, kit.p->hostContext);
    ScriptValue_SetInt(&v, 3);
    VarEntry* local = ScriptObject_SetVariable(&context, "local", &v, false, 0);
    ASSERT_NE(nullptr, local);
    EXPECT_EQ(nullptr, local->value.path);
    EXPECT_FALSE(Registered(kit.p, local));
    ScriptObject_Destroy(&context, 0);
}

// Clips that go while their variables wait for the sync take them out of
// the registry (the sanitizer build sees any use of a freed entry).
TEST(ClipVariables, RemovedClipsLeaveTheRegistry)
{
    ScriptKit kit;
    ASSERT_TRUE(kit.Load(NamedClipsMovie()));
    Var_SyncTextFields(kit.p);
    kit.updated.clear();
    Sprite* a = kit.Child(nullptr, "a");
    Sprite* b = kit.Child(a, "b");
    ASSERT_NE(nullptr, b);
    VarEntry* kept = ScriptObject_SetVariableString(&kit.Root()->variables, "kept", "1", false);
    ScriptObject_SetVariableString(&a->variables, "x", "1", false);
    ScriptObject_SetVariableString(&b->variables, "y", "2", false);
    EXPECT_EQ(3, kit.p->variableRegistry.count);
    Stage_RemoveDepth(&kit.p->stage, kit.p->root.sprite.node, 1);  // a and b go
    EXPECT_EQ(nullptr, kit.Child(nullptr, "a"));
    EXPECT_EQ(1, kit.p->variableRegistry.count);
    Var_SyncTextFields(kit.p);
    EXPECT_EQ(std::vector<VarEntry*>{kept}, kit.updated);
}

TEST(ClipVariables, UnloadingAMovieRemovesItsVariables)
{
    ScriptKit kit;
    ASSERT_TRUE(kit.Load(NamedClipsMovie()));
    ScriptObject* root = &kit.Root()->variables;
    EXPECT_NE(nullptr, ScriptObject_FindVariable(root, "$version"));
    ScriptObject_SetVariableString(root, "gone", "1", false);
    Movie_Unload(&kit.p->root);
    EXPECT_EQ(nullptr, root->first);
    EXPECT_EQ(nullptr, ScriptObject_FindVariable(root, "gone"));
    EXPECT_EQ(0, kit.p->variableRegistry.count);
}

TEST(TextFieldBindings, FieldsChainUnderOnePath)
{
    ScriptKit kit;
    HashTable* table = &kit.p->boundFields;
    BoundFieldHead first = {}, second = {}, other = {};
    EditText* f1 = (EditText*)&first;
    EditText* f2 = (EditText*)&second;
    EditText* f3 = (EditText*)&other;
    char path[] = "_level0/:score";
    EXPECT_TRUE(Var_BindTextField(table, path, f1));
    EXPECT_TRUE(Var_BindTextField(table, "_LEVEL0/:SCORE", f2));
    EXPECT_TRUE(Var_BindTextField(table, "_level0/:other", f3));
    path[0] = 'X';  // the table keeps its own key copies
    EXPECT_EQ(f2, Var_FindBoundField(table, "_level0/:score"));
    EXPECT_EQ(f1, second.nextBound);
    EXPECT_EQ(nullptr, first.nextBound);

    // Unbinding the head leaves the next field as the head.
    Var_UnbindTextField(table, "_level0/:score", f2);
    EXPECT_EQ(f1, Var_FindBoundField(table, "_level0/:score"));
    EXPECT_EQ(nullptr, second.nextBound);
    // Unbinding a field further down unlinks it.
    EXPECT_TRUE(Var_BindTextField(table, "_level0/:score", f2));
    Var_UnbindTextField(table, "_level0/:score", f1);
    EXPECT_EQ(f2, Var_FindBoundField(table, "_level0/:score"));
    EXPECT_EQ(nullptr, second.nextBound);
    // The only field's unbinding removes the path.
    Var_UnbindTextField(table, "_level0/:score", f2);
    EXPECT_EQ(nullptr, Var_FindBoundField(table, "_level0/:score"));
    EXPECT_EQ(f3, Var_FindBoundField(table, "_level0/:other"));
    EXPECT_EQ(1, table->count);
}

}  // namespace
