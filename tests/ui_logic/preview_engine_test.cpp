/*
 * Checks the preview engine's fixed tables and the paints each tick produces for a given effect
 * code. The Engine fixture gives a PreviewEngine a counting random source and a clock read from a
 * plain field, and its Tick folds the returned paints into a map by control id. Table tests check
 * that the spiral, sparkle, ring and layout tables cover each other and that the colour wheel and
 * curves have the expected shape. Effect tests feed PreviewInput values (code, direction, multi,
 * colour) and compare the shown colours with kColourWheel indices, decay steps or a column or row
 * of kLayoutMatrix.
 */
#include "model/key_button_table.h"
#include "ui/logic/preview_engine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace velkarn {
namespace {

using namespace preview;

// Red goes in the low byte, green in the next and blue in the third, so Rgb(255, 1, 0) is
// 0x0001FF; the wheel tests read channel n as (c >> 8 * n) & 0xFF to match.
uint32_t Rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

// Hands out 0, 1, 2, ... and remembers each seed.
class CountingRandom final : public PreviewRandom {
public:
    // Each seed the engine passes is recorded, so a test can check how often and with what value
    // it reseeds.
    void Seed(uint32_t seed) override { seeds.push_back(seed); }
    // Returns 0, 1, ... 254 and then wraps to 0, because of the modulo 255.
    int Next() override { return next++ % 255; }
    std::vector<uint32_t> seeds;
    int next = 0;
};

// Members are built in declaration order, so random and now exist before the engine takes a
// pointer to random and a clock that reads now; a test moves time by assigning now.
struct Engine {
    CountingRandom random;
    int64_t now = 1000;
    PreviewEngine engine{&random, [this] { return now; }};

    // The final colour of every key the tick touched (later entries win).
    std::map<int, PreviewPaint> Tick(const PreviewInput& in) {
        // Several paints for one key in a single tick collapse here, and the last one assigned is
        // kept.
        std::map<int, PreviewPaint> shown;
        for (const PreviewPaint& paint : engine.Tick(in))
            shown[paint.controlId] = paint;
        return shown;
    }
};

// Each row is scanned from the right, so a key spanning several cells reports its rightmost
// column; -1 means the id is not in the layout.
int ColumnOf(int controlId) {
    for (int r = 0; r < kRows; ++r)
        for (int c = kColumns - 1; c >= 0; --c)
            if (kLayoutMatrix[r][c] == controlId)
                return c;
    return -1;
}

TEST(PreviewTables, SpiralOrderHoldsEveryKeyOnceWithItsLed) {
    std::set<int> ids, leds;
    for (const SpiralKey& key : kSpiralOrder) {
        // insert().second is false on a duplicate, so a control id or LED listed twice fails here.
        EXPECT_TRUE(ids.insert(key.controlId).second) << key.controlId;
        EXPECT_TRUE(leds.insert(key.led).second) << key.led;
        EXPECT_LT(key.led, kNoLed);
        // Every key of the list is one of the drawn keyboard's (Fn included).
        const auto table = KeyButtonTable();
        // The Fn key is not in KeyButtonTable, so it is allowed on its own.
        EXPECT_TRUE(key.controlId == kFnControlId ||
                    std::any_of(table.begin(), table.end(),
                                [&](const KeyButton& k) { return k.controlId == key.controlId; }))
            << key.controlId;
    }
    // Every key of the layout is in the spiral, so every lit cell has a buffer.
    for (const auto& row : kLayoutMatrix)
        for (int id : row)
            if (id != 0) {
                // Zero marks an empty cell in both the layout and the ring table, so it is
                // skipped.
                EXPECT_TRUE(ids.count(id)) << id;
            }
    for (const auto& ring : kRingTable)
        for (int id : ring)
            if (id != 0) {
                EXPECT_TRUE(ids.count(id)) << id;
            }
}

TEST(PreviewTables, SparkleOrderIsAPermutation) {
    // Sorting a copy and finding 0 .. kKeyCount-1 in order proves each index appears exactly once.
    std::array<uint8_t, kKeyCount> sorted = kSparkleOrder;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kKeyCount; ++i)
        EXPECT_EQ(sorted[i], i);
}

