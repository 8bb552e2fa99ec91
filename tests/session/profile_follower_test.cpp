// The keyboard follows the program in front: focus reports go in, status
// writes come out on the simulated keyboard's wire.
#include "session/profile_follower.h"
#include "session_fixture.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace velkarn::test {
namespace {

using namespace std::chrono_literals;

const FocusedProgram kGame{"game.exe", "steam_app_7", "game.exe"};
const FocusedProgram kEditor{"editor", "Editor", "editor"};
const FocusedProgram kShell{"bash", "XTerm", "xterm"};

constexpr uint8_t kWriteStatus = static_cast<uint8_t>(CommandCode::kWriteStatus);

class ProfileFollowerTest : public SessionTest {
protected:
    // The keyboard starts on profile 1 (index 0) with these rules stored.
    void Follow(const std::vector<FollowRule>& programs, std::optional<int> defaultProfile = std::nullopt,
                bool enabled = true, std::chrono::milliseconds delay = ProfileFollower::kDefaultDelay) {
        ASSERT_TRUE(WriteFollowRules({programs, defaultProfile, enabled}));
        Start();
        ASSERT_EQ(Active(), 0);
        m_follower = std::make_unique<ProfileFollower>(*m_session, delay);
        m_sim->ClearReceived();
    }
    void TearDown() override {
        m_follower.reset();
        SessionTest::TearDown();
    }

