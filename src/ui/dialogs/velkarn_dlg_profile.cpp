/*
 * Runs the profile manager dialog. Run opens it modally, and OnInitDialog builds the skinned
 * buttons and the list on the first opening, then re-localises and refills the list on every
 * opening. Button clicks are routed by control id to the On* handlers. The list's rows and m_rows
 * stay index-aligned: FillList clears both, and each append or delete changes both. Every edit
 * sets the pending flag, which enables Apply; Apply writes the rows as registry values, switches
 * the keyboard to the checked row's target, reloads the store and has the host rebuild its profile
 * menu.
 */
#include "ui/dialogs/velkarn_dlg_profile.h"

#include "app/localisation.h"
#include "app/path_table.h"
#include "app/settings_key.h"
#include "skin/png_button.h"
#include "skin/report_ctrl.h"
#include "store/profile_file.h"
#include "ui/logic/profile_switch.h"

#include <QFile>
#include <QKeyEvent>

namespace velkarn {

namespace {

// The skin ini section under which every control's placement key is looked up.
constexpr const char* kSection = "BUTTONINFO";
// Caption font size handed to SetTextStyle for every button.
constexpr int kCaptionSize = 10;

// One button: its control id, the skin key that places it, and the language key of its caption.
struct ButtonRow {
    int id;
    const char* skinKey;
    const char* captionKey;
};

// Declaration order of the dialog's buttons.
constexpr ButtonRow kButtons[] = {
    {CVelkarn_DlgProfile::kIdOk, "CONTROL_OK", "PROFILE_OK"},
    {CVelkarn_DlgProfile::kIdCancel, "CONTROL_CANCEL", "PROFILE_CANCLE"},
    {CVelkarn_DlgProfile::kIdAdd, "FUNC_ADD", "PROFILE_ADD"},
    {CVelkarn_DlgProfile::kIdLoad, "FUNC_LOAD", "PROFILE_LOAD"},
    {CVelkarn_DlgProfile::kIdDelete, "FUNC_DELETE", "PROFILE_DELETE"},
    {CVelkarn_DlgProfile::kIdApply, "CONTROL2_APPLY", "PROFILE_APPLY"},
};

// The list's columns. A language file without the heading keys shows the
// headings the list always had.
struct ColumnRow {
    const char* key;
    const char* fallback;
    int width;
};
// Each column gets the width given here on creation; its heading text is set later by Localise.
constexpr ColumnRow kColumns[] = {
    {"PROFILE_LIST_ACTIVE", "\u6fc0\u6d3b", 60},
    {"PROFILE_LIST_NAME", "\u540d\u79f0", 120},
    {"PROFILE_LIST_PATH", "\u8def\u5f84", 230},
};

// Offers .fwc files first, then all files, as pipe-separated label and pattern pairs closed by a
// double bar.
constexpr const char* kFilter = "(*.fwc)|*.fwc|(*.*)|*.*||";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The skin file and folder come from AppPaths. Controls are not made here but on the first
// OnInitDialog.
CVelkarn_DlgProfile::CVelkarn_DlgProfile(QWidget* parent, ProfileStore& store, Prompts& prompts)
    : CBaseDialog(parent, AppPaths().profileSkinFile, AppPaths().profileSkinDirectory), m_store(store),
      m_prompts(prompts) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
}

CVelkarn_DlgProfile::~CVelkarn_DlgProfile() = default;

// A call while the dialog is already open, or after a failed init, does nothing. exec blocks until
// OK or Cancel ends the dialog.
void CVelkarn_DlgProfile::Run() {
    if (IsOpen() || !OnInitDialog())
        return;
    exec();
}

bool CVelkarn_DlgProfile::OnInitDialog() {
    if (!CBaseDialog::OnInitDialog())
        return false;
    // From here IsOpen reports true until OnOK or OnCancel lowers the count again.
    ++m_openCount;
    // Controls are made only once; later openings reuse them.
    if (!m_list)
        MakeControls();
    Localise();
    FillList();
    setWindowTitle(Q(Text("PROFILE_TIP")));
    return true;
}

void CVelkarn_DlgProfile::MakeControls() {
    const std::string& ini = IniPath();
    const std::string folder = SkinFolder();
    // A picture that is missing or unreadable leaves that look empty. A
    // disabled button has a dimmed look of its own: with the pressed look a
    // disabled Apply read as active.
    const std::string disabled =
        QFile::exists(Q(folder + "Profile_disable.jpg")) ? "Profile_disable.jpg" : "Profile_down.jpg";
    const std::array<std::string, 4> files = {folder + "Profile_normal.jpg", folder + "Profile_over.jpg",
                                              folder + "Profile_down.jpg", folder + disabled};
    // The four looks come in the order of files: p[0] normal, p[1] over, p[2] down, p[3] disabled.
    const StatePictureSet& set = SharedStatePictures("Profile", size(), files);
    const auto& p = set.pictures;
    for (const ButtonRow& row : kButtons) {
        auto* button = new CPngButton(this);
        // The object name is the numeric control id, so each control can be found by its id.
        button->setObjectName(QString::number(row.id));
        button->setFocusPolicy(Qt::NoFocus);
        PlaceImageButton(button, ini, kSection, row.skinKey, p[0], p[1], p[2], p[3], p[1]);
        button->SetTextStyle(true, kCaptionSize, "Arial Unicode MS", QColor(0xE6, 0xE9, 0xEF), Qt::white,
                             QColor(0xFF, 0xD2, 0x7A), QColor(0x6B, 0x70, 0x7A), QColor(0xFF, 0xB3, 0x47));
        const int id = row.id;
        // The id is captured by value and dispatched through the switch; an id with no case does
        // nothing.
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            switch (id) {
            case kIdOk:
                OnOK();
                break;
            case kIdCancel:
                OnCancel();
                break;
            case kIdAdd:
                OnAdd();
                break;
            case kIdLoad:
                OnLoad();
                break;
            case kIdDelete:
                OnDelete();
                break;
            case kIdApply:
                OnApply();
                break;
            default:
                break;
            }
        });
        // Button() looks buttons up by id in this map.
        m_buttons[id] = button;
    }

    m_list = new CReportCtrl(this);
    m_list->setObjectName(QString::number(kIdList));
    for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column)
        m_list->InsertColumn(column, QString(), kColumns[column].width);
    m_list->SetGridLines(true);
    m_list->SetCheckboxStyle(kCheckSingle);
    m_list->SetHeaderClickable(false);
    // Checking a different row is an edit, so it enables Apply.
    m_list->onCheckChanged = [this](CReportCtrl*, int) { SetPending(true); };
    PlaceControl(m_list, ini, kSection, "PROGRAM_LIST");
}