TEST(PreviewTables, ColourWheelFollowsTheSextants) {
    // One channel is full, one is off and one moves in every sextant; the
    // wheel closes on itself (the last step leads back to red with blue off).
    const int full[6] = {0, 1, 1, 2, 2, 0};
    const int off[6] = {2, 2, 0, 0, 1, 1};
    for (int s = 0; s < 6; ++s) {
        for (int k = 0; k < 32; ++k) {
            const uint32_t c = kColourWheel[32 * s + k];
            EXPECT_EQ((c >> (8 * full[s])) & 0xFF, 255u) << s << " " << k;
            EXPECT_EQ((c >> (8 * off[s])) & 0xFF, 0u) << s << " " << k;
        }
    }
    EXPECT_EQ(kColourWheel[0], Rgb(255, 1, 0));
    EXPECT_EQ(kColourWheel[32], Rgb(248, 255, 0));
    EXPECT_EQ(kColourWheel[32 * 4 + 31], Rgb(255, 0, 255));
    // Index 191 is the last of the 192 entries and is pure red again, so stepping past it to index
    // 0 changes the colour only slightly.
    EXPECT_EQ(kColourWheel[191], Rgb(255, 0, 0));
    // Rising channels rise and falling ones fall, step by step.
    for (int k = 1; k < 32; ++k) {
        // >> binds tighter than &, so this compares the green bytes: green rises through sextant 0
        // while red falls through sextant 1.
        EXPECT_GT(kColourWheel[k] >> 8 & 0xFF, kColourWheel[k - 1] >> 8 & 0xFF);
        EXPECT_LT(kColourWheel[32 + k] & 0xFF, kColourWheel[32 + k - 1] & 0xFF);
    }
}

TEST(PreviewTables, CurvesHaveTheirLengthsAndSymmetry) {
    // The breath curve has 96 entries mirrored around its middle, and the slow curve has 128.
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(kBreathCurve[i], kBreathCurve[95 - i]);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(kSlowCurve[i], kSlowCurve[127 - i]);
    EXPECT_EQ(kBreathCurve[0], 22);
    EXPECT_EQ(kBreathCurve[47], 255);
    EXPECT_EQ(kSlowCurve[0], 3);
    EXPECT_EQ(kSlowCurve[63], 255);
    EXPECT_TRUE(std::is_sorted(kSlowCurve.begin(), kSlowCurve.begin() + 64));
    EXPECT_TRUE(std::is_sorted(kBreathCurve.begin(), kBreathCurve.begin() + 48));
    // The pulse rises to its peak at 16, falls to 1 at 79, then stays dark.
    EXPECT_EQ(kPulseCurve[16], 255);
    EXPECT_TRUE(std::is_sorted(kPulseCurve.begin(), kPulseCurve.begin() + 17));
    EXPECT_TRUE(std::is_sorted(kPulseCurve.begin() + 16, kPulseCurve.begin() + 80, std::greater<>()));
    EXPECT_EQ(kPulseCurve[79], 1);
    EXPECT_TRUE(std::all_of(kPulseCurve.begin() + 80, kPulseCurve.end(), [](uint8_t v) { return v == 0; }));
}

TEST(PreviewEngine, HelpersStepAsTheEffectsNeed) {
    struct Case {
        int d, p, step, n, expected;
    } cases[] = {{255, 190, 2, 192, 0}, {255, 10, 9, 192, 19}, {0, 0, 2, 192, 190}, {0, 2, 2, 192, 0},
                 {1, 94, 7, 96, 5},     {0, 150, 7, 96, 47},   {1, 130, 4, 128, 6}};
    // Direction 0 steps back and any other value steps forward, modulo n. For example, d=0, p=0,
    // step=2 gives 190 and d=1, p=130, step=4, n=128 gives 6, even when the phase starts outside
    // the range.
    for (const Case& c : cases)
        EXPECT_EQ(PreviewEngine::Advance(c.d, c.p, c.step, c.n), c.expected) << c.d << " " << c.p;

    std::vector<int> fade;
    // The loop stops once v reaches 0. Because it pushes the next value, the last entry is 0, and
    // the first four show a drop of 20 per step.
    for (uint8_t v = 255; v != 0; v = PreviewEngine::Decay(v))
        fade.push_back(PreviewEngine::Decay(v));
    EXPECT_EQ(std::vector<int>(fade.begin(), fade.begin() + 4), (std::vector<int>{235, 215, 195, 175}));
    EXPECT_EQ(fade.back(), 0);
    EXPECT_EQ(PreviewEngine::Decay(0), 0);
    EXPECT_EQ(PreviewEngine::Decay(17), 12);
    EXPECT_EQ(PreviewEngine::Decay(16), 15);

    // Each channel is scaled separately, and a level of 0 gives black.
    EXPECT_EQ(PreviewEngine::Scale(Rgb(255, 128, 3), 128), Rgb(128, 64, 1));
    EXPECT_EQ(PreviewEngine::Scale(Rgb(255, 255, 255), 0), 0u);
}

