#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "core/exit_trap.h"
#include "core/line_readers.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::runtime::SimulationExit;

// A temporary stream holding the given bytes, rewound for reading.
class Stream {
public:
    explicit Stream(const std::string& text) : f_(tmpfile())
    {
        fwrite(text.data(), 1, text.size(), f_);
        rewind(f_);
    }
    ~Stream() { fclose(f_); }
    operator FILE*() const { return f_; }

private:
    FILE* f_;
};

const char kMixed[] = "  a b \r\n\n   \nc";

// Every data line of the text, read through a growing buffer, each in brackets.
std::string DataLines(const std::string& text, int skip)
{
    Stream in(text);
    char* buffer = nullptr;
    size_t capacity = 0;
    std::string got;
    while (char* line = ReadDataLine(in, &buffer, &capacity, skip)) got += std::string("[") + line + "]";
    free(buffer);
    return got;
}

TEST(LineReadersTest, DataLinesSkipBlankLinesAndOptionallyEmptyOnes)
{
    for (int skip : {1, 0}) EXPECT_EQ(DataLines(kMixed, skip), skip ? "[a b ][c]" : "[a b ][][c]");
}

TEST(LineReadersTest, FixedBufferLinesMatchGrowingBufferLines)
{
    for (int skip : {1, 0}) {
        Stream in(kMixed);
        char buffer[64];
        std::string got;
        while (char* line = ReadLine(buffer, sizeof buffer, in, skip)) got += std::string("[") + line + "]";
        EXPECT_EQ(got, skip ? "[a b ][c]" : "[a b ][][c]");
    }
    // a buffer without room for one character would never advance: refused like size 0
    Stream in("x\n");
    char buffer[4];
    int count = 0;
    for (int size : {0, 1}) {
        EXPECT_EQ(ReadLine(buffer, size, in, 0), nullptr);
        EXPECT_EQ(ReadNonBlankLineCounted(buffer, size, &count, in), nullptr);
        EXPECT_EQ(ReadRawLine(buffer, size, in), nullptr);
    }
    EXPECT_STREQ(ReadLine(buffer, 2, in, 0), "x");
}

TEST(LineReadersTest, LongLineArrivesWholeAndLastLineWithoutNewline)
{
    std::string longLine(2000, 'x');
    Stream in(longLine + "\nlast");
    char* buffer = nullptr;
    size_t capacity = 0;
    ASSERT_NE(ReadWholeLine(in, &buffer, &capacity), nullptr);
    EXPECT_EQ(std::string(buffer), longLine + "\n");
    EXPECT_GE(capacity, 2002u);
    ASSERT_NE(ReadWholeLine(in, &buffer, &capacity), nullptr);
    EXPECT_STREQ(buffer, "last");
    EXPECT_EQ(ReadWholeLine(in, &buffer, &capacity), nullptr);
    free(buffer);

    Stream empty("");
    buffer = nullptr;
    capacity = 0;
    EXPECT_EQ(ReadWholeLine(empty, &buffer, &capacity), nullptr);
    free(buffer);
}

TEST(LineReadersTest, LineLongerThanAFixedBufferComesInPieces)
{
    Stream in("abcdefgh\n");
    char buffer[4];
    std::string got;
    while (char* line = ReadNonBlankLine(buffer, sizeof buffer, in)) got += std::string("[") + line + "]";
    EXPECT_EQ(got, "[abc][def][gh]");
}

TEST(LineReadersTest, RawLinesKeepLeadingBlanks)
{
    Stream in("\n  x\r\n");
    char buffer[16];
    EXPECT_STREQ(ReadRawLine(buffer, sizeof buffer, in), " ");
    EXPECT_STREQ(ReadRawLine(buffer, sizeof buffer, in), "  x");
    EXPECT_EQ(ReadRawLine(buffer, sizeof buffer, in), nullptr);
    EXPECT_EQ(ReadRawLine(buffer, -1, in), nullptr);
}

TEST(LineReadersTest, CountedReaderCountsSkippedLines)
{
    Stream in("\n  \nx\ny\n");
    char buffer[16];
    int count = 0;
    EXPECT_STREQ(ReadNonBlankLineCounted(buffer, sizeof buffer, &count, in), "x");
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(ReadNonBlankLineCounted(buffer, sizeof buffer, &count, in), "y");
    EXPECT_EQ(count, 4);
}

