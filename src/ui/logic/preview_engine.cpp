/*
 * Computes one frame of the lighting preview per Tick: Run picks the effect by mode code and
 * appends paints to m_out. Pattern effects colour keys from a phase that Advance moves each tick
 * plus the key's place in the layout matrix or the spiral order. Fading effects raise keys to full
 * intensity from wave-front bits or random picks, then ShowByIntensity decays and paints every
 * spiral key. Reset clears the sets and fronts of codes 10, 15 and 16 and the shared position on
 * the first tick after ClearStarted; the phases and the state of codes 11 and 13 carry over.
 */
#include "ui/logic/preview_engine.h"

#include "model/key_button_table.h"

#include <chrono>
#include <random>

namespace velkarn {
namespace {

using namespace preview;

// The engine's own generator when none is injected: a minimal-standard linear congruential engine
// drawn through a uniform distribution over 0..254.
class DefaultRandom final : public PreviewRandom {
public:
    void Seed(uint32_t seed) override { m_engine.seed(seed); }
    int Next() override { return std::uniform_int_distribution<int>(0, 254)(m_engine); }

private:
    std::minstd_rand m_engine;
};

int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Remainder in 0..n-1 for positive n, unlike %: Mod(-3, 192) is 189, so phases that run backwards
// still index the tables.
int Mod(int value, int n) {
    const int r = value % n;
    return r < 0 ? r + n : r;
}

// Any index, negative or past the end, lands on the 192-entry wheel: Wheel(200) reads entry 8.
uint32_t Wheel(int index) {
    return kColourWheel[Mod(index, kWheelSize)];
}

// LED index by control id (ids 1000..1174), built once.
const std::array<uint8_t, 175>& LedTable() {
    // Built on the first call; each spiral key's id must lie in 1000..1174, and ids of no spiral
    // key keep kNoLed.
    static const std::array<uint8_t, 175> table = [] {
        std::array<uint8_t, 175> t{};
        t.fill(kNoLed);
        for (const SpiralKey& key : kSpiralOrder)
            t[key.controlId - 1000] = static_cast<uint8_t>(key.led);
        return t;
    }();
    return table;
}

// Ids outside 1000..1174, including the 0 of empty matrix cells, give kNoLed, which callers skip.
int Led(int controlId) {
    return controlId >= 1000 && controlId < 1175 ? LedTable()[controlId - 1000] : kNoLed;
}

} // namespace

PreviewEngine::PreviewEngine(PreviewRandom* random, std::function<int64_t()> seconds)
    : m_random(random), m_seconds(std::move(seconds)) {
    // A null generator is replaced by one the engine owns, so m_random is never null afterwards.
    if (!m_random) {
        m_ownRandom = std::make_unique<DefaultRandom>();
        m_random = m_ownRandom.get();
    }
    if (!m_seconds)
        m_seconds = SystemSeconds;
    m_out.reserve(256);
}

PreviewEngine::~PreviewEngine() = default;

// Each of the three low bytes is multiplied by v and divided by 255, truncating, and the top byte
// is dropped: Scale(0x00FF8040, 128) gives 0x00804020.
uint32_t PreviewEngine::Scale(uint32_t colour, int v) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((colour >> shift) & 0xFF) * static_cast<uint32_t>(v) / 255) << shift;
    return out;
}

// The step shrinks with the value: from 255 it goes 235, 215 … 115 in steps of 20, then 99, 83,
// 67, 51 in steps of 16, and values of 16 or less lose only 1, so the dim tail lasts longest.
uint8_t PreviewEngine::Decay(uint8_t v) {
    if (v >= 128)
        return v - 20;
    if (v >= 64)
        return v - 16;
    if (v >= 32)
        return v - 10;
    if (v >= 17)
        return v - 5;
    return v > 0 ? v - 1 : 0;
}

