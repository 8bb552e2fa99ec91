// The main window's pictures kept decoded between starts (platform's
// PixelCache, in the user's cache folder). A later start maps them instead
// of decoding them: most of what the window's start spends on its pictures.
// Only the pictures a start cannot do without are kept (the caller says
// which): the other windows' pictures decode when they first open, and
// keeping them all would fill the cache folder with hundreds of megabytes.
//
// An entry is named after the picture's file(s) as they are on disk (device,
// inode, size, modification time), the skin scale, the screen's pixel ratio
// and Qt's version: a skin that is replaced or edited, or a screen at
// another scale, misses and decodes afresh.
//
// Thread safety: any thread.
#pragma once

#include <QImage>
#include <string>

namespace velkarn {

// What DecodeSkinFile(path) gives, taken from the cache when it holds it.
// Otherwise decoded here and held until StoreKeptPictures writes it. Empty
// when the file cannot be read or decoded (nothing is kept then).
QImage KeptSkinPicture(const std::string& path);

// The name of path's entry: the same for the same file at the same scale.
std::string KeptPictureKey(const std::string& path);

// Writes the pictures decoded since the last call that the cache did not
// hold, then removes the entries no picture asked for since then (another
// skin's, another scale's). Blocks on the disk: call it off the UI thread,
// once every picture the start keeps has been asked for.
void StoreKeptPictures();

// The cache folder: $XDG_CACHE_HOME/velkarn/pictures (else ~/.cache/...).
std::string KeptPicturesFolder();

} // namespace velkarn
