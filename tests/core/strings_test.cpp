/*
 * Tests the string and path helpers. These cover in-place edits, searching, owned copies and
 * string lists, replacement, splitting, numeric comparison, path splitting, normalisation and
 * absolute-path checks. They also cover environment expansion into a fixed buffer, Windows path
 * building and MATLAB quoting. Routines that return new strings hand back heap memory, which Owned
 * turns into text and frees. In-place routines run through InPlace on a padded copy. The expected
 * values pin down edge cases such as null inputs, empty strings, leading "..", bounded buffers and
 * the 511-character token limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "core/strings.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// Runs an in-place routine on a copy of the input and returns the result.
std::string InPlace(void (*f)(char*), const char* input)
{
    // The copy keeps the terminator and then gets 16 spare zero bytes, so the edited text is
    // always terminated within the buffer.
    std::vector<char> buffer(input, input + strlen(input) + 1);
    buffer.resize(buffer.size() + 16, '\0');
    f(buffer.data());
    // The buffer is read as a C string, so only the text up to the first terminator is returned.
    return buffer.data();
}

// Same as in the path tests: a null result becomes "<null>", and any result is freed once it has
// been copied.
std::string Owned(char* p)
{
    std::string s = p ? p : "<null>";
    free(p);
    return s;
}

TEST(StringsTest, InPlaceEdits)
{
    struct Case {
        void (*f)(char*);
        const char* name;
        const char* input;
        const char* expected;
    };
    // TrimTrailingSpaces removes spaces but not tabs. StripLineEnd removes any mix of \r and \n at
    // the end. In NormalizePath, ".." drops the name before it; for example, "/x/y/z/../../w"
    // loses z and then y, giving "/x/w". A path that becomes empty turns into ".", and "..b" is an
    // ordinary name.
    const Case cases[] = {
        {TrimLeadingSpaces, "TrimLeadingSpaces", "  a b ", "a b "},
        {TrimTrailingSpaces, "TrimTrailingSpaces", " a b  ", " a b"},
        {TrimTrailingSpaces, "TrimTrailingSpaces", "", ""},
        {TrimTrailingSpaces, "TrimTrailingSpaces", "\ta\t", "\ta\t"},
        {RemoveSpaces, "RemoveSpaces", " a  b c ", "abc"},
        {CollapseBlanks, "CollapseBlanks", "a   b  c ", "a b c "},
        {StripLineEnd, "StripLineEnd", "line\r\n\n\r", "line"},
        {LowercaseString, "LowercaseString", "AbC-1", "abc-1"},
        {SkipFirstWord, "SkipFirstWord", "  first   second third", "second third"},
        {SkipFirstWord, "SkipFirstWord", "single", ""},
        {NormalizePath, "NormalizePath", "a/b/../c", "a/c"},
        {NormalizePath, "NormalizePath", "a//b", "a/b"},
        {NormalizePath, "NormalizePath", "a/", "a"},
        {NormalizePath, "NormalizePath", "/", "/"},
        {NormalizePath, "NormalizePath", "a/./b/.", "a/b"},
        {NormalizePath, "NormalizePath", "/x/y/z/../../w", "/x/w"},
        {NormalizePath, "NormalizePath", "/../a", "/../a"},
        {NormalizePath, "NormalizePath", "/../a/", "/../a/"},  // a leading "/.." ends the operation
        {NormalizePath, "NormalizePath", "/a/../../b/", "/../b/"},
        {NormalizePath, "NormalizePath", "/../a//b/./c/.", "/../a/b/c/."},
        {NormalizePath, "NormalizePath", "a/../b", "b"},
        {NormalizePath, "NormalizePath", "a/..", "."},
        {NormalizePath, "NormalizePath", "a/..b/c", "a/..b/c"},
        // A ".." cannot climb out of another "..", and the root stays the root.
        {NormalizePath, "NormalizePath", "../../x", "../../x"},
        {NormalizePath, "NormalizePath", "../a/../../x", "../../x"},
        {NormalizePath, "NormalizePath", "x/../../y", "../y"},
        {NormalizePath, "NormalizePath", "a/b/../../..", ".."},
        {NormalizePath, "NormalizePath", "./../x", "./../x"},
        {NormalizePath, "NormalizePath", "/a/..", "/"},
        {NormalizePath, "NormalizePath", "/a/b/../..", "/"},
        {NormalizePath, "NormalizePath", "/.", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(InPlace(c.f, c.input), c.expected) << c.name << "(\"" << c.input << "\")";
}

TEST(StringsTest, Searching)
{
    // FindSubstring returns the first index, or -1. An empty needle matches at the end, which is 3
    // for "abc", while FindLastSubstring reports no match for it.
    EXPECT_EQ(FindSubstring("abcabc", "bc"), 1);
    EXPECT_EQ(FindSubstring("abc", ""), 3);
    EXPECT_EQ(FindSubstring("ab", "abc"), -1);
    EXPECT_EQ(FindSubstring(nullptr, "a"), -1);
    EXPECT_EQ(FindLastSubstring("abcabc", "bc"), 4);
    EXPECT_EQ(FindLastSubstring("abc", ""), -1);
    EXPECT_EQ(FindSubstringNoCase("Hello World", "WORLD"), 6);
    int pos = -7;
    // LocateSubstring returns 1 or 0 and writes the match index into pos. When there is no match
    // it writes the text's length, 6 here. With a null text it leaves pos untouched.
    EXPECT_EQ(LocateSubstring("abcdef", "cd", &pos), 1);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(LocateSubstring("abcdef", "xy", &pos), 0);
    EXPECT_EQ(pos, 6);
    pos = -7;
    EXPECT_EQ(LocateSubstring(nullptr, "xy", &pos), 0);
    EXPECT_EQ(pos, -7);
    // CountLeadingBlanks returns -1 for a null text, which keeps that case apart from a text with
    // no blanks.
    EXPECT_EQ(CountLeadingBlanks("   x"), 3);
    EXPECT_EQ(CountLeadingBlanks(nullptr), -1);
}

TEST(StringsTest, CopyingAndLists)
{
    zyr::test::ScopedCapture capture;
    // d starts non-null, so the test shows that CopyString writes null for a null source and still
    // returns 1.
    char* d = reinterpret_cast<char*>(1);
    EXPECT_EQ(CopyString(&d, nullptr), 1);
    EXPECT_EQ(d, nullptr);
    // A null destination pointer returns 0 and prints the error, and nothing is copied.
    EXPECT_EQ(CopyString(nullptr, "x"), 0);
    EXPECT_EQ(capture.all(stderr), "CopyString error : destination string is NULL.\n");
    ASSERT_EQ(CopyString(&d, "abc"), 1);
    EXPECT_STREQ(d, "abc");
    // ResetNewString replaces the whole content. AppendString ignores a null suffix, and when the
    // destination is null it starts a new string.
    ResetNewString(&d, "xyz");
    EXPECT_STREQ(d, "xyz");
    AppendString(&d, "12");
    EXPECT_STREQ(d, "xyz12");
    AppendString(&d, nullptr);
    EXPECT_STREQ(d, "xyz12");
    free(d);
    char* empty = nullptr;
    AppendString(&empty, "start");
    EXPECT_EQ(Owned(empty), "start");

    // CompareStrings treats two nulls as equal and puts null before any text.
    EXPECT_EQ(CompareStrings(nullptr, nullptr), 0);
    EXPECT_EQ(CompareStrings("a", nullptr), 1);
    EXPECT_LT(CompareStrings("a", "b"), 0);

    // Slot 2 of the list is null, and the search steps over it to find "z" at 3. A count of 0
    // finds nothing, not even "x".
    const char* items[] = {"x", "y", nullptr, "z"};
    char* const* list = const_cast<char* const*>(items);
    EXPECT_EQ(FindStringInList("z", list, 4), 3);
    EXPECT_EQ(FindStringInList("q", list, 4), -1);
    EXPECT_EQ(FindStringInList("x", list, 0), -1);

    char** copy = nullptr;
    const char* terminated[] = {"a", "b", nullptr};
    // A count of -1 copies up to the null terminator and keeps it. A count of 0 returns null and
    // sets copy to null. An explicit count copies null entries as null.
    ASSERT_NE(DuplicateStringList(&copy, const_cast<char* const*>(terminated), -1), nullptr);
    EXPECT_STREQ(copy[1], "b");
    EXPECT_EQ(copy[2], nullptr);
    FreeStringList(copy, 2);
    EXPECT_EQ(DuplicateStringList(&copy, list, 0), nullptr);
    EXPECT_EQ(copy, nullptr);
    ASSERT_NE(DuplicateStringList(&copy, list, 4), nullptr);
    EXPECT_EQ(copy[2], nullptr);
    EXPECT_STREQ(copy[3], "z");
    FreeStringList(copy, 4);
}

TEST(StringsTest, Replacing)
{
    char* s = strdup("one two one");
    // ReplaceFirst changes only the first "one", and it returns 0 when the old text is absent.
    EXPECT_EQ(ReplaceFirst(&s, "one", "1"), 1);
    EXPECT_STREQ(s, "1 two one");
    EXPECT_EQ(ReplaceFirst(&s, "three", "3"), 0);
    EXPECT_EQ(ReplaceAtPosition(&s, "one", "ONE", 6), 1);
    EXPECT_STREQ(s, "1 two ONE");
    // ReplaceFirstNoCase matches regardless of case but takes "${TWO}" literally, so it finds
    // nothing here.
    EXPECT_EQ(ReplaceFirstNoCase(&s, "${TWO}", "2"), 0);
    EXPECT_EQ(ReplaceFirstNoCase(&s, "TWO", "2"), 1);
    EXPECT_STREQ(s, "1 2 ONE");
    free(s);

    // Texts of any length: an old text of 3000 characters is replaced whole, and an occurrence
    // after 3000 characters is found.
    const std::string longOld(3000, 'x');
    // The text holds uppercase X and the old text lowercase x, so this one case checks both the
    // case-insensitive match and the length.
    s = strdup(("<" + std::string(3000, 'X') + ">").c_str());
    EXPECT_EQ(ReplaceFirstNoCase(&s, longOld.c_str(), "y"), 1);
    EXPECT_STREQ(s, "<y>");
    free(s);
    s = strdup((std::string(3000, '.') + "${Root}/a").c_str());
    EXPECT_EQ(ReplaceFirstNoCase(&s, "${ROOT}", "/r"), 1);
    EXPECT_EQ(std::string(s), std::string(3000, '.') + "/r/a");
    free(s);

    char buffer[32] = "abcdef";
    // The range is inclusive: positions 1 to 3 ("bcd") give way to "XY".
    ReplaceRange(buffer, 1, 3, "XY");
    EXPECT_STREQ(buffer, "aXYef");

    // Position 3 is the string's length, so the character is appended. A negative position gives
    // null.
    EXPECT_EQ(Owned(InsertChar("abc", '-', 1)), "a-bc");
    EXPECT_EQ(Owned(InsertChar("abc", '-', 3)), "abc-");
    EXPECT_EQ(Owned(InsertChar("abc", '-', -1)), "<null>");
    // The parentheses go before positions 1 and 3, wrapping "bc". A start after the end gives
    // null.
    EXPECT_EQ(Owned(InsertParentheses("abcdef", 1, 3)), "a(bc)def");
    EXPECT_EQ(Owned(InsertParentheses("abcdef", 3, 1)), "<null>");
}

// ReplaceAtPosition replaces as many characters as the old text has at the position, whether
// or not they spell the old text; only a negative position or a span past the end changes
// nothing.
TEST(StringsTest, ReplaceAtPositionReplacesTheSpanAtThePosition)
{
    struct Case {
        const char* text;
        const char* oldText;
        const char* newText;
        int position;
        int result;
        const char* expected;
    } cases[] = {
        {"abcdef", "xy", "Z", 1, 1, "aZdef"},       // "bc" replaced although it is not "xy"
        {"abcdef", "bc", "XYZ", 1, 1, "aXYZdef"},   // the old text is there
        {"abcdef", "ab", "", 0, 1, "cdef"},         // at the start, by nothing
        {"abcdef", "ef", "!", 4, 1, "abcd!"},       // a span that ends at the end
        {"abcdef", "", "-", 6, 1, "abcdef-"},       // an empty span at the end inserts
        {"abcdef", "xy", "Z", -1, 0, "abcdef"},     // a negative position
        {"abcdef", "xyz", "Z", 4, 0, "abcdef"},     // the span would end past the string
        {"abcdef", "x", "Z", 7, 0, "abcdef"},       // the position lies past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.position));
        char* s = strdup(c.text);
        char* before = s;
        EXPECT_EQ(ReplaceAtPosition(&s, c.oldText, c.newText, c.position), c.result);
        EXPECT_STREQ(s, c.expected);
        if (c.result == 0) {
            EXPECT_EQ(s, before);  // a refusal keeps the very same string
        }
        free(s);
    }
}

TEST(StringsTest, Splitting)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // The delimiters are "," and ";". A leading or trailing delimiter yields an empty token, and
    // an empty text yields one empty token.
    const Case cases[] = {
        {"a,b,", {"a", "b", ""}},
        {",a", {"", "a"}},
        {"", {""}},
        {"x;y,z", {"x", "y", "z"}},
    };
    for (const Case& c : cases) {
        int count = -1;
        char** list = SplitString(c.text, ",;", &count);
        ASSERT_EQ(count, static_cast<int>(c.tokens.size())) << c.text;
        for (int i = 0; i < count; ++i) EXPECT_EQ(list[i], c.tokens[static_cast<size_t>(i)]) << c.text;
        FreeStringList(list, count);
    }
    // A 600-character token comes back cut to 511 characters.
    std::string longToken(600, 't');
    int count = 0;
    char** list = SplitString(longToken.c_str(), ",", &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(strlen(list[0]), 511u);
    FreeStringList(list, count);
}

TEST(StringsTest, AllSameNumber)
{
    // Each entry is parsed as a number, so "1.0", "1" and "1e0" all count as the same. Text that
    // is not a number gives 0, NaN never matches NaN, and a null list gives 0.
    const char* same[] = {"1.0", "1", "1e0"};
    const char* differ[] = {"1.0", "2"};
    const char* bad[] = {"1.0", "x"};
    const char* withNull[] = {nullptr, "0"};
    const char* nan[] = {"nan", "nan"};
    EXPECT_EQ(AllSameNumber(const_cast<char* const*>(same), 3), 1);
    EXPECT_EQ(AllSameNumber(const_cast<char* const*>(differ), 2), 0);
    EXPECT_EQ(AllSameNumber(const_cast<char* const*>(bad), 2), 0);
    EXPECT_EQ(AllSameNumber(const_cast<char* const*>(withNull), 2), 1);
    EXPECT_EQ(AllSameNumber(const_cast<char* const*>(nan), 2), 0);
    EXPECT_EQ(AllSameNumber(nullptr, 2), 0);
}

TEST(StringsTest, Paths)
{
    char buffer[256];
    // Both helpers write into the caller's buffer and return it, so buffer is reused for every
    // case.
    EXPECT_STREQ(PathBaseName("dir/sub/file.txt", buffer), "file.txt");
    EXPECT_STREQ(PathBaseName("file", buffer), "file");
    EXPECT_STREQ(PathDirName("dir/sub/file.txt", buffer), "dir/sub");
    EXPECT_STREQ(PathDirName("file", buffer), ".");
    // The directory part names the directory the last part lies in, in the root too; the base
    // name and the directory part together give the path back.
    struct Split {
        const char* path;
        const char* directory;
        const char* base;
    };
    for (Split c : {Split{"/abc", "/", "abc"}, Split{"/", "/", ""}, Split{"//abc", "/", "abc"}, Split{"/a/b", "/a", "b"},
                    Split{"a/b", "a", "b"}, Split{"abc", ".", "abc"}, Split{"/a b/c.d", "/a b", "c.d"},
                    Split{"a/b/", "a/b", ""}, Split{"./x", ".", "x"}}) {
        EXPECT_STREQ(PathDirName(c.path, buffer), c.directory) << c.path;
        EXPECT_STREQ(PathBaseName(c.path, buffer), c.base) << c.path;
        const std::string directory = c.directory, base = c.base;
        // Cases without a slash are skipped because their "." directory is not part of the path.
        // "//abc" is skipped because the doubled slash is not rebuilt.
        if (strchr(c.path, '/') && std::string(c.path) != "//abc") {
            EXPECT_EQ(directory == "/" ? "/" + base : directory + "/" + base, c.path) << c.path;
        }
    }

    struct Ext {
        const char* in;
        const char* out;
        int removed;
    };
    // StripExtension returns the length of the extension it removed, 0 for a bare trailing dot,
    // and -1 when there is none. A dot in a directory name, or at the start of the last name, is
    // not an extension.
    for (Ext c :
         {Ext{"ab.cd", "ab", 2}, Ext{".abc", ".abc", -1}, Ext{"dir.x/file", "dir.x/file", -1}, Ext{"name.", "name", 0},
          Ext{"a", "a", -1}, Ext{"dir/", "dir/", -1}, Ext{"d/.hidden", "d/.hidden", -1}}) {
        strcpy(buffer, c.in);
        EXPECT_EQ(StripExtension(buffer), c.removed) << c.in;
        EXPECT_STREQ(buffer, c.out) << c.in;
    }

    struct Absolute {
        const char* path;
        int absolute;
    };
    // A letter followed by a colon counts as absolute with or without a slash, and so does a
    // double-backslash share. A single backslash, or a longer name before the colon, does not.
    for (Absolute c : {Absolute{"/usr/lib", 1}, Absolute{"data/x", 0}, Absolute{"C:/x", 1}, Absolute{"c:", 1},
                       Absolute{"C:x", 1}, Absolute{"\\\\server\\share", 1}, Absolute{"\\single", 0},
                       Absolute{"ab:c", 0}, Absolute{"a", 0}, Absolute{"", 0}, Absolute{nullptr, 0}})
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << (c.path ? c.path : "<null>");

    setenv("ZYR_STRINGS_TEST_DIR", "/opt/zyr", 1);
    strcpy(buffer, "$ZYR_STRINGS_TEST_DIR/libth/data/AISI1010.data");
    // The variable is expanded in place within the buffer, and 1 reports success. An unknown
    // variable returns 0.
    EXPECT_EQ(ExpandLeadingEnvVar(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/opt/zyr/libth/data/AISI1010.data");
    strcpy(buffer, "$ZYR_STRINGS_TEST_UNSET/x");
    EXPECT_EQ(ExpandLeadingEnvVar(buffer, sizeof buffer), 0);
    char small[24] = "$ZYR_STRINGS_TEST_DIR/a";
    setenv("ZYR_STRINGS_TEST_DIR", "/a/very/long/directory/name", 1);
    // The expanded text, 29 characters, would not fit the 24-byte buffer, so the call returns 0
    // and leaves the text as it was.
    EXPECT_EQ(ExpandLeadingEnvVar(small, sizeof small), 0);
    EXPECT_STREQ(small, "$ZYR_STRINGS_TEST_DIR/a");
    unsetenv("ZYR_STRINGS_TEST_DIR");
}

// The directory comes from the current system's input directory.
TEST(StringsTest, MakeAbsoluteWindowsPathReadsTheInputDirectory)
{
    // Without a current system there is no input directory, so a relative path only has its
    // slashes turned into backslashes.
    EXPECT_EQ(Owned(MakeAbsoluteWindowsPath("sub/f.data")), "sub\\f.data") << "no system, no directory";
    zyr::test::CurrentSystem system;
    // The input directory is the directory part of the system path, "/work/in".
    SetSystemPath(system.get(), "/work/in/pack", nullptr);
    ASSERT_STREQ(GetInputDir(), "/work/in");
    struct Case {
        const char* path;
        const char* expected;
    };
    // Relative paths are joined to the input directory. Rooted, drive and share paths keep their
    // own start. Every slash becomes a backslash.
    for (Case c : {Case{"f.data", "\\work\\in\\f.data"}, Case{"sub/f.data", "\\work\\in\\sub\\f.data"},
                   Case{"/abs/f", "\\abs\\f"}, Case{"C:/x/f", "C:\\x\\f"}, Case{"\\\\srv\\f", "\\\\srv\\f"}})
        EXPECT_EQ(Owned(MakeAbsoluteWindowsPath(c.path)), c.expected) << c.path;
    EXPECT_EQ(MakeAbsoluteWindowsPath(nullptr), nullptr);
    SetSystemPath(system.get(), "pack", nullptr);
    // With "." as the input directory, a relative path gets no prefix.
    ASSERT_STREQ(GetInputDir(), ".");
    EXPECT_EQ(Owned(MakeAbsoluteWindowsPath("sub/f.data")), "sub\\f.data");
}

TEST(StringsTest, QuoteForMatlab)
{
    // Each newline becomes a char(10) element between quoted pieces, all inside one MATLAB
    // bracket.
    EXPECT_EQ(Owned(QuoteForMatlab("x\ny")), "['x' char(10) 'y']");
    EXPECT_EQ(Owned(QuoteForMatlab("")), "['']");
    // an embedded quote is doubled, so the text cannot end the literal early
    EXPECT_EQ(Owned(QuoteForMatlab("model/it's');delete('x")), "['model/it''s'');delete(''x']");
    // Of 60 newlines only 50 become char(10), and the other 10 remain as raw newlines in the
    // quoted text.
    std::string many(60, '\n');
    std::string quoted = Owned(QuoteForMatlab(many.c_str()));
    size_t replaced = 0;
    for (size_t at = 0; (at = quoted.find("char(10)", at)) != std::string::npos; ++at) ++replaced;
    EXPECT_EQ(replaced, 50u);
    EXPECT_EQ(std::count(quoted.begin(), quoted.end(), '\n'), 10);
}

TEST(StringsTest, SmallBufferRoutines)
{
    char buffer[64];
    // LowercaseCopy returns the number of characters it copied.
    EXPECT_EQ(LowercaseCopy(buffer, "ABc"), 3);
    EXPECT_STREQ(buffer, "abc");
    // The arguments are a start and a count, and a count that runs past the end is clipped, giving
    // "c".
    EXPECT_STREQ(CopySubstring(buffer, "abcdef", 1, 3), "bcd");
    EXPECT_STREQ(CopySubstring(buffer, "abc", 2, 10), "c");
    char text[] = "  a b \t\n";
    // TrimWhitespace returns a pointer into the same array. Text that is all blanks yields an
    // empty string.
    EXPECT_STREQ(TrimWhitespace(text), "a b");
    char all[] = " \t ";
    EXPECT_EQ(*TrimWhitespace(all), '\0');
    char rc[] = "a.b.c";
    // ReplaceChar returns how many characters it changed, here the two dots.
    EXPECT_EQ(ReplaceChar(rc, '.', '/'), 2);
    EXPECT_STREQ(rc, "a/b/c");
    char rl[] = "abcdef";
    // Removing more characters than the text holds leaves an empty string.
    RemoveLeadingChars(rl, 2);
    EXPECT_STREQ(rl, "cdef");
    RemoveLeadingChars(rl, 10);
    EXPECT_STREQ(rl, "");
}

}  // namespace
