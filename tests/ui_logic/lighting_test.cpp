// The lighting panel's rules and what its controller sends: the mode list,
// the controls each mode shows, the slider mapping, every field write at the
// wire (through a fake keyboard port), the default record, the lighting
// toggle and the user mode with its files.
#include "app/path_table.h"
#include "model/key_button_table.h"
#include "store/user_settings.h"
#include "support/fake_keyboard_port.h"
#include "support/temp_dir.h"
#include "ui/logic/lighting_controller.h"
#include "ui/logic/lighting_rules.h"
#include "ui/logic/lighting_writes.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace velkarn {
namespace {

using test::FakeKeyboardPort;
using test::PortCall;
using G = LightingGroup;

// One WriteLightingTable as expected on the wire.
struct Write {
    // Byte offset into the keyboard's lighting table. Profile records are 42 bytes apart, so a
    // field sits at profile × 42 + field; profile 2's brightness (field 1) lands at 84 + 1 = 85.
    int offset;
    std::vector<uint8_t> bytes;
};

// Keeps only the WriteLightingTable calls, in the order the fake port logged them, so BeginUpdate,
// EndUpdate and reads never show up in the compared list; the bracketing is checked separately
// through Names().
std::vector<Write> LightingWrites(const FakeKeyboardPort& port) {
    std::vector<Write> writes;
    for (const PortCall& call : port.Calls("WriteLightingTable"))
        writes.push_back({call.offset, call.bytes});
    return writes;
}

// EXPECT_EQ on vectors of Write needs this; two writes match only when both the offset and every
// byte agree.
bool operator==(const Write& a, const Write& b) {
    return a.offset == b.offset && a.bytes == b.bytes;
}

// Lets gtest print a mismatch as, say, {85: 1}. int{b} makes each byte print as a number rather
// than as a character.
std::ostream& operator<<(std::ostream& out, const Write& w) {
    out << "{" << w.offset << ":";
    for (uint8_t b : w.bytes)
        out << " " << int{b};
    return out << "}";
}

// The status array holds 32 mode places. Zeros are dropped and the order is kept, so
// {1,0,2,0,0,20} gives {1,2,20}. IndexOfMode gives a code's position in that list, or -1 when the
// code is absent.
TEST(LightingRules, ModeListSkipsEmptyPlacesAndKeepsOrder) {
    const std::array<uint8_t, 32> status = {1, 0, 2, 0, 0, 20};
    const auto modes = ModeListOf(status);
    EXPECT_EQ(modes, (std::vector<uint8_t>{1, 2, 20}));
    EXPECT_EQ(IndexOfMode(modes, 20), 2);
    EXPECT_EQ(IndexOfMode(modes, 6), -1);
    EXPECT_EQ(ModeNameKey(20), "20");
}

// Expected groups per mode code; codes 19 and 0 show no group at all, not even the common one.
TEST(LightingRules, EachModeShowsExactlyItsGroups) {
    const struct {
        int code;
        std::set<G> shown;
    } cases[] = {
        {1, {G::kCommon, G::kBrightness, G::kSpeed, G::kDirection, G::kColourB}},
        {4, {G::kCommon, G::kBrightness, G::kSpeed}},
        {6, {G::kCommon, G::kBrightness, G::kColourA}},
        {10, {G::kCommon, G::kBrightness, G::kSpeed, G::kColourB}},
        {12, {G::kCommon, G::kBrightness, G::kSpeed, G::kDirection}},
        {16, {G::kCommon, G::kBrightness, G::kColourA}},
        {17, {G::kCommon, G::kBrightness, G::kOptions}},
        {18, {G::kCommon, G::kBrightness, G::kDirection}},
        {20, {G::kCommon, G::kBrightness, G::kUserMode}},
        {19, {}},
        {0, {}},
    };
    // Every group is checked for every code, so an extra group shown fails as surely as a missing
    // one.
    for (const auto& c : cases) {
        for (int g = 0; g < kLightingGroupCount; ++g) {
            const auto group = static_cast<G>(g);
            EXPECT_EQ(GroupShown(group, c.code), c.shown.count(group) == 1)
                << "code " << c.code << " group " << g;
        }
    }
    // Every control belongs to one group only.
    std::set<int> seen;
    // set::insert returns false in .second for an ID already seen, so an ID listed under two
    // groups fails here.
    for (int g = 0; g < kLightingGroupCount; ++g)
        for (int id : GroupControls(static_cast<G>(g)))
            EXPECT_TRUE(seen.insert(id).second) << id;
    EXPECT_EQ(GroupOfControl(lightid::kColour2Button), G::kColour2);
    // The lighting toggle is outside every group and stays usable whatever the mode.
    EXPECT_FALSE(GroupOfControl(lightid::kToggle));
}

// The label, arrow keys and bitmap names all depend on the mode code; modes 12 and 18 get their
// own pictures, while mode 5 uses the left-up bitmap.
TEST(LightingRules, DirectionPairsAndTheirSkinKeys) {
    EXPECT_STREQ(DirectionLookFor(2).labelKey, "CONTROL_BLFXStatic2");
    EXPECT_STREQ(DirectionLookFor(12).rightKey, "CONTROL_BLFXRStaPic3");
    EXPECT_STREQ(DirectionLookFor(12).leftDown, "updown.bmp");
    EXPECT_STREQ(DirectionLookFor(18).leftKey, "CONTROL_BLFXLStaPic");
    EXPECT_STREQ(DirectionLookFor(18).rightUp, "julong.bmp");
    EXPECT_STREQ(DirectionLookFor(5).leftUp, "leftup.bmp");
}

// Round trip over every step: position to value and back gives the same number. Speed runs the
// other way on the slider, and its picture index is 9 minus the value.
TEST(LightingRules, SliderPositionAndValueAgreeBothWays) {
    for (int value = 0; value < kSliderSteps; ++value) {
        EXPECT_EQ(BrightnessFromPosition(BrightnessPosition(value)), value);
        EXPECT_EQ(SpeedFromPosition(SpeedPosition(value)), value);
        EXPECT_EQ(BrightnessPicture(value), value);
        EXPECT_EQ(SpeedPicture(value), 9 - value);
    }
    EXPECT_EQ(SpeedFromPosition(4), 0); // the right end is the fastest
    EXPECT_EQ(SpeedPosition(9), 0);     // a stored value out of range sits at an end
    EXPECT_EQ(BrightnessPosition(200), 4);
}

// Only plain digits are accepted, and leading zeros are fine. Anything above 255 clamps to 255,
// even a number too long for an int. Empty text, a letter or a minus sign give no value.
TEST(LightingRules, ColourFieldsKeepNumbersUpTo255) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {{"0", 0},           {"128", 128},          {"255", 255},
                 {"256", 255},       {"0099", 99},          {"99999999999999999999", 255},
                 {"", std::nullopt}, {"12a", std::nullopt}, {"-1", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(ColourFieldValue(c.text), c.value) << c.text;
}

// Here mode 5 with an option byte of 1 still leaves mode7Option false, and a stored report rate of
// 9 decodes to 3. Once the mode is 7, any nonzero option byte, 1 or 2, reads as true.
TEST(LightingRules, DecodeKeepsMode7OptionAndTriggerUnlessClear) {
    LightingRecord record;
    record.bytes[LightingRecord::kMode] = 5;
    record.bytes[LightingRecord::kMode7Option] = 1;
    record.bytes[LightingRecord::kTrigger] = 7;
    record.bytes[LightingRecord::kReportRate] = 9;
    LightingState state;
    state.trigger = 1;
    DecodeLighting(record, state);
    EXPECT_FALSE(state.mode7Option); // read only while the mode is 7
    EXPECT_EQ(state.trigger, 1);     // 7 is neither 0 nor 1
    EXPECT_EQ(state.reportRate, 3);
    record.bytes[LightingRecord::kMode] = 7;
    DecodeLighting(record, state);
    EXPECT_TRUE(state.mode7Option);
    record.bytes[LightingRecord::kMode7Option] = 2;
    DecodeLighting(record, state);
    EXPECT_TRUE(state.mode7Option);
}

// What a change of the controls both fronts offer writes, at profile 2's
// record (byte 42 + field), from a record that has multicolour 1 stored as
// 255 (the default record's way of saying on).
TEST(LightingWrites, PlanWritesTheChangedFieldsInTheKeyboardsOrder) {
    // Mode 1, brightness 4, speed 2, direction 0 and multicolour 255, the same opening bytes as
    // the default record. The profile argument 1 puts the record at 1 × 42 = 42.
    LightingRecord record;
    record.bytes = {1, 4, 2, 0, 255};
    LightingState before;
    DecodeLighting(record, before);
    const uint32_t k = MakeColour(10, 20, 30);
    const struct {
        const char* name;
        LightingChange change;
        std::vector<LightingWrite> writes;
    } cases[] = {
        {"a mode carries multicolour 1 as 1", {.mode = 5}, {{42, {5}}, {46, {1}}}},
        {"static writes its code alone", {.mode = 6}, {{42, {6}}}},
        {"a code the keyboard's mode write does not know", {.mode = 19}, {}},
        {"colour first, and the mode carries its off",
         {.mode = 5, .colour1 = k},
         {{46, {0}}, {47, {10, 20, 30}}, {42, {5}}, {46, {0}}}},
        {"the steps the sliders already show", {.brightness = 4, .speedPosition = 2}, {}},
        {"sliders, direction, report rate",
         {.brightness = 1, .speedPosition = 4, .direction = kDirectionReverse, .reportRate = 3},
         {{43, {1}}, {44, {0}}, {45, {255}}, {57, {3}}}},
    };
    // Every case is planned against the same decoded state, so the cases don't build on one
    // another. A field equal to the current one (brightness 4, speed position 2) plans no write.
    for (const auto& c : cases)
        EXPECT_EQ(PlanLightingWrites(c.change, before, 1), c.writes) << c.name;
}

// One group however many writes; a write the keyboard refuses does not stop
// the others, and its status comes back.
TEST(LightingWrites, SendIsOneGroupAndGivesTheFirstFailure) {
    // The second write starts at offset 5 with three bytes, so its last byte goes to 5 + 2 = 7.
    // The fake's lighting[7] == 3 shows the bytes land at offset + i.
    const std::vector<LightingWrite> writes = {{4, {0}}, {5, {1, 2, 3}}};
    const std::vector<std::string> group = {"BeginUpdate", "WriteLightingTable", "WriteLightingTable",
                                            "EndUpdate"};
    FakeKeyboardPort port;
    EXPECT_EQ(SendLightingWrites(writes, port), 1);
    EXPECT_EQ(port.Names(), group);
    EXPECT_EQ(port.lighting[7], 3);

    port.Clear();
    // With every table write failing, both are still sent inside one Begin/End pair, and the
    // failing status (-2 from the fake) is returned instead of 1.
    port.failing = {"WriteLightingTable"};
    EXPECT_EQ(SendLightingWrites(writes, port), -2);
    EXPECT_EQ(port.Names(), group);

    port.Clear();
    // An empty list counts as success and sends nothing, not even the BeginUpdate/EndUpdate
    // bracket.
    EXPECT_EQ(SendLightingWrites({}, port), 1);
    EXPECT_TRUE(port.calls.empty());
}

class LightingControllerTest : public ::testing::Test {
protected:
    LightingControllerTest() {
        // Points the app's file paths at the temporary program folder, so files written through
        // m_program are the ones the controller reads.
        SetAppPaths(PathTable::FromFolder(m_program.Path() + "/"));
        m_store.SetSelectedProfile(0);
        m_port.cache = 0;
    }

    // Reads the keyboard as "PROF" does, then starts from a clean log.
    void Read(bool on = true) {
        // ReadLighting(true) takes the on/off state from the stored toggle, so the toggle is
        // stored as on first to get a panel with its groups showing.
        if (on)
            WriteLightingToggle(true);
        // A fatal assertion in a void helper only leaves the helper, and the calling test runs on.
        ASSERT_TRUE(m_controller.ReadLighting(true));
        m_controller.RefreshPanel();
        // Clears the log so the checks after this see only the calls the action itself made.
        m_port.Clear();
    }

    test::XdgSandbox m_sandbox;
    test::TempDir m_program;
    // Members are built in declaration order, so the port exists before the store that takes it,
    // and the store before the controller that takes the store.
    FakeKeyboardPort m_port;
    ProfileStore m_store{m_port};
    LightingController m_controller{m_store};
};

// Every control's write at the selected profile's record (profile 2: byte
// 84 + field), bracketed by BeginUpdate and EndUpdate.
TEST_F(LightingControllerTest, EachControlWritesItsFieldsAtTheSelectedProfile) {
    const uint32_t k = MakeColour(10, 20, 30);
    const struct {
        const char* name;
        std::function<void(LightingController&)> act;
        std::vector<Write> writes;
    } cases[] = {
        {"mode 1", [](auto& c) { c.SelectMode(0); }, {{84, {1}}, {88, {1}}}},
        {"mode 6", [](auto& c) { c.SelectMode(5); }, {{84, {6}}}},
        {"mode 20", [](auto& c) { c.SelectMode(18); }, {{84, {20}}}},
        {"brightness", [](auto& c) { c.MoveBrightness(1); }, {{85, {1}}}},
        {"speed right end", [](auto& c) { c.MoveSpeed(4); }, {{86, {0}}}},
        {"speed left end", [](auto& c) { c.MoveSpeed(0); }, {{86, {4}}}},
        {"direction left", [](auto& c) { c.ChooseDirection(255); }, {{87, {255}}}},
        {"direction right", [](auto& c) { c.ChooseDirection(0); }, {{87, {0}}}},
        {"multicolour B", [](auto& c) { c.ToggleMulticolour1(false); }, {{88, {0}}}},
        {"colour A", [k](auto& c) { c.ChooseColour1(k, true); }, {{88, {0}}, {89, {10, 20, 30}}}},
        {"colour C", [k](auto& c) { c.ChooseColourC(k); }, {{89, {10, 20, 30}}}},
        {"preset 3", [](auto& c) { c.ChoosePreset(2); }, {{88, {0}}, {89, {0, 126, 255}}}},
        {"option blue", [](auto& c) { c.ChooseOption(3); }, {{101, {3}}}},
        {"report rate 4", [](auto& c) { c.ChooseReportRate(3); }, {{99, {3}}}},
        {"grid trigger", [](auto& c) { c.ChooseTrigger(1); }, {{103, {1}}}},
        {"colour 2", [k](auto& c) { c.ChooseColour2(k); }, {{112, {0}}, {109, {10, 20, 30}}}},
        {"multicolour 2", [](auto& c) { c.ToggleMulticolour2(); }, {{112, {1}}}},
        {"colour 3", [k](auto& c) { c.ChooseColour3(k); }, {{117, {0}}, {114, {10, 20, 30}}}},
        {"multicolour 3", [](auto& c) { c.ToggleMulticolour3(); }, {{117, {1}}}},
    };
    // Each case rebuilds profile 2's record at 84 (mode 1, brightness 4, speed 2, multicolour on)
    // and reads it again, so every action starts from the same state whatever the last case wrote.
    for (const auto& c : cases) {
        m_port.lighting.fill(0);
        m_port.lighting[84] = 1; // mode 1 ...
        m_port.lighting[85] = 4; // ... brightness 4
        m_port.lighting[86] = 2;
        m_port.lighting[88] = 1; // multicolour 1 on
        m_store.SetSelectedProfile(2);
        Read();
        c.act(m_controller);
        EXPECT_EQ(LightingWrites(m_port), c.writes) << c.name;
        const auto names = m_port.Names();
        ASSERT_FALSE(names.empty()) << c.name;
        EXPECT_EQ(names.front(), "BeginUpdate") << c.name;
        EXPECT_EQ(names.back(), "EndUpdate") << c.name;
        // The store's mirror holds what the keyboard now has.
        EXPECT_TRUE(std::equal(m_port.lighting.begin() + 84, m_port.lighting.end(),
                               m_store.Lighting(2).bytes.begin()))
            << c.name;
    }
}

// Profile 0 holds brightness 3 and speed 1, and the trigger byte is 0. Moving to those same steps
// sends no call at all, not even BeginUpdate.
TEST_F(LightingControllerTest, UnchangedSliderStepsAndTriggerSendNothing) {
    m_port.lighting[1] = 3;
    m_port.lighting[2] = 1;
    Read();
    m_controller.MoveBrightness(3);
    m_controller.MoveSpeed(SpeedPosition(1));
    m_controller.ChooseTrigger(0);
    EXPECT_TRUE(m_port.calls.empty());
}

// Profile 0 starts in mode 1 with multicolour stored as 255. Preset 7 writes the multicolour byte
// as 0 and colour bytes 174, 0, 255, and the state and the three number fields all take those
// values.
TEST_F(LightingControllerTest, PresetTurnsMulticolourOffAndThePanelFollows) {
    m_port.lighting[4] = 1;
    m_port.lighting[5] = 255;
    Read();
    m_controller.ChoosePreset(7);
    EXPECT_EQ(m_port.lighting[4], 0);
    EXPECT_EQ((std::array<uint8_t, 3>{m_port.lighting[5], m_port.lighting[6], m_port.lighting[7]}),
              (std::array<uint8_t, 3>{174, 0, 255}));
    EXPECT_FALSE(m_controller.State().multicolour1);
    EXPECT_EQ(m_controller.State().colour1, MakeColour(174, 0, 255));
    EXPECT_EQ(m_controller.ColourFields(), (std::array<int, 3>{174, 0, 255}));

    // A colour from the colour dialog replaces the swatch's numbers, on each
    // of the buttons that set colour 1.
    const std::pair<const char*, std::function<void(LightingController&, uint32_t)>> buttons[] = {
        {"colour A", [](auto& c, uint32_t k) { c.ChooseColour1(k, true); }},
        {"colour B", [](auto& c, uint32_t k) { c.ChooseColour1(k, false); }},
        {"colour C", [](auto& c, uint32_t k) { c.ChooseColourC(k); }},
    };
    // The preset is chosen again before each button so the fields start at 174, 0, 255. 56 + n
    // gives each button a distinct blue, so a stale field can't pass by accident.
    int n = 0;
    for (const auto& [name, choose] : buttons) {
        m_controller.ChoosePreset(7);
        choose(m_controller, MakeColour(12, 34, 56 + n));
        EXPECT_EQ(m_controller.ColourFields(), (std::array<int, 3>{12, 34, 56 + n})) << name;
        ++n;
    }
}

// The zero place is skipped, leaving {1,2,20}. List index 2 is code 20, which is written alone at
// profile 0's byte 0. Key painting works only once the user mode is current.
TEST_F(LightingControllerTest, KeyboardWithModes1_2_20ShowsThreeAndTheUserMode) {
    m_port.SetModes({1, 0, 2, 20});
    Read();
    ASSERT_EQ(m_controller.Modes().size(), 3u);
    m_controller.SelectMode(2);
    EXPECT_EQ(LightingWrites(m_port), (std::vector<Write>{{0, {20}}}));
    EXPECT_EQ(m_controller.State().mode, 20);
    EXPECT_EQ(m_controller.ModeBoxIndex(), 2);
    EXPECT_TRUE(m_controller.Shown(G::kUserMode));
    EXPECT_FALSE(m_controller.Shown(G::kSpeed));
    EXPECT_TRUE(m_controller.PaintKey(1058)); // A
}

// Index 1 is code 19, which the mode write has no code for. Nothing is sent, but the mode-chosen
// callback still runs once, every group hides and the box stays on index 1.
TEST_F(LightingControllerTest, AnUnknownModeSendsNothingAndHidesEverything) {
    m_port.SetModes({1, 19});
    m_port.lighting[0] = 1;
    Read();
    int chosen = 0;
    m_controller.SetOnModeChosen([&] { ++chosen; });
    m_controller.SelectMode(1);
    EXPECT_TRUE(m_port.calls.empty());
    EXPECT_EQ(chosen, 1);
    for (int g = 0; g < kLightingGroupCount; ++g)
        EXPECT_FALSE(m_controller.Shown(static_cast<G>(g))) << g;
    EXPECT_EQ(m_controller.ModeBoxIndex(), 1);
    // The working mode stays the keyboard's: off and on again shows it.
    EXPECT_EQ(m_controller.State().mode, 1);
    // Switching off and on redraws the panel from the kept mode 1, so the speed group returns and
    // the box goes back to index 0.
    m_controller.SetLightingOn(false);
    ASSERT_TRUE(m_controller.SetLightingOn(true));
    EXPECT_TRUE(m_controller.Shown(G::kSpeed));
    EXPECT_EQ(m_controller.ModeBoxIndex(), 0);
}

// Brightness 2 is stored. When the write fails, the state is read back from the keyboard instead
// of keeping 4, and the number of table reads after the failure is pinned at 3.
TEST_F(LightingControllerTest, AFailedWriteShowsWhatTheKeyboardHolds) {
    m_port.lighting[1] = 2;
    Read();
    m_port.failing = {"WriteLightingTable"};
    m_controller.MoveBrightness(4);
    EXPECT_EQ(m_controller.State().brightness, 2); // read back from the keyboard
    EXPECT_EQ(m_port.Calls("ReadLightingTable").size(), 3u);

    // Even the read failing: the panel goes back to what it showed.
    m_port.failing = {"WriteLightingTable", "ReadStatus"};
    // With the status read failing too, the report rate returns to the 0 the panel showed, and the
    // mode list keeps its 19 entries.
    m_controller.ChooseReportRate(2);
    EXPECT_EQ(m_controller.State().reportRate, 0);
    EXPECT_EQ(m_controller.Modes().size(), 19u);
}

// The status read comes first. When it fails, the table is never read, so the state keeps mode 6
// though the port now holds 2, and the mode list is emptied.
TEST_F(LightingControllerTest, ReadFailureKeepsTheStateWithAnEmptyModeList) {
    m_port.lighting[0] = 6;
    Read();
    m_port.lighting[0] = 2;
    m_port.failing = {"ReadStatus"};
    EXPECT_FALSE(m_controller.ReadLighting(false));
    EXPECT_EQ(m_controller.State().mode, 6);
    EXPECT_TRUE(m_controller.Modes().empty());
    EXPECT_TRUE(m_port.Calls("ReadLightingTable").empty());
}

// Only ReadLighting(true) takes the on/off state from the stored toggle. A re-read with false
// keeps what the panel has, so turning on, then storing off, still shows on until the next filling
// read.
TEST_F(LightingControllerTest, TheToggleFollowsDengCheckOnlyWhenFilling) {
    WriteLightingToggle(false);
    ASSERT_TRUE(m_controller.ReadLighting(true));
    EXPECT_FALSE(m_controller.LightingOn());
    ASSERT_TRUE(m_controller.SetLightingOn(true));
    EXPECT_TRUE(ReadLightingToggle());
    WriteLightingToggle(false);
    ASSERT_TRUE(m_controller.ReadLighting(false)); // a re-read leaves it on
    EXPECT_TRUE(m_controller.LightingOn());
    ASSERT_TRUE(m_controller.ReadLighting(true));
    EXPECT_FALSE(m_controller.LightingOn());
}

// Read(false) leaves the toggle as stored. With WriteStatus failing, switching on fails: the panel
// and the stored toggle stay off, and the fake's cache is reset to -1.
TEST_F(LightingControllerTest, SwitchingOnMakesTheActiveProfileCurrentOrStaysOff) {
    Read(false);
    m_port.cache = 1;
    m_port.status[kStatusActiveProfile] = 0;
    m_port.failing = {"WriteStatus"};
    EXPECT_FALSE(m_controller.SetLightingOn(true));
    EXPECT_FALSE(m_controller.LightingOn());
    EXPECT_FALSE(ReadLightingToggle());
    EXPECT_EQ(m_port.cache, -1); // asked again next time

    m_port.failing.clear();
    m_port.status[kStatusActiveProfile] = 1;
    m_port.Clear();
    EXPECT_TRUE(m_controller.SetLightingOn(true));
    // A successful switch-on reads status twice and then writes it, and the active-profile byte
    // stays 1.
    EXPECT_EQ(m_port.Names(), (std::vector<std::string>{"ReadStatus", "ReadStatus", "WriteStatus"}));
    EXPECT_EQ(m_port.status[kStatusActiveProfile], 1);
    EXPECT_TRUE(ReadLightingToggle());

    // Switching off stores the toggle as off and hides every group.
    EXPECT_TRUE(m_controller.SetLightingOn(false));
    EXPECT_FALSE(ReadLightingToggle());
    for (int g = 0; g < kLightingGroupCount; ++g)
        EXPECT_FALSE(m_controller.Shown(static_cast<G>(g)));
}

// The shipped name file in the program folder offers "Shipped" for user mode 0, while the user's
// own file says "Mine". Profile 1's record at 42 starts in mode 6 with option byte 2.
TEST_F(LightingControllerTest, ResetWritesModeOneThenTheDefaultRecord) {
    m_program.Write("Skins/UserDengColor_3.userd", "[MODENAME]\n0=Shipped\n");
    WriteModeName(1, 0, "Mine");
    m_store.SetSelectedProfile(1);
    m_port.lighting[42] = 6;
    m_port.lighting[42 + 17] = 2;
    Read();
    m_controller.ResetLighting();
    // Three table writes: mode 1 at 42, a middle write not checked here, and the whole default
    // record at 42.
    const auto writes = LightingWrites(m_port);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], (Write{42, {1}}));
    const auto bytes = ResetRecordBytes();
    EXPECT_EQ(writes[2], (Write{42, std::vector<uint8_t>(bytes.begin(), bytes.end())}));
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)),
              (std::vector<uint8_t>{1, 4, 2, 0, 255, 255, 255, 255}));
    // The state is read back after the reset, so the option comes out as 0 as stored, and the user
    // mode name goes back to the shipped one in the panel and in the user's file.
    EXPECT_EQ(m_controller.State().brightness, 4);
    EXPECT_EQ(SpeedPosition(m_controller.State().speed), 2);
    EXPECT_EQ(m_controller.State().option, 0); // as the keyboard now has it
    EXPECT_EQ(m_controller.UserModeNames()[0], "Shipped");
    EXPECT_EQ(ReadModeName(1, 0), "Shipped");
}

