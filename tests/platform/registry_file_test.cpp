/*
 * Tests a RegistryFile that keeps values in a text file in the Windows registry export format
 * under HKEY_CURRENT_USER. Writes rewrite the whole file with LF line ends and a blank line after
 * each section, escaping quotes and backslashes. Reads match keys and value names without regard
 * to case and answer only for values of the asked type. Malformed files read as empty and are
 * copied aside to a .bad file by the next write; UTF-16 exports are read, and every change to the
 * file on disk is seen.
 */
#include "platform/registry_file.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velkarn {
namespace {

using test::TempDir;

constexpr const char* kKey = "Software\\Sorvane Driver";

TEST(RegistryFile, WritesTheExportFormatAndReadsItBack) {
    TempDir dir;
    // The parent folder sub does not exist yet; the first write creates it along with the file.
    RegistryFile reg(dir.File("sub/registry.reg"));
    ASSERT_TRUE(reg.WriteDword(kKey, "dwLanguageId", 0x409));
    ASSERT_TRUE(reg.WriteString("Software\\Velkarn_Pelmaro\\PROFILES", "Flip", "0"));
    ASSERT_TRUE(reg.WriteString("Software\\Velkarn_Pelmaro\\PROFILES", "PROFILE01", "C:\\x \"q\".fwc"));
    // Each dword is written as eight hex digits, so 0x409 becomes 00000409, and inside strings
    // every backslash and quote gains a leading backslash.
    EXPECT_EQ(dir.Read("sub/registry.reg"), "Windows Registry Editor Version 5.00\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\Sorvane Driver]\n"
                                            "\"dwLanguageId\"=dword:00000409\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\Velkarn_Pelmaro\\PROFILES]\n"
                                            "\"Flip\"=\"0\"\n"
                                            "\"PROFILE01\"=\"C:\\\\x \\\"q\\\".fwc\"\n\n");
    // Key and value names are matched without regard to case.
    EXPECT_EQ(reg.ReadDword("software\\sorvane driver", "DWLANGUAGEID"), 0x409u);
    EXPECT_EQ(reg.ReadString("Software\\Velkarn_Pelmaro\\PROFILES", "profile01"), "C:\\x \"q\".fwc");

    // The highest 32-bit value must survive the round trip, so dwords are handled as unsigned.
    ASSERT_TRUE(reg.WriteDword(kKey, "dwLanguageId", 0xFFFFFFFFu));
    EXPECT_EQ(reg.ReadDword(kKey, "dwLanguageId"), 0xFFFFFFFFu);
}

TEST(RegistryFile, ValueOfAnotherTypeReadsAsMissingAndIsKeptOnRewrite) {
    TempDir dir;
    // An export with CRLF line ends, a hex value continued over two lines and a default value
    // named @.
    const std::string path = dir.Write("r.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                                "[HKEY_CURRENT_USER\\Software\\Sorvane Driver]\r\n"
                                                "\"dwLanguageId\"=\"409\"\r\n"
                                                "\"Blob\"=hex:01,02,\\\r\n  03,04\r\n"
                                                "@=\"default\"\r\n");
    RegistryFile reg(path);
    // A string value is not read as a dword even when its text is hex digits, and the hex blob
    // reads as neither type.
    EXPECT_EQ(reg.ReadDword(kKey, "dwLanguageId"), std::nullopt);
    EXPECT_EQ(reg.ReadString(kKey, "dwLanguageId"), "409");
    EXPECT_EQ(reg.ReadDword(kKey, "Blob"), std::nullopt);
    EXPECT_EQ(reg.ReadString(kKey, "Blob"), std::nullopt);
    // The default value is asked for with an empty name.
    EXPECT_EQ(reg.ReadString(kKey, ""), "default");

    ASSERT_TRUE(reg.WriteDword(kKey, "dwLanguageId", 0));
    EXPECT_EQ(reg.ReadDword(kKey, "dwLanguageId"), 0u);
    // The rewrite keeps the values it cannot read, in their order, but joins the continued hex
    // value onto one line and drops every CR.
    EXPECT_EQ(dir.Read("r.reg"), "Windows Registry Editor Version 5.00\n\n"
                                 "[HKEY_CURRENT_USER\\Software\\Sorvane Driver]\n"
                                 "\"dwLanguageId\"=dword:00000000\n"
                                 "\"Blob\"=hex:01,02,03,04\n"
                                 "@=\"default\"\n\n");
}

TEST(RegistryFile, MalformedFileReadsEmptyAndIsSavedByTheNextWrite) {
    // Each file lacks one thing: the header, a section around the value, a closing quote, a known
    // type, or the end of a continued value.
    const char* bad[] = {
        "not a registry file\n",
        "Windows Registry Editor Version 5.00\n\"orphan\"=dword:1\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Sorvane Driver]\n\"x\"=\"open\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Sorvane "
        "Driver]\n\"x\"=dwurd:1\n",
        // Cut short in a continued value: kept as it was, the next key written
        // after it would be read as part of that value.
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Sorvane "
        "Driver]\n\"x\"=hex:01,02,\\\n",
    };
    for (const char* content : bad) {
        TempDir dir;
        const std::string path = dir.Write("r.reg", content);
        RegistryFile reg(path);
        EXPECT_EQ(reg.ReadDword(kKey, "x"), std::nullopt) << content;
        EXPECT_FALSE(reg.KeyExists(kKey)) << content;
        // Reading never changes a malformed file.
        EXPECT_EQ(dir.Read("r.reg"), content);
        ASSERT_TRUE(reg.WriteDword(kKey, "x", 5)) << content;
        // Before replacing the file, the write keeps its unreadable content in a copy beside it.
        EXPECT_EQ(dir.Read("r.reg.bad"), content);
        EXPECT_EQ(reg.ReadDword(kKey, "x"), 5u);
    }
}

TEST(RegistryFile, ReadsARegeditExportInUtf16) {
    TempDir dir;
    const std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\Sorvane Driver]\r\n"
                                u"\"dwLanguageId\"=dword:00000407\r\n";
    // FF FE is the byte order mark of little-endian UTF-16; each character below is then written
    // low byte first.
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    RegistryFile reg(dir.Write("r.reg", bytes));
    EXPECT_EQ(reg.ReadDword(kKey, "dwLanguageId"), 0x407u);
}