// One line is one line, whatever its line ends and the size of a fixed buffer: an empty line
// ended by "\r\n" is as empty as one ended by "\n", and a line that fills a fixed buffer exactly
// brings no empty line or count after it.
TEST(LineReadersTest, OneLineIsOneLineWhateverItsEndsAndTheBufferSize)
{
    enum Reader { kData, kLine, kCounted, kRaw };
    struct Case {
        Reader reader;
        int size;  // of the fixed buffer
        int skipEmpty;
        const char* text;
        const char* lines;  // the lines read, each in brackets
        int count;          // kCounted: the lines counted
    };
    const Case cases[] = {
        {kData, 0, 0, "a\n\nb\n", "[a][][b]", 0},
        {kData, 0, 0, "a\r\n\r\nb\r\n", "[a][][b]", 0},
        {kData, 0, 1, "a\r\n\r\nb\r\n", "[a][b]", 0},
        {kLine, 64, 0, "a\r\n\r\nb\r\n", "[a][][b]", 0},
        {kLine, 5, 0, "abcd\nxy\n", "[abcd][xy]", 0},
        {kLine, 5, 0, "abcd\r\nxy\r\n", "[abcd][xy]", 0},
        {kLine, 5, 0, "abcd\n\nxy", "[abcd][][xy]", 0},
        {kLine, 5, 0, "abcdefg\nxy\n", "[abcd][efg][xy]", 0},  // longer lines still come in pieces
        {kCounted, 5, 1, "abcd\nxy\n", "[abcd][xy]", 2},
        {kCounted, 5, 1, "abcd\r\n\r\nxy", "[abcd][xy]", 3},
        {kCounted, 5, 1, "abcdefgh\nxy\n", "[abcd][efgh][xy]", 2},
        {kRaw, 5, 0, "abcd\n\nxy\n", "[abcd][ ][xy]", 0},
        {kRaw, 5, 0, "abcd\r\nxy", "[abcd][xy]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Stream in(c.text);
        std::string got;
        int count = 0;
        char fixed[64];
        char* buffer = nullptr;
        size_t capacity = 0;
        for (;;) {
            char* line = c.reader == kData      ? ReadDataLine(in, &buffer, &capacity, c.skipEmpty)
                         : c.reader == kLine    ? ReadLine(fixed, c.size, in, c.skipEmpty)
                         : c.reader == kCounted ? ReadNonBlankLineCounted(fixed, c.size, &count, in)
                                                : ReadRawLine(fixed, c.size, in);
            if (!line) break;
            got += std::string("[") + line + "]";
        }
        free(buffer);
        EXPECT_EQ(got, c.lines);
        if (c.reader == kCounted) {
            EXPECT_EQ(count, c.count);
        }
    }
}

// A line that holds a NUL byte is refused by every reader, whether the NUL stands inside the
// line, first (where a C string would make the line empty and drop it) or in place of a line end
// (where it would merge two lines): the run stops with a message that names the line, and the
// file when the reader knows its name. The lines before it are read as ever.
TEST(LineReadersTest, ALineHoldingANulByteIsRefused)
{
    zyr::test::CurrentSystem s;
    enum Reader { kWhole, kFile, kData, kLine, kCounted, kRaw };
    const std::string texts[] = {
        std::string("ok\n1\0+1\nlast\n", 13),
        std::string("ok\n\0" "5;1500;740\nlast\n", 20),
        std::string("ok\n# comment\0# table_unit = mV\nlast\n", 36),
    };
    for (const std::string& text : texts) {
        for (Reader reader : {kWhole, kFile, kData, kLine, kCounted, kRaw}) {
            SCOPED_TRACE(std::to_string(reader) + ": " + text.substr(3, 6));
            Stream in(text);
            char fixed[64];
            char* buffer = nullptr;
            size_t capacity = 0;
            long line = 0;
            int count = 0;
            const auto read = [&]() -> std::string {
                char* got = reader == kWhole     ? ReadWholeLine(in, &buffer, &capacity)
                            : reader == kFile    ? ReadFileLine(in, &buffer, &capacity, "dir/x.tab", &line)
                            : reader == kData    ? ReadDataLine(in, &buffer, &capacity, 1)
                            : reader == kLine    ? ReadLine(fixed, sizeof fixed, in, 0)
                            : reader == kCounted ? ReadNonBlankLineCounted(fixed, sizeof fixed, &count, in)
                                                 : ReadRawLine(fixed, sizeof fixed, in);
                return got ? got : "<null>";
            };
            const std::string first = read();
            EXPECT_TRUE(first == "ok" || first == "ok\n") << first;
            zyr::test::ScopedCapture capture;
            EXPECT_THROW(read(), SimulationExit);
            const std::string file = reader == kFile ? "file 'dir/x.tab'" : "a file";
            EXPECT_EQ(capture.all(stderr),
                      "Line 2 of " + file + " holds a NUL byte (character code 0), which no line of a text file may hold.\n");
            free(buffer);
        }
    }
    EXPECT_EQ(zyr::NulLineMessage(nullptr, 0),
              "A line of a file holds a NUL byte (character code 0), which no line of a text file may hold.");
}

TEST(LineReadersTest, Numbers)
{
    zyr::test::CurrentSystem s;
    {
        Stream in("1.5 2e3 7");
        double r[2];
        int n[1];
        EXPECT_EQ(ReadRealsAndInts(in, r, 2, n, 1, "short"), 1);
        EXPECT_EQ(r[0], 1.5);
        EXPECT_EQ(r[1], 2000.0);
        EXPECT_EQ(n[0], 7);
    }
    {
        Stream in("1.5 x");
        double r[2];
        int n[1];
        zyr::test::ScopedCapture capture;
        EXPECT_THROW(ReadRealsAndInts(in, r, 2, n, 1, "table too short"), SimulationExit);
        EXPECT_EQ(capture.all(stderr), "table too short\n");
    }
    {
        Stream in("1.5 x");
        double r[2];
        int n[1];
        EXPECT_EQ(ReadRealsAndInts(in, r, 2, n, 1, nullptr), 0);
    }
    {
        Stream in("4 5 six 7");
        int n[4] = {};
        EXPECT_EQ(ReadIntegers(in, 4, n), 2);
        EXPECT_EQ(n[1], 5);
    }
}

// A number that does not fit its type ends the reading where it stands, as a word does: it is
// never stored wrapped or as an infinity.
TEST(LineReadersTest, NumbersOutOfRangeAreRefused)
{
    zyr::test::CurrentSystem s;
    struct Case {
        const char* text;
        int read;
        int first;
    } ints[] = {
        {"4294967297 7", 0, -1},
        {"3 -2147483649 5", 1, 3},
        {"99999999999999999999999 1", 0, -1},
        {"2147483647 -2147483648", 2, 2147483647},
    };
    for (const Case& c : ints) {
        Stream in(c.text);
        int n[2] = {-1, -1};
        EXPECT_EQ(ReadIntegers(in, 2, n), c.read) << c.text;
        EXPECT_EQ(n[0], c.first) << c.text;
    }
    {
        Stream in("1e999 2");
        double r[1] = {0};
        int n[1] = {0};
        EXPECT_EQ(ReadRealsAndInts(in, r, 1, n, 1, nullptr), 0);
        EXPECT_EQ(r[0], 0.0);
    }
    {
        Stream in("-1e999 2");
        double r[1];
        int n[1];
        zyr::test::ScopedCapture capture;
        EXPECT_THROW(ReadRealsAndInts(in, r, 1, n, 1, "bad number"), SimulationExit);
        EXPECT_EQ(capture.all(stderr), "bad number\n");
    }
    {
        // Tiny numbers and the largest double still read.
        Stream in("1e-320 1.7976931348623157e308 4294967296");
        double r[2];
        int n[1] = {0};
        EXPECT_EQ(ReadRealsAndInts(in, r, 2, n, 1, nullptr), 0);
        EXPECT_EQ(r[0], 1e-320);
        EXPECT_EQ(r[1], 1.7976931348623157e308);
    }
}

TEST(LineReadersTest, LinesOrFail)
{
    zyr::test::CurrentSystem s;
    char* lines[2] = {strdup("old"), nullptr};
    {
        Stream in("\n first\nsecond\n");
        ReadLinesOrFail(in, lines, 2, "missing");
        EXPECT_STREQ(lines[0], "first");
        EXPECT_STREQ(lines[1], "second");
    }
    {
        Stream in("only\n");
        zyr::test::ScopedCapture capture;
        EXPECT_THROW(ReadLinesOrFail(in, lines, 2, "missing lines"), SimulationExit);
        EXPECT_EQ(capture.all(stderr), "missing lines\n");
    }
    free(lines[0]);
    free(lines[1]);
}

TEST(LineReadersTest, LineBuffer)
{
    FILE* out = tmpfile();
    char line[64] = "ab";
    AppendToLineBuffer(line, "cd", out, "  ", 5);  // 4 characters: kept
    EXPECT_STREQ(line, "abcd");
    AppendToLineBuffer(line, "ef", out, "  ", 5);  // 6 characters: written, restarted
    EXPECT_STREQ(line, "  ");
    FlushLineBuffer(line, out, nullptr);
    rewind(out);
    char text[64] = {};
    size_t n = fread(text, 1, sizeof text - 1, out);
    EXPECT_EQ(std::string(text, n), "abcdef\n  \n");
    fclose(out);
}

}  // namespace

