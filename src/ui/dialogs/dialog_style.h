// The look the skinned dialogs give their plain Qt controls (labels, fields,
// lists, check boxes) so they sit on the dark skin pictures, and the caption
// style of their image buttons.
//
// Thread safety: UI thread only.
#pragma once

class QLabel;
class QWidget;

namespace velkarn {

class CPngButton;

// A transparent label named by its control id, in the dialogs' text font.
QLabel* MakeDialogLabel(QWidget* parent, int id);
// Fields, lists and check boxes on the dark background.
void StyleDialogField(QWidget* field);
// Captions drawn over an image button's look.
void StyleDialogCaption(CPngButton* button);

} // namespace velkarn
