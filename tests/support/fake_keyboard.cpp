/*
 * Implements the shared fake keyboard. Each command that reaches Answer is logged with its name,
 * bank and byte count, and its reply is decided there. Data moves only on a reply of 1. The
 * chunked writes copy the flagged chunks into a scratch copy of the bank or macro area and commit
 * that copy only on success; they log only the bytes actually sent, under the plain command names.
 */
#include "support/fake_keyboard.h"

#include <algorithm>

namespace velkarn::test {

FakeKeyboard::FakeKeyboard() : macroArea(4096, 0) {
    status[kStatusMacroUnits] = 32; // 4096 bytes of macro memory
}

// The command is logged before presence is checked. The reply is 0 with no keyboard, -2 when the
// name equals failCommand, and 1 otherwise.
int FakeKeyboard::Answer(const std::string& name, int bankNumber, size_t bytes) {
    log.push_back({name, bankNumber, bytes});
    if (!present)
        return 0;
    return name == failCommand ? -2 : 1;
}

int FakeKeyboard::ReadStatus(std::span<uint8_t, kDeviceStatusSize> out) {
    const int result = Answer("ReadStatus", -1, out.size());
    if (result == 1)
        std::copy(status.begin(), status.end(), out.begin());
    return result;
}

int FakeKeyboard::WriteStatus(std::span<const uint8_t, kDeviceStatusSize> in) {
    // The active-profile byte stands in the bank slot, so writing profile 2 shows as
    // "WriteStatus(2)". Because the byte is unsigned, the bracket always appears.
    const int result = Answer("WriteStatus", in[kStatusActiveProfile], in.size());
    if (result == 1)
        std::copy(in.begin(), in.end(), status.begin());
    return result;
}

int FakeKeyboard::ReadKeyMap(std::span<uint8_t, kKeyMapBankSize> map, int bankNumber) {
    if (bankNumber < 0 || bankNumber >= 3)
        return -201;
    const int result = Answer("ReadKeyMap", bankNumber, map.size());
    if (result == 1)
        std::copy(banks[bankNumber].begin(), banks[bankNumber].end(), map.begin());
    return result;
}

int FakeKeyboard::WriteKeyMap(std::span<const uint8_t, kKeyMapBankSize> map, int bankNumber) {
    if (bankNumber < 0 || bankNumber >= 3)
        return -201;
    const int result = Answer("WriteKeyMap", bankNumber, map.size());
    if (result == 1)
        std::copy(map.begin(), map.end(), banks[bankNumber].begin());
    return result;
}

// An empty request answers 1 without being logged. Otherwise bytes past the area read as zero.
int FakeKeyboard::ReadMacroArea(std::span<uint8_t> bytes) {
    if (bytes.empty())
        return 1;
    const int result = Answer("ReadMacroArea", -1, bytes.size());
    if (result == 1) {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = i < macroArea.size() ? macroArea[i] : 0;
    }
    return result;
}

int FakeKeyboard::WriteMacroArea(std::span<const uint8_t> bytes) {
    if (bytes.empty())
        return 1;
    const int result = Answer("WriteMacroArea", -1, bytes.size());
    // lastMacroWrite keeps the full request; macroArea keeps its size and stores only the leading
    // bytes that fit.
    if (result == 1) {
        lastMacroWrite.assign(bytes.begin(), bytes.end());
        std::copy_n(bytes.begin(), std::min(bytes.size(), macroArea.size()), macroArea.begin());
    }
    return result;
}

namespace {

// The bytes of the flagged chunks, and a copy of them into `target`.
size_t CopyChunks(std::span<const uint8_t> bytes, const ChunkMask& send, std::span<uint8_t> target) {
    size_t sent = 0;
    // The loop stops at the end of the mask or once a chunk would start past the data.
    for (size_t c = 0; c < send.size() && c * kReportDataSize < bytes.size(); ++c) {
        if (!send[c])
            continue;
        const size_t from = c * kReportDataSize;
        // The last chunk may be short. Given 2*kReportDataSize+10 bytes with chunks 0 and 2
        // flagged, sent is kReportDataSize+10.
        const size_t n = std::min(kReportDataSize, bytes.size() - from);
        // A target shorter than the data limits the copy, but sent still counts the chunk's full
        // length.
        for (size_t i = from; i < from + n && i < target.size(); ++i)
            target[i] = bytes[i];
        sent += n;
    }
    return sent;
}

} // namespace

int FakeKeyboard::WriteKeyMapChunks(std::span<const uint8_t, kKeyMapBankSize> map, int bankNumber,
                                    const ChunkMask& send) {
    if (bankNumber < 0 || bankNumber >= 3)
        return -201;
    // Working on a copy leaves the bank untouched when the reply is not 1.
    std::array<uint8_t, kKeyMapBankSize> written = banks[bankNumber];
    const size_t sent = CopyChunks(map, send, written);
    const int result = Answer("WriteKeyMap", bankNumber, sent);
    if (result == 1)
        banks[bankNumber] = written;
    return result;
}

int FakeKeyboard::WriteMacroAreaChunks(std::span<const uint8_t> bytes, const ChunkMask& send) {
    std::vector<uint8_t> written = macroArea;
    const size_t sent = CopyChunks(bytes, send, written);
    // When no chunk is flagged, the call answers 1 without being logged, like an empty
    // WriteMacroArea.
    if (sent == 0)
        return 1;
    const int result = Answer("WriteMacroArea", -1, sent);
    if (result == 1) {
        // lastMacroWrite holds the whole input, including chunks that were not sent.
        lastMacroWrite.assign(bytes.begin(), bytes.end());
        macroArea = std::move(written);
    }
    return result;
}

int FakeKeyboard::BeginUpdate() {
    return Answer("BeginUpdate", -1, 0);
}

int FakeKeyboard::EndUpdate() {
    return Answer("EndUpdate", -1, 0);
}

int FakeKeyboard::ReadLightingTable(std::span<uint8_t, kReportDataSize> out, int n, int offset) {
    const int result = Answer("ReadLightingTable", -1, static_cast<size_t>(n));
    if (result == 1) {
        std::fill(out.begin(), out.end(), uint8_t{0});
        for (int i = 0; i < n && offset + i < static_cast<int>(lighting.size()); ++i)
            out[static_cast<size_t>(i)] = lighting[static_cast<size_t>(offset + i)];
    }
    return result;
}

int FakeKeyboard::WriteLightingTable(std::span<const uint8_t> bytes, int n, int offset) {
    const int result = Answer("WriteLightingTable", -1, static_cast<size_t>(n));
    if (result == 1) {
        // The write stops at the end of the 126-byte table.
        for (int i = 0; i < n && offset + i < static_cast<int>(lighting.size()); ++i)
            lighting[static_cast<size_t>(offset + i)] = bytes[static_cast<size_t>(i)];
    }
    return result;
}

// The colours are only logged.
int FakeKeyboard::WriteKeyColours(std::span<const uint8_t>, int n, int) {
    return Answer("WriteKeyColours", -1, static_cast<size_t>(n));
}

std::vector<std::string> FakeKeyboard::Names() const {
    std::vector<std::string> names;
    for (const auto& command : log)
        names.push_back(command.bank >= 0 ? command.name + "(" + std::to_string(command.bank) + ")"
                                          : command.name);
    return names;
}

} // namespace velkarn::test
