// The rules that tie programs to onboard profiles: which rule a program in
// front meets, and how the rules survive the settings file.
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "session/follow_rules.h"
#include "store/profile_file.h"
#include "store/user_settings.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace velkarn::test {
namespace {

// The rule list at 250 holds the same executable twice with different case and profiles, so the
// first case shows order decides: "game.exe" meets "Game.EXE" and gets profile 1, not the later
// rule's 0.
TEST(FollowRules, FirstRuleNamingTheProgramWinsElseTheDefault) {
    FollowRules rules;
    rules.programs = {{"Game.EXE", 1}, {"steam_app_42", 2}, {"game.exe", 0}, {"\xC3\x84rger", 2}, {"", 0}};
    rules.defaultProfile = 2;
    // Each case gives a focused program as three names (executable, window class, window instance)
    // and the profile expected, std::nullopt meaning the keyboard is left alone.
    const struct {
        const char* name;
        FocusedProgram program;
        std::optional<int> profile;
    } cases[] = {
        {"executable, ASCII case ignored, first rule", {"game.exe", "", ""}, 1},
        {"window class", {"wine64-preloader", "steam_app_42", "x"}, 2},
        {"window instance", {"", "Other", "STEAM_APP_42"}, 2},
        {"non-ASCII letters compare as they are", {"\xC3\xA4rger", "", ""}, 2},
        {"no rule: the default", {"bash", "XTerm", "xterm"}, 2},
        {"an unknown program meets no empty rule", {"", "", ""}, 2},
    };
    // The case's label is streamed on failure so the message tells which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(ProfileFor(rules, c.program), c.profile) << c.name;

    // Without a default an unmatched program yields std::nullopt rather than any profile.
    rules.defaultProfile.reset();
    EXPECT_EQ(ProfileFor(rules, {"bash", "", ""}), std::nullopt) << "no default: leave the keyboard";
    // A paused set of rules matches nothing, even a program with a rule.
    rules.enabled = false;
    EXPECT_EQ(ProfileFor(rules, {"game.exe", "", ""}), std::nullopt) << "paused";
    EXPECT_EQ(MatchingRule(rules, {"game.exe", "", ""}), nullptr);
}

TEST(FollowRules, SetReplacesTheRuleOfTheSameProgramInPlace) {
    FollowRules rules;
    // SetFollowRule returns whether anything changed: a second identical call at 278 returns
    // false.
    EXPECT_TRUE(SetFollowRule(rules, "game.exe", 1));
    EXPECT_TRUE(SetFollowRule(rules, "editor", 0));
    EXPECT_FALSE(SetFollowRule(rules, "game.exe", 1));
    // A name differing only in case is the same program, so its rule keeps first place but takes
    // the new spelling and profile.
    EXPECT_TRUE(SetFollowRule(rules, "GAME.exe", 2));
    EXPECT_EQ(rules.programs, (std::vector<FollowRule>{{"GAME.exe", 2}, {"editor", 0}}));
    // Removal also ignores case; the second removal finds nothing and returns false.
    EXPECT_TRUE(RemoveFollowRule(rules, "Game.Exe"));
    EXPECT_FALSE(RemoveFollowRule(rules, "game.exe"));
    EXPECT_EQ(rules.programs, (std::vector<FollowRule>{{"editor", 0}}));
}

class FollowRulesFileTest : public ::testing::Test {
protected:
    // Writes raw text straight to the rules file, bypassing WriteFollowRules, so hand-edited or
    // broken files can be tested; the data folder must exist first.
    void WriteFile(std::string_view text) {
        EnsureDataFolder();
        ASSERT_TRUE(WriteFileAtomically(FollowRulesFile(), text));
    }

