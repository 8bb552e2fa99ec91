#include "ui/main/velkarn_dlg.h"

#include "app/localisation.h"
#include "app/path_table.h"
#include "platform/activation_token.h"
#include "platform/start_heap.h"
#include "skin/kept_pictures.h"
#include "skin/tray_icon.h"
#include "skin/window_activation.h"
#include "skin/window_message.h"
#include "store/profile_file.h"
#include "store/user_settings.h"
#include "ui/logic/main_messages.h"
#include "ui/logic/profile_apply.h"
#include "ui/main/control_set.h"
#include "ui/main/ctl_service.h"
#include "ui/main/follow_panel.h"
#include "ui/main/frame_panel.h"
#include "ui/main/lighting_panel.h"
#include "ui/main/main_pictures.h"
#include "ui/main/main_tray.h"
#include "ui/main/presence_bridge.h"
#include "ui/main/profile_bar.h"
#include "ui/main/trace.h"
#include "ui/main/ui_call_bridge.h"
#include "ui/main/window_links.h"
#include "ui/main/window_system.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace velkarn {

namespace {

constexpr int kLanguageCount = 4;
// How long a start waits for the desktop's tray before it shows the window
// instead: at login a panel's tray often comes up a moment after the
// programs it starts.
constexpr int kTrayWaitMs = 3000;
// When a start's first frames are long drawn.
constexpr int kStartSettledMs = 500;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

CVelkarnDlg::CVelkarnDlg(MainWindowOptions options, QWidget* parent)
    : CBaseDialog(parent, AppPaths().mainSkinFile, AppPaths().mainSkinDirectory), m_opts(std::move(options)),
      m_store(m_opts.session->Store()), m_prompts(m_opts.prompts), m_session(std::move(m_opts.session)),
      m_system(std::make_unique<MainWindowSystem>()) {
    // First: the pictures decode while the rest of the window is put together.
    // Then the font database: the first text the window lays out (the
    // lighting panel's) would otherwise read the system's font set-up on
    // this thread. The database may be filled from any thread.
    // Where its pictures are kept decoded for the next start: settled here,
    // before the threads that decode them start.
    UseKeptPictures(DefaultKeptPicturesFolder(), VELKARN_VERSION);
    m_prefetch =
        std::make_unique<MainPicturesPrefetch>(IniPath(), SkinFolder(), [] { QFontDatabase::families(); });
    // A frameless top-level window; a tool window (no taskbar entry) while
    // it is hidden in the tray.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_QuitOnClose, false);

    // The device link keeps its sink for the rest of the process.
    m_ui = new UiCallBridge;
    m_presence = new PresenceBridge(*m_ui);
    m_presence->Attach(this);
    // The arrival's lighting read (a keyboard update pause) runs on the
    // session's thread while the window is still being built or busy; the
    // window's refresh at the arrival then takes what it read.
    m_presence->SetArrivalHook([this] { m_store.ReadLightingAhead(); });

    m_follow = std::make_unique<FollowPanel>(this, *m_session, *m_prompts);
    m_sessionEvents = std::make_unique<SessionEvents>(*this, *m_ui);
    m_session->SetListener(m_sessionEvents.get());
    m_guardedAssignment = std::make_unique<GuardedAssignment>(*this, *m_session, *m_prompts);

    m_timers = new WindowTimers([this](int id) { OnTimer(id); }, this);
    m_controls = std::make_unique<ControlSet>(this, IniPath(), m_pictures.set1);
    m_lighting = new LightingPanel(this, m_store, *m_timers, m_opts.lighting);
    m_view = new KeyboardView(
        this, m_store, [this]() -> AssignmentDialog& { return *m_guardedAssignment; }, m_lighting->Hooks(),
        [this](bool p) { SetApplyPending(p); });
    m_profileBar = new ProfileBar(this, m_store, *m_session, *m_prompts, ProfileBarLinksFor(*this));
    SetDialogs(m_opts.dialogs);
    m_tray = std::make_unique<MainTray>([this](int command) { OnCommand(command); },
                                        [this] { return m_profileBar->ProfileMenu(); },
                                        [this] { return m_follow->TrayItems(); });
    m_frame = new FramePanel(*this, m_prompts, m_opts.openUrl);
    m_panels = {m_frame, m_view, m_profileBar, m_lighting, m_follow.get()};
    m_storeSink = std::make_unique<StoreViewSink>(*this, *m_ui);
    m_ctl = std::make_unique<CtlService>(*m_session, m_follow->Follower());
    setWindowIcon(CTrayIcon::LoadIcon(kIconNoKeyboard));

    m_startHidden = m_opts.startHidden;
    m_instanceLock = m_opts.instanceLock ? m_opts.instanceLock : &m_system->lock;
}

CVelkarnDlg::~CVelkarnDlg() {
    m_presence->SetArrivalHook({});
    m_ui->Shutdown();
    m_presence->Attach(nullptr);
    if (m_store.KeyView() == m_storeSink.get())
        m_store.SetKeyView(nullptr);
    m_system->server.Stop();
    m_ctl->Stop();
    m_follow->StopWithSession(*m_session);
    m_session->SetListener(nullptr);
    m_system->clockWatch.Stop();
    m_frame->CloseAbout();
}

void CVelkarnDlg::SetDialogs(const WindowDialogs& dialogs) {
    m_dialogs.Set(dialogs);
    if (dialogs.profiles)
        dialogs.profiles->SetHost(m_profileBar);
}

bool CVelkarnDlg::OnInitDialog() {
    if (m_initialised)
        return true;
    Trace("init");
    {
        std::lock_guard lock(m_store.StoreLock());
        m_store.ClearTexts();
        m_store.FreeMacros();
        m_store.NewBlock(0);
    }
    m_store.SetKeyView(m_storeSink.get());
    // The device link: the service library and the first presence worker.
    // A missing library ends the process here.
    if (m_opts.bindDevice)
        m_opts.bindDevice(*m_presence);
    Trace("bound");
    // The tray comes first: the program is reachable while the window is
    // still being built. The keyboard's arrival report waits for the tray and
    // then for this thread, so it lands on a finished window.
    CreateTray();
    // A keyboard that is attached but closed to this user is not counted,
    // so nothing else would tell; say what is wrong once the window stands.
    if (m_opts.accessProblem) {
        if (std::string problem = m_opts.accessProblem(); !problem.empty())
            QTimer::singleShot(0, this, [this, problem] { ShowMessage(problem); });
    }

    // Without a tray the window goes on the screen once the keyboard has
    // been read: it is made a normal window now, before its native window
    // exists. Switching the type at the first show makes Qt build the
    // native window (shape, icon, properties) a second time, tens of
    // milliseconds of the start the user waits through.
    if (!m_startHidden && !TrayAvailable())
        setWindowFlags((windowFlags() & ~Qt::Tool) | Qt::Window);
    if (!CBaseDialog::OnInitDialog())
        return false;
    Trace("skin loaded");

    if (m_prefetch)
        m_prefetch->Wait();
    if (!LoadMainPictures(size(), m_pictures, m_arrow, m_laterLooks))
        return false;
    Trace("pictures loaded");
    m_link = ReadLink();
    SkinControls();
    // Its thread is done by now (the controls needed the fonts it loaded).
    m_prefetch.reset();
    EnsureDataFolder();

    // The marker a second copy looks for: listening on the instance socket.
    if (m_opts.instanceServer) {
        m_system->StartServer(*m_ui, this);
        m_ctl->Start();
    }
    setWindowTitle(Q(Text("MAIN_CAPTION")));
    if (m_opts.namedEvents)
        m_system->CreateEvents();
    if (m_opts.followFocus)
        m_follow->StartWatching();

    m_view->SetColourMode(false);
    PostWindowMessage(this, kMsgInit, kTagInit, 0);
    const int language = GetLanguageIndex();
    SendWindowMessage(this, kMsgLang, kTagLang, language >= kLanguageCount ? 0 : language);
    m_lighting->StartPreview();
    // A change of the system clock applies what is pending, so that edits
    // never wait across it.
    m_system->clockWatch.Start([ui = m_ui, this] { ui->Post([this] { Apply(); }); });

    m_system->exit.Add("hide", [this] { hide(); });
    m_system->exit.Add("close dialogs", [this] { CloseChildDialogs(); });
    m_system->exit.Add("release single instance", [this] { m_instanceLock->Release(); });
    m_system->exit.Add("close named events", [this] { m_system->CloseEvents(); });
    m_system->exit.Add("remove tray icon", [this] {
        m_tray->Remove();
        // Only the button: edits that wait stay in the session's pending
        // file for the next start (or velkarnctl).
        m_profileBar->ShowPending(false);
    });
    m_system->exit.Add("stop session", [this] {
        m_ctl->Stop();
        m_follow->StopWithSession(*m_session);
    });
    m_system->exit.Add("free store", [this] {
        std::lock_guard lock(m_store.StoreLock());
        m_store.SetKeyView(nullptr);
        m_store.ClearTexts();
        m_store.FreeMacros();
        m_store.FreeBlock();
    });
    m_system->exit.Add("free download copy", [this] { m_store.FreeDownloadCopy(); });
    m_initialised = true;
    Trace("initialised");
    return true;
}

QImage CVelkarnDlg::SkinPicture(const std::string& path) {
    if (m_prefetch) {
        if (std::optional<QImage> decoded = m_prefetch->Take(path))
            return *std::move(decoded);
    }
    return CBaseDialog::SkinPicture(path);
}

void CVelkarnDlg::SwapInLaterLooks(const std::vector<PictureSwap>& swaps) {
    for (CPngButton* button : findChildren<CPngButton*>())
        button->SwapPictures(swaps, m_view->PlacedLooks(button));
    // The stand-ins, and with them the normal picture, can go: the window's
    // and the task's copy (the task ends with the future).
    m_laterLooks = {};
    if (m_laterDecode.valid())
        m_laterDecode.get();
    Trace("later looks swapped in");
    // Every picture the start keeps has been asked for: what the cache did
    // not hold is written for the next start, away from this thread.
    m_keepPictures = std::async(std::launch::async, [] {
        const KeptPicturesSummary kept = StoreKeptPictures();
        Trace("kept pictures: " + std::to_string(kept.mapped) + " mapped, " + std::to_string(kept.written) +
              " written");
    });
}

void CVelkarnDlg::SkinControls() {
    const std::string& ini = IniPath();
    m_view->Skin(ini, m_pictures, *m_controls);
    m_frame->Skin(ini, *m_controls, m_arrow);
    m_profileBar->Skin(*m_controls);
    m_lighting->Skin(ini, AppPaths().mainSkinDirectory, *m_controls,
                     [this](int id) { return m_view->Button(id); });
    // Every button has its own parts of the window pictures now.
    m_pictures = {};
}

CPngButton* CVelkarnDlg::CommandButton(int id) const {
    return m_controls->Button(id);
}

QLabel* CVelkarnDlg::ControlLabel(int id) const {
    return m_controls->Label(id);
}

bool CVelkarnDlg::ApplyPending() const {
    return m_profileBar->ApplyPending();
}

void CVelkarnDlg::SetApplyPending(bool pending) {
    m_profileBar->SetApplyPending(pending);
}

void CVelkarnDlg::Apply() {
    m_profileBar->Apply();
}

int CVelkarnDlg::Run() {
    if (!OnInitDialog())
        return 0;
    if (m_exiting)
        return 0;
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    return 0;
}

bool CVelkarnDlg::event(QEvent* e) {
    if (e->type() == WindowMessageEvent::EventType()) {
        auto* message = static_cast<WindowMessageEvent*>(e);
        message->SetResult(WindowProc(message->Message(), message->WParam(), message->LParam()));
        return true;
    }
    return CBaseDialog::event(e);
}

intptr_t CVelkarnDlg::DeliverMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return DeliverFromOutside(*m_ui, this, message, wParam, lParam);
}