// Captions always come from Text. Headings go through TextOr, so a missing key shows the fallback.
void CVelkarn_DlgProfile::Localise() {
    for (const ButtonRow& row : kButtons) {
        if (CPngButton* button = Button(row.id))
            button->setText(Q(Text(row.captionKey)));
    }
    if (m_list)
        for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column)
            m_list->headerItem()->setText(column, Q(TextOr(kColumns[column].key, kColumns[column].fallback)));
}

// Returns null for an id that has no button, including every id before MakeControls has run.
CPngButton* CVelkarn_DlgProfile::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Rebuilds the list from the stored state. The onboard rows get the three localised names, and the
// active profile's row is checked. Pending is cleared because the list now matches what is stored.
void CVelkarn_DlgProfile::FillList() {
    m_list->DeleteItems(kRsAny);
    m_rows.clear();
    const std::array<std::string, 3> names = {Text("PROFILE_1"), Text("PROFILE_2"), Text("PROFILE_3")};
    for (const ProfileRow& row : OnboardRows(names, ProfileStoreFilePath()))
        AppendRow(row);
    const int active = m_store.Port().ActiveProfileCache();
    // An active cache of -1, or one past the onboard rows, leaves no row checked.
    if (active >= 0 && active < kOnboardRowCount)
        m_list->SetItemStates(active, kRsChecked);
    SetPending(false);
}