    int Active() const { return m_sim->Memory().status[kStatusActiveProfile]; }
    // Waits until the keyboard has taken profile and the switch that wrote
    // it has finished on the session's thread (the window's selected profile
    // is set after the write returns).
    bool WaitActive(int profile) const {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (Active() != profile && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        m_session->Run([] {});
        return Active() == profile;
    }
    // Waits until the follower has taken program as the one in front and
    // the switch it queued, if any, has run.
    void WaitSettled(const FocusedProgram& program) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (m_follower->State().program != program && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_EQ(m_follower->State().program, program);
        m_session->Run([] {});
    }
    int StatusWrites() const {
        int writes = 0;
        for (const auto& report : m_sim->Received())
            writes += report[3] == kWriteStatus;
        return writes;
    }

    std::unique_ptr<ProfileFollower> m_follower;
};

TEST_F(ProfileFollowerTest, AProgramWithARuleSwitchesTheKeyboardOnceItStaysInFront) {
    Follow({{"editor", 1}, {"GAME.EXE", 2}});
    const auto focused = std::chrono::steady_clock::now();
    m_follower->OnFocus(kGame);
    ASSERT_TRUE(WaitActive(2));
    EXPECT_GE(std::chrono::steady_clock::now() - focused, ProfileFollower::kDefaultDelay);
    EXPECT_EQ(m_follower->State(), (FollowState{true, kGame, 2, true, "GAME.EXE"}));
    EXPECT_EQ(m_simStore->SelectedProfile(), 2) << "the window shows the profile the keyboard took";
    EXPECT_EQ(StatusWrites(), 1);
}

// Alt-tab through three programs, a moment on each: one switch, to the last
// one's profile.
TEST_F(ProfileFollowerTest, QuickFocusChangesMakeOneSwitchToTheLast) {
    Follow({{"game.exe", 1}, {"editor", 2}, {"bash", 1}}, std::nullopt, true, 400ms);
    m_follower->OnFocus(kGame);
    std::this_thread::sleep_for(60ms);
    m_follower->OnFocus(kEditor);
    std::this_thread::sleep_for(60ms);
    m_follower->OnFocus(kShell);
    WaitSettled(kShell);
    EXPECT_EQ(Active(), 1);
    EXPECT_EQ(StatusWrites(), 1);
}

TEST_F(ProfileFollowerTest, OtherProgramsTakeTheDefaultOrLeaveTheKeyboard) {
    Follow({{"game.exe", 2}}, 1);
    m_follower->OnFocus(kEditor);
    ASSERT_TRUE(WaitActive(1));
    EXPECT_EQ(m_follower->State(), (FollowState{true, kEditor, 1, false, ""}));

    // A program that already has its profile sends nothing.
    ASSERT_TRUE(WriteFollowRules({{{"game.exe", 2}, {"bash", 1}}, 1, true}));
    m_follower->Reload();
    m_sim->ClearReceived();
    m_follower->OnFocus(kShell);
    WaitSettled(kShell);
    EXPECT_EQ(StatusWrites(), 0);

    ASSERT_TRUE(WriteFollowRules({{{"game.exe", 2}}, std::nullopt, true}));
    m_follower->Reload();
    ASSERT_EQ(m_session->SwitchProfile(0), 1);
    m_sim->ClearReceived();
    m_follower->OnFocus(kEditor);
    WaitSettled(kEditor);
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(StatusWrites(), 0);
    EXPECT_EQ(m_follower->State().profile, std::nullopt);
}

// The window's unapplied edits are shown on the selected profile: no switch
// under them. Once they are applied the profile the program in front wants
// is taken; a later focus replaces what was held back.
TEST_F(ProfileFollowerTest, WindowEditsHoldTheSwitchBackUntilTheySettle) {
    Follow({{"game.exe", 2}, {"editor", 1}});
    ASSERT_TRUE(DisableA(0, EditOrigin::kWindow));
    m_follower->OnFocus(kGame);
    WaitSettled(kGame);
    m_follower->EditsSettled(); // the edits still wait
    m_session->Run([] {});
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(StatusWrites(), 0);

    ASSERT_EQ(m_session->Apply(m_prompts), ApplyOutcome::kApplied);
    m_follower->EditsSettled();
    ASSERT_TRUE(WaitActive(2));

    ASSERT_TRUE(DisableA(2, EditOrigin::kWindow));
    m_follower->OnFocus(kEditor);
    WaitSettled(kEditor);
    m_follower->OnFocus(kShell); // no rule, no default
    WaitSettled(kShell);
    ASSERT_EQ(m_session->Apply(m_prompts), ApplyOutcome::kApplied);
    m_follower->EditsSettled();
    m_session->Run([] {});
    EXPECT_EQ(Active(), 2);
}

TEST_F(ProfileFollowerTest, PausedFollowsNothingAndResumingFollowsTheProgramInFront) {
    Follow({{"game.exe", 2}, {"editor", 1}}, std::nullopt, false);
    m_follower->OnFocus(kGame);
    WaitSettled(kGame);
    EXPECT_EQ(StatusWrites(), 0);
    EXPECT_EQ(m_follower->State(), (FollowState{false, kGame, std::nullopt, false, ""}));

    EXPECT_TRUE(m_follower->SetEnabled(true));
    ASSERT_TRUE(WaitActive(2));
    EXPECT_TRUE(ReadFollowRules().enabled);

    EXPECT_TRUE(m_follower->SetEnabled(false));
    EXPECT_FALSE(ReadFollowRules().enabled);
    m_follower->OnFocus(kEditor);
    WaitSettled(kEditor);
    EXPECT_EQ(Active(), 2);
}

// velkarnctl changes the rules in the settings and tells the running
// program's follower: a change for the program in front is followed at
// once; another window of the same program, or a change for other programs,
// leaves a profile picked by hand alone.
TEST_F(ProfileFollowerTest, RuleChangesFromVelkarnctlAreFollowedAtOnce) {
    Follow({{"game.exe", 2}}, std::nullopt, true, 20ms);
    m_follower->OnFocus(kGame);
    ASSERT_TRUE(WaitActive(2));
    ASSERT_EQ(m_session->SwitchProfile(0), 1);
    m_sim->ClearReceived();

    m_follower->OnFocus(kGame);
    std::this_thread::sleep_for(200ms); // nothing to wait for: the report changes nothing
    TestHost host(*m_session, m_follower.get());
    CtlResult result = RunCtlArguments({"follow", "set", "editor", "2"}, host);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    m_session->Run([] {});
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(StatusWrites(), 0);

    result = RunCtlArguments({"follow", "set", "Game.exe", "2"}, host);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(WaitActive(1));
    EXPECT_EQ(m_follower->Rules().programs, (std::vector<FollowRule>{{"Game.exe", 1}, {"editor", 1}}));
}

// A switch still queued behind a long group when the follower goes does
// nothing, and nothing it left behind is touched.
TEST_F(ProfileFollowerTest, ASwitchQueuedWhenTheFollowerGoesIsDropped) {
    Follow({{"game.exe", 2}}, std::nullopt, true, 1ms);
    std::promise<void> release;
    m_session->Post([gate = release.get_future().share()] { gate.wait(); });
    m_follower->OnFocus(kGame);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (m_follower->State().program != kGame && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    m_follower.reset();
    release.set_value();
    m_session->Run([] {});
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(StatusWrites(), 0);
}

} // namespace
} // namespace velkarn::test
