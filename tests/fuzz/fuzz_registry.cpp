// Registry-file target: the input is a regedit export file as the Win32
// registry stand-in reads it; every key and value it holds is found again by
// its name.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "port/registry/registry_tree.h"

namespace {

void CheckNode(const RegNode* root) {
    std::vector<const RegNode*> work = {root};
    while (!work.empty()) {
        const RegNode* n = work.back();
        work.pop_back();
        for (int32_t i = 0; i < n->valueCount; ++i) {
            if (RegNode_FindValue(n, n->values[i].name) == nullptr)
                abort();
            volatile uint8_t sink = 0;
            for (DWORD b = 0; b < n->values[i].size; ++b)
                sink ^= n->values[i].data[b];
            (void)sink;
        }
        for (int32_t i = 0; i < n->childCount; ++i) {
            const RegNode* c = n->children[i];
            if (RegNode_FindChild(n, c->name, strlen(c->name)) == nullptr)
                abort();
            work.push_back(c);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegTree* tree = RegTree_Parse(data, size);
    if (tree != nullptr) {
        if (tree->machine)
            CheckNode(tree->machine);
        if (tree->classes)
            CheckNode(tree->classes);
    }
    RegTree_Free(tree);
    return 0;
}
