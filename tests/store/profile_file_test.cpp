// The profile file on disk: import checks, load, save, export and import,
// the store file's folder, and reading the keyboard into a file.
#include "platform/le.h"
#include "session/session.h"
#include "store/profile_file.h"
#include "store_fixture.h"

#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velkarn::test {
namespace {

// An import that must not get as far as installing anything.
ProfileImport RefusedImport() {
    // Runs only if an import gets past its checks; it then fails the test and returns false, so
    // nothing would be installed even so.
    return [](ProfileContents&&, Prompts&) {
        ADD_FAILURE() << "a refused file was installed";
        return false;
    };
}

// Sandbox writes take strings, so a byte image is copied byte for byte into one.
std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// The reverse of Bytes, for reading header fields out of a file that was read back as a string.
std::vector<uint8_t> ToBytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A valid file image with `macros` zero records and an empty pool.
std::vector<uint8_t> ValidFile(uint16_t macros = 0) {
    // Zero fill leaves every macro record zeroed; with no macros the size is kProfileBlockSize,
    // 32832 bytes, as the import cases below show.
    std::vector<uint8_t> image(ProfileTotalSize(macros, 0), 0);
    const auto block = MakeDefaultBlock(0);
    std::copy(block->Bytes().begin(), block->Bytes().end(), image.begin());
    // The header is written after the copy because the default block brings its own header in its
    // first bytes, which would otherwise replace the counts for `macros`.
    WriteFileHeader(image, macros, 0, 0);
    return image;
}

class ProfileFileTest : public StoreTest {
protected:
    // Puts a few entries, texts, macros and a marked area 3 into the store.
    void FillStore() {
        ProfileBlock& block = *m_store->Block();
        // Area 0 entry 0x1E gets type 2 and value 0x30, an assignment with no text.
        block.AreaView(0).Entry(0x1E).SetType(2);
        block.AreaView(0).Entry(0x1E).SetValue(0x30);
        // Types 6 and 3 carry texts; the two slots set below belong to these entries.
        block.AreaView(1).Entry(5).SetType(6);
        block.AreaView(2).Entry(300).SetType(3);
        block.AreaView(2).Entry(300).SetMark(1);
        // The pattern 0x03, 0x0A, 0x11, ... makes any byte that is lost or shifted in a round trip
        // show.
        for (size_t i = 0; i < kKeyMapAreaSize; ++i)
            block.Area(3)[i] = static_cast<uint8_t>(i * 7 + 3);
        // Texts are UTF-16 with a two-byte terminator: "typed text" takes 22 bytes and
        // "/usr/bin/true" 28, a pool of 50 that later tests expect.
        m_store->Texts().Set(TextSlotIndex(1, 5), u"typed text");
        m_store->Texts().Set(TextSlotIndex(2, 300), u"/usr/bin/true");
        m_store->Macros() = {MakeMacro(1, 4, u"first"), MakeMacro(7, 30, u"second")};
    }

    std::string Export(const std::string& name) {
        const std::string path = m_sandbox.Root().File(name);
        // The path is queued as the answer to the save dialog that ExportProfileFile opens.
        m_prompts.paths.push_back(path);
        ExportProfileFile(*m_store, m_prompts);
        return path;
    }
};

TEST_F(ProfileFileTest, ImportCheckResultsAndMessages) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        bool formatMessage;
    };
    // Each altered image is resealed through HeaderChecksum, so only the field under test sets it
    // apart from a valid file.
    auto flagOne = ValidFile();
    flagOne[30] = 1;
    flagOne[31] = HeaderChecksum(flagOne);
    auto flagTwo = ValidFile();
    flagTwo[30] = 2;
    flagTwo[31] = HeaderChecksum(flagTwo);
    auto entries = ValidFile();
    // Offset 12 holds the entry count; 2049 is one past the table's 2048 entries.
    le::PutU16(entries, 12, 2049);
    entries[31] = HeaderChecksum(entries);
    auto total = ValidFile();
    // Offset 8 holds the total size; 32833 is one byte more than a file with no macros and no
    // pool.
    le::PutU32(total, 8, 32833);
    total[31] = HeaderChecksum(total);
    auto checksum = ValidFile();
    // No reseal here: the stored checksum itself is wrong.
    checksum[31] ^= 0x80;
    auto longer = ValidFile();
    // Bytes past the stated total are accepted.
    longer.resize(longer.size() + 100, 0xAB);
    auto hundredOne = ValidFile(101);
    hundredOne[14] = 101;
    // Result 1 accepts a file and 0 refuses it; a file shorter than a block is refused silently,
    // while a longer one whose header fails also gets PROFILE_FORMAT_ERROR with its path.
    const Case cases[] = {
        {"32831 bytes", std::vector<uint8_t>(kProfileBlockSize - 1, 0), 0, false},
        {"32832 bytes", ValidFile(), 1, false},
        {"100 macros", ValidFile(100), 1, false},
        {"101 macros", hundredOne, 0, true},
        {"flag byte 1", flagOne, 1, false},
        {"flag byte 2", flagTwo, 0, true},
        {"entry count", entries, 0, true},
        {"total size", total, 0, true},
        {"checksum", checksum, 0, true},
        {"longer file", longer, 1, false},
    };
    for (const auto& c : cases) {
        // The prompt log is cleared so each case sees only its own messages.
        m_prompts.calls.clear();
        const std::string path =
            m_sandbox.Root().Write(std::string("check/") + c.name + ".fwc", Bytes(c.bytes));
        EXPECT_EQ(CheckProfileFile(path, m_prompts), c.result) << c.name;
        const std::vector<std::string> expected =
            c.formatMessage ? std::vector<std::string>{"ok:PROFILE_FORMAT_ERROR " + path}
                            : std::vector<std::string>{};
        EXPECT_EQ(m_prompts.Messages(), expected) << c.name;
    }
    // A missing file is refused as well.
    EXPECT_EQ(CheckProfileFile(m_sandbox.Root().File("missing.fwc"), m_prompts), 0);
}

