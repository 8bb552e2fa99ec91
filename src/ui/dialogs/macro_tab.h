// The macro tab of the key assignment dialog: its controls live on the
// dialog and are shown only while the tab is. For now it lists the store's
// macros read-only with their cycle count and the record-delays box, and
// gives Apply the chosen macro; the macro editor grows from this class
// behind the same hooks (MacroTabHooks).
//
// Thread safety: UI thread only. The store's macros are read under the store
// lock.
#pragma once

#include "store/profile_store.h"
#include "ui/logic/dialog_ports.h"

#include <QObject>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace velkarn {

class MacroTab final : public QObject, public MacroTabHooks {
    Q_OBJECT
public:
    MacroTab(QWidget* dialog, ProfileStore& store);

    // Places the tab's controls from the dialog's skin file.
    void Skin(const std::string& ini);
    void SetVisible(bool visible);

    void LoadMacros() override;
    void Shown(bool atOpening, uint32_t entryValue) override;
    std::optional<MacroChoice> ApplyMacros() override;
    void Close() override;
    void Localise(int languageIndex) override;

    QComboBox* MacroList() const { return m_list; }
    QLineEdit* Cycles() const { return m_cycles; }
    QCheckBox* RecordDelays() const { return m_delays; }

private:
    void ShowCycles(int row);

    QWidget* m_dialog;
    ProfileStore& m_store;
    QLabel* m_nameLabel = nullptr;
    QComboBox* m_list = nullptr;
    QLabel* m_cyclesLabel = nullptr;
    QLineEdit* m_cycles = nullptr;
    QCheckBox* m_delays = nullptr;
    QLabel* m_delaysLabel = nullptr;
    std::vector<uint16_t> m_ids;
    std::vector<uint8_t> m_cycleCounts;
};

} // namespace velkarn
