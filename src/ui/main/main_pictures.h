// The main window's pictures from the skin folder: the four looks of the
// drawn keyboard (normal, over, down, disabled), the arrow picture, the
// colour marks and the optional assigned look, cut to the window's size.
//
// Thread safety: UI thread only (the pictures are shared between windows of
// the same size).
#pragma once

#include "skin/base_dialog.h"
#include "ui/main/keyboard_view.h"

#include <QSize>

namespace velkarn {

// Fills pictures and arrow. A picture that is missing or cannot be decoded
// is fatal (SkinFatalExit names it); false then. The assigned look is
// optional.
bool LoadMainPictures(QSize window, KeyViewPictures& pictures, StatePicture& arrow);

} // namespace velkarn