int PreviewEngine::Advance(int d, int p, int step, int n) {
    // A phase left large by another colour setting of the same effect is
    // brought back into range rather than walking off the table.
    p = Mod(p, n);
    // Any nonzero d counts as forward; one add or subtract wraps, so step must be below n:
    // Advance(1, 190, 4, 192) gives 2, Advance(0, 2, 4, 192) gives 190.
    if (d != 0) {
        p += step;
        return p >= n ? p - n : p;
    }
    p -= step;
    return p < 0 ? p + n : p;
}

// A and D take in the bits of the column to the right, B and C those of the column to the left; A
// and B shift toward lower rows, C and D toward higher. A and D run up the columns and B and C
// down, so each reads its neighbour before it is rewritten; the edge column without a neighbour
// only shifts, and bits pushed past row 7 drop out in the cast.
void PreviewEngine::Spread(Fronts& f) {
    auto& [a, b, c, d] = f.planes;
    for (int i = 0; i < kColumns - 1; ++i) {
        a[i] = static_cast<uint8_t>((a[i] >> 1) | a[i + 1]);
        d[i] = static_cast<uint8_t>((d[i] << 1) | d[i + 1]);
    }
    a[kColumns - 1] = static_cast<uint8_t>(a[kColumns - 1] >> 1);
    d[kColumns - 1] = static_cast<uint8_t>(d[kColumns - 1] << 1);
    for (int j = kColumns - 1; j >= 1; --j) {
        b[j] = static_cast<uint8_t>((b[j] >> 1) | b[j - 1]);
        c[j] = static_cast<uint8_t>((c[j] << 1) | c[j - 1]);
    }
    b[0] = static_cast<uint8_t>(b[0] >> 1);
    c[0] = static_cast<uint8_t>(c[0] << 1);
}

// A bit at row 0 leaves A and B at once, and one at row 7 leaves C and D.
void PreviewEngine::Fall(Fronts& f) {
    for (int c = 0; c < kColumns; ++c) {
        f.planes[0][c] >>= 1;
        f.planes[1][c] >>= 1;
        f.planes[2][c] = static_cast<uint8_t>(f.planes[2][c] << 1);
        f.planes[3][c] = static_cast<uint8_t>(f.planes[3][c] << 1);
    }
}

int PreviewEngine::Random() {
    // Folded into 0..254 whatever an injected generator returns.
    return Mod(m_random->Next(), 255);
}

void PreviewEngine::Reset() {
    m_setA = {};
    m_setD = {};
    m_defaultFronts = {};
    // Code 15's fronts start with a row-6 bit in column 9, code 16's with a row-0 bit in column 1,
    // in all four planes.
    m_defaultFronts.OrColumn(9, 0x40);
    m_fronts16 = {};
    m_fronts16.OrColumn(1, 0x01);
    m_shared = 0;
}

const std::vector<PreviewPaint>& PreviewEngine::Tick(const PreviewInput& input) {
    m_out.clear();
    if (!m_started) {
        Reset();
        m_started = true;
    }
    // The returned vector is m_out itself, valid only until the next Tick.
    Run(input);
    return m_out;
}

void PreviewEngine::ClearAll() {
    for (const KeyButton& key : KeyButtonTable())
        m_out.push_back({key.controlId, false, 0});
    for (int gKey : kGKeyControlIds)
        m_out.push_back({gKey, false, 0});
    m_out.push_back({kFnControlId, false, 0});
}

void PreviewEngine::ShowMatrix(const std::function<uint32_t(int, int)>& colourAt) {
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            if (const int id = kLayoutMatrix[r][c])
                Show(id, colourAt(r, c));
        }
    }
}

void PreviewEngine::LightUp(const Fronts& fronts, KeySet& set, bool multicolour) {
    // Reseeding from the clock on each call makes the random colours repeat within one second;
    // rows 6 and 7 are never read here.
    m_random->Seed(static_cast<uint32_t>(m_seconds()));
    for (int c = 0; c < kColumns; ++c) {
        const uint8_t bits = fronts.Column(c);
        for (int r = 0; r < kRows; ++r) {
            if (!(bits & (1u << r)))
                continue;
            const int led = Led(kLayoutMatrix[r][c]);
            if (led >= kNoLed)
                continue;
            set.intensity[led] = 255;
            if (multicolour)
                set.colour[led] = static_cast<uint8_t>(Random());
        }
    }
}

