// Fuzzes the global-parameter XML readers (full and names-only) and the writers fed with what
// was read: arbitrary documents must be read or refused with the parser's error line, never
// crash, and whatever was read must survive being written and read again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_files.h"
#include "params/global_params_files.h"

namespace {

const std::string& Dir() { return zyr::fuzz::ScratchDir(); }

void FreeList(GPParameterList& list)
{
    GPParameterListFreeItems(&list);
    free(list.items);
    list = GPParameterList{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f) return 0;
    GPParameterList global{}, scoped{};
    int rc = GPXMLParse(f, &global, &scoped);
    fclose(f);

    f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (f) {
        unsigned gc = 0, sc = 0;
        char** gn = nullptr;
        char** sn = nullptr;
        if (GPXMLParseNames(f, &gc, &gn, &sc, &sn) == 0) {
            GPStringArrayFree(&gn, gc);
            GPStringArrayFree(&sn, sc);
        }
        fclose(f);
    }

    {
        // The run's reader, which also says what it passes over, reads what the plain one reads.
        const zyr::fuzz::InputFile input(data, size, "in_.zyrgp");
        GPParameterList reported{};
        std::string problem;
        const int reportedRc = zyr::runtime::ReadGlobalParamXMLFile(input.path().c_str(), &reported, &problem);
        if ((reportedRc == 0) != (rc == 0) || (rc == 0 && reported.count != global.count + scoped.count)) abort();
        FreeList(reported);
    }

    if (rc == 0) {
        GPParameterList all{};
        GPParameterListConcat(&all, &global, &scoped);
        if (GPWriteXMLFile("f", Dir().c_str(), "", &all) == 0) {
            GPParameterList back{};
            std::string path = Dir() + "/f_.zyrgp";
            if (GPXMLReadFile(path.c_str(), &back) != 0 || back.count != all.count) abort();
            FreeList(back);
        }
        // Only records of the three known types can go to the text files.
        bool typed = true;
        for (unsigned i = 0; i < all.count; ++i) typed = typed && all.items[i]->type >= 1 && all.items[i]->type <= 3;
        if (typed) GPTextWriteParameters("t", Dir().c_str(), "", &all);
        free(all.items);
    }
    FreeList(global);
    FreeList(scoped);
    zyr::fuzz::EmptyScratchDir();  // the files the writers made
    return 0;
}