TEST(RegistryFile, RefusesLineBreaksAndDeletesValues) {
    TempDir dir;
    RegistryFile reg(dir.File("r.reg"));
    // A line break in a value or a name could start a new section in the file, so such writes are
    // refused.
    EXPECT_FALSE(reg.WriteString(kKey, "a", "x\n[HKEY_CURRENT_USER\\Evil]"));
    EXPECT_FALSE(reg.WriteDword(kKey, "a\nb", 1));
    ASSERT_TRUE(reg.WriteString(kKey, "a", "1"));
    // The value name is matched without regard to case when deleting too.
    ASSERT_TRUE(reg.DeleteValue(kKey, "A"));
    EXPECT_EQ(reg.ReadString(kKey, "a"), std::nullopt);
    // Deleting the only value leaves its key in place.
    EXPECT_TRUE(reg.KeyExists(kKey));
}

// Reads keep the parsed file while it is unchanged (the language is asked for
// each text the window shows); every kind of change is seen at the next read.
TEST(RegistryFile, ReadsFollowTheFileAsItChanges) {
    TempDir dir;
    const auto text = [](char digit) {
        return std::string("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\") + kKey +
               "]\n\"dwLanguageId\"=dword:0000000" + digit + "\n";
    };
    const std::string path = dir.Write("registry.reg", text('1'));
    // Access and modification times are both set ten minutes back, so the file looks old to any
    // check of its times.
    const timespec old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    // Its change time (which nothing can set) ages past the clock's tick
    // too, so the reads below are answered from the parse they keep.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RegistryFile reg(path);
    EXPECT_EQ(reg.ReadDword(kKey, "dwLanguageId"), 1u);
    EXPECT_EQ(reg.ReadDword(kKey, "dwLanguageId"), 1u);
    // Another program's edit in place: same file, same size, and its old
    // modification time put back.
    const std::string three = text('3');
    // The new text has the same length, since only one digit differs, and the times are put back
    // afterwards, so size and modification time alone would miss the change.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, three.data(), three.size()), static_cast<ssize_t>(three.size()));
    ::close(fd);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    EXPECT_EQ(reg.ReadDword(kKey, "dwLanguageId"), 3u);
    ASSERT_TRUE(reg.WriteDword(kKey, "dwLanguageId", 2));
    // A second RegistryFile on the same path sees the write, so it reached the file on disk.
    EXPECT_EQ(RegistryFile(path).ReadDword(kKey, "dwLanguageId"), 2u);
    // With the file gone, the next read finds no value and no key.
    std::filesystem::remove(path);
    EXPECT_EQ(reg.ReadDword(kKey, "dwLanguageId"), std::nullopt);
    EXPECT_FALSE(reg.KeyExists(kKey));
}

TEST(RegistryFile, DefaultPathFollowsXdgConfigHome) {
    test::XdgSandbox sandbox;
    // With XDG_CONFIG_HOME set the path lies under it; unset, it falls back to .config under the
    // home folder.
    EXPECT_EQ(DefaultRegistryPath(), sandbox.ConfigHome() + "/velkarn/registry.reg");
    test::EnvGuard unset("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(DefaultRegistryPath(), sandbox.Root().File("home") + "/.config/velkarn/registry.reg");
}

} // namespace
} // namespace velkarn
