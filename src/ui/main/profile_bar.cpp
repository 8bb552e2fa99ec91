/*
 * Runs the profile bar: the profile buttons and menu, Apply with its progress animation, import,
 * export, update and reset to defaults. OnCommand is the entry for the bar's ids and refuses all
 * but Apply while an ApplyRun is running. Apply starts the run and blocks user input to the window
 * with an application-wide event filter. The progress timer then drives OnTimer until EndApply
 * hides the frames, shows the run's kept prompts and runs the callbacks queued for after the
 * apply. Profile switches go through m_switcher, and lighting and view updates go through the
 * links passed in.
 */
#include "ui/main/profile_bar.h"

#include "app/localisation.h"
#include "app/path_table.h"
#include "skin/png_button.h"
#include "store/profile_file.h"
#include "ui/logic/main_messages.h"
#include "ui/logic/window_rules.h"
#include "ui/main/control_set.h"
#include "ui/main/keyboard_view.h"
#include "ui/main/trace.h"
#include "ui/main/window_timers.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace velkarn {

namespace {

// Indexed by profile 0 to 2; OnProfileButton maps back with id minus kProfile1.
constexpr int kProfileButtons[] = {cmd::kProfile1, cmd::kProfile2, cmd::kProfile3};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::array<std::string, 3> ProfileNames(int languageIndex) {
    return {LoadText("PROFILE_1", languageIndex), LoadText("PROFILE_2", languageIndex),
            LoadText("PROFILE_3", languageIndex)};
}

// The input events the filter swallows while an apply runs; any other event type passes through
// untouched.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

} // namespace

ProfileBar::ProfileBar(QWidget* window, ProfileStore& store, Session& session, Prompts& prompts,
                       ProfileBarLinks links)
    : QObject(window), m_window(window), m_store(store), m_session(session), m_prompts(prompts),
      m_links(std::move(links)), m_switcher(store, prompts, *this), m_menu(std::make_unique<QMenu>()) {}

ProfileBar::~ProfileBar() {
    // Removes the application-wide filter if an apply was still blocking input, so the filter
    // never outlives the bar.
    BlockInput(false);
    // The worker may still be sending: it ends before the bar (and the
    // prompts it keeps its message boxes in) goes.
    m_run.Wait();
}

void ProfileBar::Skin(ControlSet& controls) {
    m_controls = &controls;
    controls.Create(PanelId::kProfiles, [this](int id) { OnCommand(id); });
    // The profile menu is shown from a hidden button as well (another
    // program may press it).
    auto* menu = new CPngButton(m_window);
    menu->hide();
    connect(menu, &QAbstractButton::clicked, this, [this] { OnCommand(cmd::kDynamicMenu); });
    controls.Register(cmd::kDynamicMenu, menu);
    if (QLabel* progress = controls.Label(cmd::kProgress)) {
        progress->setScaledContents(true);
        progress->hide();
    }
    const std::string folder = AppPaths().mainSkinDirectory;
    m_frames.clear();
    // Loads jdt1.bmp up to jdtN.bmp, where N is ApplyRun::kFrameCount; ShowProgress shows frame k
    // from m_frames[k-1].
    for (int i = 1; i <= ApplyRun::kFrameCount; ++i)
        m_frames.push_back(
            QPixmap::fromImage(*LoadStatePicture(folder + "jdt" + std::to_string(i) + ".bmp")));
    ShowPending(m_session.AnyPending());
    RebuildProfileMenu();
}

bool ProfileBar::OnCommand(int id) {
    // Any id not listed returns false, so the frame can offer it to the next panel.
    const bool ours = (id >= cmd::kProfileMenuFirst && id <= cmd::kProfileMenuLast) || id == cmd::kApply ||
                      id == cmd::kProfiles || id == cmd::kDynamicMenu || id == cmd::kButtonMenu ||
                      id == cmd::kImport || id == cmd::kExport || id == cmd::kUpdate ||
                      id == cmd::kProfile1 || id == cmd::kProfile2 || id == cmd::kProfile3 ||
                      id == cmd::kDefault;
    if (!ours)
        return false;
    // Nothing touches the store or the keyboard under a running download;
    // a second Apply just waits for the first.
    if (m_run.Running() && id != cmd::kApply) {
        Trace("command " + std::to_string(id) + " refused while applying");
        return true;
    }
    // Menu ids become profile indexes by subtracting kProfileMenuFirstProfileId. They switch
    // without the lighting work OnProfileButton does.
    if (id >= cmd::kProfileMenuFirst && id <= cmd::kProfileMenuLast) {
        SelectProfile(id - kProfileMenuFirstProfileId);
        return true;
    }
    switch (id) {
    case cmd::kApply:
        Apply();
        break;
    case cmd::kProfiles:
        m_links.profiles().Run();
        break;
    case cmd::kDynamicMenu:
        ShowProfileMenu();
        break;
    case cmd::kButtonMenu:
        ShowButtonMenu();
        break;
    case cmd::kImport:
        ImportProfileFile(m_prompts, [this](ProfileContents&& contents, Prompts& prompts) {
            return m_session.Import(std::move(contents), prompts);
        });
        break;
    case cmd::kExport:
        ExportProfileFile(m_store, m_prompts);
        break;
    case cmd::kUpdate:
        m_links.update().Run();
        break;
    case cmd::kProfile1:
    case cmd::kProfile2:
    case cmd::kProfile3:
        OnProfileButton(id - cmd::kProfile1);
        break;
    case cmd::kDefault:
        OnDefault();
        break;
    default:
        break;
    }
    return true;
}

