// Keyboard arrival and removal as the main window sees them, the consumer
// events, and the G-key bank indicator.
#include "app/localisation.h"
#include "device_fixture.h"

namespace velkarn::test {
namespace {

using PresenceTest = DeviceTest;
using Lines = std::vector<std::string>;

TEST_F(PresenceTest, StartWithoutKeyboardThenPlugIn) {
    Bind(QuietOptions(false));
    EXPECT_EQ(m_state.startupShowDecided.load(), 1);
    m_library->PresenceHandling().Shutdown(); // let the first worker finish
    EXPECT_TRUE(m_sink.Events().empty());
    EXPECT_TRUE(Received().empty());
}

TEST_F(PresenceTest, PlugInAfterAnEmptyStartReadsAndReportsButDoesNotOpen) {
    Bind(QuietOptions(false));
    m_sim->Plug(true);
    ASSERT_TRUE(m_sink.WaitFor("icon 141"));
    m_library->PresenceHandling().Shutdown();
    EXPECT_EQ(m_sink.Events(), (Lines{"PROF", "icon 141"}));
    auto received = Received();
    ASSERT_EQ(received.size(), 11u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(received[i][3], 0x0F);
    EXPECT_EQ(received[10][3], 0x03);
    EXPECT_EQ(m_state.macroCapacity.load(), pylonet_sim::kFactoryMacroUnits * 128);
    EXPECT_EQ(m_defaultMap.Get(), pylonet_sim::FactoryDefaultMatrix());
    EXPECT_EQ(m_state.lastDeviceCount.load(), 1);
}

TEST_F(PresenceTest, StartWithKeyboardOpensOnceAcrossReplug) {
    m_state.activeProfile = 1;
    Bind();
    ASSERT_TRUE(m_sink.WaitFor("OPEN"));
    EXPECT_EQ(m_sink.Events(), (Lines{"PROF", "icon 141", "OPEN"}));
    EXPECT_EQ(m_state.activeProfile.load(), -1) << "binding forgets the cached profile";

    m_state.activeProfile = 2;
    m_sink.Clear();
    m_sim->Plug(false);
    ASSERT_TRUE(m_sink.WaitFor("icon 128"));
    EXPECT_EQ(m_sink.Events(), (Lines{"removed", "hide", "icon 128"}));
    EXPECT_EQ(m_state.activeProfile.load(), -1);

    m_sink.Clear();
    m_sim->Plug(true);
    ASSERT_TRUE(m_sink.WaitFor("icon 141"));
    m_library->PresenceHandling().Shutdown();
    EXPECT_EQ(m_sink.Events(), (Lines{"PROF", "icon 141"}));
}

TEST_F(PresenceTest, StartupShowAlreadyDecidedKeepsTheWindowHidden) {
    m_state.startupShowDecided = 1; // "/Start"
    Bind();
    ASSERT_TRUE(m_sink.WaitFor("icon 141"));
    m_library->PresenceHandling().Shutdown();
    EXPECT_EQ(m_sink.Events(), (Lines{"PROF", "icon 141"}));
}

TEST_F(PresenceTest, SameCountTwiceEndsTheSecondWorkerAtOnce) {
    BindPlugged();
    EXPECT_EQ(m_library->PresenceHandling().PresenceWorker(1), 0);
    EXPECT_TRUE(m_sink.Events().empty());
    EXPECT_TRUE(Received().empty());
}

TEST_F(PresenceTest, WorkerWaitsForTheTrayBeforeSettingTheIcon) {
    m_sink.SetTrayReady(false);
    std::atomic<int> polls{0};
    m_clock.OnSleep([&](uint32_t ms) {
        if (ms == kTrayPollMs && ++polls == 3)
            m_sink.SetTrayReady(true);
    });
    Bind();
    ASSERT_TRUE(m_sink.WaitFor("icon 141"));
    m_library->PresenceHandling().Shutdown();
    m_clock.OnSleep({});
    EXPECT_EQ(polls.load(), 3);
    EXPECT_EQ(m_sink.Events().front(), "PROF") << "arrival reads come before the tray exists";
}

// A removal reported while the arrival worker still waits for the tray must
// not overtake it: the keyboard ends up gone, as it is.
TEST_F(PresenceTest, WorkersRunInTheOrderOfTheNotifications) {
    m_sink.SetTrayReady(false);
    Bind();
    ASSERT_TRUE(m_sink.WaitFor("PROF"));
    m_sim->Plug(false);
    m_sim->Drain(); // the removal worker has been started
    m_sink.SetTrayReady(true);
    ASSERT_TRUE(m_sink.WaitFor("icon 128"));
    m_library->PresenceHandling().Shutdown();
    EXPECT_EQ(m_sink.Events(), (Lines{"PROF", "icon 141", "OPEN", "removed", "hide", "icon 128"}));
    EXPECT_EQ(m_state.lastDeviceCount.load(), 0);
}

TEST_F(PresenceTest, FailedReadsKeepThePreviousValuesAndStillSendProf) {
    m_realWaitCapMs = 20;
    pylonet_sim::SimOptions options = QuietOptions();
    options.faults = FaultsOf("status=ff");
    m_state.macroCapacity = 512;
    Bind(options);
    ASSERT_TRUE(m_sink.WaitFor("icon 141"));
    m_library->PresenceHandling().Shutdown();
    // The box has a thread of its own; the worker does not wait for it.
    const auto events = m_sink.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "message " + Text("MAIN_DEFAULT_MATRIX_PROMPT")), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "PROF"), 1);
    EXPECT_EQ(m_defaultMap.Get(), BuiltinDefaultKeyMap());
    EXPECT_EQ(m_state.macroCapacity.load(), 512);
}