intptr_t CVelkarnDlg::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!TagMatches(message, static_cast<uint32_t>(wParam))) {
        Trace("message " + Hex(message) + " ignored");
        return 0;
    }
    switch (message) {
    case kMsgInit:
        OnInitMessage();
        return 1;
    case kMsgProf:
        OnProfMessage();
        return 1;
    case kMsgOpen:
        Show();
        return 1;
    case kMsgKill:
        Exit();
        return 1;
    case kMsgCloseChildren:
        CloseChildDialogs();
        return 1;
    case kMsgLed:
        m_view->RefreshGKeyLooks();
        return 1;
    case kMsgLang: {
        const int language = static_cast<int>(lParam);
        Assignment().Relocalise(language);
        Localise(language);
        return 1;
    }
    case kMsgCommand:
        OnCommand(static_cast<int>(wParam & 0xFFFF));
        return 1;
    default:
        return 0;
    }
}

void CVelkarnDlg::CreateTray() {
    m_tray->Create();
    connect(m_tray->Icon(), &CTrayIcon::TrayAppeared, this, [] { Trace("tray appeared"); });
    m_presence->SetTrayReady(true);
    Trace("tray ready");
    if (!TrayAvailable())
        Trace("no system tray");
}

void CVelkarnDlg::OnInitMessage() {
    // Once the window is built and its first frames are drawn, the memory
    // the start used on the way (decoding, reading the skin and text files,
    // the first full paint) goes back to the system instead of staying in
    // the heap's free lists for as long as the program lives in the tray,
    // and the heap works as usual from then on.
    QTimer::singleShot(kStartSettledMs, this, [] { SettleStartHeap(); });
    // The window is on the screen (or in the tray): now the looks it showed
    // stand-ins for.
    if (!m_laterLooks.looks.empty() && !m_laterDecode.valid()) {
        m_laterDecode =
            std::async(std::launch::async, [this, ui = m_ui, later = m_laterLooks, window = size()] {
                std::string failed;
                std::optional<std::vector<PictureSwap>> swaps = DecodeLaterLooks(later, window, failed);
                // Through the process-lifetime bridge: dropped once the window has ended.
                ui->Post([this, swaps = std::move(swaps), failed] {
                    if (!swaps) {
                        SkinFatalExit("cannot load the skin picture " + failed);
                        return;
                    }
                    SwapInLaterLooks(*swaps);
                });
            });
    }
    m_profileBar->RebuildProfileMenu();
    if (TrayAvailable()) {
        hide();
        // A tray that came up while the window was being built: back to a
        // tool window for its time in the tray.
        if (!(windowFlags() & Qt::Tool))
            setWindowFlags(windowFlags() | Qt::Tool);
        return;
    }
    WaitForTray();
}

