/*
 * Tests the private-profile INI functions against real files: each test writes into its own
 * temporary folder, calls the function with that path, and checks both the returned value and the
 * bytes left on disk. Reads are checked for their parsing rules, cutting to capacity, and text in
 * UTF-8 with or without a mark and UTF-16 in either byte order. Writes, deletes and whole-section
 * updates are checked for keeping untouched lines, refusing text that would break the file,
 * noticing changed files, keeping the mode, and losing nothing when two processes write at once.
 */
#include "platform/ini_file.h"
#include "support/temp_dir.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velkarn {
namespace {

using test::TempDir;

// Prefixes the byte-order mark and splits each UTF-16 unit into its two bytes in the chosen order:
// u'A' (0x0041) becomes 41 00 little-endian and 00 41 big-endian.
std::string Utf16File(std::u16string_view text, bool little) {
    std::string bytes = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
    for (const char16_t c : text) {
        const char lo = static_cast<char>(c & 0xFF);
        const char hi = static_cast<char>(c >> 8);
        bytes += little ? lo : hi;
        bytes += little ? hi : lo;
    }
    return bytes;
}

// capacity acts as a buffer size: the text is cut to at most capacity - 1 UTF-16 units, and
// expectedLength counts those units, not bytes.
struct ReadCase {
    const char* name;
    std::string file; // empty: no file at all
    const char* section;
    const char* key;
    const char* defaultValue;
    size_t capacity;
    std::string expected;
    size_t expectedLength;
};

TEST(IniRead, FollowsPrivateProfileRules) {
    // basic holds a second "[screen]" section, a key without '=', quoted values and an unclosed
    // quote, so one file serves most rows below.
    const std::string basic = "[Screen]\nLink = http://example.test/a \nEmpty=\nQuoted=\"  spaced  \"\n"
                              "Single='x'\nHalf=\"open\nBare\n[Other]\nLink=second\n[screen]\nLate=1\n";
    // Worked cut for "ä😀z": ä is one unit and the emoji a surrogate pair of two, so capacity 3
    // leaves room for 2 units and stops after ä (length 1), while capacity 4 fits all three;
    // capacity 0 returns nothing, not even the default.
    const ReadCase cases[] = {
        {"missing file", "", "S", "k", "dflt", 260, "dflt", 4},
        {"missing section", basic, "Nope", "Link", "d", 260, "d", 1},
        {"missing key", basic, "Screen", "Nope", "d", 260, "d", 1},
        {"default trailing blanks dropped", basic, "Screen", "Nope", "d  ", 260, "d", 1},
        {"blanks trimmed", basic, "Screen", "Link", "", 260, "http://example.test/a", 21},
        {"case-insensitive names", basic, "SCREEN", "link", "", 260, "http://example.test/a", 21},
        {"blanks around names", basic, " Screen ", " Link ", "", 260, "http://example.test/a", 21},
        {"empty value is not the default", basic, "Screen", "Empty", "#Error", 260, "", 0},
        {"double quotes stripped once", basic, "Screen", "Quoted", "", 260, "  spaced  ", 10},
        {"single quotes stripped", basic, "Screen", "Single", "", 260, "x", 1},
        {"unbalanced quote kept", basic, "Screen", "Half", "", 260, "\"open", 5},
        {"key without '=' reads empty", basic, "Screen", "Bare", "d", 260, "", 0},
        {"second section of same name searched", basic, "Screen", "Late", "", 260, "1", 1},
        {"cut to capacity - 1", basic, "Screen", "Link", "", 5, "http", 4},
        {"capacity 1", basic, "Screen", "Link", "", 1, "", 0},
        {"capacity 0", basic, "Screen", "Link", "dflt", 0, "", 0},
        {"default cut too", "", "S", "k", "abcdef", 3, "ab", 2},
        {"cut counts UTF-16 units", "[S]\nk=\xC3\xA4\xF0\x9F\x98\x80z\n", "S", "k", "", 3, "\xC3\xA4", 1},
        {"surrogate pair fits", "[S]\nk=\xC3\xA4\xF0\x9F\x98\x80z\n", "S", "k", "", 4,
         "\xC3\xA4\xF0\x9F\x98\x80", 3},
        {"UTF-8 BOM", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "", 260, "v", 1},
        {"CRLF", "[S]\r\nk=v\r\nm=w\r\n", "S", "m", "", 260, "w", 1},
        {"UTF-16LE with CRLF", Utf16File(u"[TEXT]\r\nKEY=Gr\u00FC\u00DFe\r\n", true), "text", "key", "", 260,
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         5},
        {"UTF-16BE", Utf16File(u"[TEXT]\nKEY=ok\n", false), "TEXT", "KEY", "", 260, "ok", 2},
        {"NUL bytes read as defaults", std::string("[S]\nk=v\0x\n", 10), "S", "k", "d", 260, "d", 1},
        {"odd-length UTF-16 reads as defaults", Utf16File(u"[S]\nk=v\n", true) + "x", "S", "k", "d", 260, "d",
         1},
    };
    // A fresh folder per case keeps anything parsed in one case out of the next; an empty file
    // stands for the path of a file that does not exist.
    for (const ReadCase& c : cases) {
        TempDir dir;
        const std::string path = c.file.empty() ? dir.File("none.ini") : dir.Write("f.ini", c.file);
        const IniText got = GetPrivateProfileString(c.section, c.key, c.defaultValue, c.capacity, path);
        EXPECT_EQ(got.text, c.expected) << c.name;
        EXPECT_EQ(got.length, c.expectedLength) << c.name;
    }
}

// A value is read as optional blanks and sign, then leading digits: "yes" gives 0 rather than the
// default, " 7x" gives 7, and 4294967297, which is 2^32 + 1, wraps to 1; an empty value, a missing
// key and a missing file give 42.
TEST(IniRead, IntegersParseLikeTheOriginal) {
    TempDir dir;
    const std::string path = dir.Write("f.ini", "[K]\na=01\nb=yes\nc=\nd=-5\ne= 7x\nf=+3\ng=4294967297\n");
    const struct {
        const char* key;
        int expected;
    } cases[] = {{"a", 1}, {"b", 0}, {"c", 42}, {"d", -5}, {"e", 7}, {"f", 3}, {"g", 1}, {"missing", 42}};
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("K", c.key, 42, path), c.expected) << c.key;
    EXPECT_EQ(GetPrivateProfileInt("K", "a", 42, dir.File("missing.ini")), 42);
}