TEST(PreviewEngine, HorizontalWaveMultiMovesNineStepsAndKeepsColumnsOneColour) {
    Engine e;
    const PreviewInput in{1, 255, true, 0};
    auto before = e.Tick(in);
    for (int tick = 0; tick < 30; ++tick) {
        auto after = e.Tick(in);
        std::map<int, uint32_t> byColumn;
        for (const auto& [id, paint] : after) {
            ASSERT_TRUE(paint.on);
            // Nine wheel steps on from the previous frame.
            const auto from = std::find(kColourWheel.begin(), kColourWheel.end(), before[id].colour);
            // Each key's colour moves nine wheel steps per tick, wrapping at 192.
            EXPECT_EQ(paint.colour, kColourWheel[(from - kColourWheel.begin() + 9) % 192]) << id;
            // emplace keeps the first colour seen for a column, so any later key in that column
            // with a different colour fails.
            const auto [it, fresh] = byColumn.emplace(ColumnOf(id), paint.colour);
            EXPECT_EQ(it->second, paint.colour) << "column " << ColumnOf(id);
        }
        before = after;
    }
}

TEST(PreviewEngine, ColourCycleIsOneColourWalkingTwoSteps) {
    for (uint8_t direction : {uint8_t{255}, uint8_t{0}}) {
        Engine e;
        int expected = 0;
        for (int tick = 0; tick < 100; ++tick) {
            // Direction 0 steps by 190, which is -2 modulo 192. The first tick already advances,
            // so tick 0 expects index 2 or 190.
            expected = direction == 255 ? (expected + 2) % 192 : (expected + 190) % 192;
            const auto shown = e.Tick({4, direction, false, 0});
            for (const auto& row : kLayoutMatrix)
                for (int id : row)
                    if (id != 0) {
                        ASSERT_EQ(shown.at(id).colour, kColourWheel[expected]) << id << " tick " << tick;
                    }
        }
    }
}

TEST(PreviewEngine, StaticMultiRestartsTheWheelInTheLastColumn) {
    Engine e;
    const auto shown = e.Tick({6, 255, true, 0});
    EXPECT_EQ(shown.at(1107).colour, kColourWheel[0]);   // column 22
    EXPECT_EQ(shown.at(1106).colour, kColourWheel[189]); // column 21
    EXPECT_EQ(shown.at(1083).colour, kColourWheel[0]);   // column 0
    // Wide keys take their right-hand cell.
    EXPECT_EQ(shown.at(1086).colour, kColourWheel[90]);
    // Without multi, every key shows the input colour unchanged.
    const auto plain = e.Tick({6, 255, false, Rgb(1, 2, 3)});
    for (const auto& [id, paint] : plain)
        EXPECT_EQ(paint.colour, Rgb(1, 2, 3)) << id;
}

TEST(PreviewEngine, SparklesLightThreeKeysThatFadeThroughTheDecaySteps) {
    Engine e;
    const PreviewInput in{10, 255, false, Rgb(255, 255, 255)};
    std::map<int, std::vector<int>> levels; // control id -> red channel per tick
    for (int tick = 0; tick < 40; ++tick) {
        const auto shown = e.Tick(in);
        // Every tick paints all 104 keys, including those that are dark.
        ASSERT_EQ(shown.size(), 104u);
        int fresh = 0;
        for (const auto& [id, paint] : shown) {
            const int red = paint.colour & 0xFF;
            // A white sparkle on its first shown tick is already one decay step down, 255 to 235,
            // which makes it countable as fresh.
            if (red == 235)
                ++fresh;
            levels[id].push_back(red);
        }
        EXPECT_EQ(fresh, 3) << tick;
    }
    // The first sparkle (counter 1) is position 24 of the spiral: 1086.
    const std::vector<int>& first = levels.at(kSpiralOrder[kSparkleOrder[1]].controlId);
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 5),
              (std::vector<int>{235, 215, 195, 175, 155}));
    uint8_t expected = 255;
    // The expected level starts at 255 and decays once before the first check, matching the 235 of
    // the first shown tick.
    for (int tick = 0; tick < 34; ++tick) { // until the counter comes round again
        expected = PreviewEngine::Decay(expected);
        EXPECT_EQ(first[tick], expected) << tick;
    }
    EXPECT_EQ(first[33], 0);
    // With now held at 1000, the engine reseeded on each of the 40 ticks with the clock value.
    EXPECT_EQ(e.random.seeds, std::vector<uint32_t>(40, 1000));
}

// With white input, red at 235 marks exactly the keys lit this tick.
std::set<int> Lit(const std::map<int, PreviewPaint>& shown) {
    std::set<int> ids;
    for (const auto& [id, paint] : shown)
        if ((paint.colour & 0xFF) == 235)
            ids.insert(id);
    return ids;
}

