#include "ui/main/ctl_service.h"

#include "ui/main/trace.h"
#include "ui/main/ui_call_bridge.h"

#include <mutex>

namespace velkarn {

CtlService::CtlService(UiCallBridge& ui, ProfileStore& store, ReportLink& link, CtlWindowHooks hooks)
    : m_ui(ui), m_store(store), m_link(link), m_hooks(std::move(hooks)) {}

CtlService::~CtlService() {
    Stop();
}

bool CtlService::Start() {
    // The handler reaches the window only through the bridge: once the window
    // has ended, Send runs nothing and the request gets the closing answer.
    UiCallBridge* ui = &m_ui;
    return m_server.Start([ui, this](const std::vector<std::string>& args) {
        CtlResult result{1, {}, "velkarnctl: the velkarn program is closing\n"};
        ui->Send([&] {
            result = Run(args);
            return 1;
        });
        return result;
    });
}

void CtlService::Stop() {
    m_server.Stop();
}

CtlResult CtlService::Run(const std::vector<std::string>& args) {
    Trace("ctl request " + (args.empty() ? std::string() : args.front()));
    CtlResult result = RunCtlArguments(args, *this);
    Trace("ctl done " + std::to_string(result.exitCode));
    return result;
}

bool CtlService::PrepareStore() {
    return m_store.Block() != nullptr;
}

bool CtlService::Pending() {
    return m_hooks.applyPending();
}

std::string CtlService::ChangesRefused() {
    if (m_hooks.dialogOpen && m_hooks.dialogOpen())
        return "the velkarn window has a dialog open that edits the keys; close it first";
    std::lock_guard lock(m_store.StoreLock());
    if (m_own.Foreign(m_hooks.applyPending(), StoreDigest(m_store)))
        return "the velkarn window holds changes that are not applied; apply or discard them there first";
    return {};
}

bool CtlService::KeysEdited() {
    m_hooks.refreshKeys();
    m_hooks.setApplyPending(true);
    std::lock_guard lock(m_store.StoreLock());
    m_own.Note(StoreDigest(m_store));
    return true;
}

void CtlService::EditsSent() {
    m_hooks.refreshKeys();
    m_hooks.setApplyPending(false);
    m_own.Clear();
}

void CtlService::ProfileSwitched() {
    m_hooks.profileSwitched();
}

void CtlService::LightingChanged() {
    m_hooks.lightingChanged();
}

} // namespace velkarn
