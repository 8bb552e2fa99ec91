#include "ui/main/ctl_service.h"

#include "ui/main/trace.h"

#include <chrono>

namespace velkarn {
namespace {

// Longer than any client waits: a request still waiting for the load when
// its client gives up is dropped by `begin`.
constexpr auto kLoadWait = std::chrono::seconds(90);

} // namespace

CtlService::CtlService(Session& session, ProfileFollower* follower)
    : m_session(session), m_follower(follower) {}

CtlService::~CtlService() {
    Stop();
}

bool CtlService::Start() {
    return m_server.Start(
        [this](const std::vector<std::string>& args, CtlClient& client) { return Run(args, client); });
}

void CtlService::Stop() {
    m_server.Stop();
}

CtlResult CtlService::Run(const std::vector<std::string>& args, CtlClient& client) {
    Trace("ctl request " + (args.empty() ? std::string() : args.front()));
    const CtlResult result = ServeCtlRequest(args, *this, client, kLoadWait);
    Trace("ctl done " + std::to_string(result.exitCode));
    return result;
}

std::string CtlService::ChangesRefused() {
    if (m_session.EditorOpen())
        return "the velkarn window has a dialog open that edits the keys; close it first";
    if (m_session.WindowEditsPending())
        return "the velkarn window holds changes that are not applied; apply or discard them there first";
    return {};
}

} // namespace velkarn
