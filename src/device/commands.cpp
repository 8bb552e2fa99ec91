/*
 * Builds each vendor command as one report: report id at byte 0, command code at byte 3, data
 * length at byte 4, a 16-bit little-endian area address at bytes 5 and 6, a status byte at 7, then
 * the data field. Every exchange goes through Exchange, which seals the report and turns the link
 * result and the reply status into one code. Transfer cuts key-map and macro transfers into chunks
 * on one reused buffer, and SmallWrite sends one report for lighting and colour writes. The public
 * functions check ranges and pick the code, base and direction.
 */
#include "device/commands.h"

#include "platform/le.h"

#include <algorithm>

namespace velkarn {
namespace {

// The address field is two bytes wide, so kMaxAddress is the last address any report can reach.
constexpr size_t kLengthByte = 4;
constexpr size_t kOffsetField = 5;
constexpr size_t kStatusByte = 7;
constexpr size_t kMaxAddress = 0xFFFF;

ReportFrame NewReport(CommandCode code) {
    ReportFrame report{};
    report[0] = kReportId;
    report[3] = static_cast<uint8_t>(code);
    return report;
}

// A failed transaction keeps its own code; only a transaction that succeeded is judged by the
// reply's status byte, where 0xFF and 0xFE get their own codes and any other value counts as
// success.
int32_t MapReply(int32_t result, const ReportFrame& reply) {
    if (result != kDeviceSuccess)
        return result;
    if (reply[kStatusByte] == 0xFF)
        return kDeviceStatusFF;
    if (reply[kStatusByte] == 0xFE)
        return kDeviceStatusFE;
    return kDeviceSuccess;
}

// Seals and sends one report; the reply lands in `reply`. `dataBytes` is how
// much of the reply's data field the command uses: a shorter reply would
// leave them zero and is not taken as the answer.
int32_t Exchange(ReportLink& link, ReportFrame& report, ReportFrame& reply, size_t dataBytes = 0) {
    // The seal comes after every byte of the report is set. The reply is cleared first so that
    // data the keyboard does not send reads as zero; the length the link reports back is not used.
    SealReport(report);
    reply.fill(0);
    size_t length = 0;
    return MapReply(link.SendCommand(report, reply, length, kReportDataOffset + dataBytes), reply);
}

int32_t Simple(ReportLink& link, CommandCode code) {
    ReportFrame report = NewReport(code);
    ReportFrame reply;
    return Exchange(link, report, reply);
}

// One report buffer serves the whole transfer and is cleared once: a shorter
// last chunk of a write keeps the previous chunk's trailing bytes, and the
// report sum covers them as they are. The keyboard expects exactly that.
// With `send`, a write fills the buffer chunk by chunk as a whole write does
// but sends only the flagged chunks.
int32_t Transfer(ReportLink& link, CommandCode code, size_t base, size_t total, const uint8_t* source,
                 uint8_t* target, const ChunkMask* send = nullptr) {
    // An empty transfer sends nothing and succeeds. The range check uses the last byte's address:
    // a 70000-byte macro area ends at 69999, past 0xFFFF, so nothing is sent.
    if (total == 0)
        return kDeviceSuccess;
    if (base + total - 1 > kMaxAddress)
        return kDeviceOutOfRange;
    ReportFrame report = NewReport(code);
    ReportFrame reply;
    // With 56-byte chunks, a 126-byte transfer sends 56, 56 and 14 bytes at base, base + 56 and
    // base + 112; each report gets its own length, address and a cleared status byte.
    for (size_t s = 0; s < total; s += kReportDataSize) {
        const size_t chunk = s + kReportDataSize < total ? kReportDataSize : total - s;
        report[kLengthByte] = static_cast<uint8_t>(chunk);
        le::PutU16(report, kOffsetField, static_cast<uint16_t>(base + s));
        report[kStatusByte] = 0;
        // The source is copied before the mask is checked, so a skipped chunk still leaves its
        // bytes in the buffer, and a later short chunk carries the same stale tail that a whole
        // write would send.
        if (source)
            std::copy_n(source + s, chunk, report.begin() + kReportDataOffset);
        if (send) {
            const size_t index = s / kReportDataSize;
            if (index >= send->size() || !(*send)[index])
                continue;
        }
        // A read asks for the chunk's bytes in the reply, while a write needs only the header. The
        // first failing chunk ends the transfer.
        const int32_t result = Exchange(link, report, reply, target ? chunk : 0);
        if (result != kDeviceSuccess)
            return result;
        if (target)
            std::copy_n(reply.begin() + kReportDataOffset, chunk, target + s);
    }
    return kDeviceSuccess;
}

// One report with n data bytes at an area address.
int32_t SmallWrite(ReportLink& link, CommandCode code, std::span<const uint8_t> bytes, int n,
                   size_t address) {
    // Refuses before anything is built when n is negative, above 56 or above what bytes holds, or
    // when the address is past the 16-bit field.
    if (n < 0 || static_cast<size_t>(n) > kReportDataSize || static_cast<size_t>(n) > bytes.size() ||
        address > kMaxAddress)
        return kDeviceOutOfRange;
    ReportFrame report = NewReport(code);
    report[kLengthByte] = static_cast<uint8_t>(n);
    le::PutU16(report, kOffsetField, static_cast<uint16_t>(address));
    // n = 0 still sends a report, with length 0.
    if (n > 0)
        std::copy_n(bytes.begin(), n, report.begin() + kReportDataOffset);
    ReportFrame reply;
    return Exchange(link, report, reply);
}

} // namespace

int32_t BeginUpdate(ReportLink& link) {
    return Simple(link, CommandCode::kBeginUpdate);
}

int32_t EndUpdate(ReportLink& link) {
    // The pause comes before the command is built, so every EndUpdate takes at least 10 ms on the
    // link's clock.
    link.LinkClock().SleepMs(kEndUpdatePauseMs);
    return Simple(link, CommandCode::kEndUpdate);
}

int32_t TestCommand(ReportLink& link) {
    return Simple(link, CommandCode::kTestCommand);
}

int32_t ReadStatus(std::span<uint8_t, kStatusRecordSize> status, ReportLink& link) {
    ReportFrame report = NewReport(CommandCode::kReadStatus);
    // The reply must carry all 44 data bytes. The caller's record is left untouched on failure.
    report[kLengthByte] = kStatusRecordSize;
    ReportFrame reply;
    const int32_t result = Exchange(link, report, reply, kStatusRecordSize);
    if (result == kDeviceSuccess)
        std::copy_n(reply.begin() + kReportDataOffset, kStatusRecordSize, status.begin());
    return result;
}

int32_t WriteStatus(std::span<const uint8_t, kStatusRecordSize> status, ReportLink& link) {
    ReportFrame report = NewReport(CommandCode::kWriteStatus);
    report[kLengthByte] = kStatusRecordSize;
    std::copy(status.begin(), status.end(), report.begin() + kReportDataOffset);
    ReportFrame reply;
    return Exchange(link, report, reply);
}

int32_t ReadLightingTable(std::span<uint8_t, kReportDataSize> out, int n, int offset, ReportLink& link) {
    if (n < 0 || static_cast<size_t>(n) > kReportDataSize || offset < 0 ||
        static_cast<size_t>(offset) > kMaxAddress)
        return kDeviceOutOfRange;
    ReportFrame report = NewReport(CommandCode::kReadLightingTable);
    report[kLengthByte] = static_cast<uint8_t>(n);
    le::PutU16(report, kOffsetField, static_cast<uint16_t>(offset));
    ReportFrame reply;
    // The whole data field is expected and copied whatever n is, so out gets 56 bytes even when n
    // = 2.
    const int32_t result = Exchange(link, report, reply, kReportDataSize);
    if (result == kDeviceSuccess)
        std::copy_n(reply.begin() + kReportDataOffset, kReportDataSize, out.begin());
    return result;
}

int32_t WriteLightingTable(std::span<const uint8_t> bytes, int n, int offset, ReportLink& link) {
    // A negative offset is refused here, before it is turned into an unsigned address.
    if (offset < 0)
        return kDeviceOutOfRange;
    return SmallWrite(link, CommandCode::kWriteLightingTable, bytes, n, static_cast<size_t>(offset));
}

int32_t ReadKeyMap(std::span<uint8_t, kKeyMapImageSize> map, int bank, ReportLink& link) {
    if (bank < 0 || bank >= kKeyMapBanks)
        return kDeviceOutOfRange;
    // Bank b starts at b x kKeyMapImageSize, and all banks share one command.
    return Transfer(link, CommandCode::kReadKeyMap, static_cast<size_t>(bank) * kKeyMapImageSize,
                    kKeyMapImageSize, nullptr, map.data());
}

int32_t WriteKeyMap(std::span<const uint8_t, kKeyMapImageSize> map, int bank, ReportLink& link) {
    if (bank < 0 || bank >= kKeyMapBanks)
        return kDeviceOutOfRange;
    return Transfer(link, CommandCode::kWriteKeyMap, static_cast<size_t>(bank) * kKeyMapImageSize,
                    kKeyMapImageSize, map.data(), nullptr);
}

int32_t WriteKeyMapChunks(std::span<const uint8_t, kKeyMapImageSize> map, int bank, const ChunkMask& send,
                          ReportLink& link) {
    if (bank < 0 || bank >= kKeyMapBanks)
        return kDeviceOutOfRange;
    return Transfer(link, CommandCode::kWriteKeyMap, static_cast<size_t>(bank) * kKeyMapImageSize,
                    kKeyMapImageSize, map.data(), nullptr, &send);
}

int32_t WriteMacroAreaChunks(std::span<const uint8_t> bytes, const ChunkMask& send, ReportLink& link) {
    // The macro area starts at address 0, so its size alone must fit the 16-bit address range.
    return Transfer(link, CommandCode::kWriteMacroArea, 0, bytes.size(), bytes.data(), nullptr, &send);
}

int32_t ReadMacroArea(std::span<uint8_t> bytes, ReportLink& link) {
    return Transfer(link, CommandCode::kReadMacroArea, 0, bytes.size(), nullptr, bytes.data());
}

int32_t WriteMacroArea(std::span<const uint8_t> bytes, ReportLink& link) {
    return Transfer(link, CommandCode::kWriteMacroArea, 0, bytes.size(), bytes.data(), nullptr);
}

int32_t ReadDefaultMatrix(std::span<uint8_t, kKeyMapImageSize> map, ReportLink& link) {
    return Transfer(link, CommandCode::kReadDefaultMatrix, 0, kKeyMapImageSize, nullptr, map.data());
}

int32_t WriteKeyColours(std::span<const uint8_t> bytes, int n, int position, ReportLink& link) {
    // Each position takes three bytes, so position 125 writes at address 375.
    if (position < 0 || position > 125)
        return kDeviceOutOfRange;
    return SmallWrite(link, CommandCode::kWriteKeyColours, bytes, n, static_cast<size_t>(position) * 3);
}

int32_t EnterBootLoader(ReportLink& link) {
    ReportFrame report = NewReport(CommandCode::kEnterBootLoader);
    // The length byte carries the command code itself, and the report is sent without SealReport
    // and without waiting for a reply.
    report[kLengthByte] = static_cast<uint8_t>(CommandCode::kEnterBootLoader);
    return link.SendCommandNoReply(report);
}

} // namespace velkarn
