// Loading a block's shared library with the POSIX loader.
#include "platform/simulink/block_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

#include "platform/mex/mex_host.h"

namespace zyr::platform {
namespace {

using ApiVersionPtr = void (*)(unsigned int*, unsigned int*);

std::string LoaderError()
{
    const char* text = dlerror();
    return text == nullptr ? std::string("unknown loader error") : std::string(text);
}

}  // namespace

BlockLibrary::BlockLibrary(const std::string& path) : path_(path), name_(std::filesystem::path(path).stem().string())
{
    dlerror();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error("Cannot load block " + path + ": " + LoaderError());
    try {
        mex_function_ = reinterpret_cast<MexFunctionPtr>(dlsym(handle_, "mexFunction"));
        if (mex_function_ == nullptr) throw std::runtime_error("Block " + path + " does not export mexFunction");
        auto api_version = reinterpret_cast<ApiVersionPtr>(dlsym(handle_, "mexfilerequiredapiversion"));
        if (api_version == nullptr) {
            throw std::runtime_error("Block " + path + " does not export mexfilerequiredapiversion");
        }
        unsigned int built_by = 0;
        unsigned int target = 0;
        api_version(&built_by, &target);
        if (target != ZYR_MEX_API_VERSION) {
            throw std::runtime_error("Block " + path + " was built for another MEX interface");
        }
    } catch (...) {
        dlclose(handle_);
        throw;
    }
    mex::SetFunctionName(name_);
    mex::ResetLocks();
}

BlockLibrary::~BlockLibrary()
{
    // Unloading forgets the MEX file's locks, as a host's "clear" does.
    mex::ResetLocks();
    dlclose(handle_);
}

}  // namespace zyr::platform
