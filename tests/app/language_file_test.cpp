// Checks of the shipped English language file: the texts used as formats
// carry exactly their one conversion, no other text carries a stray '%', and
// the texts whose blanks matter keep them through the INI reader.
#include "app/localisation.h"
#include "app/path_table.h"
#include "platform/ini_file.h"
#include "platform/safe_format.h"
#include "platform/text_decode.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace velkarn {
namespace {

// The raw file read from the source tree; the tests also read the same texts through LoadText to
// compare the two views.
const std::string kLanguageFile = std::string(VELKARN_SOURCE_DIR) + "/data/Lang0409.ini";

class ShippedLanguageFile : public ::testing::Test {
protected:
    // LoadText finds the shipped file through the app paths, so SetUp points them at the source
    // tree's data folder. TearDown points them at a folder that does not exist, so later tests
    // cannot read these texts.
    void SetUp() override { SetAppPaths(PathTable::FromFolder(std::string(VELKARN_SOURCE_DIR) + "/data")); }
    void TearDown() override { SetAppPaths(PathTable::FromExecutable("/nonexistent/velkarn")); }
    test::XdgSandbox m_sandbox;
};

TEST_F(ShippedLanguageFile, FormatsCarryExactlyTheirConversion) {
    // The format texts are checked by their output. "Key 85" pins UNKNOWN_KEY exactly, while the
    // others only need the number or path to appear somewhere in the result.
    EXPECT_EQ(FormatInt(LoadText("UNKNOWN_KEY", 0), 85), "Key 85");
    EXPECT_NE(FormatInt(LoadText("MACRO_ERR_MAX", 0), 100).find("100"), std::string::npos);
    EXPECT_NE(FormatInt(LoadText("MACRO_ACTION_ERR_DELAY_MAX", 0), 40000).find("40000"), std::string::npos);
    for (const char* key : {"PROFILE_FORMAT_ERROR", "MAIN_PROMPT_EXPORT_ERROR",
                            "MAIN_PROFILE_STORE_WRITE_ERROR", "HELP_NOT_OPENED"})
        EXPECT_NE(FormatString(LoadText(key, 0), "/x/y.fwc").find("/x/y.fwc"), std::string::npos) << key;

    // A second pass over the raw lines: any line that is not blank, not a ';' comment and not one
    // of the seven format keys must hold no '%' at all.
    const auto text = test::ReadWholeFile(kLanguageFile);
    ASSERT_TRUE(text);
    for (const std::string& line : SplitLines(*text)) {
        if (line.empty() || line[0] == ';')
            continue;
        // This list must match the keys formatted above. A new format text has to be added here,
        // or its own '%' fails the check below.
        const bool isFormat =
            line.starts_with("UNKNOWN_KEY=") || line.starts_with("MACRO_ERR_MAX=") ||
            line.starts_with("MACRO_ACTION_ERR_DELAY_MAX=") || line.starts_with("PROFILE_FORMAT_ERROR=") ||
            line.starts_with("MAIN_PROMPT_EXPORT_ERROR=") ||
            line.starts_with("MAIN_PROFILE_STORE_WRITE_ERROR=") || line.starts_with("HELP_NOT_OPENED=");
        if (!isFormat) {
            EXPECT_EQ(line.find('%'), std::string::npos) << line;
        }
    }
}

TEST_F(ShippedLanguageFile, HoldsTheTextsTheWindowsLookUp) {
    for (const char* key : {"MAIN_CAPTION",
                            "MAIN_NO_DEVICE_PROMPT",
                            "MAIN_SWITCH_FUNCTION_TEXT",
                            "MENU_4",
                            "MENU_33",
                            "B1",
                            "B5",
                            "FUNC_KEY_DESC1",
                            "FUNC_KEY_DESC11",
                            "IDS_KEYBOARD_A",
                            "IDS_KEYBOARD_0",
                            "MEDIA_Next_TRACK_5",
                            "IDS_KEYBOARD_FUNC_CALENDAR",
                            "PROFILE_SEELCT_PROMPT2",
                            "MACRO_ACTION_RECORD_DELAY",
                            "IDS_TrayTip_Keyboard",
                            "MENU_UPDATE",
                            "PROFILE_ADD",
                            "PROFILE_LOAD",
                            "PROFILE_DELETE",
                            "PROFILE_NEW_FAILED",
                            "MAIN_PROMPT_DEFAULT",
                            "PROFILE_SELECT_PROMPT",
                            "APPLY_FAILED",
                            "KEY_APPLY_FAILED"}) {
        // A key the file lacks shows up as empty or as "#Error", so both are refused.
        const std::string t = LoadText(key, 0);
        EXPECT_FALSE(t.empty()) << key;
        EXPECT_NE(t, "#Error") << key;
    }
    // Light and mode texts are only compared with "#Error", so an empty value still passes here.
    for (const char* key : {"Usb", "Deng", "Light", "FX", "Speed", "Color", "JColor", "DC", "Tool"})
        EXPECT_NE(LoadLightText(key, 0), "#Error") << key;
    for (int mode = 1; mode <= 23; ++mode)
        EXPECT_NE(LoadModeText(std::to_string(mode), 0), "#Error") << mode;
    // Pieces that are glued to other texts keep their blanks.
    EXPECT_EQ(LoadText("MACRO_NEW_PREFIX", 0), "Macro ");
    // The exact comparison means the INI reader may trim neither the leading nor the trailing
    // blank of " -> ".
    EXPECT_EQ(LoadText("KEY_PROMPT_SET", 0), " -> ");
    EXPECT_EQ(LoadText("IDS_KEYBOARD_EQU", 0), "=");
}

// The help page names every button and menu item as the window labels it:
// each bold word of the page that is not a heading-like phrase or a symbol is
// one of the language file's texts.
TEST_F(ShippedLanguageFile, TheHelpPageNamesButtonsAsTheWindowLabelsThem) {
    const auto page = test::ReadWholeFile(std::string(VELKARN_SOURCE_DIR) + "/data/Help/index.html");
    const auto language = test::ReadWholeFile(kLanguageFile);
    ASSERT_TRUE(page && language);
    std::set<std::string> labels;
    // The set of labels holds each value after the first '='. One pair of enclosing quotes is
    // dropped and every '&' is removed, so a value of "&Apply" in quotes becomes Apply, as a bold
    // word would show it.
    for (std::string line : SplitLines(*language)) {
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == ';' || eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        // Quotes are stripped only when the value is at least two characters long and both ends
        // are '"'.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        value.erase(std::remove(value.begin(), value.end(), '&'), value.end());
        labels.insert(value);
    }
    // Bold texts that are no control's label: trouble headings and key names.
    const std::set<std::string> notLabels = {"A change does not reach the keyboard", "Everything is wrong",
                                             "G keys", "D1", "D6"};
    // Because of [^<]*, a bold text that holds another tag is never matched, and so never checked.
    const std::regex bold("<b>([^<]*)</b>");
    int named = 0;
    for (auto it = std::sregex_iterator(page->begin(), page->end(), bold); it != std::sregex_iterator();
         ++it) {
        const std::string text = (*it)[1];
        // Only letters, digits, blanks and dots make a word. A bold text with any other character,
        // such as a symbol, is skipped.
        const bool word = std::all_of(text.begin(), text.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c)) || c == ' ' || c == '.' ||
                   std::isdigit(static_cast<unsigned char>(c));
        });
        // An empty bold text passes both all_of tests vacuously, so it is skipped as all digits,
        // just like "12".
        if (!word || notLabels.count(text) || std::all_of(text.begin(), text.end(), ::isdigit))
            continue;
        ++named;
        EXPECT_TRUE(labels.count(text)) << "the window shows no \"" << text << "\"";
    }
    // Requiring more than 20 checked words stops the test from passing when the page path or the
    // regex matches nothing.
    EXPECT_GT(named, 20);
}

} // namespace
} // namespace velkarn
