/*
 * Implements the store tests' fake keyboard and fixture. Most keyboard commands go through Answer,
 * which logs the command and picks the reply; data is copied between the caller's spans and the
 * fake's status, banks, lighting or macro area only when that reply is 1. StoreTest writes a
 * language file, a shipped user-mode file and a skin file into its temporary program folder,
 * points the app's paths at that folder, and then builds a ProfileStore on the fake keyboard with
 * the recording view attached. Its destructor points the paths back at the build's binary folder.
 */
#include "store_fixture.h"

#include "app/path_table.h"
#include "platform/paths.h"
#include "store/profile_file.h"

#include <algorithm>
#include <sys/stat.h>

namespace velkarn::test {

FakeKeyboard::FakeKeyboard() : macroArea(4096, 0) {
    status[kStatusMacroUnits] = 32; // 4096 bytes of macro memory
}

// The command is logged before presence is checked, so a test sees every attempt even with no
// keyboard. The reply is 0 when absent, -2 when the name equals failCommand, and 1 otherwise. With
// failCommand "WriteKeyMap", WriteKeyMap answers -2 and leaves the banks alone, while ReadKeyMap
// still answers 1.
int FakeKeyboard::Answer(const std::string& name, int bankNumber, size_t bytes) {
    log.push_back({name, bankNumber, bytes});
    if (!present)
        return 0;
    return name == failCommand ? -2 : 1;
}

int FakeKeyboard::ReadStatus(std::span<uint8_t, kDeviceStatusSize> out) {
    const int result = Answer("ReadStatus", -1, out.size());
    if (result == 1)
        std::copy(status.begin(), status.end(), out.begin());
    return result;
}

int FakeKeyboard::ReadKeyMap(std::span<uint8_t, kKeyMapBankSize> map, int bankNumber) {
    // A bank outside 0..2 answers -201 before Answer runs, so the call never appears in log or
    // Names().
    if (bankNumber < 0 || bankNumber >= 3)
        return -201;
    const int result = Answer("ReadKeyMap", bankNumber, map.size());
    if (result == 1)
        std::copy(banks[bankNumber].begin(), banks[bankNumber].end(), map.begin());
    return result;
}

int FakeKeyboard::WriteKeyMap(std::span<const uint8_t, kKeyMapBankSize> map, int bankNumber) {
    if (bankNumber < 0 || bankNumber >= 3)
        return -201;
    const int result = Answer("WriteKeyMap", bankNumber, map.size());
    if (result == 1)
        std::copy(map.begin(), map.end(), banks[bankNumber].begin());
    return result;
}

int FakeKeyboard::ReadMacroArea(std::span<uint8_t> bytes) {
    // An empty request answers 1 without being logged.
    if (bytes.empty())
        return 1;
    const int result = Answer("ReadMacroArea", -1, bytes.size());
    if (result == 1) {
        // Bytes past the 4096-byte area read as zero: a 5000-byte read gets the area followed by
        // 904 zeros.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = i < macroArea.size() ? macroArea[i] : 0;
    }
    return result;
}

int FakeKeyboard::WriteMacroArea(std::span<const uint8_t> bytes) {
    if (bytes.empty())
        return 1;
    const int result = Answer("WriteMacroArea", -1, bytes.size());
    if (result == 1) {
        // lastMacroWrite keeps the whole request, but macroArea takes only as much as fits. A
        // 5000-byte write records 5000 bytes and stores 4096.
        lastMacroWrite.assign(bytes.begin(), bytes.end());
        std::copy_n(bytes.begin(), std::min(bytes.size(), macroArea.size()), macroArea.begin());
    }
    return result;
}

int FakeKeyboard::BeginUpdate() {
    return Answer("BeginUpdate", -1, 0);
}

int FakeKeyboard::EndUpdate() {
    return Answer("EndUpdate", -1, 0);
}

int FakeKeyboard::ReadLightingTable(std::span<uint8_t, kReportDataSize> out, int n, int offset) {
    // n is logged as the byte count. Zeroing first means bytes past n, or past the 126-byte table,
    // read as zero: offset 120 with n 10 copies 6 bytes.
    const int result = Answer("ReadLightingTable", -1, static_cast<size_t>(n));
    if (result == 1) {
        std::fill(out.begin(), out.end(), uint8_t{0});
        for (int i = 0; i < n && offset + i < static_cast<int>(lighting.size()); ++i)
            out[static_cast<size_t>(i)] = lighting[static_cast<size_t>(offset + i)];
    }
    return result;
}

int FakeKeyboard::WriteStatus(std::span<const uint8_t, kDeviceStatusSize> in) {
    const int result = Answer("WriteStatus", -1, in.size());
    if (result == 1)
        std::copy(in.begin(), in.end(), status.begin());
    return result;
}

int FakeKeyboard::WriteLightingTable(std::span<const uint8_t> bytes, int n, int offset) {
    const int result = Answer("WriteLightingTable", -1, static_cast<size_t>(n));
    // The write stops at the table's end, so an offset near 126 stores fewer than n bytes.
    if (result == 1)
        for (int i = 0; i < n && offset + i < static_cast<int>(lighting.size()); ++i)
            lighting[static_cast<size_t>(offset + i)] = bytes[static_cast<size_t>(i)];
    return result;
}

// The colours are only logged, never stored.
int FakeKeyboard::WriteKeyColours(std::span<const uint8_t>, int n, int) {
    return Answer("WriteKeyColours", -1, static_cast<size_t>(n));
}

std::vector<std::string> FakeKeyboard::Names() const {
    std::vector<std::string> names;
    for (const auto& command : log)
        names.push_back(command.bank >= 0 ? command.name + "(" + std::to_string(command.bank) + ")"
                                          : command.name);
    return names;
}

MacroRecord MakeMacro(uint16_t id, int actions, std::u16string_view name) {
    MacroRecord macro;
    macro.SetId(id);
    macro.SetCycleCount(1);
    macro.SetName(name);
    // The third field alternates by index, so three actions carry 0, 1, 0.
    for (int i = 0; i < actions; ++i)
        macro.AppendAction(MacroAction{10, 0x1E, static_cast<uint16_t>(i % 2)});
    return macro;
}

namespace {

// Each text is its own key, so tests can assert on the key name. PROFILE_FORMAT_ERROR keeps a %s
// so its argument shows after the key.
constexpr const char* kLanguageFile = "[TEXT]\n"
                                      "PROFILE_FORMAT_ERROR=PROFILE_FORMAT_ERROR %s\n"
                                      "MAIN_PROMPT_INPORT=MAIN_PROMPT_INPORT\n"
                                      "EXTRA_MACRO_TOO_LONG=EXTRA_MACRO_TOO_LONG\n"
                                      "EXTRA_PROFILE_SPACE_TIGHT=EXTRA_PROFILE_SPACE_TIGHT\n"
                                      "MACRO_NEW_PREFIX=Macro\n";

constexpr const char* kShippedUserModes =
    "[PRESENTMODE]\nmode=2\n[MODENAME]\n0=Shipped\n[Mode0]\n7=1,2,3,0\n";

} // namespace

// The files are written and the paths set before the store is built, so the store finds them when
// it is constructed.
StoreTest::StoreTest() {
    m_program.Write("Lang0409.ini", kLanguageFile);
    m_program.Write("Skins/UserDengColor_3.userd", kShippedUserModes);
    m_program.Write("Skins/Main.ini", "[SCREEN]\nLink=https://skin.example.org/\n");
    // SetAppPaths changes shared state that outlives the test, which is why the destructor
    // restores it.
    SetAppPaths(PathTable::FromFolder(m_program.Path()));
    m_store = std::make_unique<ProfileStore>(m_keyboard);
    m_store->SetKeyView(&m_view);
}

StoreTest::~StoreTest() {
    // Restoring here stops later tests from resolving paths inside this test's removed program
    // folder.
    SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
}

std::string StoreTest::DataFolderPath() const {
    return JoinPath(m_sandbox.DataHome(), "Ferrowyn Driver");
}

std::string StoreTest::StoreFilePath() const {
    return JoinPath(DataFolderPath(), "$Profile0");
}

// On failure, ASSERT_TRUE returns only from this helper, so callers keep running unless they check
// for fatal failures.
void StoreTest::CreateStoreFile() {
    EnsureDataFolder();
    ASSERT_TRUE(WriteWholeFile(StoreFilePath(), ""));
}

// Matches the "kind:text" form of ScriptedPrompts::Messages: Shown("ok", "X") gives "ok:X".
std::string Shown(std::string_view kind, std::string_view text) {
    return std::string(kind) + ":" + std::string(text);
}

} // namespace velkarn::test
