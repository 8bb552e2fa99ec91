// Which input reports of a HID node belong to which top-level collection.
//
// A hidraw node carries every collection of its interface: the keyboard's
// consumer interface also holds a system-control collection, and hidraw
// hands a reader the input reports of all of them. When the descriptor
// numbers its reports, the first byte of each input report is its report id,
// and the descriptor says which collection declared that id.
//
// Thread safety: pure functions over the bytes they are given.
#pragma once

#include "pylonet.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace pylonet_hid {

struct TopLevelCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    std::set<uint8_t> inputReportIds; // ids of the input reports it declares, nested ones included
    // (usage page, usage) of every collection in it that hidapi lists as an
    // interface of the node: itself and nested collections, each named by
    // the last Usage item before it and the usage page in force at the
    // Collection item (hidapi 0.13 and the kernel read it so).
    std::set<std::pair<uint16_t, uint16_t>> listed;
};

struct ReportLayout {
    std::vector<TopLevelCollection> collections;
    bool numbered = false; // the descriptor declares report ids
};

// Nothing when the descriptor is malformed (an item running past the end,
// collections that do not close, a pop without a push).
std::optional<ReportLayout> ParseReportDescriptor(std::span<const uint8_t> descriptor);

// True when the input report is known to come from a collection the
// selector does not name: its report id is declared by another collection
// only. Reports of unnumbered nodes, ids the descriptor does not declare and
// every report of a node none of whose collections the selector names are
// not judged (false), so nothing is held back on a guess.
bool FromAnotherCollection(const ReportLayout& layout, const InterfaceSelector& selector,
                           std::span<const uint8_t> report);

} // namespace pylonet_hid
