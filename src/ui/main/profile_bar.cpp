#include "ui/main/profile_bar.h"

#include "app/localisation.h"
#include "device/commands.h"
#include "skin/png_button.h"
#include "store/profile_file.h"
#include "ui/logic/main_messages.h"
#include "ui/logic/profile_menu.h"
#include "ui/main/control_set.h"

#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace velkarn {

namespace {

constexpr int kProfileButtons[] = {cmd::kProfile1, cmd::kProfile2, cmd::kProfile3};

} // namespace

ProfileBar::ProfileBar(QWidget* window, ProfileStore& store, Prompts& prompts,
                       std::function<ProfileManager&()> profiles, std::function<UpdateDialog&()> update)
    : QObject(window), m_window(window), m_store(store), m_prompts(prompts), m_profiles(std::move(profiles)),
      m_update(std::move(update)) {}

void ProfileBar::Skin(ControlSet& controls) {
    m_controls = &controls;
    controls.Create(PanelId::kProfiles, [this](int id) { OnCommand(id); });
    // The profile menu is shown from a hidden button as well (another
    // program may press it).
    auto* menu = new CPngButton(m_window);
    menu->hide();
    connect(menu, &QAbstractButton::clicked, this, [this] { OnCommand(cmd::kDynamicMenu); });
    controls.Register(cmd::kDynamicMenu, menu);
    SetApplyPending(false);
}

bool ProfileBar::OnCommand(int id) {
    if (id >= cmd::kProfileMenuFirst && id <= cmd::kProfileMenuLast) {
        m_profiles().SelectFromMenu(id - (cmd::kProfileMenuFirst + 1));
        return true;
    }
    switch (id) {
    case cmd::kApply:
        Apply();
        return true;
    case cmd::kProfiles:
        m_profiles().Run();
        return true;
    case cmd::kDynamicMenu:
        m_profiles().ShowMenu();
        return true;
    case cmd::kButtonMenu:
        ShowButtonMenu();
        return true;
    case cmd::kImport:
        ImportProfileFile(m_store, m_prompts);
        return true;
    case cmd::kExport:
        ExportProfileFile(m_store, m_prompts);
        return true;
    case cmd::kUpdate:
        m_update().Run();
        return true;
    case cmd::kProfile1:
    case cmd::kProfile2:
    case cmd::kProfile3:
        // Switching comes with the profile controls; until then a click
        // shows which profile the keyboard has active.
        RefreshProfileButtons();
        return true;
    case cmd::kDefault:
        return true;
    default:
        return false;
    }
}

void ProfileBar::Localise(int languageIndex) {
    CPngButton* button = m_controls ? m_controls->Button(cmd::kProfiles) : nullptr;
    if (!button)
        return;
    const std::array<std::string, 3> names = {LoadText("PROFILE_1", languageIndex),
                                              LoadText("PROFILE_2", languageIndex),
                                              LoadText("PROFILE_3", languageIndex)};
    const std::string checked = CheckedText(ProfileMenuItems(
        m_store.Port().ActiveProfileCache(), LoadText("DEFAULT_PROFILE_NAME", languageIndex), names));
    button->setText(QString::fromStdString(checked));
    button->SetTooltipText(QString::fromStdString(LoadText("PROFILE_TIP", languageIndex) + checked), true);
}

void ProfileBar::ShowButtonMenu() {
    QMenu menu(m_window);
    menu.addAction(QString::fromStdString(Text("MENU_1")), this, [this] { OnCommand(cmd::kImport); });
    menu.addAction(QString::fromStdString(Text("MENU_2")), this, [this] { OnCommand(cmd::kExport); });
    menu.exec(QCursor::pos());
}

void ProfileBar::SetApplyPending(bool pending) {
    m_applyPending = pending;
    if (CPngButton* apply = m_controls ? m_controls->Button(cmd::kApply) : nullptr)
        apply->setEnabled(pending);
}

void ProfileBar::Apply() {
    if (!m_applyPending)
        return;
    if (ApplyStoreToKeyboard(m_store, m_prompts))
        SetApplyPending(false);
}

void ProfileBar::RefreshProfileButtons() {
    const int active = m_store.Port().ActiveProfileCache();
    if (active >= 0 && active < kOnboardProfileCount) {
        m_store.SetSelectedProfile(active);
        for (int p = 0; p < kOnboardProfileCount; ++p) {
            if (CPngButton* button = m_controls ? m_controls->Button(kProfileButtons[p]) : nullptr)
                button->SetExtra(p == active, true);
        }
    }
    Localise(GetLanguageIndex());
}

} // namespace velkarn