namespace {

// Lines drawn with a fixed seed: blanks and letters (some empty, some of blanks only), each
// ended by "\n", "\r\n", "\r\r\n" or "\r\r\r\n", the last one also by "\r" or nothing before the
// end of the file. Every fixed-buffer reader gives the same lines at every buffer size from the
// smallest that holds the longest line, as the lines were drawn: the reference is built from the
// drawn lines, not read.
TEST(LineReadersTest, TheSameLinesAtEveryBufferSizeThatHoldsThem)
{
    const char* const ends[] = {"\n", "\r\n", "\r\r\n", "\r\r\r\n"};
    unsigned state = 93u;
    const auto draw = [&state](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<std::string> lines;
        std::string text;
        size_t longest = 0;
        const unsigned count = 1 + draw(6);
        for (unsigned i = 0; i < count; ++i) {
            std::string line;
            const unsigned kind = draw(5);
            const unsigned length = kind == 0 ? 0 : 1 + draw(9);
            for (unsigned j = 0; j < length; ++j) line += kind == 1 ? ' ' : "ab c"[draw(4)];
            const bool last = i + 1 == count;
            const unsigned end = draw(last ? 6 : 4);
            // A last line without a newline must not be empty: it would be no line at all.
            if (end >= 4 && line.empty()) line = "z";
            lines.push_back(line);
            longest = std::max(longest, line.size());
            text += line + (end < 4 ? ends[end] : end == 4 ? "\r" : "");
        }
        std::string data[2], raw, counted;
        for (const std::string& line : lines) {
            std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
            raw += "[" + (line.empty() ? std::string(" ") : line) + "]";
            if (!trimmed.empty()) counted += "[" + trimmed + "]";
            for (int skip : {0, 1})
                if (!trimmed.empty() || (line.empty() && !skip)) data[skip] += "[" + trimmed + "]";
        }
        std::vector<int> sizes;
        // (A buffer needs room for one character besides the terminator.)
        const int smallest = std::max(2, static_cast<int>(longest) + 1);
        for (int size = smallest; size <= smallest + 5; ++size) sizes.push_back(size);
        sizes.push_back(64);
        for (int size : sizes) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", buffer " << size);
            char fixed[64];
            for (int skip : {0, 1}) {
                Stream in(text);
                std::string got;
                while (char* line = ReadLine(fixed, size, in, skip)) got += std::string("[") + line + "]";
                EXPECT_EQ(got, data[skip]) << "ReadLine, skip empty " << skip;
            }
            {
                Stream in(text);
                std::string got;
                while (char* line = ReadRawLine(fixed, size, in)) got += std::string("[") + line + "]";
                EXPECT_EQ(got, raw) << "ReadRawLine";
            }
            {
                Stream in(text);
                std::string got;
                int n = 0;
                while (char* line = ReadNonBlankLineCounted(fixed, size, &n, in)) got += std::string("[") + line + "]";
                EXPECT_EQ(got, counted) << "ReadNonBlankLineCounted";
                EXPECT_EQ(n, static_cast<int>(lines.size())) << "ReadNonBlankLineCounted";
            }
        }
        // The growing buffer reads the same.
        for (int skip : {0, 1}) EXPECT_EQ(DataLines(text, skip), data[skip]) << "ReadDataLine, skip empty " << skip;
    }
}

}  // namespace
