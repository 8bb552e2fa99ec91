// The macro tab's editor and recorder without a widget: names, the macro
// limit, deleting, the delay rule, moves, cell edits, the cycle count, the
// reference search, and recording with a scripted clock.
#include "model/key_assignment.h"
#include "model/key_event.h"
#include "ui/logic/macro_editor.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace velkarn {
namespace {

constexpr KeyCode kA = 0x1E;
constexpr KeyCode kB = 0x30;

MacroRecord Named(std::u16string_view name, uint16_t id) {
    MacroRecord m;
    m.SetName(name);
    m.SetId(id);
    m.SetCycleCount(1);
    return m;
}

std::vector<uint32_t> Delays(const MacroEditor& editor) {
    std::vector<uint32_t> out;
    for (const MacroAction& a : editor.Actions())
        out.push_back(a.delay);
    return out;
}

TEST(MacroNames, CountUpFromOneAndSkipNamesAnItemBeginsWith) {
    int counter = 0;
    MacroEditor editor;
    editor.Load({}, 0);
    for (const char16_t* expected : {u"Macro1", u"Macro2", u"Macro3"}) {
        ASSERT_EQ(editor.Add(u"Macro", counter), MacroEditor::AddResult::kAdded);
        EXPECT_EQ(editor.Macros().back().Name(), expected);
        EXPECT_EQ(editor.Current(), static_cast<int>(editor.Macros().size()) - 1);
    }
    EXPECT_EQ(editor.Macros().back().Id(), 3);
    EXPECT_TRUE(editor.Macros().back().IsNew());

    // The counter outlives the dialog while the list is not empty.
    MacroEditor reopened;
    reopened.Load(editor.Save(), 0);
    reopened.Add(u"Macro", counter);
    EXPECT_EQ(reopened.Macros().back().Name(), u"Macro4");

    // "macro1" and "Macro12" both begin with "Macro1" (case ignored); an
    // empty list restarts the count.
    const std::vector<MacroRecord> alike = {Named(u"macro1x", 1), Named(u"Macro12", 2)};
    counter = 0;
    EXPECT_EQ(NextMacroName(alike, u"Macro", counter), u"Macro2");
    EXPECT_EQ(NextMacroName({}, u"Macro", counter), u"Macro1");
}

TEST(MacroNames, TheHundredAndFirstAddIsRefused) {
    int counter = 0;
    MacroEditor editor;
    editor.Load({}, 0);
    for (int i = 0; i < kMaxMacros; ++i)
        ASSERT_EQ(editor.Add(u"M", counter), MacroEditor::AddResult::kAdded);
    editor.ClearChanged();
    EXPECT_EQ(editor.Add(u"M", counter), MacroEditor::AddResult::kFull);
    EXPECT_EQ(editor.Macros().size(), static_cast<size_t>(kMaxMacros));
    EXPECT_FALSE(editor.Changed());
}

TEST(MacroNames, RenameCutsLongNamesAndCreatesInAnEmptyList) {
    MacroEditor editor;
    editor.Load({}, 0);
    editor.Rename(u"typed");
    ASSERT_EQ(editor.Macros().size(), 1u);
    EXPECT_EQ(editor.Current(), 0);
    EXPECT_EQ(editor.Macros()[0].Id(), 1);
    EXPECT_TRUE(editor.Changed());

    // 248 letters and a surrogate pair: the pair does not fit and is not split.
    std::u16string longName(kMaxMacroNameLength - 1, u'x');
    longName += u"\U0001F600tail";
    editor.Rename(longName);
    EXPECT_EQ(editor.Macros()[0].Name(), std::u16string(kMaxMacroNameLength - 1, u'x'));
}

TEST(MacroDelete, PreviousMacroBecomesCurrentOrTheNewFirst) {
    const std::vector<MacroRecord> table = {Named(u"one", 1), Named(u"two", 2), Named(u"three", 3)};
    MacroEditor editor;
    editor.Load(table, 2);
    ASSERT_EQ(editor.Current(), 1);
    ASSERT_TRUE(editor.Delete());
    EXPECT_EQ(editor.Current(), 0);
    EXPECT_EQ(editor.Macros()[0].Name(), u"one");
    EXPECT_EQ(editor.Macros()[1].Name(), u"three");

    editor.Load(table, 1);
    ASSERT_TRUE(editor.Delete());
    EXPECT_EQ(editor.Current(), 0);
    EXPECT_EQ(editor.Macros()[0].Name(), u"two");

    editor.Load({}, 0);
    EXPECT_FALSE(editor.Delete());
}

TEST(MacroDelete, AskFirstWhenAKeyOfAnyProfileUsesIt) {
    std::vector<uint8_t> bytes(kProfileBlockSize);
    auto block = std::span<uint8_t, kProfileBlockSize>(bytes.data(), kProfileBlockSize);
    MacroEditor editor;
    editor.Load(std::vector<MacroRecord>{Named(u"one", 7)}, 7);
    EXPECT_FALSE(editor.DeleteNeedsConfirm(block));
    // The last area's key: a walk from the active profile's area alone would miss it.
    KeyEntryView entry = KeyMapAreaOf(block, kKeyMapAreaCount - 1).Entry(kKeyMapEntryCount - 1);
    entry.SetType(kAssignMacro);
    entry.SetValue(7);
    EXPECT_TRUE(editor.DeleteNeedsConfirm(block));
    // A macro added in this dialog owns no reference yet.
    int counter = 0;
    editor.Add(u"M", counter);
    EXPECT_FALSE(editor.DeleteNeedsConfirm(block));
}

MacroEditor WithDelays(std::initializer_list<uint32_t> delays) {
    MacroRecord m = Named(u"m", 1);
    for (uint32_t d : delays)
        m.AppendAction({d, kA, kMacroPress});
    MacroEditor editor;
    editor.Load(std::vector<MacroRecord>{m}, 1);
    return editor;
}

TEST(MacroActions, InsertedActionTakesOverTheDelayOfTheRowBefore) {
    MacroEditor editor = WithDelays({10, 20, 30});
    EXPECT_EQ(Delays(editor), (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_FALSE(editor.Changed());
    editor.SelectAction(2);
    ASSERT_TRUE(editor.InsertAction({80, kB, kMacroRelease}, true, false));
    EXPECT_EQ(Delays(editor), (std::vector<uint32_t>{10, 20, 80, 30}));
    EXPECT_EQ(editor.SelectedAction(), 3);
    EXPECT_EQ(editor.Actions()[3].key, kB);

    // Into an empty list the first delay is dropped; a stray state reads as a press.
    MacroEditor empty = WithDelays({});
    empty.InsertAction({999, kA, 7}, true, false);
    EXPECT_EQ(Delays(empty), (std::vector<uint32_t>{0}));
    EXPECT_EQ(empty.Actions()[0].state, kMacroPress);
    EXPECT_TRUE(empty.Changed());
}

TEST(MacroActions, NoMoreThanTheSlotsAndNothingWithoutAMacro) {
    MacroEditor editor = WithDelays({});
    for (int i = 0; i < kMaxMacroActions; ++i)
        ASSERT_TRUE(editor.InsertAction({10, kA, 0}, false, true));
    EXPECT_FALSE(editor.InsertAction({10, kA, 0}, false, true));
    MacroEditor none;
    none.Load({}, 0);
    EXPECT_FALSE(none.InsertAction({10, kA, 0}, false, true));
}

TEST(MacroActions, MovesKeepEachRowsDelay) {
    struct Case {
        int from;
        MoveTarget target;
        std::vector<uint32_t> delays;
        int selected;
    };
    const Case cases[] = {
        {2, MoveTarget::kTop, {30, 10, 20, 40}, 0},  {2, MoveTarget::kUp, {10, 30, 20, 40}, 1},
        {1, MoveTarget::kDown, {10, 30, 20, 40}, 2}, {0, MoveTarget::kBottom, {20, 30, 40, 10}, 3},
        {0, MoveTarget::kUp, {10, 20, 30, 40}, 0},   {3, MoveTarget::kDown, {10, 20, 30, 40}, 3},
    };
    for (const Case& c : cases) {
        MacroEditor editor = WithDelays({10, 20, 30, 40});
        editor.SelectAction(c.from);
        editor.MoveAction(c.target);
        EXPECT_EQ(Delays(editor), c.delays) << c.from << " " << static_cast<int>(c.target);
        EXPECT_EQ(editor.SelectedAction(), c.selected);
    }
}

TEST(MacroActions, DeleteClearAndCellEdits) {
    MacroEditor editor = WithDelays({10, 20, 30});
    editor.SelectAction(1);
    ASSERT_TRUE(editor.DeleteAction());
    EXPECT_EQ(Delays(editor), (std::vector<uint32_t>{10, 30}));

    ASSERT_TRUE(editor.SetKey(0, ListCodeOf(kB)));
    EXPECT_EQ(editor.Actions()[0].key, kB);
    EXPECT_FALSE(editor.SetKey(0, kLastListCode + 1));
    ASSERT_TRUE(editor.SetState(0, kMacroRelease));
    EXPECT_EQ(editor.Actions()[0].state, kMacroRelease);
    EXPECT_FALSE(editor.SetState(0, 2));
    ASSERT_TRUE(editor.SetDelay(1, ParseDelayEdit("12345").delay));
    EXPECT_EQ(editor.Actions()[1].delay, 12340u);

    ASSERT_TRUE(editor.ClearActions());
    EXPECT_TRUE(editor.Actions().empty());
    EXPECT_FALSE(editor.ClearActions());
}

TEST(MacroFields, DelayAndCycleCountEdits) {
    const struct {
        const char* text;
        DelayEdit edit;
    } delays[] = {
        {"12345", {12340, false}},
        {"40000", {40000, false}},
        {"40005", {40000, true}},
        {"-5", {40000, true}},
        {"99999999999999999999", {40000, true}},
        {"7", {0, false}},
        {"", {0, false}},
        {"abc", {0, false}},
    };
    for (const auto& c : delays)
        EXPECT_EQ(ParseDelayEdit(c.text), c.edit) << c.text;

    const struct {
        const char* text;
        CycleEdit edit;
    } cycles[] = {
        {"0", {1, true}},  {"300", {255, true}},  {"-3", {1, true}},
        {"1", {1, false}}, {"255", {255, false}}, {"", {1, false}},
    };
    for (const auto& c : cycles)
        EXPECT_EQ(ParseCycleEdit(c.text), c.edit) << c.text;
}

TEST(MacroEditorSave, RowsAndCyclesGoBackIntoTheCurrentRecord) {
    MacroEditor editor;
    editor.Load(std::vector<MacroRecord>{Named(u"one", 1), Named(u"two", 2)}, 0);
    editor.InsertAction({0, kA, kMacroPress}, true, false);
    editor.SetCycles(9);
    editor.Select(1);
    EXPECT_TRUE(editor.Actions().empty());
    editor.Select(0);
    EXPECT_EQ(editor.Cycles(), 9);
    ASSERT_EQ(editor.Actions().size(), 1u);
    const std::vector<MacroRecord>& saved = editor.Save();
    EXPECT_EQ(saved[0].ActionCount(), 1);
    EXPECT_EQ(saved[0].CycleCount(), 9);
}

// Recording: key events as the dialog's filter builds them from Qt events.
struct Recording {
    uint64_t now = 1000;
    MacroRecorder recorder{[this] { return now; }};
    MacroEditor editor = WithDelays({});
    int mode = 0;

    CaptureVerdict Key(uint32_t evdev, bool release, uint64_t at, bool repeat = false,
                       uint64_t eventTime = 0) {
        now = at;
        const std::optional<KeyMessage> m =
            KeyMessageFromQtEvent(evdev + kNativeScanCodeOffset, 0, release, repeat);
        if (!m)
            return CaptureVerdict::kSwallow; // the dialog's filter takes it, as below
        MacroRecorder::Result r = recorder.OnKeyEvent(m->virtualKey, m->data, mode, eventTime);
        for (const MacroAction& a : r.actions)
            editor.InsertAction(a, true, false);
        return r.verdict;
    }
    std::vector<std::pair<KeyCode, uint16_t>> Steps() const {
        std::vector<std::pair<KeyCode, uint16_t>> out;
        for (const MacroAction& a : editor.Actions())
            out.emplace_back(a.key, a.state);
        return out;
    }
};

TEST(MacroRecording, FixedDelaysInModeZero) {
    Recording r;
    r.recorder.Start();
    r.Key(KEY_A, false, 1003);
    r.Key(KEY_A, true, 1004);
    r.Key(KEY_B, false, 1900);
    EXPECT_EQ(r.Key(KEY_B, true, 1901), CaptureVerdict::kSwallow);
    EXPECT_EQ(r.Steps(),
              (std::vector<std::pair<KeyCode, uint16_t>>{
                  {kA, kMacroPress}, {kA, kMacroRelease}, {kB, kMacroPress}, {kB, kMacroRelease}}));
    EXPECT_EQ(Delays(r.editor), (std::vector<uint32_t>{50, 50, 50, 0}));
}

TEST(MacroRecording, MeasuredDelaysInModeOneDropTheTimeBeforeTheFirst) {
    Recording r;
    r.mode = 1;
    r.recorder.Start();
    r.Key(KEY_A, false, 1100);
    r.Key(KEY_A, true, 1350);
    r.Key(KEY_B, false, 1400);
    EXPECT_EQ(Delays(r.editor), (std::vector<uint32_t>{250, 50, 0}));
}

TEST(MacroRecording, HeldKeyRecordsOnePressAndOneRelease) {
    Recording r;
    r.recorder.Start();
    r.Key(KEY_A, false, 1010);
    // As Qt on X11 and Wayland delivers the repeats: release+press pairs,
    // both flagged.
    for (uint64_t at = 1500; at < 1600; at += 30) {
        r.Key(KEY_A, true, at, true);
        EXPECT_EQ(r.Key(KEY_A, false, at, true), CaptureVerdict::kSwallow);
    }
    r.Key(KEY_A, true, 1600);
    EXPECT_EQ(r.Steps(), (std::vector<std::pair<KeyCode, uint16_t>>{{kA, kMacroPress}, {kA, kMacroRelease}}));

    // The Super keys' repeats carry no repeat bit through the grab.
    Recording s;
    s.recorder.Start();
    s.Key(KEY_LEFTMETA, false, 1010);
    s.Key(KEY_LEFTMETA, false, 1500);
    s.Key(KEY_LEFTMETA, true, 1600);
    s.Key(KEY_LEFTMETA, false, 1700);
    EXPECT_EQ(s.Steps(), (std::vector<std::pair<KeyCode, uint16_t>>{
                             {0x15B, kMacroPress}, {0x15B, kMacroRelease}, {0x15B, kMacroPress}}));
}

// Where the window system could not mark a repeat (a busy program reads
// the release before the press has come), the pair carries one time: it is
// dropped, and a release of its own is recorded once the next event or the
// flush comes.
TEST(MacroRecording, UnmarkedRepeatPairsOfOneInstantAreDropped) {
    Recording r;
    r.mode = 1;
    r.recorder.Start();
    r.Key(KEY_A, false, 1010, false, 5000);
    for (uint64_t t = 5500; t < 5800; t += 33) {
        EXPECT_EQ(r.Key(KEY_A, true, t + 1000 - 5000, false, t), CaptureVerdict::kSwallow);
        r.Key(KEY_A, false, t + 1001 - 5000, false, t);
    }
    r.Key(KEY_A, true, 1900, false, 5900);
    EXPECT_TRUE(r.recorder.HoldsRelease());
    r.Key(KEY_B, false, 2000, false, 6000); // the next event brings the release in
    r.Key(KEY_B, true, 2100, false, 6100);
    for (const MacroAction& a : r.recorder.Flush().actions)
        r.editor.InsertAction(a, true, false);
    EXPECT_EQ(r.Steps(),
              (std::vector<std::pair<KeyCode, uint16_t>>{
                  {kA, kMacroPress}, {kA, kMacroRelease}, {kB, kMacroPress}, {kB, kMacroRelease}}));
    // Each keeps the time it came at: A held 890 ms, B 100 ms after A's release.
    EXPECT_EQ(Delays(r.editor), (std::vector<uint32_t>{890, 100, 100, 0}));
}

TEST(MacroRecording, PrintScreenGetsAPressMediaKeysPassNothingWhileStopped) {
    using Steps = std::vector<std::pair<KeyCode, uint16_t>>;
    const KeyCode print = KeyCodeFromEvent(0x2C, (0x37u << kKeyDataScanShift) | kKeyDataExtended);
    // A release that came without its press gets one, 2 ms before it.
    Recording r;
    r.mode = 1;
    r.recorder.Start();
    r.Key(KEY_SYSRQ, true, 1200);
    EXPECT_EQ(r.Steps(), (Steps{{print, kMacroPress}, {print, kMacroRelease}}));
    EXPECT_EQ(Delays(r.editor), (std::vector<uint32_t>{200, 0}));

    // Linux delivers the press: one tap, one press and one release, and a
    // later tap whose press is missing still gets its own.
    Recording t;
    t.recorder.Start();
    t.Key(KEY_SYSRQ, false, 1200);
    t.Key(KEY_SYSRQ, true, 1300);
    t.Key(KEY_SYSRQ, true, 1400);
    EXPECT_EQ(
        t.Steps(),
        (Steps{{print, kMacroPress}, {print, kMacroRelease}, {print, kMacroPress}, {print, kMacroRelease}}));

    Recording m;
    m.recorder.Start();
    EXPECT_EQ(m.Key(KEY_MUTE, false, 1100), CaptureVerdict::kPass);
    EXPECT_TRUE(m.editor.Actions().empty());
    m.recorder.Stop();
    EXPECT_EQ(m.Key(KEY_A, false, 1200), CaptureVerdict::kPass);
    EXPECT_TRUE(m.editor.Actions().empty());
}

} // namespace
} // namespace velkarn
