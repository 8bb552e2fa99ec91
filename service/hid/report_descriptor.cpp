/*
 * Walks a HID report descriptor item by item, tracking the global usage page and report id (saved
 * and restored by Push and Pop) and the last local Usage. It records each outermost collection
 * with the input report ids declared anywhere inside it and the usage pairs of it and its nested
 * collections. FromAnotherCollection then uses that layout to decide whether a numbered input
 * report's id belongs only to collections the selector does not name.
 */
#include "report_descriptor.h"

#include <algorithm>

namespace pylonet_hid {
namespace {

constexpr uint8_t kLongItem = 0xFE;
enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
// Main item tags.
constexpr uint8_t kInput = 0x8;
constexpr uint8_t kCollection = 0xA;
constexpr uint8_t kEndCollection = 0xC;
// Global item tags.
constexpr uint8_t kUsagePage = 0x0;
constexpr uint8_t kReportId = 0x8;
constexpr uint8_t kPush = 0xA;
constexpr uint8_t kPop = 0xB;
// Local item tags.
constexpr uint8_t kUsage = 0x0;

// These are the selector's usage-page and usage flag bits; a clear bit lets that field match
// anything.
constexpr uint32_t kFlagUsagePage = 1u << 2;
constexpr uint32_t kFlagUsage = 1u << 3;

struct Globals {
    uint16_t usagePage = 0;
    uint8_t reportId = 0;
};

} // namespace

std::optional<ReportLayout> ParseReportDescriptor(std::span<const uint8_t> d) {
    ReportLayout layout;
    Globals globals;
    std::vector<Globals> stack;
    // The last Usage item since the last main item; its page is the one in
    // force when the Collection item comes.
    bool haveUsage = false;
    uint16_t lastUsage = 0;
    int depth = 0;
    size_t at = 0;
    while (at < d.size()) {
        const uint8_t prefix = d[at];
        // A long item spans the prefix, a size byte, a tag byte and the data, so it advances by 3
        // plus the size, and its contents are skipped; FE 02 t d0 d1 advances 5.
        if (prefix == kLongItem) {
            if (at + 1 >= d.size())
                return std::nullopt;
            at += 3 + size_t{d[at + 1]};
            if (at > d.size())
                return std::nullopt;
            continue;
        }
        // The low two bits give the data size, with 3 meaning 4 bytes; prefix 0x05 is a 1-byte
        // global item (type 1) with tag 0, the usage page.
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (at + 1 + size > d.size())
            return std::nullopt;
        uint32_t value = 0;
        // Item data is little-endian: bytes 34 12 give 0x1234.
        for (size_t i = 0; i < size; ++i)
            value |= uint32_t{d[at + 1 + i]} << (8 * i);
        const uint8_t type = (prefix >> 2) & 3;
        const uint8_t tag = prefix >> 4;
        at += 1 + size;

        if (type == kGlobal) {
            if (tag == kUsagePage) {
                globals.usagePage = static_cast<uint16_t>(value);
            } else if (tag == kReportId) {
                globals.reportId = static_cast<uint8_t>(value);
                // One Report ID item anywhere marks the whole descriptor as numbered.
                layout.numbered = true;
            } else if (tag == kPush) {
                stack.push_back(globals);
            } else if (tag == kPop) {
                if (stack.empty())
                    return std::nullopt;
                globals = stack.back();
                stack.pop_back();
            }
        } else if (type == kLocal) {
            if (tag == kUsage) {
                lastUsage = static_cast<uint16_t>(value);
                haveUsage = true;
            }
        } else if (type == kMain) {
            if (tag == kCollection) {
                // A Collection with no Usage since the last main item gets usage 0 and adds
                // nothing to listed.
                const uint16_t usage = haveUsage ? lastUsage : 0;
                if (depth == 0)
                    layout.collections.push_back({globals.usagePage, usage, {}, {}});
                // Nested collections are added to the outermost collection opened most recently,
                // which is the last one pushed.
                if (haveUsage && !layout.collections.empty())
                    layout.collections.back().listed.emplace(globals.usagePage, usage);
                ++depth;
            } else if (tag == kEndCollection) {
                if (depth == 0)
                    return std::nullopt;
                --depth;
            } else if (tag == kInput && depth > 0 && !layout.collections.empty()) {
                layout.collections.back().inputReportIds.insert(globals.reportId);
            }
            // Every main item clears the pending Usage, so a Usage that came before an Input item
            // does not name the next collection.
            haveUsage = false;
        }
    }
    if (depth != 0)
        return std::nullopt;
    return layout;
}

bool FromAnotherCollection(const ReportLayout& layout, const InterfaceSelector& selector,
                           std::span<const uint8_t> report) {
    // Without report ids the first byte is data, not an id, so nothing can be judged.
    if (!layout.numbered || report.empty())
        return false;
    auto names = [&](const TopLevelCollection& c) {
        return std::any_of(c.listed.begin(), c.listed.end(), [&](const std::pair<uint16_t, uint16_t>& u) {
            return (!(selector.flags & kFlagUsagePage) || selector.usagePage == u.first) &&
                   (!(selector.flags & kFlagUsage) || selector.usage == u.second);
        });
    };
    // A selector that names no collection we parsed means our reading of the
    // descriptor and hidapi's differ; holding back then would drop every reply.
    if (std::none_of(layout.collections.begin(), layout.collections.end(), names))
        return false;
    // Any collection that declares this id and is named by the selector keeps the report. The
    // result is true only when the id is declared and every collection declaring it is unnamed: id
    // 3 declared only by a collection the selector does not name gives true.
    const uint8_t id = report[0];
    bool declaredElsewhere = false;
    for (const TopLevelCollection& c : layout.collections) {
        if (!c.inputReportIds.count(id))
            continue;
        if (names(c))
            return false;
        declaredElsewhere = true;
    }
    return declaredElsewhere;
}

} // namespace pylonet_hid