void CVelkarnDlg::WaitForTray() {
    // Never running with nothing on the screen: "/Start" on a desktop
    // without a tray (stock GNOME, a bare window manager) would otherwise
    // leave the program unreachable.
    std::fprintf(stderr, "velkarn: no system tray yet; the window opens in %d seconds unless one appears\n",
                 kTrayWaitMs / 1000);
    std::fflush(stderr);
    Trace("waiting for a tray");
    QTimer::singleShot(kTrayWaitMs, this, [this] {
        if (m_exiting || TrayAvailable())
            return;
        m_trayWaitOver = true;
        std::fprintf(stderr, "velkarn: no system tray: the window stays on the screen (the icon joins a tray "
                             "that starts later); closing the window minimises it\n");
        std::fflush(stderr);
        Trace("no tray: showing the window");
        if (!isVisible() || isMinimized())
            Show();
    });
}

bool CVelkarnDlg::TrayReady() const {
    return m_presence->TrayReady();
}

bool CVelkarnDlg::TrayAvailable() const {
    if (m_opts.trayAvailable)
        return *m_opts.trayAvailable;
    // Asked each time: the desktop's tray may come up after the program.
    return m_tray->TrayAvailable();
}

void CVelkarnDlg::SetTrayIcon(bool alternate, int iconId) {
    m_tray->SetIcon(alternate, iconId);
}

