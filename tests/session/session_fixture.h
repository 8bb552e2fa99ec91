// A session over the simulated keyboard behind the real command set, loaded
// as after an arrival, for the tests of the session and what lives beside it.
#pragma once

#include "ctl/ctl_runner.h"
#include "model/key_assignment.h"
#include "model/key_button_table.h"
#include "session/session.h"
#include "sim_store_fixture.h"

#include <memory>

namespace velkarn::test {

class SessionTest : public SimStoreTest {
protected:
    void Start(const pylonet_sim::SimMemory& memory = pylonet_sim::FactoryMemory()) {
        Bind(memory);
        m_session = std::make_unique<Session>(*m_simStore, m_library->Link());
        m_session->Load();
        ASSERT_TRUE(m_session->IsLoaded());
    }
    void TearDown() override {
        m_session.reset();
        SimStoreTest::TearDown();
    }

    // Key A of profile p made a disabled key, as the assignment dialog or
    // velkarnctl would write it.
    bool DisableA(int profile, EditOrigin origin = EditOrigin::kScript) {
        return m_session->EditKeys(profile, origin, [profile](ProfileStore& store) {
            const auto bytes = store.EntryOf(profile, KeyButtonTable()[19].entry);
            if (bytes.empty())
                return false;
            KeyEntryView(std::span<uint8_t, kKeyEntrySize>(bytes.data(), kKeyEntrySize))
                .SetType(kAssignDisabled);
            return true;
        });
    }
    std::vector<uint8_t> Bank(int profile) const {
        const auto memory = m_sim->Memory();
        const auto first =
            memory.keyMaps.begin() + static_cast<std::ptrdiff_t>(profile * pylonet_sim::kKeyMapBankSize);
        return {first, first + static_cast<std::ptrdiff_t>(pylonet_sim::kKeyMapBankSize)};
    }

    std::unique_ptr<Session> m_session;
};

// The running program's side of velkarnctl, as far as the session goes.
class TestHost final : public CtlHost {
public:
    explicit TestHost(Session& session, ProfileFollower* follower = nullptr)
        : m_session(session), m_follower(follower) {}
    Session& TheSession() override { return m_session; }
    std::string ChangesRefused() override { return {}; }
    std::string HandledBy() const override { return "test"; }
    ProfileFollower* Follower() override { return m_follower; }

private:
    Session& m_session;
    ProfileFollower* m_follower;
};

} // namespace velkarn::test
