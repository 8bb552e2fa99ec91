// The key assignment dialog's rules without a widget: the capture of key
// events, the tab and button rules of the working state, the entry Apply
// builds and writes, the dialog's position beside its key and the lookup of
// the on-screen keyboard.
#include "model/key_assignment.h"
#include "model/key_event.h"
#include "store/profile_store.h"
#include "support/fake_keyboard.h"
#include "ui/logic/assignment_controls.h"
#include "ui/logic/assignment_rules.h"
#include "ui/logic/dialog_ports.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <mutex>
#include <set>

namespace velkarn {
namespace {

// kEntryA is the entry on which capturing KEY_A gives the default assignment, so the tests treat
// it as key A's own entry.
constexpr KeyCode kA = 0x1E;
constexpr KeyCode kB = 0x30;
constexpr int kEntryA = 30;

// A key event as the dialog's filter builds it from a Qt event.
KeyMessage Event(uint32_t evdev, bool release = false, bool repeat = false) {
    // The filter sees native scan codes, which sit kNativeScanCodeOffset above evdev codes.
    // value() throws if the conversion yields nothing, so an unknown code fails the test instead
    // of building a blank message.
    return KeyMessageFromQtEvent(evdev + kNativeScanCodeOffset, 0, release, repeat).value();
}

// Each row gives an event, the MOU mode, the expected verdict and the key code reported. The code
// is reported even for events that are swallowed or passed.
struct CaptureCase {
    const char* name;
    uint32_t evdev;
    bool release;
    bool repeat;
    bool mouseMode;
    CaptureVerdict verdict;
    KeyCode key;
};

TEST(AssignmentCapture, TakesSwallowsOrPassesEachEvent) {
    using V = CaptureVerdict;
    // The table shows that ordinary keys are taken on press only, with releases, repeats and
    // MOU-mode presses swallowed. Print Screen is taken on press and release unless MOU is on. Win
    // and Menu are taken whatever the mode, release or repeat flag. Media keys pass in both modes.
    const CaptureCase cases[] = {
        {"press", KEY_B, false, false, false, V::kCapture, kB},
        {"release", KEY_B, true, false, false, V::kSwallow, kB},
        {"auto-repeat", KEY_B, false, true, false, V::kSwallow, kB},
        {"press with MOU", KEY_B, false, false, true, V::kSwallow, kB},
        {"Enter is a key like any other", KEY_ENTER, false, false, false, V::kCapture, 0x1C},
        {"Print Screen on release", KEY_SYSRQ, true, false, false, V::kCapture, 0x137},
        {"Print Screen on press", KEY_SYSRQ, false, false, false, V::kCapture, 0x137},
        {"Print Screen with MOU", KEY_SYSRQ, true, false, true, V::kSwallow, 0x137},
        {"left Win with MOU", KEY_LEFTMETA, false, false, true, V::kCapture, 0x15B},
        {"left Win release", KEY_LEFTMETA, true, false, false, V::kCapture, 0x15B},
        {"right Win", KEY_RIGHTMETA, false, false, false, V::kCapture, 0x15C},
        {"Menu with MOU", KEY_COMPOSE, false, true, true, V::kCapture, 0x15D},
        {"Mute passes", KEY_MUTE, false, false, false, V::kPass, 0x120},
        {"Volume up passes with MOU", KEY_VOLUMEUP, false, false, true, V::kPass, 0x130},
    };
    for (const CaptureCase& c : cases) {
        const KeyMessage m = Event(c.evdev, c.release, c.repeat);
        const CaptureResult r = CaptureKeyEvent(m.virtualKey, m.data, c.mouseMode);
        EXPECT_EQ(r.verdict, c.verdict) << c.name;
        EXPECT_EQ(r.key, c.key) << c.name;
    }
    // A key the table does not know (no scan code, no virtual key) passes.
    EXPECT_EQ(CaptureKeyEvent(0, 0, false).verdict, CaptureVerdict::kPass);
}

// item is whichever of the mouse, media or function item the tab shows. field is the key shown in
// the single-key field.
struct OpenCase {
    const char* name;
    EntryFields entry;
    bool macroOnly;
    AssignmentTab tab;
    bool mouseMode;
    int item; // mouse, media or function item shown
    KeyCode field;
};

TEST(AssignmentState, OpensOnTheTabOfTheEntry) {
    using T = AssignmentTab;
    // Mouse codes open the single-key tab in mouse mode, with their item (right button 1, wheel
    // down 4) and an empty field. Disabled, program, stop-macro and text entries open on the
    // single-key tab with an empty field. A media value of 99 shows item 0, and macro-only forces
    // the macro tab even over a key.
    const OpenCase cases[] = {
        {"default", {0, 0, 0}, false, T::kSingleKey, false, 0, 0},
        {"key B", {kAssignKey, 0, kB}, false, T::kSingleKey, false, 0, kB},
        {"right button", {kAssignKey, 0, kMouseRightCode}, false, T::kSingleKey, true, 1, 0},
        {"wheel down", {kAssignKey, 0, kWheelDownCode}, false, T::kSingleKey, true, 4, 0},
        {"disabled", {kAssignDisabled, 0, 77}, false, T::kSingleKey, false, 0, 0},
        {"program", {kAssignProgram, 0, 12}, false, T::kSingleKey, false, 0, 0},
        {"stop macro", {kAssignStopMacro, 0, 3}, false, T::kSingleKey, false, 0, 0},
        {"text", {kAssignText, 0, 40}, false, T::kSingleKey, false, 0, 0},
        {"media 5", {kAssignMedia, 0, 5}, false, T::kMedia, false, 5, 0},
        {"media out of range", {kAssignMedia, 0, 99}, false, T::kMedia, false, 0, 0},
        {"function 10", {kAssignFunction, 0, 10}, false, T::kFunction, false, 10, 0},
        {"macro", {kAssignMacro, 1, 2}, false, T::kMacro, false, 0, 0},
        {"macro-only over a key", {kAssignKey, 0, kB}, true, T::kMacro, false, 0, 0},
    };
    for (const OpenCase& c : cases) {
        AssignmentState s;
        s.Open(c.entry, kEntryA, c.macroOnly);
        EXPECT_EQ(s.Tab(), c.tab) << c.name;
        EXPECT_EQ(s.MouseMode(), c.mouseMode) << c.name;
        // On the single-key and macro tabs the item compared is the mouse item.
        const int item = c.tab == T::kMedia      ? s.MediaItem()
                         : c.tab == T::kFunction ? s.FunctionItem()
                                                 : s.MouseItem();
        EXPECT_EQ(item, c.item) << c.name;
        EXPECT_EQ(s.FieldKey(), c.field) << c.name;
        // Capture is on only on the single-key tab, and opening never counts as a change.
        EXPECT_EQ(s.Capturing(), c.tab == T::kSingleKey) << c.name;
        EXPECT_FALSE(s.Changed()) << c.name;
    }
}

TEST(AssignmentState, TabButtonsChangeTheTypeOnlyWhenItChanges) {
    AssignmentState s;
    s.Open(EntryFields{}, kEntryA, false);
    // OnTabButton returns true only when the working type changes. From the default (type 0), the
    // single-key tab keeps type 0; from a disabled entry it turns into kAssignKey, as shown below.
    EXPECT_FALSE(s.OnTabButton(AssignmentTab::kSingleKey)); // 0 stays 0
    EXPECT_TRUE(s.OnTabButton(AssignmentTab::kMedia));
    EXPECT_EQ(s.WorkingType(), kAssignMedia);
    EXPECT_TRUE(s.Changed());
    EXPECT_FALSE(s.OnTabButton(AssignmentTab::kMedia));
    EXPECT_TRUE(s.OnTabButton(AssignmentTab::kSingleKey));
    EXPECT_EQ(s.WorkingType(), kAssignKey);

    // A disabled key's single-key tab becomes a key assignment once chosen.
    s.Open(EntryFields{kAssignDisabled, 0, 0}, kEntryA, false);
    EXPECT_TRUE(s.OnTabButton(AssignmentTab::kSingleKey));
    EXPECT_EQ(s.WorkingType(), kAssignKey);

    // Macro-only: the other tabs cannot be chosen.
    s.Open(EntryFields{}, 264, true);
    for (AssignmentTab t : {AssignmentTab::kSingleKey, AssignmentTab::kMedia, AssignmentTab::kFunction})
        EXPECT_FALSE(s.OnTabButton(t));
    EXPECT_EQ(s.WorkingType(), kAssignMacro);
}

// Press, repeats and release of one key while capturing.
void Hold(AssignmentState& s, uint32_t evdev, int repeats = 3) {
    auto send = [&s](KeyMessage m) { s.OnKeyEvent(m.virtualKey, m.data); };
    send(Event(evdev));
    for (int i = 0; i < repeats; ++i)
        send(Event(evdev, false, true));
    send(Event(evdev, true));
}

// BuildEntry gets no macro choice here and the entry's G-key code, so each expected value is what
// the working state alone turns into.
TEST(AssignmentState, CaptureThenApply) {
    struct Case {
        const char* name;
        EntryFields opened;
        int entry;
        std::function<void(AssignmentState&)> act;
        EntryFields applied; // with G-key code 0, or 0x0302 for entry 257
    };
    // Capturing the entry's own key stores the default with that key as its value, not kAssignKey.
    // When several keys are captured, the last one wins, and Clear resets to the default with
    // value 0.
    const Case cases[] = {
        {"B on A", {}, kEntryA, [](AssignmentState& s) { Hold(s, KEY_B); }, {kAssignKey, 0, kB}},
        {"A on A is the default",
         {kAssignKey, 0, kB},
         kEntryA,
         [](AssignmentState& s) { Hold(s, KEY_A); },
         {kAssignDefault, 0, kA}},
        {"B then A on A",
         {},
         kEntryA,
         [](AssignmentState& s) {
             Hold(s, KEY_B);
             Hold(s, KEY_A);
         },
         {kAssignDefault, 0, kA}},
        {"nothing pressed on a default key", {}, kEntryA, [](AssignmentState&) {}, {kAssignDefault, 0, 0}},
        {"kept key", {kAssignKey, 0, kB}, kEntryA, [](AssignmentState&) {}, {kAssignKey, 0, kB}},
        {"clear",
         {kAssignKey, 0, kB},
         kEntryA,
         [](AssignmentState& s) { s.OnClear(); },
         {kAssignDefault, 0, 0}},
        {"Win in MOU mode becomes the key",
         {},
         kEntryA,
         [](AssignmentState& s) {
             // Win is captured even in MOU mode, and it replaces the mouse choice.
             s.OnMou();
             Hold(s, KEY_LEFTMETA, 0);
         },
         {kAssignKey, 0, 0x15B}},
        {"MOU swallows keys",
         {},
         kEntryA,
         [](AssignmentState& s) {
             // Mouse item 3 gives kWheelUpCode, and the swallowed B leaves that choice in place.
             s.OnMou();
             s.SelectMouseItem(3);
             Hold(s, KEY_B);
         },
         {kAssignKey, 0, kWheelUpCode}},
        {"KB after a mouse item starts empty",
         {kAssignKey, 0, kMouseMiddleCode},
         kEntryA,
         [](AssignmentState& s) { s.OnKb(); },
         {kAssignDefault, 0, 0}},
        {"media",
         {},
         kEntryA,
         [](AssignmentState& s) {
             s.OnTabButton(AssignmentTab::kMedia);
             s.SelectMediaItem(2);
         },
         {kAssignMedia, 0, 2}},
        {"function",
         {},
         kEntryA,
         [](AssignmentState& s) {
             s.OnTabButton(AssignmentTab::kFunction);
             s.SelectFunctionItem(7);
         },
         {kAssignFunction, 0, 7}},
        {"keys are not captured on the media tab",
         {kAssignMedia, 0, 4},
         kEntryA,
         [](AssignmentState& s) { Hold(s, KEY_B); },
         {kAssignMedia, 0, 4}},
        {"text entry keeps its type with value 0",
         {kAssignText, 0, 96},
         kEntryA,
         [](AssignmentState&) {},
         {kAssignText, 0, 0}},
        {"program entry keeps its type with value 0",
         {kAssignProgram, 0, 8},
         kEntryA,
         [](AssignmentState&) {},
         {kAssignProgram, 0, 0}},
        {"disabled then a key",
         {kAssignDisabled, 0, 0},
         kEntryA,
         [](AssignmentState& s) { Hold(s, KEY_B); },
         {kAssignKey, 0, kB}},
        {"Print Screen picked from the kept keys' list in MOU mode",
         {},
         kEntryA,
         [](AssignmentState& s) {
             // Print Screen comes from the kept keys' list even in MOU mode, where pressing it
             // would be swallowed. The next two rows show the list ignoring an ordinary key and
             // doing nothing on the media tab.
             s.OnMou();
             s.ChooseKeptKey(0x137);
         },
         {kAssignKey, 0, 0x137}},
        {"an ordinary key is not in the kept keys' list",
         {kAssignKey, 0, kB},
         kEntryA,
         [](AssignmentState& s) { s.ChooseKeptKey(kA); },
         {kAssignKey, 0, kB}},
        {"the kept keys' list picks nothing on the media tab",
         {kAssignMedia, 0, 4},
         kEntryA,
         [](AssignmentState& s) { s.ChooseKeptKey(0x15B); },
         {kAssignMedia, 0, 4}},
        {"G2 gets its G-key code",
         {},
         257,
         [](AssignmentState& s) { Hold(s, KEY_B); },
         {kAssignKey, 0x0302, kB}},
    };
    for (const Case& c : cases) {
        AssignmentState s;
        s.Open(c.opened, c.entry, false);
        c.act(s);
        // GKeyCodeOfEntry(kEntryA) is 0, so only the row for entry 257 expects a non-zero middle
        // field.
        EXPECT_EQ(s.BuildEntry(std::nullopt, GKeyCodeOfEntry(c.entry)), c.applied) << c.name;
    }
}

// Twenty repeats come between the press and the release, yet only the first press yields kCapture.
TEST(AssignmentState, HeldKeyIsCapturedOnce) {
    AssignmentState s;
    s.Open(EntryFields{}, kEntryA, false);
    int captures = 0;
    auto send = [&](KeyMessage m) {
        captures += s.OnKeyEvent(m.virtualKey, m.data).verdict == CaptureVerdict::kCapture ? 1 : 0;
    };
    send(Event(KEY_B));
    for (int i = 0; i < 20; ++i)
        send(Event(KEY_B, false, true));
    send(Event(KEY_B, true));
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(s.CapturedKey(), kB);
    EXPECT_TRUE(s.Changed());
}

TEST(AssignmentState, MacroEntries) {
    AssignmentState s;
    s.Open(EntryFields{}, 264, true);
    // An empty macro list gives the default; a chosen macro its id and cycles.
    EXPECT_EQ(s.BuildEntry(std::nullopt, GKeyCodeOfEntry(264)), (EntryFields{kAssignDefault, 0x0309, 0}));
    // With a macro chosen, the G-key code passed in is not kept: MacroChoice{3, 7} stores 7 in the
    // middle field and 3 as the value.
    EXPECT_EQ(s.BuildEntry(MacroChoice{3, 7}, GKeyCodeOfEntry(264)), (EntryFields{kAssignMacro, 7, 3}));
    EXPECT_EQ(s.BuildEntry(MacroChoice{0, 1}, 0), (EntryFields{kAssignMacro, 1, 0}));
}

TEST(AssignmentRules, GKeyCodesAndCycleCounts) {
    // The table pins both ends of two runs of nine entries: 256 to 264 give 0x0301 to 0x0309, and
    // 265 to 273 give 0x1301 to 0x1309. Their neighbours 255 and 274 get 0.
    const std::pair<int, uint16_t> codes[] = {{255, 0},      {256, 0x0301}, {264, 0x0309},
                                              {265, 0x1301}, {273, 0x1309}, {274, 0}};
    for (auto [entry, code] : codes)
        EXPECT_EQ(GKeyCodeOfEntry(entry), code) << entry;
    // Counts are clamped to 1..255. An empty or non-numeric field gives 1, a leading space is
    // accepted, and a number too large for any integer type still clamps to 255 rather than
    // falling to 1.
    const std::pair<const char*, uint16_t> cycles[] = {
        {"7", 7}, {"0", 1}, {"-3", 1},   {"300", 255},
        {"", 1},  {"x", 1}, {" 12", 12}, {"99999999999999999999", 255},
    };
    for (auto [field, n] : cycles)
        EXPECT_EQ(ParseCycleCount(field), n) << field;
}

TEST(AssignmentRules, MacroRowWhenTheTabIsShown) {
    const std::vector<uint16_t> ids = {4, 9, 2};
    // With the third argument set, the result is the row of the id, or row 0 when no row has it,
    // or -1 for an empty list. With only the fourth set, id 0 gives row 0 and id 9 gives -1. With
    // neither set, no row is chosen.
    EXPECT_EQ(MacroRowOnShow(ids, 9, true, false), 1);
    EXPECT_EQ(MacroRowOnShow(ids, 5, true, false), 0); // nobody has 5: the first
    EXPECT_EQ(MacroRowOnShow({}, 5, true, false), -1);
    EXPECT_EQ(MacroRowOnShow(ids, 0, false, true), 0);
    EXPECT_EQ(MacroRowOnShow(ids, 9, false, true), -1);
    EXPECT_EQ(MacroRowOnShow(ids, 0, false, false), std::nullopt);
}

// m_store is built over m_port, so m_port must stay declared first for members to initialise in
// that order. A cache of 1 is what lets ApplyEntry and ReadEntry work here.
class AssignmentStoreTest : public ::testing::Test {
protected:
    void SetUp() override { m_port.cache = 1; }
    // The tests read area 1 for what ApplyEntry writes with its third argument 0.
    std::span<uint8_t> Entry(int area, int index) { return m_store.EntryOf(area, index); }

