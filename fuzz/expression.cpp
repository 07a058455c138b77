// Fuzzes the expression language from text to value: the syntax checks, tree building and
// simplification, evaluation in free and locked modes, first and second derivatives and unit
// exponents. The first byte chooses the quiet level; the rest is the expression text over the
// variables x, y, z and abc and the global parameters g and h. Bad texts must end in their
// messages (or the run's fatal stop), never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/process_system.h"
#include "numerics/expressions/expression_handles.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/global_params.h"

using zyr::fuzz::ProcessSystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    SetCurrentSystem(ProcessSystem());
    SetMessageSink(zyr::fuzz::DiscardMessage);
    try {
        SetRealGlobalParam("g", 2.5, 1);
        SetIntGlobalParam("h", -3, 1);
        int level = data[0] % 3;
        expsetquieteval(&level);
        std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
        std::string n0 = "x", n1 = "y", n2 = "z", n3 = "abc";
        char* names[] = {n0.data(), n1.data(), n2.data(), n3.data()};
        int index = expinitquiet(ProcessSystem(), text.c_str(), 4, names, data[0] & 4);
        if (index >= 0) {
            double points[][4] = {{0.5, -1.25, 3, 0}, {-2, 0, 1e-7, 7}, {1e300, -1e-300, 2, -0.5}};
            for (int mode : {0, 2, 1}) {
                SetDisconModeAndState(&mode);
                for (double* v : points) {
                    double r = 0;
                    int compiledOk = expeval(&index, v, &r);
                    // The compiled program and the tree walk must agree to the bit.
                    SetDisconModeAndState(&mode);
                    int ok = 1, disc = 0;
                    BinaryTree* tree = GetBinaryTreeList()->entries[index].tree;
                    double walked = EvaluateTree(tree, v, &ok, &disc, level, 1);
                    if (!(walked == r || (walked != walked && r != r)) || ok != compiledOk) abort();
                    int k = 1 + (data[0] >> 3) % 4;
                    expevald(&index, &k, v, &r);
                    int pair[2] = {k, 1 + (data[0] >> 5) % 4};
                    expevald2(&index, pair, v, &r);
                }
            }
            int exponents[] = {1, -2, 3, 0};
            int power = 0;
            EvaluateUnitPowers(index, exponents, &power);
            expfree(&index);
        }
    } catch (const zyr::runtime::SimulationExit&) {
    }
    // The end of the run empties the expression table and the global parameters: the heap holds
    // nothing more after an input than before it. The resident size still grows by about 1 KB
    // for each input that parses differently, because AddressSanitizer keeps every distinct
    // allocation stack, and the recursive parser makes one per shape of expression; a campaign
    // of millions of inputs can pass ASAN_OPTIONS=malloc_context_size=1 to keep it flat.
    ZyrcallAtEnd(0);
    return 0;
}
