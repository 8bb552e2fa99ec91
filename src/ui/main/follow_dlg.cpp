/*
 * Edits a copy of the follow rules in a dialog. The constructor builds the controls from the rules
 * it is given. AddRule and RemoveSelected change m_rules and rebuild the list through ShowRules.
 * accept copies the default profile and the on switch into m_rules and hands them to the save
 * callback. OK closes the dialog only after a successful save, or when there is no callback; a
 * failed save shows an error and leaves the dialog open with the edits kept.
 */
#include "ui/main/follow_dlg.h"

#include "app/localisation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velkarn {
namespace {

QString T(const char* key) {
    return QString::fromStdString(Text(key));
}

} // namespace

// Any value other than 1 or 2, negatives included, reads as the first profile.
QString FollowProfileName(int profile) {
    return T(profile == 1 ? "PROFILE_2" : profile == 2 ? "PROFILE_3" : "PROFILE_1");
}

CFollowDlg::CFollowDlg(FollowRules rules, std::vector<std::string> runningPrograms,
                       std::function<bool(const FollowRules&)> save, Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_rules(std::move(rules)), m_save(std::move(save)), m_prompts(prompts) {
    setWindowTitle(T("FOLLOW_CAPTION"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    layout->setSpacing(8);
    auto* intro = new QLabel(T("FOLLOW_INTRO"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_list = new QListWidget(this);
    m_list->setObjectName("rules");
    layout->addWidget(m_list);

    layout->addWidget(new QLabel(T("FOLLOW_PROGRAM"), this));
    auto* row = new QHBoxLayout;
    m_program = new QComboBox(this);
    m_program->setObjectName("program");
    // Editable with NoInsert: a typed name is read from currentText but never added to the list of
    // running programs.
    m_program->setEditable(true);
    m_program->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& name : runningPrograms)
        m_program->addItem(QString::fromStdString(name));
    // Starts empty instead of showing the first running program, so nothing is added unless the
    // user picks or types a name.
    m_program->setCurrentText({});
    m_program->setMinimumContentsLength(18);
    row->addWidget(m_program, 1);
    m_profile = new QComboBox(this);
    m_profile->setObjectName("profile");
    for (int p = 0; p < 3; ++p)
        m_profile->addItem(FollowProfileName(p));
    row->addWidget(m_profile);
    auto* add = new QPushButton(T("FOLLOW_ADD"), this);
    add->setObjectName("add");
    connect(add, &QPushButton::clicked, this, [this] { AddRule(); });
    row->addWidget(add);
    auto* remove = new QPushButton(T("FOLLOW_REMOVE"), this);
    remove->setObjectName("remove");
    connect(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    row->addWidget(remove);
    layout->addLayout(row);

    auto* defaults = new QHBoxLayout;
    defaults->addWidget(new QLabel(T("FOLLOW_DEFAULT"), this));
    m_default = new QComboBox(this);
    m_default->setObjectName("default");
    m_default->addItem(T("FOLLOW_LEAVE"));
    for (int p = 0; p < 3; ++p)
        m_default->addItem(FollowProfileName(p));
    // Index 0 is the leave entry, so profile p sits at p + 1; a default profile of 1 selects index
    // 2.
    m_default->setCurrentIndex(m_rules.defaultProfile ? *m_rules.defaultProfile + 1 : 0);
    defaults->addWidget(m_default, 1);
    layout->addLayout(defaults);

    m_enabled = new QCheckBox(T("FOLLOW_ON"), this);
    m_enabled->setObjectName("enabled");
    m_enabled->setChecked(m_rules.enabled);
    layout->addWidget(m_enabled);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(T("PROFILE_OK"), this);
    ok->setObjectName("ok");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    auto* cancel = new QPushButton(T("PROFILE_CANCLE"), this);
    cancel->setObjectName("cancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    ShowRules();
}

// Rows follow the order of m_rules.programs, which RemoveSelected relies on to map a row back to
// its rule.
void CFollowDlg::ShowRules() {
    m_list->clear();
    for (const FollowRule& rule : m_rules.programs)
        m_list->addItem(QString::fromStdString(rule.program) + QStringLiteral("  \u2192  ") +
                        FollowProfileName(rule.profile));
}

void CFollowDlg::AddRule() {
    const std::string program = m_program->currentText().trimmed().toStdString();
    if (program.empty())
        return;
    // The profile box holds profiles 0..2 in index order, so the index is the profile.
    const int profile = m_profile->currentIndex();
    // One rule a program: adding it again changes its profile.
    for (FollowRule& rule : m_rules.programs) {
        // Compared as QString without case, so "Steam" matches a rule for "steam"; the stored rule
        // keeps its first spelling.
        if (QString::fromStdString(rule.program)
                .compare(QString::fromStdString(program), Qt::CaseInsensitive) == 0) {
            rule.profile = profile;
            ShowRules();
            return;
        }
    }
    m_rules.programs.push_back({program, profile});
    // Only a new rule clears the box; updating an existing rule leaves the typed name in place.
    m_program->setCurrentText({});
    ShowRules();
}

void CFollowDlg::RemoveSelected() {
    // currentRow is -1 when nothing is selected; the range check also covers a list out of step
    // with the rules.
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_rules.programs.size()))
        return;
    m_rules.programs.erase(m_rules.programs.begin() + row);
    ShowRules();
}

void CFollowDlg::accept() {
    // A name typed but not added yet is what the user meant to add.
    if (!m_program->currentText().trimmed().isEmpty())
        AddRule();
    const int chosen = m_default->currentIndex();
    // Reverses the constructor's mapping: index 0 clears the default, and index 3 gives profile 2.
    m_rules.defaultProfile = chosen > 0 ? std::optional<int>(chosen - 1) : std::nullopt;
    m_rules.enabled = m_enabled->isChecked();
    // On a failed save m_rules keeps the edits and the dialog stays open, so the user can try OK
    // again or cancel.
    if (m_save && !m_save(m_rules)) {
        m_prompts.Error(Text("FOLLOW_SAVE_ERROR"), Text("FOLLOW_CAPTION"));
        return;
    }
    QDialog::accept();
}

} // namespace velkarn
