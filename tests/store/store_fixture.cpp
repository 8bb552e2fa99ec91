#include "store_fixture.h"

#include "app/path_table.h"
#include "platform/paths.h"
#include "store/profile_file.h"

#include <algorithm>
#include <sys/stat.h>

namespace velkarn::test {


MacroRecord MakeMacro(uint16_t id, int actions, std::u16string_view name) {
    MacroRecord macro;
    macro.SetId(id);
    macro.SetCycleCount(1);
    macro.SetName(name);
    for (int i = 0; i < actions; ++i)
        macro.AppendAction(MacroAction{10, 0x1E, static_cast<uint16_t>(i % 2)});
    return macro;
}

namespace {

constexpr const char* kLanguageFile = "[TEXT]\n"
                                      "PROFILE_FORMAT_ERROR=PROFILE_FORMAT_ERROR %s\n"
                                      "MAIN_PROMPT_INPORT=MAIN_PROMPT_INPORT\n"
                                      "MAIN_PROMPT_EXPORT_ERROR=MAIN_PROMPT_EXPORT_ERROR %s\n"
                                      "MAIN_PROFILE_STORE_WRITE_ERROR=MAIN_PROFILE_STORE_WRITE_ERROR %s\n"
                                      "EXTRA_MACRO_TOO_LONG=EXTRA_MACRO_TOO_LONG\n"
                                      "EXTRA_PROFILE_SPACE_TIGHT=EXTRA_PROFILE_SPACE_TIGHT\n"
                                      "MACRO_NEW_PREFIX=Macro\n";

constexpr const char* kShippedUserModes =
    "[PRESENTMODE]\nmode=2\n[MODENAME]\n0=Shipped\n[Mode0]\n7=1,2,3,0\n";

} // namespace

StoreTest::StoreTest() {
    m_program.Write("Lang0409.ini", kLanguageFile);
    m_program.Write("Skins/UserDengColor_3.userd", kShippedUserModes);
    m_program.Write("Skins/Main.ini", "[SCREEN]\nLink=https://skin.example.org/\n");
    SetAppPaths(PathTable::FromFolder(m_program.Path()));
    m_store = std::make_unique<ProfileStore>(m_keyboard);
    m_store->SetKeyView(&m_view);
}

StoreTest::~StoreTest() {
    SetAppPaths(PathTable::FromFolder(VELKARN_BIN_DIR));
}

std::string StoreTest::DataFolderPath() const {
    return JoinPath(m_sandbox.DataHome(), "Ferrowyn Driver");
}

std::string StoreTest::StoreFilePath() const {
    return JoinPath(DataFolderPath(), "$Profile0");
}

void StoreTest::CreateStoreFile() {
    EnsureDataFolder();
    ASSERT_TRUE(WriteWholeFile(StoreFilePath(), ""));
}

std::string Shown(std::string_view kind, std::string_view text) {
    return std::string(kind) + ":" + std::string(text);
}

} // namespace velkarn::test
