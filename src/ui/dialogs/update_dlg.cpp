/*
 * Builds and runs the firmware update dialog. The constructor creates the description, the path
 * label, a hidden combo box and four image buttons, stores the buttons in m_buttons by control id,
 * and sends every click to OnCommand. Run calls OnInitDialog before each modal exec: it loads the
 * shared state pictures and places the controls from the skin file, and a picture that fails to
 * load keeps the dialog from opening. OnCommand hands each button to the update rules and then
 * refreshes the shown updater path. SystemUpdateActions gives the rules the session's boot loader
 * call and a detached program start.
 */
#include "ui/dialogs/update_dlg.h"

#include "app/localisation.h"
#include "app/path_table.h"
#include "skin/png_button.h"
#include "skin/prompts.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>

namespace velkarn {

namespace {

constexpr const char* kSection = "BUTTONINFO";
constexpr const char* kCaptionFont = "Arial Unicode MS";
constexpr int kCaptionSize = 10;

const QColor kCaptionNormal(0xE6, 0xE9, 0xEF);
const QColor kCaptionOver(0xFF, 0xFF, 0xFF);
const QColor kCaptionDown(0xFF, 0xD2, 0x7A);
const QColor kCaptionDisabled(0x6B, 0x70, 0x7A);

// The buttons in creation order, with their skin keys and captions.
struct UpdateButton {
    int id;
    const char* skinKey;
    UpdateText caption;
};
// The order here is the order the buttons are created, captioned and placed in.
constexpr UpdateButton kButtons[] = {
    {update_ctl::kCancelUpdate, "CONTROL_CUPButton", kUpdateCancelUpdateButton},
    {update_ctl::kUpdate, "CONTROL_UPButton", kUpdateUpdateButton},
    {update_ctl::kOpen, "CONTROL_OPENButton", kUpdateOpenButton},
    {update_ctl::kBackup, "CONTROL_BACKUPButton", kUpdateBackupButton},
};

} // namespace

int32_t SystemUpdateActions::EnterBootLoader() {
    // With no session this returns 0 and makes no keyboard call.
    return m_session ? m_session->EnterBootLoader() : 0;
}

bool SystemUpdateActions::StartProgram(const std::string& path, const std::string& folder) {
    // Passes no arguments and uses folder as the working directory. The result only says whether
    // the process launched, not how it ends.
    return QProcess::startDetached(QString::fromStdString(path), {}, QString::fromStdString(folder));
}

// m_ownPrompts and m_ownSystem are declared before m_rules, so they are built first. That order
// lets m_rules bind to the owned fallback when the caller passes null.
CVelkarn_DlgUpdate::CVelkarn_DlgUpdate(ProfileStore& store, QWidget* parent, Prompts* prompts,
                                       UpdateSystem* system, Session* session)
    : CBaseDialog(parent, AppPaths().updateSkinFile, AppPaths().updateSkinDirectory),
      m_ownPrompts(prompts ? nullptr : std::make_unique<QtPrompts>(this)),
      m_ownSystem(system ? nullptr : std::make_unique<SystemUpdateActions>(session)),
      m_rules(ChosenUpdaterPath(), store, prompts ? *prompts : *m_ownPrompts, system ? *system : *m_ownSystem,
              AppPaths().package) {
    // A first-time user sees what the dialog does and what to pick before any button.
    m_description = new QLabel(this);
    m_description->setObjectName(QString::number(update_ctl::kDescription));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_description->setStyleSheet("color: #e6e9ef; background: transparent;");
    m_pathLabel = new QLabel(this);
    m_pathLabel->setObjectName(QString::number(update_ctl::kPathLabel));
    m_pathLabel->setStyleSheet("color: #c9ced8; background: transparent;");
    m_pathLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    for (const UpdateButton& b : kButtons) {
        auto* button = new CPngButton(this);
        button->setObjectName(QString::number(b.id));
        button->setFocusPolicy(Qt::NoFocus);
        button->SetTextStyle(true, kCaptionSize, kCaptionFont, kCaptionNormal, kCaptionOver, kCaptionDown,
                             kCaptionDisabled, kCaptionOver);
        // The id is captured by value, so each button reports its own command.
        connect(button, &QAbstractButton::clicked, this, [this, id = b.id] { OnCommand(id); });
        m_buttons[b.id] = button;
    }
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QString::number(update_ctl::kCombo));
    m_combo->hide();
    // Called here so captions exist before any skin is loaded; OnInitDialog localises again at
    // each opening.
    Localise();
}

