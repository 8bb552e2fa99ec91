// The main window's controls outside the drawn keyboard, made from the one
// table of ui/logic/main_controls.h: each panel asks for its own rows, the
// set places and skins them, and "LANG" re-localises every row from the same
// table. Panels set the texts the table leaves to them (dynamic captions)
// after Localise.
//
// Thread safety: UI thread only.
#pragma once

#include "skin/base_dialog.h"
#include "ui/logic/main_controls.h"

#include <QString>
#include <functional>
#include <map>
#include <string>

class QLabel;
class QWidget;

namespace velkarn {

class CPngButton;

class ControlSet {
public:
    ControlSet(QWidget* window, std::string ini, const StatePictureSet& pictures);

    // Creates and places the rows of panel; a click on a button calls
    // onCommand with its id.
    void Create(PanelId panel, const std::function<void(int id)>& onCommand);
    // Registers a control the table does not place (hidden buttons), so that
    // commands and tests find it by id.
    void Register(int id, CPngButton* button);

    CPngButton* Button(int id) const;
    QLabel* Label(int id) const;

    // Captions, tooltips and caption styles of every row, in language L.
    void Localise(int languageIndex);

    // The caption style every captioned button of the window shares.
    static void StyleCaption(CPngButton* button, int size);

private:
    QWidget* m_window;
    std::string m_ini;
    const StatePictureSet& m_pictures;
    std::map<int, CPngButton*> m_buttons;
    std::map<int, QLabel*> m_labels;
};

} // namespace velkarn
