// The bounded reading of an inputs file: its line ends as the table reader splits them.
#include "apps/common/input_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace zyr::apps {
namespace {

using zyr::test::TempDir;

// A file of more than 1 MiB in short lines is read whatever its line ends (a CR alone, CR LF,
// CR CR LF or LF); a line longer than the bound is refused with its line number, counted as the table
// reader counts lines.
TEST(InputFile, LineBoundCountsEveryKindOfLineEnd)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    for (const std::string end : {"\r", "\r\n", "\r\r\n", "\n"}) {
        SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : end == "\r\n" ? "CR LF" : "CR CR LF");
        const std::string path = dir.file("inputs.csv");
        std::string text = "time,u0" + end;
        for (int row = 0; text.size() <= kMaxInputLine + 1000; ++row) text += std::to_string(row) + ",1" + end;
        std::ofstream(path, std::ios::binary) << text;
        const platform::InputTable table = ReadInputsFile(path);
        EXPECT_EQ(table.Value(0, 5.0), 1.0);

        std::ofstream(path, std::ios::binary) << "time,u0" << end << "0,1" << end << "1," << std::string(kMaxInputLine, '2')
                                              << end;
        try {
            ReadInputText(path);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), path + ":3: the line is longer than 1048576 bytes, the most a line "
                                                        "of an inputs file may hold");
        }
    }
}

}  // namespace
}  // namespace zyr::apps