bool ProfileBar::OnTimer(int id) {
    if (id != kTimerProgress)
        return false;
    // Each progress tick yields either the next frame to show or the end, together with whether
    // the work succeeded.
    const ApplyRun::Step step = m_run.Tick();
    if (step.ended) {
        EndApply(step.worked);
        return true;
    }
    ShowProgress(step.frame);
    return true;
}

void ProfileBar::Localise(int languageIndex) {
    CPngButton* button = m_controls ? m_controls->Button(cmd::kProfiles) : nullptr;
    // The button's text is the checked menu item's text. The tooltip appends that text to
    // PROFILE_TIP.
    const std::string checked = CheckedText(ProfileMenuItems(m_store.Port().ActiveProfileCache(),
                                                             LoadText("DEFAULT_PROFILE_NAME", languageIndex),
                                                             ProfileNames(languageIndex)));
    if (button) {
        button->setText(Q(checked));
        button->SetTooltipText(Q(LoadText("PROFILE_TIP", languageIndex) + checked), true);
    }
}

std::vector<ProfileMenuItem> ProfileBar::ProfileMenu() const {
    const int language = GetLanguageIndex();
    return ProfileMenuItems(m_store.Port().ActiveProfileCache(), LoadText("DEFAULT_PROFILE_NAME", language),
                            ProfileNames(language));
}

void ProfileBar::RebuildProfileMenu() {
    // Rebuilt each time so the check mark follows the active profile cache; items with id 0 become
    // separators.
    m_menu->clear();
    for (const ProfileMenuItem& item : ProfileMenu()) {
        if (item.id == 0) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(Q(item.text));
        action->setCheckable(true);
        action->setChecked(item.checked);
        // Picks go through OnCommand, so the refusal during a running apply covers menu picks too.
        connect(action, &QAction::triggered, this, [this, id = item.id] { OnCommand(id); });
    }
    Localise(GetLanguageIndex());
}

void ProfileBar::ShowProfileMenu() {
    RebuildProfileMenu();
    m_window->raise();
    m_window->activateWindow();
    m_menu->exec(QCursor::pos());
}

void ProfileBar::ShowButtonMenu() {
    QMenu menu(m_window);
    menu.addAction(Q(Text("MENU_1")), this, [this] { OnCommand(cmd::kImport); });
    menu.addAction(Q(Text("MENU_2")), this, [this] { OnCommand(cmd::kExport); });
    menu.addAction(Q(Text("MENU_UPDATE")), this, [this] { OnCommand(cmd::kUpdate); });
    if (m_links.openFollowRules)
        menu.addAction(Q(Text("MENU_FOLLOW")), this, [this] { m_links.openFollowRules(); });
    menu.exec(QCursor::pos());
}

void ProfileBar::OpenHelp() {
    if (m_links.openHelp)
        m_links.openHelp();
}

void ProfileBar::SetApplyPending(bool pending) {
    // Pending marks an edit with -1 as its key argument and the window as origin; not pending
    // drops every pending edit. Either way, the Apply button then follows the session's state.
    if (pending)
        m_session.KeysEdited(-1, EditOrigin::kWindow);
    else
        m_session.DiscardPending();
    ShowPending(m_session.AnyPending());
}

void ProfileBar::ShowPending(bool pending) {
    if (CPngButton* apply = m_controls ? m_controls->Button(cmd::kApply) : nullptr)
        apply->setEnabled(pending);
}

void ProfileBar::Apply(std::function<void()> then) {
    // Callbacks queue even during a run and all run at its end, so a second Apply waits for the
    // first instead of starting another.
    if (then)
        m_afterApply.push_back(std::move(then));
    if (m_run.Running())
        return;
    ApplyRun::Work work;
    const bool pending = m_session.AnyPending();
    // Without pending edits the work stays empty, yet the run still starts, so the progress shows
    // and the queued callbacks still run at the end.
    if (pending)
        work = [&session = m_session](Prompts& prompts) {
            return session.Apply(prompts) != ApplyOutcome::kFailed;
        };
    Trace(pending ? "apply started" : "apply started, nothing pending");
    // EndApply raises the generic failure message only when something was actually sent.
    m_sending = pending;
    BlockInput(true);
    m_run.Start(std::move(work));
    ShowProgress(1);
    if (m_links.timers)
        m_links.timers->Start(kTimerProgress, ApplyRun::kTickMs);
}