TEST_F(ProfileFileTest, ReadOnlyFileCanBeChecked) {
    const std::string path = m_sandbox.Root().Write("readonly.fwc", Bytes(ValidFile()));
    // Checking and loading need only read access.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(CheckProfileFile(path, m_prompts), 1);
    EXPECT_TRUE(LoadProfileFile(*m_store, path));
}

TEST_F(ProfileFileTest, ImportOfARefusedFileLeavesEverythingAlone) {
    FillStore();
    CreateStoreFile();
    // The saved store file is the baseline that every refused import must leave unchanged, byte
    // for byte.
    ASSERT_TRUE(SaveProfileStoreFile(*m_store, true));
    const auto storeFile = ReadWholeFile(StoreFilePath());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> messages;
    };
    auto badChecksum = ValidFile();
    badChecksum[31] ^= 1;
    // Write builds its path from the case name in the same way, so the message for "bad" can be
    // named before the file exists.
    const std::string badPath = m_sandbox.Root().File("import/bad.fwc");
    // Passes the header test but lacks the macro records it counts.
    auto truncated = ValidFile(1);
    truncated.resize(truncated.size() - 1);
    // Every case ends with the MAIN_PROMPT_INPORT message; the file shorter than a block gets no
    // format error before it, the others do.
    const Case cases[] = {
        {"32831 bytes", std::vector<uint8_t>(kProfileBlockSize - 1, 0), {"ok:MAIN_PROMPT_INPORT"}},
        {"bad", badChecksum, {"ok:PROFILE_FORMAT_ERROR " + badPath, "ok:MAIN_PROMPT_INPORT"}},
        {"truncated",
         truncated,
         {"ok:PROFILE_FORMAT_ERROR " + m_sandbox.Root().File("import/truncated.fwc"),
          "ok:MAIN_PROMPT_INPORT"}},
    };
    for (const auto& c : cases) {
        m_prompts.calls.clear();
        m_keyboard.log.clear();
        const std::string path =
            m_sandbox.Root().Write(std::string("import/") + c.name + ".fwc", Bytes(c.bytes));
        m_prompts.paths.push_back(path);
        // RefusedImport fails the test if any of these files gets installed.
        ImportProfileFile(m_prompts, RefusedImport());
        EXPECT_EQ(m_prompts.Messages(), c.messages) << c.name;
        // An empty keyboard log means nothing was sent to the device.
        EXPECT_TRUE(m_keyboard.log.empty()) << c.name;
        // FillStore left two macros, which a refused import must not replace.
        EXPECT_EQ(m_store->MacroCount(), 2) << c.name;
        EXPECT_EQ(ReadWholeFile(StoreFilePath()), storeFile) << c.name;
    }
    // Cancelling the dialog does nothing at all.
    m_prompts.calls.clear();
    // No path is queued now, so the scripted open dialog is cancelled.
    ImportProfileFile(m_prompts, RefusedImport());
    // Only the open dialog is shown, with no message after it.
    EXPECT_EQ(m_prompts.calls.size(), 1u);
    EXPECT_EQ(m_prompts.calls[0].request.defaultExtension, "fwc");
    EXPECT_EQ(m_prompts.calls[0].request.initialName, "*.fwc");
    EXPECT_EQ(m_prompts.calls[0].request.filter, "(*.fwc)|*.fwc|(*.*)|*.*||");
}

