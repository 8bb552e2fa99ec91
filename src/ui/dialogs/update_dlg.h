// CVelkarn_DlgUpdate: the firmware update dialog, run modally from the main
// window's command 32780 (the button menu's update item). It shows the
// chosen updater and forwards Open, Update, Cancel update and Backup to
// UpdateRules (ui/logic/update_rules.h), which holds everything they decide.
//
// The object lives as long as the main window; its window exists while it
// is shown. The skin comes from "Skins/UpdateDlg.ini" and the two state
// pictures update_normal.jpg (normal look) and update_over.jpg (every other
// look), loaded on the first opening.
//
// Thread safety: UI thread only.
#pragma once

#include "app/prompts.h"
#include "session/session.h"
#include "skin/base_dialog.h"
#include "store/profile_store.h"
#include "ui/logic/dialog_ports.h"
#include "ui/logic/update_rules.h"

#include <map>
#include <memory>

class QComboBox;
class QLabel;

namespace velkarn {

class CPngButton;

// Control ids of the dialog.
namespace update_ctl {
constexpr int kCombo = 1178; // placed, never shown
constexpr int kPathLabel = 1179;
constexpr int kDescription = 1183;
constexpr int kCancelUpdate = 1180;
constexpr int kUpdate = 1147;
constexpr int kOpen = 1181;
constexpr int kBackup = 1182;
} // namespace update_ctl

// The real system behind the dialog: the keyboard through the session (no
// session: no keyboard), programs started detached.
class SystemUpdateActions final : public UpdateSystem {
public:
    explicit SystemUpdateActions(Session* session) : m_session(session) {}
    int32_t EnterBootLoader() override;
    bool StartProgram(const std::string& path, const std::string& folder) override;

private:
    Session* m_session;
};

class CVelkarn_DlgUpdate final : public CBaseDialog, public UpdateDialog {
    Q_OBJECT
public:
    // Null prompts: Qt message boxes and file dialogs over this dialog. Null
    // system: SystemUpdateActions over session.
    CVelkarn_DlgUpdate(ProfileStore& store, QWidget* parent, Prompts* prompts = nullptr,
                       UpdateSystem* system = nullptr, Session* session = nullptr);
    ~CVelkarn_DlgUpdate() override;

    // UpdateDialog: shows the dialog modally and returns when it closes.
    void Run() override;
    void CloseIfOpen() override;

    bool OnInitDialog() override;
    void OnCommand(int id);

    bool SkinLoaded() const { return m_skinLoaded; }
    QLabel* PathLabel() const { return m_pathLabel; }
    QLabel* Description() const { return m_description; }
    CPngButton* Button(int id) const;

private:
    void Localise();
    void ShowPath();

    std::unique_ptr<Prompts> m_ownPrompts;
    std::unique_ptr<UpdateSystem> m_ownSystem;
    UpdateRules m_rules;
    QLabel* m_description = nullptr;
    QLabel* m_pathLabel = nullptr;
    std::map<int, CPngButton*> m_buttons;
    QComboBox* m_combo = nullptr;
    bool m_skinLoaded = false;
};

} // namespace velkarn
