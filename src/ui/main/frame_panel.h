// The frame's own controls as a panel: OK, Cancel, Help, Minimize, Close,
// the link button and the three web buttons, the lock lights, the version
// text, the two arrows and the hidden keyboard test command, and the tray
// items the frame answers itself (Open, About with the about box, Exit).
// Its commands act on the window through the window's public face; help
// and links open through the URL opener the window was given.
//
// Thread safety: UI thread only.
#pragma once

#include "skin/base_dialog.h"
#include "ui/main/main_panel.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <string>

namespace velkarn {

class CAboutDlg;
class CVelkarnDlg;
class ControlSet;
class Prompts;

class FramePanel final : public QObject, public MainPanel {
public:
    // prompts: the about box's; openUrl: null opens pages with the
    // desktop's handler.
    FramePanel(CVelkarnDlg& window, Prompts* prompts, std::function<bool(const QUrl&)> openUrl);

    // The frame's rows of the control table (a click goes to the window's
    // command routing), the link button's tooltip, the version text, the
    // arrows cut from arrow, and the test command's hidden button.
    void Skin(const std::string& ini, ControlSet& controls, const StatePicture& arrow);

    bool OnCommand(int id) override;
    bool OnTimer(int) override { return false; }
    // The about box's texts (the frame's rows come from the table).
    void Localise(int languageIndex) override;

    // The help page beside the program.
    void OpenHelp();
    // address as a web page (a missing scheme reads as http).
    void OpenLink(const std::string& address);
    // One about box: a second request brings the open one forward.
    void ShowAbout();
    void CloseAbout();

private:
    // False when nothing could be started to open the page.
    bool Open(const QUrl& url);

    CVelkarnDlg& m_window;
    Prompts* m_prompts;
    std::function<bool(const QUrl&)> m_openUrl;
    CAboutDlg* m_about = nullptr;
};

} // namespace velkarn