// Reads keep the parsed file while it is unchanged; a file changed by
// another program (in place, same size) or replaced, even long ago by its
// times, or changed just now, is read again.
TEST(IniRead, AChangedFileIsReadAgain) {
    TempDir dir;
    // Writes the text and sets both access and modification time ageSeconds into the past, so the
    // file counts as old.
    const auto writeAged = [&](const char* text, time_t ageSeconds) {
        const std::string path = dir.Write("f.ini", text);
        const timespec when[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
        return path;
    };
    std::string path = writeAged("[s]\na=1\n", 600);
    EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, path), 1);
    EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, path), 1);
    // The new text has the same size as the old, so only its time, 500 rather than 600 seconds
    // back, tells the two apart.
    path = writeAged("[s]\na=2\n", 500);
    EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, path), 2);
    EXPECT_TRUE(WritePrivateProfileString("s", "a", "3", path));
    EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, path), 3);
    // Written without aging, the file carries the current time and so is young.
    path = dir.Write("f.ini", "[s]\na=4\n");
    EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, path), 4);
    path = dir.Write("f.ini", "[s]\na=5\n");
    EXPECT_EQ(GetPrivateProfileSection("s", path).at(0).second, "5");
    std::filesystem::remove(path);
    EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, path), 0);
}

// A young file (written within the kernel's clock tick) rewritten in place
// under the same size and time must not be answered from what was read
// before, though repeated reads of its unchanged text reuse their parse.
TEST(IniRead, AFileRewrittenUnderTheSameStampIsReadAgain) {
    TempDir dir;
    const std::string path = dir.Write("f.ini", "[s]\na=1\n");
    struct stat first {};
    ASSERT_EQ(::stat(path.c_str(), &first), 0);
    // pwrite at offset 0 with text of the same length keeps the size, and utimensat then sets both
    // times to the given stamp, so size and time can match what an earlier stat saw.
    const auto rewriteInPlace = [&](const char* text, timespec when) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, text, std::strlen(text), 0), static_cast<ssize_t>(std::strlen(text)));
        ::close(fd);
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, path), 1); // just written: young
    // The stamp is the very first one, so size and time equal those of the text read above; only
    // the content differs.
    rewriteInPlace("[s]\na=2\n", first.st_mtim);
    EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, path), 2);
    const timespec old{::time(nullptr) - 600, 0};
    // Stamped ten minutes back, the rewritten file is no longer young, and both following reads
    // must still see 3.
    rewriteInPlace("[s]\na=3\n", old);
    EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, path), 3);
    EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, path), 3);
}

