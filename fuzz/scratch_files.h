// Files of a fuzz process: one private folder in the temporary folder (TMPDIR when it is set),
// made on first use and removed with everything in it when the process ends; the input written
// there as a file that is removed after the input; and the emptying of the folder after an input
// whose reader or writer leaves files of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zyr::fuzz {

namespace detail {

struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "zyr_fuzz_XXXXXX").string();
        // Never a fixed name in a shared folder: parallel runs would read each other's files.
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: cannot make a private folder in the temporary folder");
            std::abort();
        }
        path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace detail

// The private folder of this process (made on first use, removed at its normal exit).
inline const std::string& ScratchDir()
{
    static const detail::ScratchFolder folder;
    return folder.path;
}

// The path of a file named name in the private folder.
inline std::string ScratchPath(const std::string& name) { return ScratchDir() + "/" + name; }

// Removes everything in the private folder, the folder itself staying.
inline void EmptyScratchDir()
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(ScratchDir(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

// The input written as the file name in the private folder, removed when this goes out of scope.
class InputFile {
public:
    InputFile(const uint8_t* data, size_t size, const std::string& name) : path_(ScratchPath(name))
    {
        FILE* f = std::fopen(path_.c_str(), "wb");
        const bool written = f && (size == 0 || std::fwrite(data, 1, size, f) == size);
        if (!f || std::fclose(f) != 0 || !written) {
            // A harness that cannot hand its input to the reader would test nothing: stop loudly.
            std::perror("fuzz: cannot write the input file");
            std::abort();
        }
    }
    ~InputFile() { std::remove(path_.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    const char* c_str() const { return path_.c_str(); }

private:
    std::string path_;
};

}  // namespace zyr::fuzz