TEST(PreviewEngine, RippleStartsBelowColumnNineClimbsAndRestarts) {
    Engine e;
    const PreviewInput in{13, 255, false, Rgb(255, 255, 255)};
    // Tick 1: the front is below the keyboard; nothing lights.
    EXPECT_TRUE(Lit(e.Tick(in)).empty());
    // Then it climbs one row a tick at column 9 while spreading sideways.
    for (int row = 5; row >= 0; --row) {
        const std::set<int> lit = Lit(e.Tick(in));
        EXPECT_TRUE(lit.count(kLayoutMatrix[row][9])) << row;
        if (row == 5) {
            EXPECT_EQ(lit, std::set<int>{1086});
        }
        if (row == 3) { // one column out on each side, one row lower
            EXPECT_TRUE(lit.count(kLayoutMatrix[4][8]) && lit.count(kLayoutMatrix[4][10]));
        }
    }
    // A new ripple comes up column 9 later on.
    bool again = false;
    // Bounded at 40 ticks so that a ripple that never returns fails instead of looping forever.
    for (int tick = 0; tick < 40 && !again; ++tick)
        again = Lit(e.Tick(in)).count(1086) > 0;
    EXPECT_TRUE(again);
}

TEST(PreviewEngine, RingsStepEvenlyBothWays) {
    Engine e;
    e.Tick({18, 255, false, 0}); // byte 2
    // After the forward tick left the byte at 2, each tick with direction 0 steps it back by 2: 0,
    // 190, 188.
    for (int byte : {0, 190, 188}) {
        const auto shown = e.Tick({18, 0, false, 0});
        for (int k = 0; k < kRingCount; ++k)
            for (int id : kRingTable[k])
                if (id != 0) {
                    // Ring k sits 21 * (k + 1) wheel steps ahead of the shared byte, so
                    // neighbouring rings stay an even distance apart.
                    EXPECT_EQ(shown.at(id).colour, kColourWheel[(byte + 21 * (k + 1)) % 192])
                        << byte << " ring " << k;
                }
    }
}

TEST(PreviewEngine, ClearingCodesClearEveryButtonAndQuietCodesTouchNothing) {
    // Codes outside 0 to 22, such as 99 and -1, also clear every button.
    for (int code : {0, 7, 8, 9, 17, 19, 21, 99, -1}) {
        Engine e;
        std::set<int> cleared;
        for (const PreviewPaint& paint : e.engine.Tick({code, 255, true, 0xFFFFFF})) {
            EXPECT_FALSE(paint.on) << code;
            cleared.insert(paint.controlId);
        }
        for (const KeyButton& key : KeyButtonTable())
            EXPECT_TRUE(cleared.count(key.controlId)) << code << " " << key.controlId;
        for (int g : kGKeyControlIds)
            EXPECT_TRUE(cleared.count(g)) << code;
        EXPECT_TRUE(cleared.count(kFnControlId)) << code;
    }
    for (int code : {14, 20}) {
        Engine e;
        // These codes return no paints at all, so the keys keep whatever they showed before.
        EXPECT_TRUE(e.engine.Tick({code, 255, true, 0xFFFFFF}).empty()) << code;
    }
}

TEST(PreviewEngine, AModeChoiceRestartsTheEffect) {
    Engine e;
    const PreviewInput in{10, 255, false, Rgb(255, 255, 255)};
    for (int tick = 0; tick < 5; ++tick)
        e.Tick(in);
    EXPECT_GT(Lit(e.Tick(in)).size(), 0u);
    auto dimAndLit = [](const std::map<int, PreviewPaint>& shown) {
        return std::count_if(shown.begin(), shown.end(),
                             [](const auto& kv) { return kv.second.colour != 0; });
    };
    // Each of the last seven ticks lit three keys that have not faded to zero yet, giving 21
    // non-black keys.
    EXPECT_EQ(dimAndLit(e.Tick(in)), 21); // seven ticks of three still fading
    e.engine.ClearStarted();
    // After ClearStarted the fading keys are gone and only this tick's three sparkles remain, so
    // the effect restarted from dark.
    EXPECT_EQ(dimAndLit(e.Tick(in)), 3); // only this tick's sparkles
    EXPECT_TRUE(e.engine.Started());
}

TEST(PreviewEngine, EveryCodeRunsWithinItsTablesWhateverTheInput) {
    // Phases shared between colour settings and direction values other
    // than 0 and 255 must never index past a table.
    Engine e;
    for (int round = 0; round < 3; ++round)
        for (int code = 0; code <= 22; ++code)
            for (uint8_t direction : {uint8_t{0}, uint8_t{1}, uint8_t{255}})
                for (bool multi : {false, true})
                    for (int tick = 0; tick < 7; ++tick)
                        for (const PreviewPaint& paint : e.engine.Tick({code, direction, multi, 0xFFFFFFFF}))
                            EXPECT_LE(paint.colour, 0xFFFFFFu);
}

} // namespace
} // namespace velkarn