class UserModeTest : public LightingControllerTest {
protected:
    // Puts profile 0 in mode 20 and selects it. SelectMode takes a list index, so IndexOfMode
    // converts the code, and the log is cleared afterwards.
    void SetUp() override {
        m_port.lighting[0] = 20;
        Read();
        m_controller.SelectMode(IndexOfMode(m_controller.Modes(), 20));
        m_port.Clear();
    }
};

// Key A's LED 55 is stored for profile 0, user mode 0. A load sends seven reports at LED offsets
// 0, 18, ..., 108, each 54 bytes (18 LEDs × 3), covering LEDs 0 to 125. An LED with no stored
// colour goes out as red.
TEST_F(UserModeTest, LoadSendsTheWholeTableInSevenReports) {
    WriteKeyColour(0, 0, 55, MakeColour(1, 2, 3), 0); // A
    m_controller.LoadUserMode(0);
    const auto writes = m_port.Calls("WriteKeyColours");
    ASSERT_EQ(writes.size(), 7u);
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].offset, static_cast<int>(i) * 18);
        EXPECT_EQ(writes[i].n, 54);
    }
    EXPECT_EQ(m_port.colours[55 * 3], 1);
    EXPECT_EQ(m_port.colours[56 * 3], 255); // S: the default red
    EXPECT_EQ(m_controller.KeyButtonColour(1058), MakeColour(1, 2, 3));
    EXPECT_EQ(m_controller.KeyButtonColour(1016), std::nullopt); // D1 paints nothing
}

