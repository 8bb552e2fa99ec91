// CVelkarn_DlgProfile: the profile manager, opened modally by the main
// window's profile button. It lists the three onboard profiles and any
// profile files the user added (Load, Add, Delete), lets one row be checked,
// and on Apply records the list in the registry file ("PROFILE00" = the row
// count, "PROFILE01".. = each row's file), switches the keyboard to the
// checked onboard profile and reloads the store from the keyboard.
//
// Skin: "Skins/Profile.ini" with the pictures Profile_normal/over/down.jpg
// ("down" also for disabled buttons), decoded once per process. The rules
// that need no widget are in ui/logic/profile_list.h and profile_switch.h.
//
// Thread safety: UI thread only.
#pragma once

#include "app/prompts.h"
#include "skin/base_dialog.h"
#include "store/profile_store.h"
#include "ui/logic/dialog_ports.h"
#include "ui/logic/profile_list.h"

#include <map>
#include <vector>

namespace velkarn {

class CPngButton;
class CReportCtrl;

class CVelkarn_DlgProfile final : public CBaseDialog, public ProfileManager {
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdLoad = 1008;
    static constexpr int kIdAdd = 1010;
    static constexpr int kIdDelete = 1011;
    static constexpr int kIdApply = 1012;
    static constexpr int kIdList = 1007;

    CVelkarn_DlgProfile(QWidget* parent, ProfileStore& store, Prompts& prompts);
    ~CVelkarn_DlgProfile() override;

    // ProfileManager.
    void Run() override;
    bool IsOpen() const override { return m_openCount > 0; }
    bool Pending() const override { return m_pending; }
    void ProfileSwitched(int index) override;
    void CloseIfOpen() override;
    void SetHost(ProfileManagerHost* host) override { m_host = host; }

    // Skin, controls (made once) and the list, each time the dialog opens.
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnLoad();
    void OnAdd();
    void OnDelete();
    void OnApply();

    CReportCtrl* List() const { return m_list; }
    CPngButton* Button(int id) const;
    const std::vector<ProfileRow>& Rows() const { return m_rows; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MakeControls();
    void Localise();
    void FillList();
    void AppendRow(const ProfileRow& row);
    void SetPending(bool pending);

    ProfileStore& m_store;
    Prompts& m_prompts;
    ProfileManagerHost* m_host = nullptr;
    CReportCtrl* m_list = nullptr;
    std::map<int, CPngButton*> m_buttons;
    std::vector<ProfileRow> m_rows;
    bool m_pending = false;
    int m_openCount = 0;
};

} // namespace velkarn