void CVelkarn_DlgProfile::AppendRow(const ProfileRow& row) {
    // Column 0 stays empty because it carries the check box under the active heading; the name
    // goes in column 1 and the path in column 2.
    const int index = m_list->InsertItem(m_list->GetItemCount(), QString());
    m_list->SetItemText(index, 1, Q(row.name));
    m_list->SetItemText(index, 2, Q(row.folder));
    m_rows.push_back(row);
}

// Apply is enabled exactly when there are unapplied edits.
void CVelkarn_DlgProfile::SetPending(bool pending) {
    m_pending = pending;
    if (CPngButton* apply = Button(kIdApply))
        apply->setEnabled(pending);
}

// Cancelling the file prompt adds nothing and leaves pending as it was.
void CVelkarn_DlgProfile::OnLoad() {
    FileDialogRequest request;
    request.defaultExtension = "fwc";
    request.initialName = DataFolder() + "/*.fwc";
    request.filter = kFilter;
    const auto path = m_prompts.OpenFile(request);
    if (!path)
        return;
    AppendRow(RowForFile(*path));
    SetPending(true);
}

void CVelkarn_DlgProfile::OnAdd() {
    FileDialogRequest request;
    request.defaultExtension = "fwc";
    // The text brings its own separator.
    request.initialName = DataFolder() + Text("PROFILE_NEW");
    request.filter = kFilter;
    request.confirmOverwrite = true;
    const auto path = m_prompts.SaveFile(request);
    if (!path)
        return;
    // A row for a file that could not be written would record a profile
    // that does not exist: say so and add nothing.
    if (m_store.NewBlockFile(*path, 0) != 1) {
        m_prompts.Error(Text("PROFILE_NEW_FAILED"));
        return;
    }
    AppendRow(RowForFile(*path));
    SetPending(true);
}

void CVelkarn_DlgProfile::OnDelete() {
    // With no selection or a row that RowDeletable refuses, nothing changes.
    const int row = m_list->GetFirstItem(kRsSelected);
    if (!RowDeletable(row, static_cast<int>(m_rows.size())))
        return;
    m_list->DeleteItem(row, true);
    // The same index is erased from m_rows so the rows stay aligned with the list.
    m_rows.erase(m_rows.begin() + row);
    SetPending(true);
}

// The registry is written first, then the keyboard is switched, and the store is reloaded from it
// after the switch. The host is told last, so it rebuilds its menu from the new state.
void CVelkarn_DlgProfile::OnApply() {
    for (const auto& [name, value] : ProfileRegistryValues(m_rows))
        WriteProfileString(name, value);
    // The checked row, or whatever GetFirstItem returns when none is checked, is mapped by
    // SwitchTargetOfRow to what the keyboard switches to.
    SwitchActiveProfile(m_store, SwitchTargetOfRow(m_list->GetFirstItem(kRsChecked)));
    ReloadFromKeyboard(m_store, false);
    if (m_host)
        m_host->RebuildProfileMenu();
    SetPending(false);
}

void CVelkarn_DlgProfile::OnOK() {
    // OK always applies, even when nothing is pending.
    OnApply();
    // The guard keeps the count from going below zero.
    if (m_openCount > 0)
        --m_openCount;
    SetPending(false);
    CBaseDialog::OnOK();
}

void CVelkarn_DlgProfile::OnCancel() {
    if (m_openCount > 0)
        --m_openCount;
    SetPending(false);
    CBaseDialog::OnCancel();
}

// Ignored while the dialog is closed, because the next opening refills the list anyway. An index
// outside the list checks nothing but still clears pending.
void CVelkarn_DlgProfile::ProfileSwitched(int index) {
    if (!IsOpen())
        return;
    if (index >= 0 && index < m_list->GetItemCount())
        m_list->SetItemStates(index, kRsChecked);
    SetPending(false);
}

// Closing goes through OnCancel, so unapplied edits are dropped.
void CVelkarn_DlgProfile::CloseIfOpen() {
    if (IsOpen())
        OnCancel();
}

// F1 is consumed even when there is no host to show help; every other key goes to the base dialog.
void CVelkarn_DlgProfile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        if (m_host)
            m_host->OpenHelp();
        return;
    }
    CBaseDialog::keyPressEvent(event);
}

} // namespace velkarn
