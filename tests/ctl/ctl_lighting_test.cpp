// velkarnctl's `lighting` and the window's lighting panel are two ways to the
// same keyboard: for the same change they must send the same reports. Each
// runs against its own in-memory keyboard with the same contents, and the
// write groups (BeginUpdate .. EndUpdate) and the lighting table that
// result are compared.
#include "ctl/ctl_runner.h"
#include "support/fake_keyboard_port.h"
#include "support/temp_dir.h"
#include "ui/logic/lighting_controller.h"

#include <functional>
#include <gtest/gtest.h>

namespace velkarn {
namespace {

using test::FakeKeyboardPort;
using test::PortCall;

// velkarnctl's host over a session, with nothing refused.
class StoreHost final : public CtlHost {
public:
    explicit StoreHost(ProfileStore& store) : m_session(store, DefaultLink()) {}
    Session& TheSession() override { return m_session; }
    std::string ChangesRefused() override { return {}; }
    std::string HandledBy() const override { return "test"; }
    ProfileFollower* Follower() override { return nullptr; }

private:
    Session m_session;
};

using Group = std::vector<LightingWrite>;

// The groups that carried lighting writes; the reads' groups are left out.
std::vector<Group> WriteGroups(const FakeKeyboardPort& port) {
    std::vector<Group> groups;
    Group open;
    for (const PortCall& call : port.calls) {
        if (call.name == "BeginUpdate")
            open.clear();
        else if (call.name == "WriteLightingTable")
            open.push_back({call.offset, call.bytes});
        else if (call.name == "EndUpdate" && !open.empty())
            groups.push_back(open);
    }
    return groups;
}

Group Flat(const std::vector<Group>& groups) {
    Group all;
    for (const Group& g : groups)
        all.insert(all.end(), g.begin(), g.end());
    return all;
}

// A keyboard as the window and velkarnctl both find it: profile 1 active,
// modes 1..18 and the user mode, profile 2's record as the default button
// leaves it (multicolour 1 stored as 255).
void Prepare(FakeKeyboardPort& port) {
    port.cache = 0;
    const uint8_t record[] = {1, 4, 2, 0, 255, 255, 255, 255};
    std::copy(std::begin(record), std::end(record), port.lighting.begin() + 42);
}

class CtlLightingTest : public ::testing::Test {
protected:
    test::XdgSandbox m_sandbox;
};

TEST_F(CtlLightingTest, RequestAndPanelSendTheSameReports) {
    using Act = std::function<void(LightingController&)>;
    auto mode = [](int code) -> Act {
        return [code](LightingController& c) { c.SelectMode(IndexOfMode(c.Modes(), code)); };
    };
    const Act colour = [](LightingController& c) { c.ChooseColour1(MakeColour(10, 20, 30), false); };
    const struct {
        std::vector<std::string> args;
        std::vector<Act> panel;
    } cases[] = {
        {{"mode", "5"}, {mode(5)}},
        {{"mode", "6"}, {mode(6)}},
        {{"mode", "20"}, {mode(20)}},
        {{"brightness", "1"}, {[](auto& c) { c.MoveBrightness(1); }}},
        {{"brightness", "4"}, {[](auto& c) { c.MoveBrightness(4); }}}, // the step it has
        {{"speed", "4"}, {[](auto& c) { c.MoveSpeed(4); }}},
        {{"speed", "0"}, {[](auto& c) { c.MoveSpeed(0); }}},
        {{"direction", "left"}, {[](auto& c) { c.ChooseDirection(kDirectionReverse); }}},
        {{"direction", "right"}, {[](auto& c) { c.ChooseDirection(kDirectionForward); }}},
        {{"colour", "0a141e"}, {colour}},
        {{"colour", "0a141e", "mode", "5"}, {colour, mode(5)}},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& a : c.args)
            name += a + " ";

        FakeKeyboardPort ctlPort;
        Prepare(ctlPort);
        ProfileStore ctlStore(ctlPort);
        StoreHost host(ctlStore);
        std::vector<std::string> args = {"lighting", "--profile", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CtlResult result = RunCtlArguments(args, host);
        ASSERT_EQ(result.exitCode, kCtlExitOk) << name << result.err;

        FakeKeyboardPort panelPort;
        Prepare(panelPort);
        ProfileStore panelStore(panelPort);
        panelStore.SetSelectedProfile(1);
        LightingController panel(panelStore);
        ASSERT_TRUE(panel.ReadLighting(false));
        panel.RefreshPanel();
        panelPort.Clear();
        for (const Act& act : c.panel)
            act(panel);

        const auto ctlGroups = WriteGroups(ctlPort);
        const auto panelGroups = WriteGroups(panelPort);
        EXPECT_EQ(Flat(ctlGroups), Flat(panelGroups)) << name;
        // One request is one group; the panel sends one per control.
        EXPECT_LE(ctlGroups.size(), 1u) << name;
        EXPECT_EQ(panelGroups.size(), ctlGroups.empty() ? 0 : c.panel.size()) << name;
        EXPECT_EQ(ctlPort.lighting, panelPort.lighting) << name;
    }
}

// A record the keyboard did not send is never shown as data; a write whose
// reply came too late is judged by what the keyboard holds afterwards, and
// the answer says it in words, not in status numbers.
TEST_F(CtlLightingTest, AnswersAreWhatTheKeyboardHolds) {
    {
        FakeKeyboardPort port;
        Prepare(port);
        port.failing = {"ReadLightingTable"};
        ProfileStore store(port);
        StoreHost host(store);
        const CtlResult result = RunCtlArguments({"lighting", "--json"}, host);
        EXPECT_EQ(result.exitCode, kCtlExitFailure);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "velkarnctl: the lighting could not be read from the keyboard: it did not "
                              "answer in time\n");
    }
    {
        FakeKeyboardPort port;
        Prepare(port);
        port.late = {"WriteLightingTable"};
        ProfileStore store(port);
        StoreHost host(store);
        const CtlResult result =
            RunCtlArguments({"lighting", "mode", "6", "brightness", "2", "--json"}, host);
        EXPECT_EQ(result.exitCode, kCtlExitOk) << result.err;
        EXPECT_EQ(result.out.rfind("{\"profile\":1,\"mode\":6,", 0), 0u) << result.out;
        EXPECT_NE(result.out.find("\"brightness\":2,"), std::string::npos) << result.out;
    }
    {
        FakeKeyboardPort port;
        Prepare(port);
        port.failing = {"WriteLightingTable"};
        ProfileStore store(port);
        StoreHost host(store);
        const CtlResult result = RunCtlArguments({"lighting", "brightness", "2"}, host);
        EXPECT_EQ(result.exitCode, kCtlExitFailure);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "velkarnctl: the keyboard did not take the lighting: it did not answer in time\n");
    }
    {
        FakeKeyboardPort port;
        Prepare(port);
        port.late = {"WriteStatus"};
        ProfileStore store(port);
        StoreHost host(store);
        const CtlResult result = RunCtlArguments({"profile", "3"}, host);
        EXPECT_EQ(result.exitCode, kCtlExitOk) << result.err;
        EXPECT_EQ(result.out, "Profile 3 is active\n");
    }
}

} // namespace
} // namespace velkarn