// New sections go at the end and new keys after a section's last key, written as key=value with LF
// line ends; reading "mode3" finds "[Mode3]".
TEST(IniWrite, CreatesFileSectionAndKey) {
    TempDir dir;
    const std::string path = dir.File("new.ini");
    ASSERT_TRUE(WritePrivateProfileString("KEYCOLOR", "DengCheck", "1", path));
    ASSERT_TRUE(WritePrivateProfileString("KEYCOLOR", "Other", "x", path));
    ASSERT_TRUE(WritePrivateProfileString("Mode3", "7", "255,0,0,1", path));
    EXPECT_EQ(dir.Read("new.ini"), "[KEYCOLOR]\nDengCheck=1\nOther=x\n[Mode3]\n7=255,0,0,1\n");
    EXPECT_EQ(GetPrivateProfileString("mode3", "7", "", 260, path).text, "255,0,0,1");
}

// Section and key match regardless of case and keep their spelling in the file; the rewrite turns
// CRLF into LF, drops the blanks around '=', and puts the new key before the blank line that ends
// [A].
TEST(IniWrite, ChangesOnlyWhatItTouches) {
    TempDir dir;
    const std::string path =
        dir.Write("f.ini", "; kept comment\r\n[A]\r\nx = 1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    ASSERT_TRUE(WritePrivateProfileString("a", "X", "10", path));
    ASSERT_TRUE(WritePrivateProfileString("A", "new", "n", path));
    EXPECT_EQ(dir.Read("f.ini"), "; kept comment\n[A]\nx=10\ny=2\nnew=n\n\n[B]\nz=3\n");

    // A missing value deletes one key; a missing key as well deletes the whole section, header and
    // lines, while the blank line before it stays.
    ASSERT_TRUE(WritePrivateProfileString("A", "y", std::nullopt, path));
    ASSERT_TRUE(WritePrivateProfileString("B", std::nullopt, std::nullopt, path));
    EXPECT_EQ(dir.Read("f.ini"), "; kept comment\n[A]\nx=10\nnew=n\n\n");
}

// Key 55 is replaced where it stands and key 7 appended; in the refused batch the first pair is
// valid, yet the newline in the second keeps 55 from changing, so a batch is written whole or not
// at all.
TEST(IniWrite, SeveralKeysOfASectionInOneWriteOrNone) {
    TempDir dir;
    const std::string path = dir.Write("m.ini", "[Mode0]\n55=1,2,3,0\nkeep=1\n");
    const std::vector<std::pair<std::string, std::string>> values = {{"55", "9,9,9,1"}, {"7", "0,0,0,1"}};
    ASSERT_TRUE(WritePrivateProfileStrings("Mode0", values, path));
    EXPECT_EQ(*dir.Read("m.ini"), "[Mode0]\n55=9,9,9,1\nkeep=1\n7=0,0,0,1\n");
    const std::vector<std::pair<std::string, std::string>> bad = {{"55", "1"}, {"8", "a\nb"}};
    EXPECT_FALSE(WritePrivateProfileStrings("Mode0", bad, path));
    EXPECT_EQ(GetPrivateProfileString("Mode0", "55", "", 260, path).text, "9,9,9,1");
}

// Both sections named list, in any case, are merged in file order, with names and values trimmed
// and quotes stripped once; the Bare line has no '=' and is skipped, and a value may hold '='.
TEST(IniSection, ReadsEveryKeyOfTheSectionInFileOrder) {
    TempDir dir;
    const std::string path =
        dir.Write("s.ini", "[List]\n b = 2 \nBare\n[Other]\nx=1\n[list]\nq=\"  a=b  \"\n");
    const IniSection expected = {{"b", "2"}, {"q", "  a=b  "}};
    EXPECT_EQ(GetPrivateProfileSection("LIST", path), expected);
    EXPECT_TRUE(GetPrivateProfileSection("None", path).empty());
    EXPECT_TRUE(GetPrivateProfileSection("List", dir.File("missing.ini")).empty());
}

// The section is rebuilt from what the edit leaves, in place; the lines
// around it stay as they were.
TEST(IniSection, UpdateReplacesTheSectionInOneWrite) {
    // The callback sees the keys of both List sections; the result is written where the first
    // stood, while the second section and the comment inside the first are gone.
    TempDir dir;
    const std::string path = dir.Write(
        "s.ini", "; top\n[A]\nx=1\n[List]\nold=1\n; dropped with the section\n[B]\ny=2\n[list]\nlate=3\n");
    IniSection seen;
    ASSERT_TRUE(UpdatePrivateProfileSection(
        "List",
        [&](IniSection& keys) {
            seen = keys;
            keys = {{"n1", "\" padded \""}, {"n2", "v"}};
            return true;
        },
        path));
    EXPECT_EQ(seen, (IniSection{{"old", "1"}, {"late", "3"}}));
    EXPECT_EQ(*dir.Read("s.ini"), "; top\n[A]\nx=1\n[List]\nn1=\" padded \"\nn2=v\n[B]\ny=2\n");
    EXPECT_EQ(GetPrivateProfileString("List", "n1", "", 260, path).text, " padded ");

    ASSERT_TRUE(UpdatePrivateProfileSection(
        "List",
        [](IniSection& keys) {
            keys.clear();
            return true;
        },
        path));
    // A section left with no keys loses its header as well.
    EXPECT_EQ(*dir.Read("s.ini"), "; top\n[A]\nx=1\n[B]\ny=2\n");
}

// A callback returning false counts as success and writes nothing, not even a new file; keys a
// writer would refuse fail the whole update with the file untouched, and a section name holding
// ']' is refused even when nothing would change.
TEST(IniSection, UpdateThatChangesNothingOrIsRefusedWritesNothing) {
    TempDir dir;
    const std::string missing = dir.File("none.ini");
    EXPECT_TRUE(UpdatePrivateProfileSection(
        "S", [](IniSection&) { return false; }, missing));
    EXPECT_FALSE(std::filesystem::exists(missing));

    const std::string original = "[S]\nk=v\n";
    const std::string path = dir.Write("f.ini", original);
    for (const IniSection& bad :
         {IniSection{{"k", "a\nb"}}, IniSection{{"a=b", "v"}}, IniSection{{"", "v"}}}) {
        EXPECT_FALSE(UpdatePrivateProfileSection(
            "S",
            [&](IniSection& keys) {
                keys = bad;
                return true;
            },
            path));
        EXPECT_EQ(dir.Read("f.ini"), original);
    }
    EXPECT_FALSE(UpdatePrivateProfileSection(
        "S]", [](IniSection&) { return true; }, path));
}

TEST(IniWrite, Utf16FileIsRewrittenAsUtf8WithItsContent) {
    TempDir dir;
    // Rewritten, the UTF-16LE file with CRLF becomes UTF-8 without a mark and with LF line ends, é
    // turning into C3 A9.
    const std::string path = dir.Write("u.ini", Utf16File(u"[MODENAME]\r\n0=Caf\u00E9\r\n", true));
    ASSERT_TRUE(WritePrivateProfileString("MODENAME", "1", "Two", path));
    EXPECT_EQ(dir.Read("u.ini"), "[MODENAME]\n0=Caf\xC3\xA9\n1=Two\n");
}

// A text that begins with what looks like a byte-order mark (a U+FEFF kept
// from a UTF-16 file, stray bytes FF FE after a UTF-8 BOM) must not lose it
// or turn the rewritten file into UTF-16 garbage.
TEST(IniWrite, TextThatBeginsLikeAByteOrderMarkSurvivesARewrite) {
    // A U+FEFF kept as text after a UTF-16 mark, or the bytes FF FE or FE FF right after a UTF-8
    // mark.
    const std::string cases[] = {
        Utf16File(u"\uFEFF;x\n[s]\nk=1\n", false),
        "\xEF\xBB\xBF\xFF\xFE;x\n[s]\nk=1\n",
        "\xEF\xBB\xBF\xFE\xFF;x\n[s]\nk=1\n",
    };
    for (const std::string& file : cases) {
        TempDir dir;
        const std::string path = dir.Write("b.ini", file);
        ASSERT_EQ(GetPrivateProfileString("s", "k", "", 260, path).text, "1");
        ASSERT_TRUE(WritePrivateProfileString("s", "j", "2", path));
        EXPECT_EQ(GetPrivateProfileString("s", "k", "", 260, path).text, "1");
        EXPECT_EQ(GetPrivateProfileString("s", "j", "", 260, path).text, "2");
        // Written again, the file stays the same: nothing is dropped a byte per rewrite.
        const std::string once = dir.Read("b.ini").value_or("");
        ASSERT_TRUE(WritePrivateProfileString("s", "j", "3", path));
        ASSERT_TRUE(WritePrivateProfileString("s", "j", "2", path));
        EXPECT_EQ(dir.Read("b.ini"), once);
        EXPECT_TRUE(once.starts_with("\xEF\xBB\xBF\xEF\xBB\xBF") || once.starts_with("\xEF\xBB\xBF\xFF") ||
                    once.starts_with("\xEF\xBB\xBF\xFE"));
    }
}

// Deleting a key or a section of a missing file succeeds and leaves no file behind.
TEST(IniWrite, DeletingFromAMissingFileCreatesNothing) {
    TempDir dir;
    const std::string path = dir.File("none.ini");
    EXPECT_TRUE(WritePrivateProfileString("S", "k", std::nullopt, path));
    EXPECT_TRUE(WritePrivateProfileString("S", std::nullopt, std::nullopt, path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Each refused call holds a line break, an '=' or a leading '[' in the key, an empty key, a ']' in
// the section or a carriage return, any of which would change how the file parses; the file keeps
// its bytes.
TEST(IniWrite, RefusesTextThatWouldCorruptTheFile) {
    TempDir dir;
    const std::string original = "[S]\nk=v\n";
    const std::string path = dir.Write("f.ini", original);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "line\n[Evil]\nx=1", path));
    EXPECT_FALSE(WritePrivateProfileString("S", "a=b", "v", path));
    EXPECT_FALSE(WritePrivateProfileString("S", "[x", "v", path));
    EXPECT_FALSE(WritePrivateProfileString("S", "", "v", path));
    EXPECT_FALSE(WritePrivateProfileString("S]x", "k", "v", path));
    EXPECT_FALSE(WritePrivateProfileString("S", "k\r", "v", path));
    EXPECT_EQ(dir.Read("f.ini"), original);
}

TEST(IniWrite, MalformedFileIsKeptUntilAWriteAndThenSaved) {
    TempDir dir;
    // Sixteen bytes including a NUL, so the file fails to parse: reads give the default and the
    // file stays as it is.
    const std::string bad("[S]\nk=v\0\x01garbage", 16);
    const std::string path = dir.Write("f.ini", bad);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", 260, path).text, "d");
    EXPECT_EQ(dir.Read("f.ini"), bad);

    // The first write keeps the old bytes beside the file as f.ini.bad before writing the new
    // text.
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "new", path));
    EXPECT_EQ(dir.Read("f.ini.bad"), bad);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", 260, path).text, "new");
}