CVelkarn_DlgUpdate::~CVelkarn_DlgUpdate() = default;

bool CVelkarn_DlgUpdate::OnInitDialog() {
    if (!CBaseDialog::OnInitDialog())
        return false;
    const std::string skins = SkinFolder();
    const std::string normal = skins + "update_normal.jpg";
    const std::string over = skins + "update_over.jpg";
    const std::array<std::string, 4> files = {normal, over, over, over};
    const StatePictureSet& set = SharedStatePictures("Update", size(), files);
    // undecoded holds the index of a picture that failed, or a negative value when all decoded.
    // For example, 1 names update_over.jpg in the exit message.
    if (set.undecoded >= 0) {
        SkinFatalExit("cannot load the skin picture " + files[static_cast<size_t>(set.undecoded)]);
        return false;
    }
    m_skinLoaded = true;
    // Texts are read again at each opening, so a changed language file shows.
    Localise();
    const auto& p = set.pictures;
    PlaceControl(m_description, IniPath(), kSection, "CONTROL_UPText");
    PlaceControl(m_pathLabel, IniPath(), kSection, "CONTROL_UPStatic");
    PlaceControl(m_combo, IniPath(), kSection, "CONTROL_UPCombox");
    for (const UpdateButton& b : kButtons)
        PlaceImageButton(m_buttons[b.id], IniPath(), kSection, b.skinKey, p[0], p[1], p[2], p[3], p[1]);
    ShowPath();
    return true;
}

void CVelkarn_DlgUpdate::Run() {
    // A second Run while the dialog is open only brings the window forward; it never starts a
    // nested exec.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    if (!OnInitDialog())
        return;
    exec();
}

void CVelkarn_DlgUpdate::CloseIfOpen() {
    if (isVisible())
        OnCancel();
}

void CVelkarn_DlgUpdate::OnCommand(int id) {
    switch (id) {
    case update_ctl::kOpen:
        m_rules.Open();
        ShowPath();
        break;
    case update_ctl::kUpdate: {
        const UpdateOutcome outcome = m_rules.Update();
        ShowPath();
        // Only a started update closes the dialog. Any other outcome leaves it open with the path
        // refreshed.
        if (outcome == UpdateOutcome::kStarted)
            OnCancel();
        break;
    }
    case update_ctl::kCancelUpdate:
        m_rules.CancelUpdate();
        ShowPath();
        OnCancel();
        break;
    case update_ctl::kBackup:
        // Backup neither refreshes the path nor closes the dialog.
        m_rules.Backup();
        break;
    default:
        break;
    }
}

void CVelkarn_DlgUpdate::Localise() {
    setWindowTitle(QString::fromStdString(LoadUpdateText(kUpdateCaption)));
    m_description->setText(QString::fromStdString(TextOr(
        "UPDATE_DESCRIPTION", "Back up your profiles first, then open the update program made for your "
                              "keyboard and click Update.")));
    for (const UpdateButton& b : kButtons)
        m_buttons[b.id]->setText(QString::fromStdString(LoadUpdateText(b.caption)));
}

CPngButton* CVelkarn_DlgUpdate::Button(int id) const {
    auto it = m_buttons.find(id);
    // An id with no button, such as kCombo, gives nullptr.
    return it == m_buttons.end() ? nullptr : it->second;
}

void CVelkarn_DlgUpdate::ShowPath() {
    // A long path keeps its start and its file name; the whole path is the tooltip.
    const QString path = QString::fromStdString(m_rules.ChosenPath());
    // Before layout the label can be 0 or 1 px wide, so 400 px is used as the elide width instead.
    // Eliding to zero width would leave the label empty.
    const int width = m_pathLabel->width() > 1 ? m_pathLabel->width() : 400;
    m_pathLabel->setText(QFontMetrics(m_pathLabel->font()).elidedText(path, Qt::ElideMiddle, width));
    m_pathLabel->setToolTip(path);
    m_pathLabel->update();
}

} // namespace velkarn
