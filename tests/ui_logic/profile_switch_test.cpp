// The profile switch: the status-record write, the refusal while the
// assignment dialog is open, and the Yes and No paths of the pending-edit
// prompt, against the store tests' keyboard fake.
#include "store/profile_file.h"
#include "store/store_fixture.h"
#include "ui/logic/profile_switch.h"

#include <gtest/gtest.h>

namespace velkarn::test {
namespace {

// A host fake: tests set its flags to steer ProfileSwitcher, and its counters and lists record
// what the switcher asked of it.
class CountingHost final : public ProfileSwitchHost {
public:
    bool AssignmentOpen() const override { return assignmentOpen; }
    bool ApplyPending() const override { return pending; }
    bool ManagerPending() const override { return managerPending; }
    bool ApplyBusy() const override { return busy; }
    // The continuation is only stored here. A test calls it later to play the end of an Apply.
    void ApplyThen(std::function<void()> then) override { applies.push_back(std::move(then)); }
    // Counts each call so a test can see that the No path dropped the pending edits exactly once.
    void ClearApplyPending() override {
        pending = false;
        ++cleared;
    }
    void ManagerSwitched(int index) override { managerRows.push_back(index); }
    void RebuildProfileMenu() override { ++menus; }

    bool assignmentOpen = false;
    bool pending = false;
    bool managerPending = false;
    bool busy = false;
    std::vector<std::function<void()>> applies;
    std::vector<int> managerRows;
    int cleared = 0;
    int menus = 0;
};

// Fixture on the store tests' keyboard fake. m_keyboard, m_store, m_prompts and m_view come from
// StoreTest.
class ProfileSwitchTest : public StoreTest {
protected:
    ProfileSwitchTest() {
        // The refusal test expects "ok:refused", so the text under PROFILE_SEELCT_PROMPT2 is the
        // one shown while the assignment dialog is open. PROFILE_SELECT_PROMPT holds the
        // pending-edit question.
        m_program.Write("Lang0409.ini",
                        "[TEXT]\nPROFILE_SEELCT_PROMPT2=refused\nPROFILE_SELECT_PROMPT=apply first?\n");
        // Every test starts on profile 0 with the cache at 0, the value the switch checks compare
        // against.
        m_keyboard.SetActiveProfile(0);
        m_keyboard.cache = 0;
    }

    // The results Select reported, in order.
    std::function<void(bool)> Record() {
        // Captures this, so the callback must not outlive the fixture.
        return [this](bool switched) { m_results.push_back(switched); };
    }
    // Returns the logged command names and clears the log, so each check sees only the commands
    // sent since the last call.
    std::vector<std::string> Sent() {
        std::vector<std::string> names = m_keyboard.Names();
        m_keyboard.log.clear();
        return names;
    }

