/*
 * Checks the skin's geometry helpers: reading "x,y,w,h" placements, choosing and applying one
 * global skin scale, fitting pictures to that scale and to the screen's pixel ratio, turning a
 * black-and-white mask into a window region or an outlined picture, and the slider's pixel, key
 * and wheel arithmetic. The scale is global state set by SetSkinScale, so a test that changes it
 * sets it back to 1.0 before it ends. The mask tests call test::App() first; the plain arithmetic
 * tests do not. The last test reads an ini through both CIniFile and ReadPlacement from a path
 * longer than 259 characters.
 */
#include "qt_app.h"
#include "skin/base_dialog.h"
#include "skin/ini_file.h"
#include "skin/skin_geometry.h"
#include "support/temp_dir.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace velkarn {
namespace {

// The table shows that a failed read returns {1,1,1,1}, the same box IsMissingPlacement reports as
// missing, so "10,20,30", "" and "abc" all read as a missing control; text after the fourth number
// is ignored and negative numbers are kept.
TEST(Placement, ReadsFourNumbersAndIgnoresTheRest) {
    const struct {
        const char* value;
        SkinBox expected;
    } cases[] = {
        {"10,20,30,40", {10, 20, 30, 40}},
        {"10,20,30,40 and more", {10, 20, 30, 40}},
        {"10,20,30,40,x", {10, 20, 30, 40}},
        {"1,1,1,1,x", {1, 1, 1, 1}},
        {"10,20,30", {1, 1, 1, 1}},
        {"", {1, 1, 1, 1}},
        {"abc", {1, 1, 1, 1}},
        {"-5,7,0,0", {-5, 7, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParsePlacement(c.value), c.expected) << c.value;
    }
    EXPECT_TRUE(IsMissingPlacement(ParsePlacement("")));
    EXPECT_FALSE(IsMissingPlacement(ParsePlacement("1,2,3,4")));
}

// For 1024 x 768 only the width overflows, so the scale is (1024 - margin) / 1140; at 800 x 600
// both sides overflow and the smaller ratio wins, here the width's, since 800 / 1140 is below 600
// / 664. A zero-sized screen keeps 1.0, and no result goes below kMinSkinScale.
TEST(SkinScale, ShrinksOnlyAsMuchAsTheScreenNeeds) {
    // The main window's skin size.
    constexpr int kW = 1140;
    constexpr int kH = 664;
    const struct {
        int width, height;
        double expected;
    } cases[] = {
        {1600, 1000, 1.0},
        {1280, 800, 1.0},
        {1366, 736, 1.0},                               // 1366 x 768 with a panel still fits
        {1024, 768, (1024.0 - kSkinScreenMargin) / kW}, // too narrow
        {1280, 600, (600.0 - kSkinScreenMargin) / kH},  // too low
        {800, 600, (800.0 - kSkinScreenMargin) / kW},   // the tighter of the two
        {320, 200, kMinSkinScale},                      // never below readable
        {0, 0, 1.0},                                    // a screen that could not be measured
    };
    for (const auto& c : cases) {
        const double s = ChooseSkinScale(c.width, c.height, kW, kH);
        EXPECT_DOUBLE_EQ(s, c.expected) << c.width << "x" << c.height;
        // Only a scale strictly between the floor and 1.0 was computed from the screen, so only
        // there must the scaled window plus the margin fit; at kMinSkinScale the window may still
        // be larger than the screen.
        if (s < 1.0 && s > kMinSkinScale) {
            EXPECT_LE(ScaleSkinCoordinate(kW, s) + kSkinScreenMargin, c.width) << c.width << "x" << c.height;
            EXPECT_LE(ScaleSkinCoordinate(kH, s) + kSkinScreenMargin, c.height) << c.width << "x" << c.height;
        }
    }
    // A window whose size is unknown is not shrunk.
    EXPECT_EQ(ChooseSkinScale(1024, 768, 0, 0), 1.0);

    // A NaN falls back to 1.0 and 0.1 is raised to kMinSkinScale; the last call restores 1.0
    // because every later test shares this scale.
    SetSkinScale(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(SkinScale(), 1.0);
    SetSkinScale(0.1);
    EXPECT_EQ(SkinScale(), kMinSkinScale);
    SetSkinScale(1.0);
}

// For each pair of neighbours the gap is measured before and after scaling: a zero gap must stay
// zero and a positive gap must not turn negative. At 0.5, {10,20,30,40} becomes {5,10,15,20}, and
// at 1.0 it is unchanged.
TEST(SkinScale, ScaledPlacementsKeepNeighboursTouchingAndApart) {
    // A row of controls as the skins lay them out: touching, one pixel apart,
    // a wide gap, and odd sizes that a rounded size would drift over.
    const std::vector<SkinBox> row = {{17, 40, 33, 21},  {50, 40, 33, 21}, {84, 40, 7, 21},
                                      {91, 40, 149, 21}, {300, 40, 1, 1},  {301, 40, 45, 21}};
    for (const double s : {0.5, 0.6, 0.75, 0.8771929824561403, 0.93, 1.0}) {
        for (size_t i = 0; i + 1 < row.size(); ++i) {
            const SkinBox a = ScalePlacement(row[i], s);
            const SkinBox b = ScalePlacement(row[i + 1], s);
            const int gap = row[i + 1].x - (row[i].x + row[i].w);
            const int scaledGap = b.x - (a.x + a.w);
            if (gap == 0)
                EXPECT_EQ(scaledGap, 0) << "a seam opened at scale " << s << " after control " << i;
            else
                EXPECT_GE(scaledGap, 0) << "controls overlap at scale " << s << " after control " << i;
            // A scaled width may round either way, so it is held only within one pixel of the
            // exact product.
            EXPECT_NEAR(a.w, row[i].w * s, 1.0) << s;
        }
    }
    // A missing placement stays one, so the control is still left out.
    EXPECT_TRUE(IsMissingPlacement(ScalePlacement({1, 1, 1, 1}, 0.6)));
    EXPECT_EQ(ScalePlacement({10, 20, 30, 40}, 1.0), (SkinBox{10, 20, 30, 40}));
    EXPECT_EQ(ScalePlacement({10, 20, 30, 40}, 0.5), (SkinBox{5, 10, 15, 20}));
}

// The arguments are the picture, its pixels per skin point, the skin scale and the screen's pixel
// ratio: with 2, 1.0, 2.0 the 200 x 100 picture keeps its pixels and reports 100 x 50 points; with
// 2, 0.5, 1.0 it becomes 200 / 2 * 0.5 = 50 by 25 pixels and stays RGB32.
TEST(SkinPictures, FittedToTheScaleAndTheScreensPixels) {
    QImage drawnTwice(200, 100, QImage::Format_RGB32);
    drawnTwice.fill(Qt::red);
    // At 200 % the "@2x" picture is used as it is, marked as two pixels a point.
    const QImage sharp = FitSkinPicture(drawnTwice, 2, 1.0, 2.0);
    EXPECT_EQ(sharp.size(), QSize(200, 100));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(100, 50));
    // On a small screen the same skin size shrinks; opaque pictures stay opaque.
    const QImage small = FitSkinPicture(drawnTwice, 2, 0.5, 1.0);
    EXPECT_EQ(small.size(), QSize(50, 25));
    EXPECT_EQ(small.format(), QImage::Format_RGB32);
    EXPECT_EQ(FitSkinPicture(QImage(), 1, 0.5, 1.0).isNull(), true);
    // The pixels needed are the skin size times the scale times the pixel ratio, and 0.5 * 2.0 =
    // 1, so 1140 x 664 comes back unchanged.
    EXPECT_EQ(SkinPicturePixels(QSize(1140, 664), 0.5, 2.0), QSize(1140, 664));

    // "@2x" goes before the file name's extension only; the dot in the folder "a.b" is not taken
    // for one, and a name with no extension just gets the suffix.
    EXPECT_EQ(DoubleSizePicturePath("/a/Skins/main_bg.jpg"), "/a/Skins/main_bg@2x.jpg");
    EXPECT_EQ(DoubleSizePicturePath("/a.b/Skins/noext"), "/a.b/Skins/noext@2x");

    // Cuts of neighbouring controls at 150 % share their edge pixel row.
    const QRect left = PictureRect(QRect(3, 5, 7, 9), 1.5);
    const QRect right = PictureRect(QRect(10, 5, 7, 9), 1.5);
    EXPECT_EQ(left.right() + 1, right.left());
    EXPECT_EQ(PictureRect(QRect(3, 5, 7, 9), 1.0), QRect(3, 5, 7, 9));
    EXPECT_EQ(PictureRect(QRect(3, 5, 7, 9), 2.0), QRect(6, 10, 14, 18));
}

// Builds an opaque RGB32 image of one colour, used as both the mask and the picture in the tests
// below.
QImage Filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Only exact white lies outside the window: the region must equal the black right half, so XOR
// with that half leaves nothing.
TEST(MaskRegion, WhiteLeftHalfIsOutsideTheWindow) {
    test::App();
    QImage mask = Filled(40, 10, Qt::black);
    QPainter(&mask).fillRect(0, 0, 20, 10, Qt::white);
    const QRegion region = RegionFromMask(mask);
    EXPECT_TRUE(region.xored(QRegion(20, 0, 20, 10)).isEmpty());
    EXPECT_FALSE(region.contains(QPoint(5, 5)));
    EXPECT_TRUE(region.contains(QPoint(25, 5)));
}

TEST(MaskRegion, NearWhiteIsInsideAndAllWhiteIsEmpty) {
    test::App();
    QImage mask = Filled(4, 1, Qt::white);
    // One step below white in blue (254) already counts as inside, so the region is exactly that
    // one pixel, while an all-white mask gives an empty region.
    mask.setPixel(2, 0, qRgb(255, 255, 254));
    EXPECT_TRUE(RegionFromMask(mask).xored(QRegion(2, 0, 1, 1)).isEmpty());
    EXPECT_TRUE(RegionFromMask(Filled(8, 8, Qt::white)).isEmpty());
}

// The mask is four pixels wide and the picture six: columns 4 and 5 have no mask and keep their
// colour, and so does the near-white pixel at (1, 0), while the white pixel at (0, 0) becomes
// fully transparent.
TEST(MaskRegion, ThePictureIsTransparentExactlyWhereTheMaskIsWhite) {
    test::App();
    const QImage picture = Filled(6, 2, QColor(10, 20, 30));
    QImage mask = Filled(4, 2, Qt::black); // narrower than the picture
    mask.setPixel(0, 0, qRgb(255, 255, 255));
    mask.setPixel(1, 0, qRgb(255, 255, 254));
    const QImage outlined = OutlinedPicture(picture, mask);
    ASSERT_EQ(outlined.size(), picture.size());
    EXPECT_EQ(qAlpha(outlined.pixel(0, 0)), 0);
    for (const QPoint p : {QPoint(1, 0), QPoint(3, 1), QPoint(5, 1)}) {
        EXPECT_EQ(outlined.pixel(p), qRgb(10, 20, 30)) << p.x() << "," << p.y();
    }
}

// Each row alternates colour pixel by pixel, which gives 50 one-pixel runs a row and 5000 in the
// image; at 2000 runs a batch that splits into 2000, 2000 and 1000. The pixel-by-pixel check then
// shows that no run was lost between batches.
TEST(MaskRegion, CheckerboardWithMoreThan2000RunsYieldsTheFullRegion) {
    test::App();
    // 100 x 100 one-pixel checkerboard: 5000 runs, three batches.
    QImage mask = Filled(100, 100, Qt::white);
    for (int y = 0; y < 100; ++y) {
        for (int x = (y % 2); x < 100; x += 2) {
            mask.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    const auto batches =
        MaskRunBatches(100, 100, [&mask](int x, int y) { return mask.pixel(x, y) == qRgb(255, 255, 255); });
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size(), 2000u);
    EXPECT_EQ(batches[2].size(), 1000u);
    const QRegion region = RegionFromMask(mask);
    int inside = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool black = mask.pixel(x, y) == qRgb(0, 0, 0);
            EXPECT_EQ(region.contains(QPoint(x, y)), black) << x << "," << y;
            inside += black ? 1 : 0;
        }
    }
    EXPECT_EQ(inside, 5000);
}

// A horizontal range of 0..10 over 100 pixels maps a press at pixel p to p / 10 + 1, so 0 gives 1
// and 90 gives 10; a vertical range has no shift, so 55 gives 5. Position 5 is drawn at pixel 50.
TEST(SliderArithmetic, PositionsFromPixelsAndBack) {
    const SliderRange h{0, 10, false, 100};
    EXPECT_EQ(SliderPositionFromPixel(h, 0), 1); // presses count 10 pixels further right
    EXPECT_EQ(SliderPositionFromPixel(h, 90), 10);
    EXPECT_EQ(SliderPositionFromPixel(h, 99), 10); // 10.9 truncates
    // Pixel 100 gives 100 / 10 + 1 = 11, one past the maximum, and ClampSliderPosition brings it
    // back to 10.
    EXPECT_EQ(ClampSliderPosition(h, SliderPositionFromPixel(h, 100)), 10);
    const SliderRange v{0, 10, true, 100};
    EXPECT_EQ(SliderPositionFromPixel(v, 0), 0);
    EXPECT_EQ(SliderPositionFromPixel(v, 55), 5);
    EXPECT_EQ(SliderPixelOfPosition(h, 5), 50);
    EXPECT_EQ(SliderPixelOfPosition(SliderRange{2, 2, false, 100}, 2), 0); // empty range: no division by zero
}

// With a page of 2, the Page keys move by two and Home and End jump to the ends, all kept within
// 0..4; Left moves down one and Down moves up one. A wheel notch is 120: +120 lowers the position,
// -120 raises it, and half a notch (60) does nothing.
TEST(SliderArithmetic, KeysAndWheel) {
    const SliderRange r{0, 4, false, 160};
    EXPECT_EQ(SliderPositionAfterKey(r, 4, 2, SliderKey::PageDown), 4); // stays at the maximum
    EXPECT_EQ(SliderPositionAfterKey(r, 1, 2, SliderKey::PageUp), 0);
    EXPECT_EQ(SliderPositionAfterKey(r, 1, 2, SliderKey::End), 4);
    EXPECT_EQ(SliderPositionAfterKey(r, 3, 2, SliderKey::Home), 0);
    EXPECT_EQ(SliderPositionAfterKey(r, 2, 2, SliderKey::Left), 1);
    EXPECT_EQ(SliderPositionAfterKey(r, 2, 2, SliderKey::Down), 3);
    EXPECT_EQ(SliderPositionAfterWheel(r, 2, 120), 1);
    EXPECT_EQ(SliderPositionAfterWheel(r, 2, -120), 3); // toward the user reads as 65416
    EXPECT_EQ(SliderPositionAfterWheel(r, 2, 60), 2);
    EXPECT_EQ(SliderPositionAfterWheel(r, 4, -120), 4);
}

// Between calls, pending holds the part of a notch not yet used, and turning the other way drops
// it. In "turning back", +100 waits, -100 drops it and waits itself, and -20 completes -120, which
// moves 5 to 6. INT_MAX is 17895697 notches with 7 left over, so the position stops at 0 and
// pending keeps 7; INT_MIN leaves -8 and stops at 10.
TEST(SliderArithmetic, WheelPartsAddUpToWholeNotchesBothWays) {
    const SliderRange r{0, 10, false, 160};
    struct Case {
        const char* what;
        std::vector<int> deltas;
        int start;
        int position;
        int pending;
    };
    const Case cases[] = {
        {"three thirds of a notch away", {40, 40, 40}, 5, 4, 0},
        {"three thirds toward the user", {-40, -40, -40}, 5, 6, 0},
        {"a part waits for the rest", {100}, 5, 5, 100},
        {"two notches in one event", {240}, 5, 3, 0},
        {"two notches toward the user", {-240}, 5, 7, 0},
        {"turning back drops the old part", {100, -100, -20}, 5, 6, 0},
        {"a huge turn stops at the end", {std::numeric_limits<int>::max()}, 5, 0, 7},
        {"a huge turn the other way", {std::numeric_limits<int>::min()}, 5, 10, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int position = c.start;
        int pending = 0;
        for (int delta : c.deltas)
            position = SliderPositionAfterWheelTurn(r, position, pending, delta);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(pending, c.pending);
    }
}

// A program folder deep enough to pass 259 characters still finds its skin.
TEST(SkinIni, ReadsAFileWhosePathIsLongerThan259Characters) {
    // The path is the temporary folder plus 120 + 1 + 120 characters plus "/Skins/Main.ini", so it
    // passes 259 whatever the folder's own length is.
    test::TempDir dir;
    const std::string deep = std::string(120, 'a') + "/" + std::string(120, 'b') + "/Skins/Main.ini";
    const std::string path = dir.Write(deep, "[BUTTONINFO]\nCONTROL_OK=1,2,3,4\n");
    ASSERT_GT(path.size(), 259u);
    // The raw string and the parsed placement are both checked, so the long path has to work
    // through both readers.
    EXPECT_EQ(CIniFile(path).GetString("BUTTONINFO", "CONTROL_OK"), "1,2,3,4");
    EXPECT_EQ(ReadPlacement(path, "BUTTONINFO", "CONTROL_OK").w, 3);
}

} // namespace
} // namespace velkarn