    test::NoKeyboard m_port;
    ProfileStore m_store{m_port};
};

TEST_F(AssignmentStoreTest, ApplyWritesTheActiveProfileFreesTheTextAndKeepsTheMark) {
    {
        // The raw entry and the text slots are set up under the store's lock, which is released at
        // the end of the block before ApplyEntry runs.
        std::lock_guard lock(m_store.StoreLock());
        KeyEntryView e(Entry(1, kEntryA).first<kKeyEntrySize>());
        e.SetType(kAssignText);
        e.SetValue(64);
        e.SetMark(1);
        ASSERT_TRUE(m_store.Texts().Set(TextSlotIndex(1, kEntryA), u"hello"));
        // A second text for the same entry in another area shows that only the written area's text
        // is freed.
        ASSERT_TRUE(m_store.Texts().Set(TextSlotIndex(2, kEntryA), u"other"));
    }
    const int32_t total = m_store.Texts().Total();
    // ReadEntry reports type and value only; the mark set above is not part of EntryFields.
    EXPECT_EQ(ReadEntry(m_store, kEntryA), (EntryFields{kAssignText, 0, 64}));

    ASSERT_TRUE(ApplyEntry(m_store, kEntryA, 0, EntryFields{kAssignKey, 0, kB}));
    ConstKeyEntryView e(std::span<const uint8_t, kKeyEntrySize>(Entry(1, kEntryA).data(), kKeyEntrySize));
    EXPECT_EQ(e.Type(), kAssignKey);
    EXPECT_EQ(e.Value(), kB);
    EXPECT_EQ(e.Mark(), 1u); // the mark of another key of the drawn keyboard
    EXPECT_TRUE(m_store.Texts().Slot(TextSlotIndex(1, kEntryA)).Empty());
    EXPECT_EQ(m_store.Texts().Total(), total - 12); // "hello" and its terminator in UTF-16
    EXPECT_FALSE(m_store.Texts().Slot(TextSlotIndex(2, kEntryA)).Empty());
    // Other profiles are untouched.
    EXPECT_EQ(Entry(0, kEntryA)[0], 0);
    EXPECT_EQ(Entry(2, kEntryA)[0], 0);
}

TEST_F(AssignmentStoreTest, NothingIsWrittenWithoutAnActiveProfileOrOutsideTheBlock) {
    // A copy of the whole block lets the end of the test prove that no failed call wrote a byte.
    const std::vector<uint8_t> before(m_store.Block()->Bytes().begin(), m_store.Block()->Bytes().end());
    // 512 lies past the entries and -1 before them; both are refused.
    EXPECT_FALSE(ApplyEntry(m_store, 512, 0, EntryFields{kAssignKey, 0, kB}));
    EXPECT_FALSE(ApplyEntry(m_store, -1, 0, EntryFields{kAssignKey, 0, kB}));
    EXPECT_FALSE(ApplyEntry(m_store, kEntryA, 3, EntryFields{kAssignKey, 0, kB})); // area 4
    m_port.cache = -1;                                                             // the keyboard cannot tell
    EXPECT_FALSE(ApplyEntry(m_store, kEntryA, 0, EntryFields{kAssignKey, 0, kB}));
    // With a cache of -1, reading is refused too.
    EXPECT_EQ(ReadEntry(m_store, kEntryA), std::nullopt);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), m_store.Block()->Bytes().begin()));
}

