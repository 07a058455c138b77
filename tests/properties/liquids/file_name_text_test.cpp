#include "properties/liquids/file_name_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/properties/support/liquid_fixture.h"
#include "tests/support/temp_dir.h"

namespace zyr::test {
namespace {

namespace fs = std::filesystem;

// A working directory run/ below a fresh directory that holds parent_only.data; restores the
// working directory afterwards.
class FileNameTextTest : public LiquidTest {
protected:
    void SetUp() override
    {
        saved_ = fs::current_path();
        ASSERT_TRUE(root_.ok());
        fs::create_directories(root_ / "run" / "tables");
        std::ofstream(root_ / "parent_only.data") << "x\n";
        std::ofstream(root_ / "run" / "here.data") << "x\n";
        std::ofstream(root_ / "run" / "tables" / "visc.data") << "x\n";
        fs::current_path(root_ / "run");
    }
    void TearDown() override
    {
        fs::current_path(saved_);
        ::unsetenv("THH_FNAME_DIR");
    }

    // Writes the content to a file and reads the texts of it until the reader gives null.
    std::vector<std::string> ReadAll(const std::string& content)
    {
        const fs::path file = root_ / "laws.txt";
        std::ofstream(file, std::ios::binary) << content;
        FILE* in = std::fopen(file.c_str(), "r");
        std::vector<std::string> texts;
        while (char* t = GetFileNameFromText(in)) {
            texts.emplace_back(t);
            std::free(t);
        }
        std::fclose(in);
        return texts;
    }

    fs::path saved_;
    TempDir root_{"thh_fname"};
};

TEST_F(FileNameTextTest, LinesBecomeUsableNames)
{
    ::setenv("THH_FNAME_DIR", (root_ / "run" / "tables").c_str(), 1);
    const std::string longLine = "1+" + std::string(3000, '0') + "*T";
    const auto texts = ReadAll(
        "12*exp(-0.02*T)\nparent_only.data\nhere.data\n$THH_FNAME_DIR/visc.data\n"
        "$THH_FNAME_DIR/../../parent_only.data\n" +
        longLine + "\nlast*T");
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0], "12*exp(-0.02*T)") << "an expression is kept";
    EXPECT_EQ(texts[1], "../parent_only.data") << "found in the parent directory";
    EXPECT_EQ(texts[2], "here.data") << "found next to the run";
    EXPECT_EQ(texts[3], (root_ / "run" / "tables" / "visc.data").string()) << "variable expanded";
    EXPECT_EQ(texts[4], (root_ / "run" / "tables").string() + "/../../parent_only.data");
    EXPECT_EQ(texts[5], longLine) << "a long line is read whole";
    EXPECT_EQ(texts[6], "last*T") << "last line without line end";
}

TEST_F(FileNameTextTest, ALineWithANulByteIsRefusedAndTheNextStaysItsOwn)
{
    const fs::path file = root_ / "laws.txt";
    std::ofstream(file, std::ios::binary) << std::string("visc\0.tab\nlambda*T\nlast*T", 25);
    FILE* in = std::fopen(file.c_str(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(GetFileNameFromText(in), nullptr);
    EXPECT_NE(
        Err().find("Line 1 of a file holds a NUL byte (character code 0), which no line of a text file may hold."),
        std::string::npos)
        << Err();
    for (const char* expected : {"lambda*T", "last*T"}) {
        char* t = GetFileNameFromText(in);
        ASSERT_NE(t, nullptr) << expected;
        EXPECT_STREQ(t, expected);
        std::free(t);
    }
    EXPECT_EQ(GetFileNameFromText(in), nullptr);
    std::fclose(in);
}

// The line end is no part of a name, whichever way it is written: LF, CR LF or CR CR LF, and
// carriage returns before the end of the file; a carriage return inside the line stays.
TEST_F(FileNameTextTest, EveryKindOfLineEndIsStripped)
{
    for (const std::string end : {"\n", "\r\n", "\r\r\n", "\r\r\r\n"}) {
        const auto texts = ReadAll("here.data" + end + "a\rb" + end + end + "last*T\r\r");
        ASSERT_EQ(texts.size(), 4u) << texts.size();
        EXPECT_EQ(texts[0], "here.data");
        EXPECT_EQ(texts[1], "a\rb");
        EXPECT_EQ(texts[2], "");
        EXPECT_EQ(texts[3], "last*T");
    }
}

TEST_F(FileNameTextTest, EndOfFileGivesNone)
{
    EXPECT_TRUE(ReadAll("").empty());
    FILE* in = std::fopen((root_ / "laws.txt").c_str(), "r");
    EXPECT_EQ(GetFileNameFromText(in), nullptr);
    EXPECT_EQ(GetFileNameFromText(in), nullptr) << "again at end of file";
    std::fclose(in);
    // A write-only stream cannot be read: none.
    FILE* out = std::fopen((root_ / "w.txt").c_str(), "w");
    EXPECT_EQ(GetFileNameFromText(out), nullptr);
    std::fclose(out);
    // An empty line is an empty text, not the end.
    const auto texts = ReadAll("\nx\n");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "");
}

}  // namespace
}  // namespace zyr::test
