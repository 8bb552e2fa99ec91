/*
 * Binds the session's ProfileFollower to the main window. StartWatching feeds focus reports into
 * the follower, from sway or, failing that, from the X display. TrayItems and OnCommand give the
 * tray its state line, pause switch and rules entry. OpenRules runs the rules dialog, whose save
 * writes the rules and makes the follower reload them. After StopWithSession the follower is gone;
 * from then on the tray items, the toggle, the rules dialog and EditsSettled do nothing.
 */
#include "ui/main/follow_panel.h"

#include "app/localisation.h"
#include "skin/tray_icon.h"
#include "ui/logic/main_messages.h"
#include "ui/main/follow_dlg.h"
#include "ui/main/trace.h"

#include <QWidget>
#include <cstdio>

namespace velkarn {
namespace {

QString T(const char* key) {
    return QString::fromStdString(Text(key));
}

// Prefers the executable's name, then the window class, then the instance; empty when none is
// known.
std::string ProgramName(const FocusedProgram& program) {
    if (!program.executable.empty())
        return program.executable;
    return !program.windowClass.empty() ? program.windowClass : program.instance;
}

} // namespace

FollowPanel::FollowPanel(QWidget* window, Session& session, Prompts& prompts)
    : m_window(window), m_prompts(prompts), m_follower(std::make_unique<ProfileFollower>(session)) {}

FollowPanel::~FollowPanel() {
    StopWatching();
}

void FollowPanel::StartWatching() {
    ProfileFollower* follower = m_follower.get();
    // Captures the raw follower; the destructor and StopWithSession both stop the watchers before
    // m_follower is reset or destroyed.
    const auto report = [follower](const ActiveWindow& w) {
        follower->OnFocus({w.executable, w.windowClass, w.instance});
    };
    std::string swayWhy;
    // Sway comes first because its IPC also reports native Wayland windows; its failure reason is
    // dropped and only the X watcher's is reported.
    if (m_sway.Start(report, swayWhy)) {
        Trace("following the window in front through sway");
        return;
    }
    std::string why;
    if (m_watcher.Start(report, why)) {
        Trace("following the window in front");
        return;
    }
    // A Wayland session of another desktop without XWayland, or no display:
    // the rules are kept, nothing switches by itself.
    Trace("not following the window in front: " + why);
    std::fprintf(stderr, "velkarn: profiles do not follow the program in front: %s\n", why.c_str());
}

void FollowPanel::StopWatching() {
    m_sway.Stop();
    m_watcher.Stop();
}

void FollowPanel::StopWithSession(Session& session) {
    // The watchers stop first, so no focus report reaches the follower once it is reset.
    StopWatching();
    session.Stop();
    m_follower.reset();
}

void FollowPanel::EditsSettled() {
    if (m_follower)
        m_follower->EditsSettled();
}

std::vector<TrayMenuItem> FollowPanel::TrayItems() const {
    if (!m_follower)
        return {};
    const FollowState state = m_follower->State();
    QString line;
    if (!state.enabled) {
        line = T("FOLLOW_PAUSED");
    } else if (!state.profile) {
        line = T("FOLLOW_NOTHING");
    } else {
        const QString who = state.byRule ? QString::fromStdString(state.rule) : T("FOLLOW_OTHERS");
        line = who + QStringLiteral(" \u2192 ") + FollowProfileName(*state.profile);
        // Names the actual program only when it differs from the rule text. For example, rule
        // "steam" matched by executable "steam_app" reads "steam → Profile 2 (steam_app)". The
        // comparison is exact, so a difference only in case also shows the name.
        if (state.byRule && !ProgramName(state.program).empty() && ProgramName(state.program) != state.rule)
            line += QStringLiteral(" (") + QString::fromStdString(ProgramName(state.program)) +
                    QStringLiteral(")");
    }
    return {{cmd::kFollowState, line},
            {cmd::kFollowToggle, T("FOLLOW_ON"), true, state.enabled},
            {cmd::kFollowRules, T("MENU_FOLLOW")}};
}

bool FollowPanel::OnCommand(int id) {
    switch (id) {
    // The state line is only text; the id is claimed so nothing else acts on it.
    case cmd::kFollowState:
        return true;
    case cmd::kFollowToggle:
        if (m_follower)
            m_follower->SetEnabled(!m_follower->State().enabled);
        return true;
    case cmd::kFollowRules:
        OpenRules();
        return true;
    default:
        return false;
    }
}

void FollowPanel::OpenRules() {
    if (!m_follower)
        return;
    ProfileFollower* follower = m_follower.get();
    CFollowDlg dialog(
        follower->Rules(), RunningProgramNames(),
        [follower](const FollowRules& rules) {
            // Returning false keeps the dialog open with its error; the follower reloads only
            // after the rules were written.
            if (!WriteFollowRules(rules))
                return false;
            follower->Reload();
            return true;
        },
        m_prompts, m_window);
    // The dialog, and its callback holding the raw follower, end before this returns.
    dialog.exec();
}

} // namespace velkarn