TEST(AssignmentRules, DialogPositionBesideTheKey) {
    const ScreenRect screen{0, 0, 1000, 800};
    const int w = 300, h = 200;
    struct Case {
        const char* name;
        ScreenRect key;
        bool macroOnly;
        ScreenPoint at;
    };
    // The screen is 1000×800 and the dialog 300×200. Key {100,100,40,40} puts the dialog at its
    // corner (140,140). At y 700, 740+200 exceeds 800, so the dialog goes above: 700−200 = 500. At
    // x 900 it goes left: 900−300 = 600. An exact fit, 700+300 = 1000, still counts. When it fits
    // nowhere, the corner (900,700) is kept. Macro-only centres: (1000−300)/2 = 350, (800−200)/2 =
    // 300.
    const Case cases[] = {
        {"bottom-right", {100, 100, 40, 40}, false, {140, 140}},
        {"above on the right", {100, 700, 40, 40}, false, {140, 500}},
        {"left and below", {900, 100, 40, 40}, false, {600, 140}},
        {"left and above", {900, 700, 40, 40}, false, {600, 500}},
        {"fits nowhere", {100, 300, 800, 400}, false, {900, 700}},
        {"exactly at the edge", {660, 560, 40, 40}, false, {700, 600}},
        {"macro-only is centred", {100, 100, 40, 40}, true, {350, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogPosition(c.key, w, h, screen, c.macroOnly), c.at) << c.name;
    // A screen that does not start at 0 (a second monitor) centres on itself.
    EXPECT_EQ(DialogPosition({}, w, h, {1000, 0, 1000, 800}, true), (ScreenPoint{1350, 300}));
}

TEST(AssignmentRules, OnScreenKeyboardIsLookedForOnThePath) {
    std::set<std::string> installed;
    // The lambda stands in for the file test, so nothing on disk is looked at.
    auto exists = [&installed](const std::string& f) { return installed.count(f) > 0; };
    EXPECT_EQ(FindOnScreenKeyboard("/usr/local/bin:/usr/bin", exists), "");
    installed = {"/usr/bin/xvkbd", "/usr/local/bin/onboard", "/opt/x/florence"};
    // The names' order first, then the folders' order.
    EXPECT_EQ(FindOnScreenKeyboard("/usr/bin:/usr/local/bin/", exists), "/usr/local/bin/onboard");
    // The trailing slash in "/usr/local/bin/" adds no second slash to the result. xvkbd sits in
    // /usr/bin on the path, yet florence in /opt/x wins, so florence ranks ahead of xvkbd by name.
    EXPECT_EQ(FindOnScreenKeyboard("/usr/bin:/opt/x", exists), "/opt/x/florence");
    // Relative and empty folders are not searched.
    installed = {"bin/onboard", "onboard"};
    // "bin::" holds one relative folder and two empty ones. None is searched, even though
    // bin/onboard and onboard both exist.
    EXPECT_EQ(FindOnScreenKeyboard("bin::", exists), "");
}

// Ids and skin keys must each be unique across the composite controls. Each tab's button must
// resolve to a control and map back to its tab, while OK maps to no tab.
TEST(AssignmentControls, EveryIdAndSkinKeyOnce) {
    std::set<int> ids;
    std::set<std::string> keys;
    for (const CompositeControl& c : CompositeControls()) {
        EXPECT_TRUE(ids.insert(c.id).second) << c.id;
        EXPECT_TRUE(keys.insert(c.skinKey).second) << c.skinKey;
    }
    for (AssignmentTab t : {AssignmentTab::kSingleKey, AssignmentTab::kMacro, AssignmentTab::kMedia,
                            AssignmentTab::kFunction}) {
        ASSERT_NE(FindCompositeControl(TabButtonId(t)), nullptr);
        EXPECT_EQ(TabOfButton(TabButtonId(t)), t);
    }
    EXPECT_EQ(TabOfButton(composite::kOk), std::nullopt);
}

} // namespace
} // namespace velkarn