// A named pipe chosen for import would block the UI thread in open() until
// something writes to it; only regular files are profile files.
TEST_F(ProfileFileTest, NamedPipeIsRefusedWithoutBlocking) {
    const std::string path = m_sandbox.Root().File("pipe.fwc");
    // The FIFO has no writer, so a plain open for reading would wait.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The import runs on its own thread with its own ScriptedPrompts, so a blocked open cannot
    // hang the test runner and no prompt state is shared between threads.
    auto check = std::async(std::launch::async, [&] {
        ScriptedPrompts prompts;
        prompts.paths.push_back(path);
        ImportProfileFile(prompts, RefusedImport());
        return prompts.Messages();
    });
    // A future from std::async waits for its task when destroyed, so the test could not end while
    // the open was still blocked.
    if (check.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the blocked open go, so the test can end.
        ::close(::open(path.c_str(), O_WRONLY));
        FAIL() << "the import blocked on the pipe";
    }
    // A refused pipe, like the file shorter than a block, gets only the import prompt and no
    // format error.
    EXPECT_EQ(check.get(), std::vector<std::string>{"ok:MAIN_PROMPT_INPORT"});
    // The check refuses a folder too.
    EXPECT_EQ(CheckProfileFile(m_sandbox.Root().Path(), m_prompts), kProfileFileInvalid) << "a folder";
}

// The user must not believe a backup exists that was never written.
TEST_F(ProfileFileTest, FailedExportSaysSo) {
    FillStore();
    // A regular file where a folder is expected makes creating a file beneath it fail.
    const std::string blocker = m_sandbox.Root().Write("not-a-folder", "x");
    const std::string path = blocker + "/backup.fwc";
    m_prompts.paths.push_back(path);
    ExportProfileFile(*m_store, m_prompts);
    // The failure message names the path the user chose.
    EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{"ok:MAIN_PROMPT_EXPORT_ERROR " + path});
    m_prompts.calls.clear();
    // The same export to a usable path shows nothing, which ties the message to the failed write.
    Export("fine.fwc");
    EXPECT_TRUE(m_prompts.Messages().empty());
}

TEST_F(ProfileFileTest, SavingTwiceGivesIdenticalFiles) {
    FillStore();
    const std::string first = m_sandbox.Root().File("first.fwc");
    const std::string second = m_sandbox.Root().File("second.fwc");
    // Two saves of an unchanged store must produce identical bytes.
    ASSERT_TRUE(SaveProfileFileAs(*m_store, true, first));
    ASSERT_TRUE(SaveProfileFileAs(*m_store, true, second));
    const auto a = ReadWholeFile(first);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, ReadWholeFile(second));
    const auto bytes = ToBytes(*a);
    // 22 + 28 bytes of text, two macros.
    EXPECT_EQ(le::U16(bytes, 14), 2);
    EXPECT_EQ(le::U32(bytes, 16), 50u);
    EXPECT_EQ(bytes.size(), ProfileTotalSize(2, 50));
    // Offset 8 holds the total, which must equal the file's real length.
    EXPECT_EQ(le::U32(bytes, 8), bytes.size());
}

TEST_F(ProfileFileTest, TextOfAResetEntryIsLeftOutButStillCounted) {
    FillStore();
    // Resetting the key leaves its slot occupied.
    m_store->Block()->AreaView(1).Entry(5).Clear();
    EXPECT_FALSE(m_store->Texts().Slot(TextSlotIndex(1, 5)).Empty());
    const std::string path = m_sandbox.Root().File("reset.fwc");
    ASSERT_TRUE(SaveProfileFileAs(*m_store, true, path));
    const auto bytes = ToBytes(*ReadWholeFile(path));
    const uint32_t pool = le::U32(bytes, 16);
    // The pool still counts the 22 bytes of "typed text", so it stays at 50.
    EXPECT_EQ(pool, 50u);
    // The pool is the last part of the file, after the block and the macro records.
    const size_t poolStart = bytes.size() - pool;
    // Only "/usr/bin/true" (28 bytes) is written, at offset 0; the rest is zero.
    EXPECT_EQ(bytes[poolStart], '/');
    EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<long>(poolStart) + 28, bytes.end(),
                            [](uint8_t b) { return b == 0; }));
    // 1324 is area 2 entry 300 in the whole table; 64 + 1324 * 16 + 4 is its value field, which
    // holds offset 0, where its text now starts.
    EXPECT_EQ(le::U32(bytes, 64 + (2 * 512 + 300) * 16 + 4), 0u);
}