// The arrival's "could not read the default key map" box waits for OK; a
// removal meanwhile must not queue behind it: the window learns at once, and
// the cached profile is gone.
TEST_F(PresenceTest, RemovalTakesEffectWhileTheArrivalsBoxIsUp) {
    m_realWaitCapMs = 20;
    m_sink.HoldMessages(true);
    pylonet_sim::SimOptions options = QuietOptions();
    options.faults = FaultsOf("drop=all");
    Bind(options);
    ASSERT_TRUE(m_sink.WaitFor("message " + Text("MAIN_DEFAULT_MATRIX_PROMPT")));
    ASSERT_TRUE(m_sink.WaitFor("icon 141"));
    m_state.activeProfile = 1; // cached by the window's reload
    m_sim->Plug(false);
    EXPECT_TRUE(m_sink.WaitFor("icon 128")) << "the removal waited for OK";
    const auto events = m_sink.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "removed"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "hide"), events.end());
    EXPECT_EQ(m_state.activeProfile.load(), -1);
    m_sink.HoldMessages(false);
}

// A profile cached after the removal cleared it (a reload still running,
// say) must not pass into the next connection.
TEST_F(PresenceTest, ArrivalForgetsTheCachedProfile) {
    Bind(QuietOptions(false));
    m_state.activeProfile = 2;
    m_sim->Plug(true);
    ASSERT_TRUE(m_sink.WaitFor("PROF"));
    EXPECT_EQ(m_state.activeProfile.load(), -1);
}

// Exit while the arrival reads wait for a slow keyboard: the binding stops
// delivering replies, so the worker must be let go at once, not after three
// one-second waits for each of its reads.
TEST_F(PresenceTest, ShutdownDuringTheArrivalReadsIsQuick) {
    pylonet_sim::SimOptions options = QuietOptions();
    options.latencyUs = 200'000;
    Bind(options);
    while (Received().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    m_library->Shutdown();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_EQ(m_sink.Events(), std::vector<std::string>{}) << "no PROF and no box on the way out";
    std::array<uint8_t, kStatusRecordSize> status{};
    EXPECT_EQ(ReadStatus(status, Link()), kDeviceNoKeyboard) << "nothing is sent after shutdown";
}

TEST_F(PresenceTest, TwoBankTogglesWriteTheIndicatorAfterDeletingTheOldRequest) {
    BindPlugged();
    const auto deletesAtBind = m_sim->DeletedUnits();
    EXPECT_EQ(deletesAtBind, (std::vector<uint32_t>{0, 0})) << "first registrations delete unit 0";

    m_sim->SendConsumerCode(0x02FF);
    ASSERT_TRUE(m_sink.WaitFor("LED 1"));
    EXPECT_EQ(m_library->GKeyBank(), 1);
    m_sim->SendConsumerCode(0x02FF);
    m_sim->Drain();
    EXPECT_EQ(m_library->GKeyBank(), 0);

    EXPECT_EQ(m_sim->IndicatorWrites(), (std::vector<std::vector<uint8_t>>{{0x05, 0x03}, {0x05, 0x02}}));
    auto deletes = m_sim->DeletedUnits();
    ASSERT_EQ(deletes.size(), 4u);
    EXPECT_EQ(deletes[2], 0u);
    EXPECT_NE(deletes[3], 0u) << "the second toggle deletes the first indicator request";

    EXPECT_EQ(m_sink.Events(), (Lines{"LED 1", "LED 0"})) << "each toggle reports the new bank";
}

TEST_F(PresenceTest, ConsumerCodesDriveTimerAndIcons) {
    BindPlugged();
    m_sim->SendConsumerCode(0x1802); // recognised, no effect
    m_sim->SendConsumerCode(0x0401);
    ASSERT_TRUE(m_sink.WaitFor("timer 1051"));
    m_sim->SendConsumerCode(0x1811);
    ASSERT_TRUE(m_sink.WaitFor("icon alt 142"));
    m_sim->SendConsumerCode(0x1810);
    ASSERT_TRUE(m_sink.WaitFor("icon 0"));
    m_library->PresenceHandling().Shutdown();
    EXPECT_EQ(m_sink.Events(), (Lines{"timer 1051", "icon alt 142", "icon 0"}));
}

} // namespace
} // namespace velkarn::test