void PreviewEngine::ShowByIntensity(KeySet& set, const PreviewInput& input) {
    for (const SpiralKey& key : kSpiralOrder) {
        uint8_t& intensity = set.intensity[key.led];
        // Decay comes before painting, so a key lit this tick shows at 235, not 255; unlit keys
        // are still painted, as black.
        intensity = Decay(intensity);
        const uint32_t colour = input.multicolour1 ? Wheel(set.colour[key.led]) : input.colour1;
        Show(key.controlId, Scale(colour, intensity));
    }
}

void PreviewEngine::Run(const PreviewInput& in) {
    const int d = in.direction;
    const bool multi = in.multicolour1;
    const uint32_t colour1 = in.colour1 & 0xFFFFFF;
    switch (in.mode) {
    case 1: {
        int& p = m_phase[1];
        // Multi and single colour share one phase with periods 192 and 96; after a switch
        // Advance's Mod brings it back, e.g. 150 becomes 54.
        if (multi) {
            p = Advance(d, p, 9, 192);
            ShowMatrix([&](int, int c) { return Wheel(p + 9 * c); });
        } else {
            p = Advance(d, p, 7, 96);
            ShowMatrix([&](int, int c) { return Scale(colour1, kBreathCurve[Mod(p + 7 * c, 96)]); });
        }
        break;
    }
    case 2: {
        int& p = m_phase[2];
        if (multi) {
            p = Advance(d, p, 4, 192);
            ShowMatrix([&](int, int c) { return Wheel(p + 5 * c); });
        } else {
            // Single colour always runs forward and direction sets the slope instead: with p = 10,
            // column 0 reads entry 15 for 255, otherwise entry 5.
            p = Advance(1, p, 4, 128);
            const int sign = d == 255 ? 1 : -1;
            ShowMatrix(
                [&](int, int c) { return Scale(colour1, kPulseCurve[Mod(p + sign * 5 * (c + 1), 128)]); });
        }
        break;
    }
    case 3: {
        int& p = m_phase[3];
        p = Advance(d, p, 4, multi ? 192 : 96);
        for (int i = 0; i < kKeyCount; ++i) {
            const int id = kSpiralOrder[i].controlId;
            // Keys follow the spiral order, 5 entries apart, so key 103 sits 515 ahead of the
            // first, i.e. 131 on the wheel.
            Show(id, multi ? Wheel(p + 5 * i) : Scale(colour1, kBreathCurve[Mod(p + 5 * i, 96)]));
        }
        break;
    }
    case 4: {
        int& p = m_phase[4];
        // One colour for the whole keyboard; steps of 2 cross the wheel in 96 ticks.
        p = Advance(d, p, 2, 192);
        ShowMatrix([&](int, int) { return Wheel(p); });
        break;
    }
    case 5: {
        int& p = m_phase[5];
        // Direction is ignored; the slow curve scales colour1 or a fixed wheel colour per column,
        // 7 entries apart.
        p = Advance(1, p, 2, 128);
        ShowMatrix([&](int, int c) { return Scale(multi ? Wheel(7 * c) : colour1, kSlowCurve[p]); });
        break;
    }
    case 6:
        if (multi) {
            // The running number restarts at 0 rather than wrapping, so the
            // last column repeats the first colour.
            std::array<int, kColumns> q{};
            // q[21] is 189, and 189 + 9 = 198 reaches 192, so q[22] is 0.
            for (int c = 1; c < kColumns; ++c)
                q[c] = q[c - 1] + 9 >= kWheelSize ? 0 : q[c - 1] + 9;
            ShowMatrix([&](int, int c) { return Wheel(q[c]); });
        } else {
            ShowMatrix([&](int, int) { return colour1; });
        }
        break;
    case 10:
        m_random->Seed(static_cast<uint32_t>(m_seconds()));
        // Three keys light per tick in sparkle order; m_sparkle wraps after 103, so the first tick
        // lights positions 1, 2 and 3. A colour is stored even for single colour, where
        // ShowByIntensity ignores it.
        for (int n = 0; n < 3; ++n) {
            m_sparkle = m_sparkle >= kKeyCount - 1 ? 0 : m_sparkle + 1;
            const int led = kSpiralOrder[kSparkleOrder[m_sparkle]].led;
            m_setA.intensity[led] = 255;
            m_setA.colour[led] = static_cast<uint8_t>(Random());
        }
        ShowByIntensity(m_setA, in);
        break;
    case 11:
        // Set once per engine, as Reset leaves m_ran11: key i starts at 33(i+1) mod 192, e.g. i =
        // 5 gives 6, then moves 3 entries a tick whatever the direction or colour.
        if (!m_ran11) {
            m_ran11 = true;
            for (int i = 0; i < kKeyCount; ++i)
                m_chase[kSpiralOrder[i].led] = static_cast<uint8_t>(33 * (i + 1) % kWheelSize);
        }
        for (const SpiralKey& key : kSpiralOrder) {
            uint8_t& phase = m_chase[key.led];
            phase = static_cast<uint8_t>((phase + 3) % kWheelSize);
            Show(key.controlId, Wheel(phase));
        }
        break;
    case 12: {
        int& p = m_phase[12];
        p = Advance(d, p, 3, 192);
        // Colour by row, 32 wheel entries apart.
        ShowMatrix([&](int r, int) { return Wheel(p + 32 * r); });
        break;
    }
    case 13: {
        if (!m_ran13) {
            m_ran13 = true;
            m_fronts13.OrColumn(9, 0x40);
        }
        // A front that reached the top or the bottom edge at column 9
        // starts a new ripple there.
        const uint8_t at9 = m_fronts13.Column(9);
        if (at9 == 0x01 || at9 == 0x40)
            m_fronts13.OrColumn(9, at9);
        // Keys are lit from the fronts as they stand before Spread moves them on.
        LightUp(m_fronts13, m_setB, multi);
        Spread(m_fronts13);
        ShowByIntensity(m_setB, in);
        break;
    }
    // No paints: the keys keep whatever they last showed.
    case 14:
    case 20:
        break;
    case 15:
        // The drop column moves 7, then 3 three times, mod 23, dropping into each of those three:
        // from 0 the drops land in 10, 13 and 16, then from 16 in 3, 6 and 9. The first mod also
        // brings a value left by code 18 into range.
        m_shared = (m_shared + 7) % kColumns;
        for (int n = 0; n < 3; ++n) {
            m_shared = (m_shared + 3) % kColumns;
            m_defaultFronts.OrColumn(m_shared, 0x01);
        }
        LightUp(m_defaultFronts, m_setA, multi);
        Fall(m_defaultFronts);
        ShowByIntensity(m_setA, in);
        break;
    case 16:
        // A column holding only its starting bit gets it again in all four planes, restarting the
        // fronts there.
        if (m_fronts16.Column(1) == 0x01)
            m_fronts16.OrColumn(1, 0x01);
        if (m_fronts16.Column(kColumns - 1) == 0x40)
            m_fronts16.OrColumn(kColumns - 1, 0x40);
        LightUp(m_fronts16, m_setD, multi);
        Spread(m_fronts16);
        ShowByIntensity(m_setD, in);
        break;
    case 18:
        // The byte is shared with the rain's column; keep it on the wheel.
        m_shared = Mod(d == 0 ? m_shared - 2 : m_shared + 2, kWheelSize);
        // Ring k sits 21(k+1) wheel entries past the shared phase; zero slots and keys without an
        // LED are skipped.
        for (int k = 0; k < kRingCount; ++k) {
            for (int id : kRingTable[k]) {
                if (id != 0 && Led(id) < kNoLed)
                    Show(id, Wheel(m_shared + 21 * (k + 1)));
            }
        }
        break;
    default: // 0, 7, 8, 9, 17, 19 and above
        ClearAll();
        break;
    }
}

} // namespace velkarn