// A is painted with tool 0 in the paint colour. B and G1 are painted with tool 1, which uses the
// base colour.
TEST_F(UserModeTest, BaseColourRepaintsToolOneKeysAndKeepsToolZeroKeys) {
    m_controller.ChoosePaintColour(MakeColour(0, 0, 255));
    m_controller.ChooseTool(0);
    ASSERT_TRUE(m_controller.PaintKey(1058)); // A, LED 55, paint colour
    m_controller.ChooseBaseColour(MakeColour(0, 255, 0));
    m_controller.ChooseTool(1);
    ASSERT_TRUE(m_controller.PaintKey(1075)); // B, LED 78, base colour
    ASSERT_TRUE(m_controller.PaintKey(1000)); // G1, LED 125
    m_port.Clear();

    // A new base colour resends the whole table. Every tool-1 key (LEDs 78 and 125) takes the new
    // colour, while tool-0 key A keeps its blue.
    m_controller.ChooseBaseColour(MakeColour(200, 100, 0));
    EXPECT_EQ(m_port.Calls("WriteKeyColours").size(), 7u);
    EXPECT_EQ(m_controller.TableColour(0, 78), MakeColour(200, 100, 0));
    EXPECT_EQ(m_controller.TableColour(0, 125), MakeColour(200, 100, 0));
    EXPECT_EQ(m_controller.TableColour(0, 55), MakeColour(0, 0, 255));
    EXPECT_EQ(m_port.colours[78 * 3], 200);
    EXPECT_EQ(m_port.colours[55 * 3 + 2], 255);
    // The files keep both, G keys included, for the next load.
    EXPECT_EQ(ReadKeyColour(0, 0, 78).colour, MakeColour(200, 100, 0));
    EXPECT_EQ(ReadKeyColour(0, 0, 55).flag, 0);
    m_controller.LoadUserMode(0);
    EXPECT_EQ(m_controller.TableColour(0, 125), MakeColour(200, 100, 0));

    // The same colour again changes nothing.
    m_port.Clear();
    m_controller.ChooseBaseColour(MakeColour(200, 100, 0));
    EXPECT_TRUE(m_port.calls.empty());
}