int CVelkarnDlg::ShownTrayIcon() const {
    return m_tray->Shown();
}

void CVelkarnDlg::OnProfMessage() {
    m_devicePresent = true;
    HeldPrompts held;
    m_session->Load(&held);
    m_profileBar->OnKeyboardArrived();
    m_lighting->OnKeyboardArrived();
    Trace("store reloaded");
    held.ShowOn(*m_prompts);
    // Without a tray the window is the only way to reach the program, so an
    // arrival brings it up, except the very first one after "/Start".
    if (!TrayAvailable() && (m_sawArrival || !m_startHidden || m_trayWaitOver))
        Show();
    m_sawArrival = true;
}

void CVelkarnDlg::OnKeyboardRemoved() {
    m_devicePresent = false;
    m_session->KeyboardRemoved();
    SendWindowMessage(this, kMsgCloseChildren, 0, 0);
}

void CVelkarnDlg::OnKeyboardArrived() {
    SendWindowMessage(this, kMsgProf, kTagProf, 0);
}

void CVelkarnDlg::OnBankToggled(int bank) {
    SendWindowMessage(this, kMsgLed, kTagLed, 0);
    m_view->OnBankToggled(bank);
}

void CVelkarnDlg::StartLightingRefresh() {
    m_timers->Start(kTimerLightingReread, 0);
}