    XdgSandbox m_sandbox;
};

// Program names are what the window system and the file system give:
// blanks, '=', quotes, brackets and any UTF-8 come back as they went in.
TEST_F(FollowRulesFileTest, RulesRoundTripThroughTheSettings) {
    // Another setting in the same file, checked at 313 to show writing the rules keeps it.
    WriteLightingToggle(true);
    FollowRules rules;
    rules.programs = {{"My Game = Deluxe", 2},
                      {"  padded  ", 0},
                      {"\"quoted\"", 1},
                      {"'single'", 1},
                      {"[not a section]", 0},
                      {"; not a comment", 2},
                      {"Spi\xC3\xA9l \xE2\x84\xA2", 1},
                      {"a=b=c", 0}};
    rules.defaultProfile = 1;
    rules.enabled = false;
    ASSERT_TRUE(WriteFollowRules(rules));
    EXPECT_EQ(ReadFollowRules(), rules);
    EXPECT_TRUE(ReadLightingToggle()) << "the other settings of the file stay";

    // One rule and no default left: the rewrite must drop the other seven, not merge them.
    rules.programs.resize(1);
    rules.defaultProfile.reset();
    ASSERT_TRUE(WriteFollowRules(rules));
    EXPECT_EQ(ReadFollowRules(), rules) << "the old rules are gone, not merged";
    // An absent default is written as "none".
    EXPECT_EQ(GetPrivateProfileString("FOLLOW", "Default", "", 260, FollowRulesFile()).text, "none");
    // Profile index 2 is stored one-based as "3".
    EXPECT_EQ(GetPrivateProfileString("FOLLOW", "Profile1", "", 260, FollowRulesFile()).text, "3")
        << "profiles are kept as users count them";
}

// Lowercase section and keys are accepted; quotes and blanks are stripped; rules come in number
// order, not file order; a program without a valid profile, a profile without a program, an empty
// name and the out-of-range default 7 are all dropped.
TEST_F(FollowRulesFileTest, HandEditedRulesReadWhatMakesSense) {
    WriteFile("[follow]\n"
              "enabled=0\n"
              "default=7\n"
              "program10=\"tenth\"\nprofile10=1\n"
              "Program2=second\nProfile2= 3 \n"
              "Program3=no profile\n"
              "Program4=bad profile\nProfile4=0\n"
              "Profile5=2\n"
              "Program6=\"\"\nProfile6=1\n");
    FollowRules expected;
    expected.programs = {{"second", 2}, {"tenth", 0}};
    expected.enabled = false;
    EXPECT_EQ(ReadFollowRules(), expected);
}

TEST_F(FollowRulesFileTest, AMissingOrDamagedFileReadsAsNoRules) {
    EXPECT_EQ(ReadFollowRules(), FollowRules{});
    // Built with an explicit length of 30 so the embedded NUL and the bytes after it reach the
    // file.
    WriteFile(std::string("[FOLLOW]\nProgram1=x\0\xFF\xFE garbage", 30));
    EXPECT_EQ(ReadFollowRules(), FollowRules{});
    FollowRules rules;
    rules.programs = {{"game.exe", 1}};
    ASSERT_TRUE(WriteFollowRules(rules));
    EXPECT_EQ(ReadFollowRules(), rules);
    EXPECT_TRUE(std::filesystem::exists(FollowRulesFile() + ".bad")) << "the damaged file is kept aside";
}

TEST_F(FollowRulesFileTest, RulesThatCannotBeStoredChangeNothing) {
    FollowRules good;
    good.programs = {{"game.exe", 1}};
    ASSERT_TRUE(WriteFollowRules(good));
    // A newline in the name, an empty name and profile index 3 each make the whole write fail.
    for (const FollowRule& bad : {FollowRule{"two\nlines", 0}, FollowRule{"", 0}, FollowRule{"x", 3}}) {
        FollowRules rules = good;
        rules.programs.push_back(bad);
        EXPECT_FALSE(WriteFollowRules(rules)) << bad.program;
    }
    FollowRules badDefault = good;
    badDefault.defaultProfile = -1;
    EXPECT_FALSE(WriteFollowRules(badDefault));
    // None of the refused writes touched the stored rules.
    EXPECT_EQ(ReadFollowRules(), good);
    // An update whose callback returns false still succeeds and leaves the file as it was.
    EXPECT_TRUE(UpdateFollowRules([](FollowRules&) { return false; }));
    EXPECT_EQ(ReadFollowRules(), good);
}

} // namespace
} // namespace velkarn::test
