// The lighting preview: every 50 ms the drawn keyboard imitates the chosen
// lighting effect from the working lighting state (mode code, direction,
// multicolour 1, colour 1). The engine only computes what each key button
// shows; the window applies it.
//
// Randomness and the clock are injected so a run is reproducible. The
// generator is reseeded from the clock's seconds where the effects need
// fresh colours, so within one second the same keys get the same colours,
// as on the keyboard itself.
//
// Thread safety: none; the UI thread owns an engine.
#pragma once

#include "ui/logic/preview_tables.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velkarn {

struct PreviewInput {
    int mode = 0;
    uint8_t direction = 0; // 255, or anything else for the other way
    bool multicolour1 = false;
    uint32_t colour1 = 0; // 0x00BBGGRR
};

// What one key button shows: a coloured frame, or its own look (on false).
struct PreviewPaint {
    int controlId = 0;
    bool on = false;
    uint32_t colour = 0;
    bool operator==(const PreviewPaint&) const = default;
};

// A uniform generator of colour numbers 0..254.
class PreviewRandom {
public:
    virtual ~PreviewRandom() = default;
    virtual void Seed(uint32_t seed) = 0;
    virtual int Next() = 0;
};

class PreviewEngine {
public:
    // random: null for the engine's own; seconds: the clock in seconds
    // (empty for the system clock).
    explicit PreviewEngine(PreviewRandom* random = nullptr, std::function<int64_t()> seconds = {});
    ~PreviewEngine();
    PreviewEngine(const PreviewEngine&) = delete;
    PreviewEngine& operator=(const PreviewEngine&) = delete;

    // One tick of timer 1052 while the lighting is on: the first tick after
    // start-up or a mode choice resets the effects' buffers first. Returns
    // the key buttons to change, in order (a wide key may appear twice; the
    // later entry wins). Empty when the mode leaves the keys as they are.
    const std::vector<PreviewPaint>& Tick(const PreviewInput& input);
    // A choice in the mode box: the next tick starts the effect afresh.
    void ClearStarted() { m_started = false; }
    bool Started() const { return m_started; }

    // Scales each channel of colour by v / 255.
    static uint32_t Scale(uint32_t colour, int v);
    // One fading step of a lit key's intensity.
    static uint8_t Decay(uint8_t v);
    // Moves phase p by step in direction d (0 backwards), wrapping at n.
    static int Advance(int d, int p, int step, int n);

    // Wave fronts: four planes of one byte per column, bit r for row r
    // (rows 6 and 7 lie below the keyboard and are never shown).
    struct Fronts {
        std::array<std::array<uint8_t, preview::kColumns>, 4> planes{}; // A, B, C, D
        uint8_t Column(int c) const { return planes[0][c] | planes[1][c] | planes[2][c] | planes[3][c]; }
        void OrColumn(int c, uint8_t bits) {
            for (auto& plane : planes)
                plane[c] |= bits;
        }
    };
    static void Spread(Fronts& fronts);
    static void Fall(Fronts& fronts);

private:
    struct KeySet {
        std::array<uint8_t, preview::kNoLed> intensity{};
        std::array<uint8_t, preview::kNoLed> colour{};
    };

    void Reset();
    void Run(const PreviewInput& input);
    void Show(int controlId, uint32_t colour) { m_out.push_back({controlId, true, colour}); }
    void ClearAll();
    void ShowMatrix(const std::function<uint32_t(int row, int column)>& colourAt);
    void LightUp(const Fronts& fronts, KeySet& set, bool multicolour);
    void ShowByIntensity(KeySet& set, const PreviewInput& input);
    int Random();

    PreviewRandom* m_random;
    std::unique_ptr<PreviewRandom> m_ownRandom;
    std::function<int64_t()> m_seconds;
    std::vector<PreviewPaint> m_out;
    bool m_started = false;

    KeySet m_setA, m_setB, m_setD;
    Fronts m_defaultFronts, m_fronts13, m_fronts16;
    bool m_ran11 = false;
    bool m_ran13 = false;
    std::array<int, 13> m_phase{}; // by mode code (1..5, 12)
    int m_sparkle = 0;
    std::array<uint8_t, preview::kNoLed> m_chase{};
    int m_shared = 0; // drop column of code 15, ring phase of code 18
};

} // namespace velkarn
