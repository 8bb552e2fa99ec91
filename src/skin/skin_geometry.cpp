/*
 * Reads skin placement values, keeps the process-wide skin scale and applies it to coordinates and
 * placements, and does the bitmap slider's arithmetic. The scale is chosen by ChooseSkinScale,
 * stored by SetSkinScale in an atomic and read by SkinScale; every other function works only on
 * its arguments. Key and wheel results pass through ClampSliderPosition, so they stay inside the
 * range.
 */
#include "skin/skin_geometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace velkarn {

SkinBox ParsePlacement(std::string_view value) {
    // Placement values are read into a 260-character buffer; longer text is cut.
    const std::string text(value.substr(0, 259));
    SkinBox box;
    // sscanf stops after the fourth number, so "5,6,70,20,x" reads as (5, 6, 70, 20); fewer than
    // four numbers give the missing-key mark.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &box.x, &box.y, &box.w, &box.h) != 4) {
        return {1, 1, 1, 1};
    }
    return box;
}

namespace {
std::atomic<double> g_skinScale{1.0};
} // namespace

double ChooseSkinScale(int availableWidth, int availableHeight, int windowWidth, int windowHeight) {
    // A screen the platform could not measure (zero or less) is no reason to shrink.
    if (windowWidth <= 0 || windowHeight <= 0 || availableWidth <= 0 || availableHeight <= 0)
        return 1.0;
    // Example: 1024 x 768 available and a 1100 x 800 window give across 1000/1100 ≈ 0.909 and down
    // 744/800 = 0.93; the smaller, 0.909, is used.
    const double across = static_cast<double>(availableWidth - kSkinScreenMargin) / windowWidth;
    const double down = static_cast<double>(availableHeight - kSkinScreenMargin) / windowHeight;
    return std::clamp(std::min(across, down), kMinSkinScale, 1.0);
}

void SetSkinScale(double scale) {
    // NaN, infinity, zero and negative scales fall back to 1; any other value is clamped to
    // kMinSkinScale through 1.
    g_skinScale.store(std::isfinite(scale) && scale > 0 ? std::clamp(scale, kMinSkinScale, 1.0) : 1.0);
}

double SkinScale() {
    return g_skinScale.load();
}

int ScaleSkinCoordinate(int value, double s) {
    return static_cast<int>(std::lround(value * s));
}

SkinBox ScalePlacement(const SkinBox& box, double s) {
    if (s == 1.0 || IsMissingPlacement(box))
        return box;
    const int x = ScaleSkinCoordinate(box.x, s);
    const int y = ScaleSkinCoordinate(box.y, s);
    // Example at s = 0.5: x = 10, w = 15 gives left 5 and right lround(12.5) = 13, width 8; a
    // neighbour starting at 25 also starts at 13.
    return {x, y, ScaleSkinCoordinate(box.x + box.w, s) - x, ScaleSkinCoordinate(box.y + box.h, s) - y};
}

int SliderPositionFromPixel(const SliderRange& range, int pixel) {
    if (range.length <= 0) {
        return range.minimum;
    }
    // Example: range 0 to 100, length 200, horizontal, pixel 90: f = 100/200 = 0.5, position 50;
    // the cast truncates toward zero.
    const double f = range.vertical ? static_cast<double>(pixel) / range.length
                                    : static_cast<double>(pixel + 10) / range.length;
    return static_cast<int>(f * (range.maximum - range.minimum) + range.minimum);
}

int SliderPixelOfPosition(const SliderRange& range, int position) {
    if (range.maximum == range.minimum) {
        return 0; // an empty range has no length to spread positions over
    }
    return static_cast<int>(static_cast<double>(position - range.minimum) / (range.maximum - range.minimum) *
                            range.length);
}

int ClampSliderPosition(const SliderRange& range, int position) {
    // Sorting the bounds keeps std::clamp's low <= high precondition when a range is given with
    // its minimum above its maximum.
    const int low = std::min(range.minimum, range.maximum);
    const int high = std::max(range.minimum, range.maximum);
    return std::clamp(position, low, high);
}

int SliderPositionAfterKey(const SliderRange& range, int position, int page, SliderKey key) {
    int next = position;
    switch (key) {
    case SliderKey::PageUp:
        next = position - page;
        break;
    case SliderKey::PageDown:
        next = position + page;
        break;
    case SliderKey::End:
        next = range.maximum;
        break;
    case SliderKey::Home:
        next = range.minimum;
        break;
    case SliderKey::Left:
    case SliderKey::Up:
        next = position - 1;
        break;
    case SliderKey::Right:
    case SliderKey::Down:
        next = position + 1;
        break;
    }
    return ClampSliderPosition(range, next);
}

int SliderPositionAfterWheel(const SliderRange& range, int position, int delta) {
    // -120 masks to 65416, above 120, so it moves up by one; exactly +120 moves down by one; a
    // masked value from 0 to 119 changes nothing.
    const unsigned value = static_cast<unsigned>(delta) & 0xFFFFu;
    if (value > 120) {
        return ClampSliderPosition(range, position + 1);
    }
    if (value == 120) {
        return ClampSliderPosition(range, position - 1);
    }
    return position;
}

int SliderPositionAfterWheelTurn(const SliderRange& range, int position, int& pending, int delta) {
    constexpr int kNotch = 120;
    if ((pending > 0 && delta < 0) || (pending < 0 && delta > 0)) {
        pending = 0;
    }
    // Summed wide: pending stays below a notch, but delta is the caller's.
    const long long total = static_cast<long long>(pending) + delta;
    const long long steps = total / kNotch;
    // The remainder keeps the sign of total: pending 80 plus delta 100 gives one step and 60
    // pending.
    pending = static_cast<int>(total % kNotch);
    // More steps than the range has positions change nothing further.
    const long long span = std::llabs(static_cast<long long>(range.maximum) - range.minimum) + 1;
    const long long count = std::min(steps < 0 ? -steps : steps, span);
    for (long long i = 0; i < count; ++i) {
        position = SliderPositionAfterWheel(range, position, steps > 0 ? kNotch : -kNotch);
    }
    return position;
}

} // namespace velkarn
