/*
 * Tests how file paths are expanded: environment references written as $NAME, %NAME% or ${NAME},
 * circuit-name markers, and ResolvePath, which applies both. Each expanding call hands back a heap
 * string through an out-pointer, or null when it expanded nothing. Take turns that result into
 * text, with "<null>" standing for null, and frees it. Before each test the fixture sets ZYR to a
 * Windows-style value and removes ZYR_UNSET_VARIABLE, so every case sees the same environment.
 * Error messages are read back from stderr through ScopedCapture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/file_names.h"
#include "core/path_expansion.h"
#include "core/strings.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::ScopedCapture;

// Turns a heap result into a std::string and frees it. A null pointer becomes the text "<null>",
// so a missing result can be compared like any other expected string.
std::string Take(char* p)
{
    std::string s = p ? p : "<null>";
    free(p);
    return s;
}

std::string Env(const char* path)
{
    // The out-pointer starts as a non-null junk value, so a case only reads as "<null>" if
    // ExpandEnvInPath itself writes null into it.
    char* out = reinterpret_cast<char*>(1);
    ExpandEnvInPath(path, &out);
    return Take(out);
}

class PathExpansionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The overwrite flag 1 resets ZYR for each test, even after UnknownVariableAndLongPath has
        // replaced it with a 2000-character value.
        setenv("ZYR", "C:\\data", 1);
        // Removing the variable here makes sure the unknown-variable cases really find no value.
        unsetenv("ZYR_UNSET_VARIABLE");
    }
};

TEST_F(PathExpansionTest, EnvironmentReferences)
{
    ScopedCapture capture;
    struct Case {
        const char* path;
        const char* expanded;
    };
    // The variable name ends at the first slash or backslash, and its value is put in verbatim, so
    // its backslash and the path's own separators all survive. A path with no reference yields
    // null rather than a copy.
    const Case cases[] = {
        {"$ZYR/libth/data/AISI1010.data", "C:\\data/libth/data/AISI1010.data"},
        {"%ZYR%/a.txt", "C:\\data/a.txt"},
        {"%ZYR%", "C:\\data"},
        {"$ZYR", "C:\\data"},
        {"$ZYR\\sub/x", "C:\\data\\sub/x"},  // both separators: the variable ends at the backslash
        {"$ZYR\\sub\\x", "C:\\data\\sub\\x"},
        // a braced name, as a text global parameter leaves an environment reference
        {"${ZYR}/v2/cell_ocv.tab", "C:\\data/v2/cell_ocv.tab"},
        {"${ZYR}", "C:\\data"},
        {"data/x.txt", "<null>"},
        {"", "<null>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Env(c.path), c.expanded) << c.path;
    // Neither a successful expansion nor a path with nothing to expand prints anything.
    EXPECT_EQ(capture.all(), "");
    ExpandEnvInPath("$ZYR/x", nullptr);  // no place for the result: nothing happens
}

TEST_F(PathExpansionTest, UnknownVariableAndLongPath)
{
    {
        ScopedCapture capture;
        // An unknown name gives null, and the message names both the whole path and the variable.
        EXPECT_EQ(Env("$ZYR_UNSET_VARIABLE/x"), "<null>");
        EXPECT_EQ(capture.all(stderr),
                  "Cannot interpret path of file $ZYR_UNSET_VARIABLE/x. ZYR_UNSET_VARIABLE is not a "
                  "known environment variable.\n");
    }
    {
        // an unknown braced name is reported by the name without its braces
        ScopedCapture capture;
        EXPECT_EQ(Env("${ZYR_UNSET_VARIABLE}/x"), "<null>");
        EXPECT_EQ(capture.all(stderr),
                  "Cannot interpret path of file ${ZYR_UNSET_VARIABLE}/x. ZYR_UNSET_VARIABLE is not a "
                  "known environment variable.\n");
    }
    {
        ScopedCapture capture;
        // 600 characters after "$ZYR/" puts the input past the 512-character limit, so the call
        // gives null and prints two messages.
        std::string path = "$ZYR/" + std::string(600, 'a');
        EXPECT_EQ(Env(path.c_str()), "<null>");
        EXPECT_EQ(capture.all(stderr), "Filename '" + path + "' too long (exceeds 512 characters).\n" +
                                           "Unable to interpret environment variable.\n");
    }
    // a long value is expanded in full
    std::string value(2000, 'v');
    setenv("ZYR", value.c_str(), 1);
    // The result has 2005 characters, far beyond 512, so the 512 bound applies to the input path
    // and not to the expanded text.
    EXPECT_EQ(Env("$ZYR/file"), value + "/file");
}

TEST_F(PathExpansionTest, CircuitNames)
{
    // The system name is given with a trailing underscore, "Marrowfen_ZYR2SL_", and every expected
    // text drops that underscore.
    zyr::test::CurrentSystem s;
    SetInputDir(s.get(), ".");
    SetSystemName(s.get(), "Marrowfen_ZYR2SL_", nullptr);
    struct Case {
        const char* text;
        int result;
        const char* expanded;
    };
    // Only the first marker is replaced, as the third case shows with its second ${circuit_name}
    // left as written. A text with no marker returns 0 and null.
    const Case before[] = {
        {"${circuit_name}.data", 1, "Marrowfen_ZYR2SL.data"},
        {"${full_circuit_name}.sim", 1, "./Marrowfen_ZYR2SL.sim"},  // from the settings before the build
        {"dir/${circuit_name}_x/${circuit_name}", 1, "dir/Marrowfen_ZYR2SL_x/${circuit_name}"},
        {"plain.txt", 0, "<null>"},
    };
    for (const Case& c : before) {
        char* out = nullptr;
        EXPECT_EQ(ExpandCircuitName(c.text, &out), c.result) << c.text;
        EXPECT_EQ(Take(out), c.expanded) << c.text;
    }
    // The full circuit name joins the input directory to the name. After the directory changes to
    // "in" and BuildFileNames runs, it reads "in/" instead of "./".
    SetInputDir(s.get(), "in");
    BuildFileNames(s.get());
    char* out = nullptr;
    EXPECT_EQ(ExpandCircuitName("${full_circuit_name}.sim", &out), 1);
    EXPECT_EQ(Take(out), "in/Marrowfen_ZYR2SL.sim");
    // an empty system name with the marker first leaves the rest
    SetSystemName(s.get(), "", nullptr);
    EXPECT_EQ(ExpandCircuitName("${circuit_name}.x", &out), 1);
    EXPECT_EQ(Take(out), ".x");
}

// Without a system name the marker stands for nothing and the caller's text around it stays
// whole: only the name's own last character is ever dropped.
TEST_F(PathExpansionTest, CircuitNamesWithoutASystemName)
{
    zyr::test::CurrentSystem s;
    SetInputDir(s.get(), "in");
    SetSystemName(s.get(), "", nullptr);
    struct Case {
        const char* text;
        const char* expanded;
    };
    const Case cases[] = {
        {"data/${circuit_name}.txt", "data/.txt"},
        {"data/${circuit_name}", "data/"},
        {"a${circuit_name}b", "ab"},
        {"${full_circuit_name}.sim", "in/.sim"},
    };
    for (const Case& c : cases) {
        char* out = nullptr;
        // Every case returns 1 although the name put in is empty. The full name still carries the
        // "in/" directory, with nothing between the slash and ".sim".
        EXPECT_EQ(ExpandCircuitName(c.text, &out), 1) << c.text;
        EXPECT_EQ(Take(out), c.expanded) << c.text;
    }
}

// ResolvePath gives a new string for every non-null input. Where it can, the string is expanded;
// with nothing to expand it is a copy. It gives null only for a null input.
TEST_F(PathExpansionTest, ResolvePathAppliesBoth)
{
    zyr::test::CurrentSystem s;
    SetSystemName(s.get(), "m_", nullptr);
    setenv("ZYR_RUNS", "/runs", 1);
    // Both kinds of reference are expanded in one call: "$ZYR_RUNS" becomes "/runs", and "m_"
    // loses its underscore, giving "m".
    EXPECT_EQ(Take(ResolvePath("$ZYR_RUNS/${circuit_name}.tab")), "/runs/m.tab");
    EXPECT_EQ(Take(ResolvePath("${circuit_name}.tab")), "m.tab");
    EXPECT_EQ(Take(ResolvePath("%ZYR%/t.tab")), "C:\\data/t.tab");
    EXPECT_EQ(Take(ResolvePath("rel/t.tab")), "rel/t.tab");
    EXPECT_EQ(ResolvePath(nullptr), nullptr);
    ScopedCapture capture;
    // An unknown variable still prints its error, but the caller gets the path back unchanged
    // rather than null.
    EXPECT_EQ(Take(ResolvePath("$ZYR_UNSET_VARIABLE/t.tab")), "$ZYR_UNSET_VARIABLE/t.tab");
    EXPECT_NE(capture.all(stderr), "");
}

}  // namespace
