#include "ui/dialogs/macro_tab.h"

#include "app/localisation.h"
#include "model/macro.h"
#include "platform/utf.h"
#include "skin/base_dialog.h"
#include "ui/dialogs/dialog_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <mutex>

namespace velkarn {

namespace {
constexpr const char* kSection = "BUTTONINFO";
} // namespace

MacroTab::MacroTab(QWidget* dialog, ProfileStore& store) : QObject(dialog), m_dialog(dialog), m_store(store) {
    m_nameLabel = MakeDialogLabel(dialog, 1200);
    m_list = new QComboBox(dialog);
    m_list->setObjectName(QStringLiteral("1126"));
    m_cyclesLabel = MakeDialogLabel(dialog, 1130);
    m_cycles = new QLineEdit(dialog);
    m_cycles->setObjectName(QStringLiteral("1125"));
    m_cycles->setValidator(new QIntValidator(1, 255, m_cycles));
    m_delays = new QCheckBox(dialog);
    m_delays->setObjectName(QStringLiteral("1027"));
    m_delaysLabel = MakeDialogLabel(dialog, 1133);
    for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_cycles, m_delays})
        StyleDialogField(w);
    connect(m_list, &QComboBox::currentIndexChanged, this, [this](int row) { ShowCycles(row); });
    connect(m_delays, &QCheckBox::toggled, this, [](bool on) { WriteDelayMode(on ? 1 : 0); });
    SetVisible(false);
}

void MacroTab::Skin(const std::string& ini) {
    PlaceControl(m_nameLabel, ini, kSection, "MARCO_NAME_SETTING");
    PlaceControl(m_list, ini, kSection, "FUNC_MACRO_LIST");
    PlaceControl(m_cyclesLabel, ini, kSection, "FUNC_MACRO_CYCLES_PROMPT");
    PlaceControl(m_cycles, ini, kSection, "FUNC_MACRO_CYCLES");
    PlaceControl(m_delays, ini, kSection, "FUNC_MACRO_RECORD_DELAY");
    PlaceControl(m_delaysLabel, ini, kSection, "FUNC_MACRO_RECORD_DELAY2");
}

void MacroTab::SetVisible(bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_nameLabel, m_list, m_cyclesLabel, m_cycles, m_delays,
                                                      m_delaysLabel})
        w->setVisible(visible);
}

void MacroTab::LoadMacros() {
    // The setting is written back at once, so a stray stored value is
    // replaced by the one the box shows.
    {
        const QSignalBlocker block(m_delays);
        m_delays->setChecked(SyncDelayMode() == 1);
    }

    const QSignalBlocker block(m_list);
    m_list->clear();
    m_ids.clear();
    m_cycleCounts.clear();
    std::lock_guard lock(m_store.StoreLock());
    for (const MacroRecord& macro : m_store.Macros()) {
        m_ids.push_back(macro.Id());
        m_cycleCounts.push_back(macro.CycleCount());
        m_list->addItem(QString::fromStdString(Utf16ToUtf8(macro.Name())));
    }
    m_list->setCurrentIndex(-1);
    m_cycles->setText(QStringLiteral("1"));
}

void MacroTab::Shown(bool atOpening, uint32_t entryValue) {
    const std::optional<int> row = MacroRowOnShow(m_ids, entryValue, atOpening, !atOpening);
    if (!row)
        return;
    m_list->setCurrentIndex(*row);
    ShowCycles(*row);
}

void MacroTab::ShowCycles(int row) {
    if (row >= 0 && static_cast<size_t>(row) < m_cycleCounts.size())
        m_cycles->setText(QString::number(m_cycleCounts[static_cast<size_t>(row)]));
}

std::optional<MacroChoice> MacroTab::ApplyMacros() {
    if (m_ids.empty())
        return std::nullopt;
    MacroChoice choice;
    const int row = m_list->currentIndex();
    choice.macroId =
        row >= 0 && static_cast<size_t>(row) < m_ids.size() ? m_ids[static_cast<size_t>(row)] : 0;
    choice.cycles = ParseCycleCount(m_cycles->text().toStdString());
    m_cycles->setText(QString::number(choice.cycles));
    return choice;
}

void MacroTab::Close() {
    const QSignalBlocker block(m_list);
    m_list->clear();
    m_ids.clear();
    m_cycleCounts.clear();
}

void MacroTab::Localise(int languageIndex) {
    m_nameLabel->setText(QString::fromStdString(LoadText("MACRO_NAME_SETTING", languageIndex)));
    m_cyclesLabel->setText(QString::fromStdString(LoadText("MACRO_CYCLES", languageIndex)));
    m_delaysLabel->setText(QString::fromStdString(LoadText("RECORD_DELAY", languageIndex)));
}

} // namespace velkarn