TEST_F(ProfileFileTest, ExportAndReimportKeepEveryEntryMacroAndArea3) {
    FillStore();
    const std::string path = Export("export.fwc");
    // The export asks through a save dialog that confirms before it overwrites.
    ASSERT_EQ(m_prompts.calls.back().kind, "save");
    EXPECT_TRUE(m_prompts.calls.back().request.confirmOverwrite);
    // Copies taken before the import, to compare the other store against.
    const ProfileBlock before = *m_store->Block();
    const auto macrosBefore = m_store->Macros();

    // Another store imports it; the import downloads all three profiles.
    CreateStoreFile();
    // Profile 1 is active, yet all three key maps are sent below.
    m_keyboard.SetActiveProfile(1);
    ProfileStore other(m_keyboard);
    Session session(other, DefaultLink());
    m_prompts.paths.push_back(path);
    // The parsed contents go to the session, which installs them in the other store and sends them
    // to the keyboard.
    ImportProfileFile(m_prompts, [&](ProfileContents&& contents, Prompts& prompts) {
        return session.Import(std::move(contents), prompts);
    });
    session.Stop();
    // The imported block matches the exported one byte for byte, header included.
    EXPECT_TRUE(std::equal(before.Bytes().begin(), before.Bytes().end(), other.Block()->Bytes().begin()));
    ASSERT_EQ(other.MacroCount(), 2);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(std::ranges::equal(other.Macros()[i].Bytes(), macrosBefore[i].Bytes()));
    EXPECT_EQ(other.Texts().Slot(TextSlotIndex(1, 5)).text, u"typed text");
    EXPECT_EQ(other.Texts().Slot(TextSlotIndex(2, 300)).text, u"/usr/bin/true");
    // 22 + 28 bytes, as in the exported file.
    EXPECT_EQ(other.Texts().Total(), 50);
    // The store file now holds the imported contents, area 3 byte for byte.
    const auto storeFile = ToBytes(*ReadWholeFile(StoreFilePath()));
    EXPECT_TRUE(std::equal(before.Area(3).begin(), before.Area(3).end(),
                           storeFile.begin() + static_cast<long>(KeyMapAreaOffset(3))));
    // Only key maps 0 to 2 go to the keyboard, after the macro area and between one BeginUpdate
    // and EndUpdate; area 3 reaches only the store file.
    const std::vector<std::string> sent = {"BeginUpdate",    "WriteMacroArea", "WriteKeyMap(0)",
                                           "WriteKeyMap(1)", "WriteKeyMap(2)", "EndUpdate"};
    EXPECT_EQ(m_keyboard.Names(), sent);
}

TEST_F(ProfileFileTest, TextOffsetsAreRepackedInSlotOrder) {
    // Texts that arrive with offsets out of slot order come back packed.
    auto image = ValidFile();
    // "first" takes 12 bytes and "second in pool" 30, so the pool holds "first" at 0 and "second
    // in pool" at 12.
    const std::u16string a = u"second in pool";
    const std::u16string b = u"first";
    std::vector<uint8_t> pool;
    for (const auto& text : {b, a}) {
        for (char16_t c : text) {
            pool.push_back(static_cast<uint8_t>(c));
            pool.push_back(static_cast<uint8_t>(c >> 8));
        }
        pool.insert(pool.end(), {0, 0});
    }
    // Entry 10, type 6, names offset 12 and entry 20 names offset 0, the reverse of slot order.
    le::PutU16(image, 64 + 10 * 16, 6);
    le::PutU32(image, 64 + 10 * 16 + 4, 12); // "second in pool" at 12
    le::PutU16(image, 64 + 20 * 16, 6);
    le::PutU32(image, 64 + 20 * 16 + 4, 0); // "first" at 0
    // With no macros the pool follows the block directly; the header is written afterwards so that
    // it counts the pool.
    image.insert(image.end(), pool.begin(), pool.end());
    WriteFileHeader(image, 0, static_cast<uint32_t>(pool.size()), 0);
    const std::string in = m_sandbox.Root().Write("texts.fwc", Bytes(image));
    ASSERT_TRUE(LoadProfileFile(*m_store, in));
    const std::string out = m_sandbox.Root().File("texts-out.fwc");
    ASSERT_TRUE(SaveProfileFileAs(*m_store, true, out));
    const auto saved = ToBytes(*ReadWholeFile(out));
    // Packed in slot order, entry 10 now starts at 0 and entry 20 follows its 30 bytes, at 30.
    EXPECT_EQ(le::U32(saved, 64 + 10 * 16 + 4), 0u);
    EXPECT_EQ(le::U32(saved, 64 + 20 * 16 + 4), 30u);
}