TEST(IniWrite, UnreadableFileIsNotReplaced) {
    // Mode 0200 lets the owner write but not read; a write that cannot read the file is refused
    // rather than replacing it without k=secret.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string path = dir.Write("f.ini", "[S]\nk=secret\n");
    ::chmod(path.c_str(), 0200);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", 260, path).text, "d");
    EXPECT_FALSE(WritePrivateProfileString("S", "other", "x", path));
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(dir.Read("f.ini"), "[S]\nk=secret\n");
}

// After five rewrites the mode is still 0640 and the folder holds only f.ini, so no temporary or
// backup file is left.
TEST(IniWrite, KeepsModeAndLeavesNoTemporaryFiles) {
    TempDir dir;
    const std::string path = dir.Write("f.ini", "[S]\nk=v\n");
    ::chmod(path.c_str(), 0640);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(WritePrivateProfileString("S", "k", std::to_string(i), path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1);
}

// A second instance or another tool writing the same file at the same time
// must not lose this process's keys.
TEST(IniWrite, ConcurrentWritersInTwoProcessesLoseNothing) {
    TempDir dir;
    const std::string path = dir.File("shared.ini");
    constexpr int kKeys = 40;
    // The child writes forty keys while the parent writes forty others to the same file; all
    // eighty must be there afterwards.
    const pid_t child = ::fork();
    // _exit ends the child without the test framework's teardown in the forked copy; the write
    // stands first in the && so every key is still tried after a failure.
    if (child == 0) {
        bool ok = true;
        for (int i = 0; i < kKeys; ++i)
            ok = WritePrivateProfileString("S", "child" + std::to_string(i), "c", path) && ok;
        ::_exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    for (int i = 0; i < kKeys; ++i)
        EXPECT_TRUE(WritePrivateProfileString("S", "parent" + std::to_string(i), "p", path));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(GetPrivateProfileString("S", "child" + std::to_string(i), "", 260, path).text, "c") << i;
        EXPECT_EQ(GetPrivateProfileString("S", "parent" + std::to_string(i), "", 260, path).text, "p") << i;
    }
}

} // namespace
} // namespace velkarn
