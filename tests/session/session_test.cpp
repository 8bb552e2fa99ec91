// The session against the simulated keyboard behind the real command set:
// what it promises is read back from the keyboard's memory and the reports
// on the wire.
#include "ctl/ctl_runner.h"
#include "model/key_assignment.h"
#include "model/key_button_table.h"
#include "session_fixture.h"
#include "store/profile_file.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace velkarn::test {
namespace {

constexpr uint8_t Code(CommandCode code) {
    return static_cast<uint8_t>(code);
}
constexpr uint8_t kBeginUpdate = Code(CommandCode::kBeginUpdate);
constexpr uint8_t kEndUpdate = Code(CommandCode::kEndUpdate);
constexpr uint8_t kWriteMacroArea = Code(CommandCode::kWriteMacroArea);
constexpr uint8_t kWriteKeyMap = Code(CommandCode::kWriteKeyMap);

// Apply sends every profile that waits, not only the active one: an edit of
// another profile (velkarnctl --profile 2) is on the keyboard afterwards and
// nothing is reported as applied that is not.
TEST_F(SessionTest, ApplySendsEveryProfileThatWaitsAndOnlyThose) {
    Start();
    const auto factory2 = Bank(2);
    ASSERT_TRUE(DisableA(1));
    ASSERT_TRUE(DisableA(0, EditOrigin::kWindow));
    EXPECT_EQ(m_session->Pending(), (ProfileSet{true, true, false}));
    EXPECT_TRUE(m_session->WindowEditsPending());

    const auto before0 = Bank(0), before1 = Bank(1);
    EXPECT_EQ(m_session->Apply(m_prompts), ApplyOutcome::kApplied);
    EXPECT_NE(Bank(0), before0);
    EXPECT_NE(Bank(1), before1);
    EXPECT_EQ(Bank(2), factory2);
    EXPECT_EQ(m_session->Pending(), (ProfileSet{false, false, false}));
    EXPECT_FALSE(m_session->WindowEditsPending());
    EXPECT_EQ(m_session->Apply(m_prompts), ApplyOutcome::kNothingPending);
}

// A download the keyboard did not take keeps every profile waiting.
TEST_F(SessionTest, AFailedDownloadKeepsTheProfilesWaiting) {
    Start();
    ASSERT_TRUE(DisableA(2));
    pylonet_sim::Faults faults;
    std::string error;
    ASSERT_TRUE(pylonet_sim::ParseFaults("status=FF", faults, error)) << error;
    m_sim->SetFaults(faults);
    EXPECT_EQ(m_session->Apply(m_prompts), ApplyOutcome::kFailed);
    EXPECT_EQ(m_session->Pending(), (ProfileSet{false, false, true}));
    m_sim->SetFaults({});
    EXPECT_EQ(m_session->Apply(m_prompts), ApplyOutcome::kApplied);
    EXPECT_EQ(m_session->Pending(), (ProfileSet{false, false, false}));
}

// The download's message boxes go to the prompts Apply is given (the window
// holds them and shows them once Apply has ended): too little macro memory
// fails the download and keeps the profile waiting, a tight fit works and
// says so.
TEST_F(SessionTest, TheDownloadsBoxesGoToTheGivenPromptsAndATooLongMacroTableFails) {
    Start();
    ASSERT_TRUE(DisableA(0, EditOrigin::kWindow));
    {
        std::lock_guard lock(m_simStore->StoreLock());
        m_simStore->Macros() = {MakeMacro(1, 2000, u"a"), MakeMacro(2, 2000, u"b")};
    }
    EXPECT_EQ(m_session->Apply(m_prompts), ApplyOutcome::kFailed);
    EXPECT_EQ(m_prompts.Messages(), (std::vector<std::string>{"topmost:EXTRA_MACRO_TOO_LONG"}));
    EXPECT_TRUE(m_session->WindowEditsPending());

    m_prompts.calls.clear();
    {
        std::lock_guard lock(m_simStore->StoreLock());
        m_simStore->Macros() = {MakeMacro(1, 2000, std::u16string(249, u'n'))};
    }
    EXPECT_EQ(m_session->Apply(m_prompts), ApplyOutcome::kApplied);
    EXPECT_EQ(m_prompts.Messages(), (std::vector<std::string>{"topmost:EXTRA_PROFILE_SPACE_TIGHT"}));
    // The store file holds what was sent.
    ProfileContents saved;
    ASSERT_TRUE(ReadProfileContents(StoreFilePath(), saved));
    EXPECT_EQ(saved.macros.size(), 1u);
}

// Edits that wait survive the end of the process that made them: the next
// session (the program after velkarnctl, velkarnctl after the program's
// /Kill) loads them instead of reading the keyboard over them, and sends them.
TEST_F(SessionTest, EditsThatWaitSurviveTheNextStart) {
    Start();
    ASSERT_TRUE(DisableA(1));
    const auto edited = m_simStore->EntryOf(1, KeyButtonTable()[19].entry);
    const std::vector<uint8_t> entry(edited.begin(), edited.end());
    m_session.reset();

    auto store = std::make_unique<ProfileStore>(*m_port);
    Session next(*store, m_library->Link());
    next.Load();
    EXPECT_EQ(next.Pending(), (ProfileSet{false, true, false}));
    const auto loaded = store->EntryOf(1, KeyButtonTable()[19].entry);
    EXPECT_EQ(std::vector<uint8_t>(loaded.begin(), loaded.end()), entry);

    const auto before = Bank(1);
    EXPECT_EQ(next.Apply(m_prompts), ApplyOutcome::kApplied);
    EXPECT_NE(Bank(1), before);
    next.Stop();

    // Nothing waits any more: a later start reads the keyboard again.
    Session third(*store, m_library->Link());
    third.Load();
    EXPECT_EQ(third.Pending(), (ProfileSet{false, false, false}));
}

// Groups run whole whichever thread asks: a lighting re-read (a change made
// on the keyboard), a lone command and the reads after an arrival asked for
// while a download runs come after its EndUpdate, never between its BeginUpdate and EndUpdate, and an
// edit made meanwhile keeps its profile waiting.
TEST_F(SessionTest, GroupsFromOtherThreadsNeverLandInsideADownload) {
    Start();
    for (int p = 0; p < 3; ++p)
        ASSERT_TRUE(DisableA(p));
    m_sim->ClearReceived();
    m_sim->SetLatency(3000); // every reply 3 ms late: the download takes a while

    auto apply = std::async(std::launch::async, [&] { return m_session->Apply(m_prompts); });
    // Wait until the download is on the wire.
    for (int i = 0; i < 2000 && m_sim->Received().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto reread = std::async(std::launch::async, [&] { return m_simStore->RefreshLightingMirror(); });
    auto edit = std::async(std::launch::async, [&] { return DisableA(2); });
    auto lone = std::async(std::launch::async, [&] {
        std::array<uint8_t, kDeviceStatusSize> status{};
        return m_simStore->Port().ReadStatus(status);
    });
    auto arrival = std::async(std::launch::async, [&] { m_session->Load(); });
    EXPECT_EQ(apply.get(), ApplyOutcome::kApplied);
    EXPECT_TRUE(reread.get());
    EXPECT_TRUE(edit.get());
    EXPECT_EQ(lone.get(), 1);
    arrival.get();
    m_sim->SetLatency(0);

    // The download's group: from its BeginUpdate to the next EndUpdate only
    // macro-area and key-map writes.
    const auto received = m_sim->Received();
    size_t begin = received.size();
    for (size_t i = 0; i < received.size(); ++i) {
        if (received[i][3] == kWriteMacroArea) {
            ASSERT_GT(i, 0u);
            begin = i - 1;
            break;
        }
    }
    ASSERT_LT(begin, received.size());
    EXPECT_EQ(received[begin][3], kBeginUpdate);
    size_t i = begin + 1;
    for (; i < received.size() && received[i][3] != kEndUpdate; ++i)
        EXPECT_TRUE(received[i][3] == kWriteMacroArea || received[i][3] == kWriteKeyMap)
            << "command " << int(received[i][3]) << " inside the download at report " << i;
    EXPECT_LT(i, received.size());
    // The edit made during the download waits for the next Apply.
    EXPECT_EQ(m_session->Pending(), (ProfileSet{false, false, true}));
}

// Every switch goes through one door: the cache, the status mirror and the
// selected profile follow, and the session reports it.
TEST_F(SessionTest, ASwitchFromAnyFrontIsReportedAndSelectsTheProfile) {
    Start();
    struct Listener final : SessionListener {
        void Loaded() override {}
        void KeysChanged() override {}
        void PendingChanged(ProfileSet) override {}
        void ActiveProfileChanged(int profile) override { switched.push_back(profile); }
        void LightingChanged() override {}
        void Removed() override {}
        std::vector<int> switched;
    } listener;
    m_session->SetListener(&listener);
    EXPECT_EQ(m_session->SwitchProfile(2), 1);
    EXPECT_EQ(m_sim->Memory().status[kStatusActiveProfile], 2);
    EXPECT_EQ(m_simStore->SelectedProfile(), 2);
    EXPECT_EQ(m_simStore->Status().ActiveProfile(), 2);
    // The lighting toggle and the profile buttons switch through the store.
    EXPECT_EQ(m_simStore->SwitchActiveProfile(1), 1);
    EXPECT_EQ(m_simStore->SelectedProfile(), 1);
    m_session->Stop();
    EXPECT_EQ(listener.switched, (std::vector<int>{2, 1}));
    m_session->SetListener(nullptr);
}

class GivenUpClient final : public CtlClient {
public:
    bool Waiting() override { return false; }
    bool Begin() override { return false; }
};

// A request handed to the program before the reads after an arrival waits
// for them and then answers from the keyboard's contents; one whose client
// gave up meanwhile is dropped without being carried out.
TEST_F(SessionTest, RequestsWaitForTheReadsAfterAnArrival) {
    Bind();
    m_session = std::make_unique<Session>(*m_simStore, m_library->Link());
    TestHost host(*m_session);
    InProcessCtlClient client;
    auto keys = std::async(std::launch::async,
                           [&] { return ServeCtlRequest({"keys"}, host, client, std::chrono::seconds(20)); });
    GivenUpClient gone;
    auto abandoned = std::async(std::launch::async, [&] {
        return ServeCtlRequest({"assign", "A", "disabled"}, host, gone, std::chrono::seconds(20));
    });
    EXPECT_EQ(keys.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    const CtlResult dropped = abandoned.get();
    EXPECT_EQ(dropped.exitCode, kCtlExitFailure);
    EXPECT_TRUE(dropped.out.empty());

    // The follow rules are settings, not the keyboard's: they wait for nothing.
    const auto before = std::chrono::steady_clock::now();
    const CtlResult follow =
        ServeCtlRequest({"follow", "set", "game.exe", "2"}, host, client, std::chrono::seconds(20));
    EXPECT_EQ(follow.exitCode, 0) << follow.err;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_EQ(keys.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    m_session->Load();
    const CtlResult waited = keys.get();
    ASSERT_EQ(waited.exitCode, 0) << waited.err;
    const CtlResult after = ServeCtlRequest({"keys"}, host, client, std::chrono::seconds(1));
    EXPECT_EQ(waited.out, after.out);
    EXPECT_EQ(m_session->Pending(), (ProfileSet{false, false, false})) << "the abandoned edit was made";
}

} // namespace
} // namespace velkarn::test