    CountingHost m_host;
    // Declared after m_host, and the store and prompts belong to the base class, so everything the
    // switcher references is built first.
    ProfileSwitcher m_switcher{*m_store, m_prompts, m_host};
    std::vector<bool> m_results;
};

TEST_F(ProfileSwitchTest, SwitchWritesTheStatusRecordAndCachesTheAnswer) {
    struct Case {
        const char* name;
        std::string failCommand;
        bool present;
        int index;
        bool switched;
        int cacheAfter;
        std::vector<std::string> sent;
    };
    // Each case gives the command made to fail, keyboard presence, the index, the expected result,
    // the cache afterwards and the commands sent. A failed write leaves the cache at -1 because
    // the keyboard's profile is then unknown. Indexes -1 and 3 send nothing at all, while a
    // missing keyboard still costs a read.
    const Case cases[] = {
        {"switch", "", true, 2, true, 2, {"ReadStatus", "WriteStatus(2)"}},
        {"read fails: nothing changes", "ReadStatus", true, 2, false, 0, {"ReadStatus"}},
        {"write fails: the cache is unknown",
         "WriteStatus",
         true,
         1,
         false,
         -1,
         {"ReadStatus", "WriteStatus(1)"}},
        {"no keyboard", "", false, 1, false, 0, {"ReadStatus"}},
        {"no profile (-1)", "", true, -1, false, 0, {}},
        {"no keyboard profile above 2", "", true, 3, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_keyboard.failCommand = c.failCommand;
        m_keyboard.present = c.present;
        // Reset on every pass because the fake keeps its state between loop iterations.
        m_keyboard.cache = 0;
        m_keyboard.SetActiveProfile(0);
        // Byte 20 is given a marker before the switch. The check below shows the status write
        // sends back that byte unchanged alongside the new active profile.
        m_keyboard.status[20] = 0x14; // a mode code the write must keep
        EXPECT_EQ(SwitchActiveProfile(*m_store, c.index), c.switched);
        EXPECT_EQ(m_keyboard.cache, c.cacheAfter);
        EXPECT_EQ(Sent(), c.sent);
        if (c.switched) {
            EXPECT_EQ(m_keyboard.status[kStatusActiveProfile], c.index);
            EXPECT_EQ(m_keyboard.status[20], 0x14);
        }
    }
}

// With nothing pending, Select switches at once and reports true. It tells the manager the row,
// rebuilds the menu and refreshes the view once each, with no prompt.
TEST_F(ProfileSwitchTest, WithoutPendingEditsTheSwitchRunsAtOnce) {
    m_switcher.Select(1, Record());
    EXPECT_EQ(m_results, std::vector<bool>{true});
    EXPECT_EQ(m_keyboard.cache, 1);
    EXPECT_EQ(m_host.managerRows, std::vector<int>{1});
    EXPECT_EQ(m_host.menus, 1);
    EXPECT_EQ(m_view.refreshAll, 1);
    EXPECT_TRUE(m_prompts.calls.empty());
}

// Index -1 sends no command but still rebuilds the menu and refreshes. Through Select, index 7
// ends on profile 0, so the cache goes from 2 to 0. SwitchActiveProfile itself refuses 3.
TEST_F(ProfileSwitchTest, TheDefaultItemSwitchesNothingAndLargeIndexesMeanProfileZero) {
    m_switcher.Select(-1, Record());
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    EXPECT_EQ(m_host.menus, 1);
    EXPECT_EQ(m_view.refreshAll, 1);

    m_keyboard.cache = 2;
    m_switcher.Select(7, Record());
    EXPECT_EQ(m_keyboard.cache, 0);
    EXPECT_EQ(m_results, (std::vector<bool>{true, true}));
}

// The open dialog is checked before the pending edits. Only the refusal message appears: nothing
// is sent or redrawn, and pending stays set.
TEST_F(ProfileSwitchTest, WhileTheAssignmentDialogIsOpenTheChoiceIsRefused) {
    m_host.assignmentOpen = true;
    m_host.pending = true;
    m_switcher.Select(2, Record());
    EXPECT_EQ(m_results, std::vector<bool>{false});
    EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{"ok:refused"});
    EXPECT_TRUE(m_keyboard.log.empty());
    EXPECT_EQ(m_keyboard.cache, 0);
    EXPECT_EQ(m_host.menus, 0);
    EXPECT_EQ(m_view.refreshAll, 0);
    EXPECT_TRUE(m_host.pending);
}

// Yes queues the switch behind an Apply through ApplyThen. Nothing is reported or sent until that
// continuation runs.
TEST_F(ProfileSwitchTest, YesAppliesFirstAndSwitchesWhenTheApplyHasEnded) {
    m_host.pending = true;
    m_prompts.yes = true;
    m_switcher.Select(2, Record());
    EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{"yesno:apply first?"});
    ASSERT_EQ(m_host.applies.size(), 1u);
    EXPECT_TRUE(m_results.empty());
    EXPECT_TRUE(m_keyboard.log.empty());

    // A second choice while the first waits for its Apply is refused, with
    // no second prompt.
    m_switcher.Select(1, Record());
    EXPECT_EQ(m_results, std::vector<bool>{false});
    EXPECT_EQ(m_prompts.calls.size(), 1u);

    // Running the stored continuation plays the Apply's end and performs the deferred switch. The
    // second result is true, the cache becomes 2, and Prompting turns false so later choices are
    // taken again.
    m_host.applies[0]();
    EXPECT_EQ(m_results, (std::vector<bool>{false, true}));
    EXPECT_EQ(m_keyboard.cache, 2);
    EXPECT_EQ(m_host.menus, 1);
    EXPECT_FALSE(m_switcher.Prompting());
}

// The store file keeps edits that wait (they survive the program's end), so
// letting them go reads back what the keyboard holds.
TEST_F(ProfileSwitchTest, NoDropsTheEditsByReadingTheKeyboardThenSwitches) {
    CreateStoreFile();
    // Fills the store from the keyboard, so applied is the byte the keyboard holds before the
    // unapplied edit overwrites it.
    ReloadFromKeyboard(*m_store, true);
    const uint8_t applied = m_store->EntryOf(0, 0x1E)[0];
    m_store->EntryOf(0, 0x1E)[0] = 5; // an edit not applied
    ASSERT_TRUE(SaveProfileStoreFile(*m_store, true));
    m_host.pending = true;
    m_host.managerPending = true;

    // The prompt is answered No here. The pending flag is cleared once, the keyboard's byte comes
    // back into the store, the switch runs, and no Apply is queued.
    m_switcher.Select(1, Record());
    EXPECT_EQ(m_host.cleared, 1);
    EXPECT_EQ(m_store->EntryOf(0, 0x1E)[0], applied);
    EXPECT_EQ(m_keyboard.cache, 1);
    EXPECT_EQ(m_results, std::vector<bool>{true});
    EXPECT_TRUE(m_host.applies.empty());
    // The manager's own row is not touched on this path.
    EXPECT_TRUE(m_host.managerRows.empty());
}

TEST_F(ProfileSwitchTest, NothingSwitchesUnderARunningApply) {
    // A running Apply refuses the choice before any command reaches the keyboard.
    m_host.busy = true;
    m_switcher.Select(2, Record());
    EXPECT_EQ(m_results, std::vector<bool>{false});
    EXPECT_TRUE(m_keyboard.log.empty());
}

} // namespace
} // namespace velkarn::test