TEST_F(ProfileFileTest, FailedLoadFallsBackToADefaultBlock) {
    FillStore();
    auto shortFile = ValidFile(2);
    // One byte short of the two macro records the header counts.
    shortFile.resize(shortFile.size() - 1);
    const std::string path = m_sandbox.Root().Write("short.fwc", Bytes(shortFile));
    // The store is emptied first, so any block present afterwards was put there by the failed
    // load.
    m_store->Empty();
    EXPECT_FALSE(LoadProfileFile(*m_store, path));
    ASSERT_NE(m_store->Block(), nullptr);
    const auto fresh = MakeDefaultBlock(0);
    EXPECT_TRUE(std::ranges::equal(m_store->Block()->Bytes(), fresh->Bytes()));
    EXPECT_EQ(m_store->MacroCount(), 0);
    // A missing file fails too and still leaves a block.
    EXPECT_FALSE(LoadProfileFile(*m_store, m_sandbox.Root().File("missing")));
    EXPECT_NE(m_store->Block(), nullptr);
}

TEST_F(ProfileFileTest, StoreFileIsOnlyRewrittenOnceItExists) {
    // With no store file yet, saving refuses rather than creating one.
    EXPECT_FALSE(SaveProfileStoreFile(*m_store, true));
    EXPECT_FALSE(ReadWholeFile(StoreFilePath()));
    // Asking for the path made the data folder and seeded the user modes.
    EXPECT_EQ(ReadWholeFile(DataFolderPath() + "/UserDengColor_2.userd"),
              m_program.Read("Skins/UserDengColor_3.userd"));
    CreateStoreFile();
    // Once the file exists, saving rewrites it; an empty store writes exactly one block.
    EXPECT_TRUE(SaveProfileStoreFile(*m_store, true));
    EXPECT_EQ(ReadWholeFile(StoreFilePath())->size(), kProfileBlockSize);
}

TEST_F(ProfileFileTest, ExistingDataFolderIsNotReseeded) {
    EnsureDataFolder();
    // A user's own copy in the folder must survive a second EnsureDataFolder.
    ASSERT_TRUE(WriteWholeFile(DataFolderPath() + "/UserDengColor_0.userd", "mine"));
    EnsureDataFolder();
    EXPECT_EQ(ReadWholeFile(DataFolderPath() + "/UserDengColor_0.userd"), "mine");
    // The fixture's store file is the one ProfileStoreFilePath gives for 2.
    EXPECT_EQ(ProfileStoreFilePath(2), StoreFilePath());
}

TEST_F(ProfileFileTest, ShippedFixturesLoad) {
    const std::string empty = std::string(VELKARN_TEST_DATA_DIR) + "/store/empty_profile.fwc";
    // 1 from CheckProfileFile means the file is accepted.
    EXPECT_EQ(CheckProfileFile(empty, m_prompts), 1);
    ASSERT_TRUE(LoadProfileFile(*m_store, empty));
    EXPECT_TRUE(std::ranges::equal(m_store->Block()->Bytes(), MakeDefaultBlock(0)->Bytes()));
    // Key A types a text whose entry names the odd offset 1.
    const std::string text = std::string(VELKARN_TEST_DATA_DIR) + "/store/text_entry.fwc";
    EXPECT_EQ(CheckProfileFile(text, m_prompts), 1);
    ASSERT_TRUE(LoadProfileFile(*m_store, text));
    // Offset 1 reads from offset 0; "notepad" with its terminator takes 16 bytes, the whole total.
    EXPECT_EQ(m_store->Texts().Slot(0x1E).text, u"notepad");
    EXPECT_EQ(m_store->Texts().Total(), 16);
}

TEST_F(ProfileFileTest, NewBlockFileWritesAnEmptyProfile) {
    const std::string path = m_sandbox.Root().File("empty.fwc");
    // NewBlockFile returns 1 once the file is written, and the file then passes the import check.
    EXPECT_EQ(m_store->NewBlockFile(path, 0), 1);
    EXPECT_EQ(CheckProfileFile(path, m_prompts), 1);
    // A path whose folders do not exist gives 0; they are not created.
    EXPECT_EQ(m_store->NewBlockFile(m_sandbox.Root().File("no/such/folder/x.fwc"), 0), 0);
}

} // namespace
} // namespace velkarn::test
