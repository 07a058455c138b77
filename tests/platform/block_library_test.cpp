// Loading a block library: a copy cut short anywhere (in its ELF header, its program headers, a
// segment or its section headers), a named pipe and a directory are refused with a reason before
// the loader maps them, where a cut copy would end the process with SIGBUS or load half a file;
// the whole copy loads.
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/simulink/block_library.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace {

namespace fs = std::filesystem;

// The text of the error that loading the file throws; empty when it loads.
std::string LoadError(const fs::path& path)
{
    try {
        zyr::platform::BlockLibrary block(path.string());
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

TEST(BlockLibrary, ACopyCutShortIsRefusedWithAReason)
{
    const std::string whole = zyr::test::ReadFileText(ZYR_TEST_BLOCK);
    ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header{};
    std::memcpy(&header, whole.data(), sizeof header);
    ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
    // The end of the last segment the file holds bytes of.
    std::size_t segments_end = 0;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        std::memcpy(&segment, whole.data() + header.e_phoff + i * header.e_phentsize, sizeof segment);
        segments_end = std::max<std::size_t>(segments_end, segment.p_offset + segment.p_filesz);
    }
    ASSERT_GT(segments_end, 4096u);
    zyr::test::TempDir dir("zyr_block");
    ASSERT_TRUE(dir.ok());
    struct Cut {
        const char* where;
        std::size_t size;
        const char* reason;
    };
    const Cut cuts[] = {
        {"in the identification", 10, "its ELF header"},
        {"in the ELF header", sizeof(Elf64_Ehdr) - 1, "its ELF header"},
        {"in the program headers", header.e_phoff + header.e_phentsize + 7, "its program header table"},
        {"in the first page of the segments", 4096, "segment"},
        {"a byte short of the segments' end", segments_end - 1, "segment"},
        {"a byte short of the file (in the section headers)", whole.size() - 1, "its section header table"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.where);
        const fs::path copy = dir / ("cut" + std::to_string(cut.size) + ".mexa64");
        std::ofstream(copy, std::ios::binary).write(whole.data(), static_cast<std::streamsize>(cut.size));
        const std::string error = LoadError(copy);
        EXPECT_EQ(error.rfind("Cannot load block " + copy.string() + ": the file holds " + std::to_string(cut.size) +
                                  " bytes, less than " + cut.reason,
                              0),
                  0u)
            << error;
        EXPECT_NE(error.find("it is cut short"), std::string::npos) << error;
    }
    const fs::path copy = dir / "whole.mexa64";
    std::ofstream(copy, std::ios::binary).write(whole.data(), static_cast<std::streamsize>(whole.size()));
    EXPECT_EQ(LoadError(copy), "");
}

TEST(BlockLibrary, APipeOrADirectoryIsRefusedWithoutWaiting)
{
    zyr::test::TempDir dir("zyr_block");
    ASSERT_TRUE(dir.ok());
    const fs::path pipe = dir / "pipe.mexa64";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(LoadError(pipe), "Cannot load block " + pipe.string() + ": it is not a regular file");
    const fs::path directory = dir / "dir.mexa64";
    fs::create_directory(directory);
    EXPECT_EQ(LoadError(directory), "Cannot load block " + directory.string() + ": it is a directory");
}

}  // namespace
