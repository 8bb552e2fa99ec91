// The small dialog where the user ties programs to the keyboard's onboard
// profiles (reached from the button menu and the tray menu): the rules in a
// list, a program to add chosen from the programs running now or typed, the
// profile for every other program, and whether following is on. OK saves
// the rules with the per-user settings and the follower takes them at once.
//
// Thread safety: UI thread only.
#pragma once

#include "app/prompts.h"
#include "session/follow_rules.h"

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;

namespace velkarn {

// "Profile 1".."Profile 3" for profile 0..2, from the language file.
QString FollowProfileName(int profile);

class CFollowDlg : public QDialog {
    Q_OBJECT
public:
    // saved runs after the rules were written (the follower reloads them).
    CFollowDlg(FollowRules rules, std::vector<std::string> runningPrograms,
               std::function<bool(const FollowRules&)> save, Prompts& prompts, QWidget* parent = nullptr);

    const FollowRules& Rules() const { return m_rules; }
    // The controls, for tests.
    QComboBox* ProgramBox() const { return m_program; }
    QComboBox* ProfileBox() const { return m_profile; }
    QComboBox* DefaultBox() const { return m_default; }
    QListWidget* RuleList() const { return m_list; }
    QCheckBox* EnabledBox() const { return m_enabled; }
    void AddRule();
    void RemoveSelected();

    void accept() override;

private:
    void ShowRules();

    FollowRules m_rules;
    std::function<bool(const FollowRules&)> m_save;
    Prompts& m_prompts;
    QComboBox* m_program = nullptr;
    QComboBox* m_profile = nullptr;
    QComboBox* m_default = nullptr;
    QListWidget* m_list = nullptr;
    QCheckBox* m_enabled = nullptr;
};

} // namespace velkarn