// One painted key sends a single 3-byte report at that key's LED, bracketed by BeginUpdate and
// EndUpdate.
TEST_F(UserModeTest, PaintingSendsOneLedAndOnlyInTheUserMode) {
    m_controller.ChoosePaintColour(MakeColour(9, 8, 7));
    ASSERT_TRUE(m_controller.PaintKey(kFnControlId));
    EXPECT_EQ(m_port.Names(), (std::vector<std::string>{"BeginUpdate", "WriteKeyColours", "EndUpdate"}));
    EXPECT_EQ(m_port.Calls("WriteKeyColours")[0].offset, kFnLed);
    EXPECT_EQ(m_port.Calls("WriteKeyColours")[0].bytes, (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_FALSE(m_controller.PaintKey(1016)); // a D key has no LED

    // In mode 1 painting is refused, and nothing reaches the port.
    m_controller.SelectMode(0);
    m_port.Clear();
    EXPECT_FALSE(m_controller.PaintKey(1058));
    EXPECT_TRUE(m_port.calls.empty());
}

TEST_F(UserModeTest, SelectingAndRenamingUserModesUsesTheirFile) {
    // Stores tool 1 and paint colour (2,2,2) for user mode 3. Selecting that mode records 3 as the
    // present mode, applies its settings and sends the full seven-report table.
    WriteModeSettings(0, 3, {1, MakeColour(1, 1, 1), MakeColour(2, 2, 2)});
    m_controller.SelectUserMode(3);
    EXPECT_EQ(ReadPresentMode(0), 3);
    EXPECT_EQ(m_controller.UserMode().tool, 1);
    EXPECT_EQ(m_controller.UserMode().paintColour, MakeColour(2, 2, 2));
    EXPECT_EQ(m_port.Calls("WriteKeyColours").size(), 7u);
    m_controller.RenameUserMode("Night");
    EXPECT_EQ(ReadModeName(0, 3), "Night");
    EXPECT_EQ(m_controller.UserModeNames()[3], "Night");
    // An index past the user modes is ignored, and the selection stays on 3.
    m_controller.SelectUserMode(10); // out of range: nothing
    EXPECT_EQ(m_controller.SelectedUserMode(), 3);
}

} // namespace
} // namespace velkarn
