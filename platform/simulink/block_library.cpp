// Loading a block's shared library with the POSIX loader.
#include "platform/simulink/block_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/mex/mex_host.h"

namespace zyr::platform {
namespace {

using ApiVersionPtr = void (*)(unsigned int*, unsigned int*);

std::string LoaderError()
{
    const char* text = dlerror();
    return text == nullptr ? std::string("unknown loader error") : std::string(text);
}

// A file descriptor, closed when the object ends.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0) close(fd);
    }
};

// The bytes [offset, offset + count) of the file; false when it holds fewer.
bool ReadAt(int fd, void* data, std::size_t count, std::uint64_t offset)
{
    auto* p = static_cast<char*>(data);
    while (count > 0) {
        const ssize_t got = pread(fd, p, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        count -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Whether [offset, offset + count × each) lies within size bytes, without overflow.
bool Within(std::uint64_t offset, std::uint64_t count, std::uint64_t each, std::uint64_t size)
{
    if (offset > size) return false;
    return each == 0 || count <= (size - offset) / each;
}

// Why an ELF file of the class of Ehdr, Phdr and Shdr, of `size` bytes, is cut short: empty when
// its program and section header tables and every segment and section they declare lie within
// it. The loader maps the file as its headers describe it, and touching a page past the end of a
// file that was mapped ends the process with SIGBUS, before the loader could say anything.
template <class Ehdr, class Phdr, class Shdr>
std::string CutShort(int fd, std::uint64_t size)
{
    Ehdr header{};
    if (!ReadAt(fd, &header, sizeof header, 0)) return "its ELF header";
    if (header.e_phnum > 0) {
        if (header.e_phentsize < sizeof(Phdr)) return {};  // the loader refuses such a file itself
        if (!Within(header.e_phoff, header.e_phnum, header.e_phentsize, size)) return "its program header table";
        for (unsigned i = 0; i < header.e_phnum; ++i) {
            Phdr segment{};
            if (!ReadAt(fd, &segment, sizeof segment, header.e_phoff + std::uint64_t{i} * header.e_phentsize))
                return "its program header table";
            if (!Within(segment.p_offset, segment.p_filesz, 1, size)) return "segment " + std::to_string(i);
        }
    }
    if (header.e_shoff != 0) {
        if (header.e_shentsize < sizeof(Shdr)) return {};
        Shdr first{};
        if (!ReadAt(fd, &first, sizeof first, header.e_shoff)) return "its section header table";
        // More sections than the header's field holds: their count is in the first section's size.
        const std::uint64_t sections = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
        if (!Within(header.e_shoff, sections, header.e_shentsize, size)) return "its section header table";
        for (std::uint64_t i = 0; i < sections; ++i) {
            Shdr section{};
            if (!ReadAt(fd, &section, sizeof section, header.e_shoff + i * header.e_shentsize))
                return "its section header table";
            if (section.sh_type != SHT_NOBITS && !Within(section.sh_offset, section.sh_size, 1, size))
                return "section " + std::to_string(i);
        }
    }
    return {};
}

// Refuses, before the loader maps it, a file that is no regular file or an ELF file that holds
// less than its headers declare (a cut copy, a download that did not complete). Files that are
// not ELF, or not of this machine's byte order, are left to the loader, which says what they are.
void CheckLibraryFile(const std::string& path)
{
    const auto refuse = [&](const std::string& why) {
        throw std::runtime_error("Cannot load block " + path + ": " + why);
    };
    // Opened without waiting: a named pipe would wait for a writer.
    const Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return;  // the loader says why it cannot open it
    struct stat info {};
    if (fstat(file.fd, &info) != 0) return;
    if (S_ISDIR(info.st_mode)) refuse("it is a directory");
    if (!S_ISREG(info.st_mode)) refuse("it is not a regular file");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    unsigned char ident[EI_NIDENT] = {};
    const std::size_t held = size < EI_NIDENT ? static_cast<std::size_t>(size) : EI_NIDENT;
    if (!ReadAt(file.fd, ident, held, 0)) return;
    if (held < SELFMAG || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return;
    const unsigned char native = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    std::string cut = held < EI_NIDENT ? std::string("its ELF header") : std::string();
    if (cut.empty() && ident[EI_DATA] != native) return;
    if (cut.empty() && ident[EI_CLASS] == ELFCLASS64) cut = CutShort<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(file.fd, size);
    if (cut.empty() && ident[EI_CLASS] == ELFCLASS32) cut = CutShort<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(file.fd, size);
    if (!cut.empty()) {
        refuse("the file holds " + std::to_string(size) + " bytes, less than " + cut +
               " needs: it is cut short (an incomplete copy or download)");
    }
}

}  // namespace

BlockLibrary::BlockLibrary(const std::string& path) : path_(path), name_(std::filesystem::path(path).stem().string())
{
    CheckLibraryFile(path);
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