void ProfileBar::ShowProgress(int frame) {
    QLabel* progress = m_controls ? m_controls->Label(cmd::kProgress) : nullptr;
    if (!progress)
        return;
    // An out-of-range frame keeps the current picture but still shows the label.
    if (frame >= 1 && frame <= static_cast<int>(m_frames.size()))
        progress->setPixmap(m_frames[static_cast<size_t>(frame - 1)]);
    progress->show();
    progress->raise();
    Trace("apply progress " + std::to_string(frame));
}

void ProfileBar::EndApply(bool worked) {
    if (m_links.timers)
        m_links.timers->Kill(kTimerProgress);
    if (QLabel* progress = m_controls ? m_controls->Label(cmd::kProgress) : nullptr)
        progress->hide();
    BlockInput(false);
    ShowPending(m_session.AnyPending());
    Trace(worked ? "apply done" : "apply ended");
    // The download's message boxes, now that no lock is held. A download
    // that failed without one of its own (the keyboard refused it or went
    // away) is said once here: the edits still wait for Apply.
    const bool explained = m_run.KeptPrompts().Count() > 0;
    m_run.KeptPrompts().ShowOn(m_prompts);
    if (m_sending && !worked && !explained) {
        Trace("apply failed message");
        m_prompts.Error(Text("APPLY_FAILED"));
    }
    m_sending = false;
    // Swapped out before running, so a callback that calls Apply again queues for the next run
    // instead of being lost here.
    std::vector<std::function<void()>> then;
    then.swap(m_afterApply);
    for (const auto& step : then)
        step();
}

void ProfileBar::BlockInput(bool block) {
    // Same state again does nothing, so the filter is never installed twice or removed when
    // absent.
    if (block == m_inputBlocked)
        return;
    m_inputBlocked = block;
    if (block)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool ProfileBar::eventFilter(QObject* watched, QEvent* event) {
    // Only input aimed at widgets in this bar's window is dropped; other top-level windows still
    // get their input.
    if (m_inputBlocked && IsUserInput(event->type()) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == m_window)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void ProfileBar::HighlightProfileButton(int active) {
    for (int p = 0; p < kOnboardProfileCount; ++p) {
        if (CPngButton* button = m_controls ? m_controls->Button(kProfileButtons[p]) : nullptr)
            button->SetExtra(p == active, true);
    }
}

void ProfileBar::RefreshProfileButtons() {
    const int active = m_store.Port().ActiveProfileCache();
    // Only an active profile within the onboard range moves the selection and the highlight; any
    // other cache value leaves both as they are.
    if (active >= 0 && active < kOnboardProfileCount) {
        m_store.SetSelectedProfile(active);
        HighlightProfileButton(active);
    }
    Localise(GetLanguageIndex());
}

void ProfileBar::OnKeyboardArrived() {
    ShowPending(m_session.AnyPending());
    RefreshProfileButtons();
}

void ProfileBar::OnProfileButton(int k) {
    m_store.SetSelectedProfile(k);
    LightingHooks* lighting = m_links.lighting;
    // The lighting is refreshed for the picked profile even when it is already active. It reads
    // without user modes, loads the user mode only if the mode list has one, and switches lighting
    // off if it is on.
    if (lighting) {
        lighting->ReadLighting(false);
        if (ModeListHasUserMode(m_store.Status().ModeList()))
            lighting->LoadUserMode(k);
        lighting->RefreshPanel();
        if (lighting->LightingOn())
            lighting->SwitchLightingOff();
    }
    // Clicking the active profile ends here, after the lighting refresh, with no switch.
    if (m_store.GetActiveProfile() == k)
        return;
    SelectProfile(k, [this](bool switched) {
        if (!switched)
            return;
        // The button of the profile the keyboard really has: a switch the
        // keyboard did not take leaves the highlight where it was.
        RefreshProfileButtons();
        if (m_links.view)
            m_links.view->SetColourMode(false);
    });
}

void ProfileBar::OnDefault() {
    // On yes, the current profile's keys are reset and the lighting is reset only if it is on;
    // then Apply runs.
    if (!m_prompts.YesNo(Text("MAIN_PROMPT_DEFAULT")))
        return;
    m_store.ResetCurrentProfileKeys();
    if (m_links.lighting && m_links.lighting->LightingOn())
        m_links.lighting->ResetLighting();
    Apply();
}

void ProfileBar::SelectProfile(int index, std::function<void(bool)> done) {
    m_switcher.Select(index, std::move(done));
}

bool ProfileBar::AssignmentOpen() const {
    // False when no assignment link was given.
    return m_links.assignment && m_links.assignment().IsOpen();
}

bool ProfileBar::ManagerPending() const {
    return m_links.profiles && m_links.profiles().Pending();
}

void ProfileBar::ManagerSwitched(int index) {
    if (m_links.profiles)
        m_links.profiles().ProfileSwitched(index);
}

} // namespace velkarn
