// The main window's pictures kept decoded between starts (platform's
// PixelCache, in the user's cache folder). A later start maps them instead
// of decoding them: most of what the window's start spends on its pictures.
// Only the pictures a start cannot do without are kept (the caller says
// which): the other windows' pictures decode when they first open, and
// keeping them all would fill the cache folder with hundreds of megabytes.
//
// An entry is named after the picture's file(s) as they are on disk (device,
// inode, size, modification and change times), the skin scale, the screen's
// pixel ratio, the program's and Qt's versions: a skin that is replaced or
// edited, a screen at another scale or another build of the program misses
// and decodes afresh.
//
// A mapped picture's pixels are the cache file's: deleting an entry is safe
// at any time, but a file cut short in place while the program runs takes
// pages from under the window (the kernel ends the program on the next
// read). Nothing of the program's does that: entries are replaced by rename
// and removed by unlink.
//
// Thread safety: any thread; UseKeptPictures on the UI thread before any
// other thread asks for a picture.
#pragma once

#include <QImage>
#include <string>

namespace velkarn {

// Where the pictures are kept and which build keeps them; an empty or
// relative folder keeps nothing (every picture is decoded). Until it is
// called nothing is kept either.
void UseKeptPictures(const std::string& folder, const std::string& programVersion);
// $XDG_CACHE_HOME/velkarn/pictures (else ~/.cache/...); empty without an
// absolute home for it.
std::string DefaultKeptPicturesFolder();

// What DecodeSkinFile(path) gives, taken from the cache when it holds it.
// Otherwise decoded here and held until StoreKeptPictures writes it. Empty
// when the file cannot be read or decoded (nothing is kept then).
QImage KeptSkinPicture(const std::string& path);

// The name of path's entry: the same for the same file at the same scale;
// empty when the file is not there.
std::string KeptPictureKey(const std::string& path);

// What StoreKeptPictures found and did.
struct KeptPicturesSummary {
    int mapped = 0;  // pictures taken from the cache
    int written = 0; // pictures decoded and written for the next start
};

// Writes the pictures decoded since the last call that the cache did not
// hold, then removes the entries no picture asked for since then (another
// skin's, another scale's). Blocks on the disk: call it off the UI thread,
// once every picture the start keeps has been asked for.
KeptPicturesSummary StoreKeptPictures();

} // namespace velkarn
