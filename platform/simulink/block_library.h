// A block loaded from its shared library, as a MEX file is loaded: dlopen, then the two
// exported entry points.
#pragma once

#include <string>

#include "platform/mex/mex.h"

namespace zyr::platform {

using MexFunctionPtr = void (*)(int, mxArray*[], int, const mxArray*[]);

class BlockLibrary {
public:
    // Loads the library at path; throws std::runtime_error with the loader's message when
    // the file cannot be loaded, lacks an entry point or was built for another interface, and
    // with the reason, before the loader sees it, when it is no regular file or an ELF file that
    // holds less than its headers declare (a copy cut short).
    explicit BlockLibrary(const std::string& path);
    ~BlockLibrary();
    BlockLibrary(const BlockLibrary&) = delete;
    BlockLibrary& operator=(const BlockLibrary&) = delete;

    // The block's name: its file name without the extension.
    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    MexFunctionPtr MexFunction() const { return mex_function_; }

private:
    std::string path_;
    std::string name_;
    void* handle_ = nullptr;
    MexFunctionPtr mex_function_ = nullptr;
};

}  // namespace zyr::platform