void CVelkarnDlg::ShowMessage(const std::string& text) {
    m_prompts->Ok(text);
}

PresenceSink& CVelkarnDlg::PresenceSinkFor() {
    return *m_presence;
}

void CVelkarnDlg::CloseChildDialogs() {
    m_frame->CloseAbout();
    m_dialogs.CloseAll();
}

void CVelkarnDlg::OnTimer(int id) {
    for (MainPanel* panel : m_panels) {
        if (panel->OnTimer(id))
            return;
    }
}

void CVelkarnDlg::OnCommand(int id) {
    for (MainPanel* panel : m_panels) {
        if (panel->OnCommand(id))
            return;
    }
}

void CVelkarnDlg::OnOK() {
    m_profileBar->Apply([this] { HideWindow(); });
}

void CVelkarnDlg::OnCancel() {
    HideWindow();
}

void CVelkarnDlg::Show() {
    if (!m_devicePresent) {
        Trace("no keyboard prompt");
        m_prompts->Warning(Text("MAIN_NO_DEVICE_PROMPT"));
        return;
    }
    const bool wasVisible = isVisible() && !isMinimized();
    if (!isVisible() && (windowFlags() & Qt::Tool))
        setWindowFlags((windowFlags() & ~Qt::Tool) | Qt::Window);
    if (isMinimized())
        showNormal();
    else
        show();
    RaiseAndActivate(this, std::exchange(m_activationToken, std::string()));
    if (!wasVisible)
        Trace("window shown");
}

void CVelkarnDlg::TakeActivationToken(std::string token) {
    // From another process: only a token's characters are passed on to Qt.
    m_activationToken = PlausibleActivationToken(token) ? std::move(token) : std::string();
}

void CVelkarnDlg::HideWindow() {
    if (!isVisible())
        return;
    if (!TrayAvailable()) {
        // Nowhere to come back from: keep the window in the task bar.
        if (!isMinimized()) {
            showMinimized();
            Trace("window minimised");
        }
        return;
    }
    hide();
    setWindowFlags(windowFlags() | Qt::Tool);
    Trace("window hidden");
}

void CVelkarnDlg::Exit() {
    if (m_exiting)
        return;
    m_exiting = true;
    RunExitSequence();
}

void CVelkarnDlg::RunExitSequence() {
    Trace("exit");
    // Threads waiting for the UI (a presence worker, the socket's thread
    // that delivered "KILL") are released first: none may wait on a window
    // that is going away.
    m_ui->Shutdown();
    m_timers->KillAll();
    m_system->RunExit();
    // Exit from inside a message box, a file dialog or a menu: their loops
    // would return into code that goes on with the store just freed, and the
    // outer loop only ends after the user answers. Everything the exit steps
    // release is released; end the process here.
    if (m_loop && QThread::currentThread()->loopLevel() > 1) {
        Trace("exit done");
        std::fflush(nullptr);
        ::_exit(0);
    }
    CBaseDialog::OnCancel();
    if (m_loop)
        m_loop->exit(0);
    Trace("exit done");
}

void CVelkarnDlg::OpenHelp() {
    m_frame->OpenHelp();
}

void CVelkarnDlg::ShowAbout() {
    m_frame->ShowAbout();
}

void CVelkarnDlg::Localise(int languageIndex) {
    m_controls->Localise(languageIndex);
    for (MainPanel* panel : m_panels)
        panel->Localise(languageIndex);
    setWindowTitle(Q(LoadText("MAIN_CAPTION", languageIndex)));
}

void CVelkarnDlg::keyPressEvent(QKeyEvent* e) {
    // The main window never applies or hides from the keyboard.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        e->accept();
        return;
    case Qt::Key_F1:
        OpenHelp();
        return;
    default:
        CBaseDialog::keyPressEvent(e);
    }
}

void CVelkarnDlg::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    CBaseDialog::keyReleaseEvent(e);
}

void CVelkarnDlg::closeEvent(QCloseEvent* e) {
    // A close from the window manager hides, as Cancel does; Exit is the
    // only way out.
    if (!m_exiting) {
        e->ignore();
        OnCancel();
        return;
    }
    CBaseDialog::closeEvent(e);
}

} // namespace velkarn
