#include "ui/main/frame_panel.h"

#include "app/localisation.h"
#include "app/path_table.h"
#include "platform/safe_format.h"
#include "skin/png_button.h"
#include "skin/skin_style.h"
#include "ui/logic/main_controls.h"
#include "ui/logic/main_messages.h"
#include "ui/logic/window_rules.h"
#include "ui/main/about_dlg.h"
#include "ui/main/control_set.h"
#include "ui/main/velkarn_dlg.h"

#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QLabel>

namespace velkarn {

namespace {

// Fixed pages behind the three web buttons of the bottom bar.
constexpr const char* kWebPages[] = {
    "https://velkarn.example/",
    "https://velkarn.example/community",
    "https://velkarn.example/news",
};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// How strongly a control that never acts shows: enough to see the skin's
// picture, too faint to pass for a button.
constexpr double kInactiveOpacity = 0.3;

} // namespace

FramePanel::FramePanel(CVelkarnDlg& window, Prompts* prompts, std::function<bool(const QUrl&)> openUrl)
    : QObject(&window), m_window(window), m_prompts(prompts), m_openUrl(std::move(openUrl)) {}

void FramePanel::Skin(const std::string& ini, ControlSet& controls, const StatePicture& arrow) {
    CVelkarnDlg* window = &m_window;
    controls.Create(PanelId::kWindow, [window](int id) { window->OnCommand(id); });
    if (CPngButton* link = controls.Button(cmd::kLink))
        link->SetTooltipText(Q(m_window.LinkAddress()), true);
    auto* version = new QLabel(window);
    PlaceControl(version, ini, "BUTTONINFO", "ORLEQA_VER");
    version->setStyleSheet("color: #8b93a1; background: transparent;");
    version->setFont(SkinFont(QStringLiteral("Verdana Unicode MS"), 8));
    version->setText(QStringLiteral("v%1").arg(QStringLiteral(VELKARN_VERSION)));
    // The arrows show their looks from one picture and never act: drawn
    // faint, so they do not invite a click that does nothing.
    for (auto [id, key] : {std::pair{1132, "LEFT_ARROW"}, std::pair{1133, "RIGHT_ARROW"}}) {
        auto* button = new CPngButton(window);
        PlaceImageButtonAt(button, ini, "BUTTONINFO", key, "BUTTONINFO2", key, arrow);
        button->setEnabled(false);
        auto* faint = new QGraphicsOpacityEffect(button);
        faint->setOpacity(kInactiveOpacity);
        button->setGraphicsEffect(faint);
    }
    // The keyboard test command, for another program of the keyboard.
    auto* test = new CPngButton(window);
    test->hide();
    connect(test, &QAbstractButton::clicked, window, [window] { window->OnCommand(cmd::kTest); });
    controls.Register(cmd::kTest, test);
}

bool FramePanel::OnCommand(int id) {
    switch (id) {
    case cmd::kOk:
        m_window.OnOK();
        return true;
    case cmd::kCancel:
        m_window.OnCancel();
        return true;
    case cmd::kHelp:
        OpenHelp();
        return true;
    case cmd::kMinimize:
        m_window.showMinimized();
        return true;
    case cmd::kClose:
    case cmd::kTrayExit:
    case cmd::kExit:
        m_window.Exit();
        return true;
    case cmd::kLink:
        OpenLink(m_window.LinkAddress());
        return true;
    case cmd::kWebLink1:
    case cmd::kWebLink2:
    case cmd::kWebLink3:
        OpenLink(kWebPages[id - cmd::kWebLink1]);
        return true;
    case cmd::kTrayOpen:
        m_window.Show();
        return true;
    case cmd::kTrayAbout:
        ShowAbout();
        return true;
    case cmd::kTest:
        m_window.TheSession().SendTestCommand();
        return true;
    default:
        return false;
    }
}

void FramePanel::Localise(int languageIndex) {
    if (m_about)
        m_about->Localise(languageIndex);
}

void FramePanel::OpenHelp() {
    const std::string page = AppPaths().helpDirectory + "index.html";
    // Without a browser launcher (no xdg-open) nothing would show at all:
    // the user is told where the page is, to open it by hand.
    if (!Open(QUrl::fromLocalFile(Q(page))) && m_prompts)
        m_prompts->Ok(FormatString(Text("HELP_NOT_OPENED"), page));
}

void FramePanel::OpenLink(const std::string& address) {
    Open(QUrl(Q(LinkAddress(address))));
}

void FramePanel::ShowAbout() {
    if (!m_about) {
        m_about = new CAboutDlg(m_window.LinkAddress(), m_prompts, [this] { OpenHelp(); });
        connect(m_about, &QObject::destroyed, this, [this] { m_about = nullptr; });
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void FramePanel::CloseAbout() {
    if (m_about)
        m_about->close();
}

bool FramePanel::Open(const QUrl& url) {
    return m_openUrl ? m_openUrl(url) : QDesktopServices::openUrl(url);
}

} // namespace velkarn
