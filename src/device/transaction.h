// The report transaction: one 64-byte command report out, one reply back.
//
// SendCommand writes the report on the command channel and waits for the
// keyboard's reply, which the service library delivers as control-channel
// input to ServiceCallback on a thread of its own; the callback hands it to
// Deliver. A reply answers the request only when it repeats the request's
// command code, length and offset (bytes 3..6) and is long enough to hold the
// bytes the command uses; anything else is dropped while the wait goes on.
// A reply that comes after its wait has ended would otherwise be taken as the
// answer to the next try or the next chunk of a transfer, whose bytes it does
// not hold. A missing reply and an error status are retried, three sends in
// all.
//
// Thread safety: SendCommand may be called from any thread; one lock is held
// for the whole send-and-wait, so a second caller waits for the first to
// finish and each reply has exactly one waiting caller. Deliver may be called
// from any thread at any time; input that arrives while nobody waits is
// dropped. SendCommandNoReply shares nothing with the transaction. Close may
// be called from any thread; it releases a caller that waits for a reply.
#pragma once

#include "platform/auto_reset_event.h"
#include "platform/clock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

namespace velkarn {

// Results of every device operation.
constexpr int32_t kDeviceSuccess = 1;
constexpr int32_t kDeviceNoKeyboard = 0;    // no keyboard present, nothing sent
constexpr int32_t kDeviceRefused = -1;      // the library did not accept the report
constexpr int32_t kDeviceNoReply = -2;      // no reply with the right command code in three tries
constexpr int32_t kDeviceStatusFF = -102;   // the keyboard answered status 0xFF
constexpr int32_t kDeviceStatusFE = -103;   // the keyboard answered status 0xFE
constexpr int32_t kDeviceOutOfRange = -201; // bank (or area address, length) out of range; nothing sent

constexpr size_t kReportSize = 64;
constexpr size_t kReportDataOffset = 8;
constexpr size_t kReportDataSize = 56;
// Bytes a reply has at least: the header up to and with the status byte.
constexpr size_t kReplyStatusBytes = 8;
constexpr uint8_t kReportId = 0x04;
constexpr int kSendTries = 3;
constexpr uint32_t kReplyWaitMs = 1000;
constexpr uint32_t kRetryPauseMs = 10;

using ReportFrame = std::array<uint8_t, kReportSize>;

// Low 16 bits of the sum of bytes 3..63.
uint16_t ReportSum(std::span<const uint8_t, kReportSize> report);
// Stores ReportSum in bytes 1 and 2; called after every other byte is final.
void SealReport(std::span<uint8_t, kReportSize> report);

// What commands are sent through: the transaction, or a test double.
class ReportLink {
public:
    virtual ~ReportLink() = default;
    // 1 (reply in `reply`, its length in `replyLength`), 0, -1 or -2. Only a
    // reply of at least `replyBytes` bytes (8..64: the status byte and the
    // data the command uses) that repeats the request's bytes 3..6 counts.
    virtual int32_t SendCommand(std::span<const uint8_t> request, std::span<uint8_t> reply,
                                size_t& replyLength, size_t replyBytes) = 0;
    // A command that uses no reply data: only the status byte is needed.
    int32_t SendCommand(std::span<const uint8_t> request, std::span<uint8_t> reply, size_t& replyLength) {
        return SendCommand(request, reply, replyLength, kReplyStatusBytes);
    }
    // The library's result for the write (> 0 accepted); no wait, no reply.
    virtual int32_t SendCommandNoReply(std::span<const uint8_t> request) = 0;
    // The clock for the pauses commands make between reports.
    virtual Clock& LinkClock() = 0;
};

// The transport the transaction writes to: the bound service library.
class ReportPort {
public:
    virtual ~ReportPort() = default;
    virtual int32_t GetDeviceCount() = 0;
    // The request checksum of the command channel and the frame.
    virtual uint32_t CommandChecksum(std::span<const uint8_t, kReportSize> frame) = 0;
    // RequestWriteOne of the frame on the command channel.
    virtual int32_t WriteCommand(std::span<const uint8_t, kReportSize> frame, uint32_t checksum) = 0;
};

// The transaction of the process-wide service library binding.
ReportLink& DefaultLink();

class Transaction final : public ReportLink {
public:
    // Waits for the reply event at most `ms`; true when it was set.
    using Waiter = std::function<bool(AutoResetEvent& event, uint32_t ms)>;

    Transaction(ReportPort& port, Clock& clock, Waiter waiter = {});

    using ReportLink::SendCommand;
    int32_t SendCommand(std::span<const uint8_t> request, std::span<uint8_t> reply, size_t& replyLength,
                        size_t replyBytes) override;
    int32_t SendCommandNoReply(std::span<const uint8_t> request) override;
    Clock& LinkClock() override { return *m_clock; }

    // A reply arrived (control-channel input).
    void Deliver(const uint8_t* data, size_t length);

    // At shutdown: a caller waiting for a reply gets 0 at once, and every
    // later SendCommand gives 0 without sending. Replies stop coming when the
    // binding shuts down, and a presence worker must not spend three waits of
    // a second on each of its reads before it can be joined.
    void Close();

    // Tests run the waits and pauses on a clock of their own. Not while a
    // transaction runs.
    void SetTiming(Clock& clock, Waiter waiter);

private:
    static ReportFrame MakeFrame(std::span<const uint8_t> request);
    // False once the transaction is closed.
    bool Publish(std::span<uint8_t> reply, const ReportFrame& frame, size_t replyBytes);
    // Withdraws the reply buffer; true when a reply was delivered into it.
    bool Withdraw(size_t& length);
    bool IsClosed();

    ReportPort& m_port;
    Clock* m_clock;
    Waiter m_waiter;
    std::mutex m_transactionMutex; // held for a whole SendCommand
    AutoResetEvent m_replyEvent;

    // The waiting caller's reply slot, shared with Deliver.
    std::mutex m_slotMutex;
    uint8_t* m_replyBuffer = nullptr;
    size_t m_replyCapacity = 0;
    size_t m_replyLength = 0;
    // What the awaited reply repeats of the request (bytes 3..6), and the
    // bytes it must at least have.
    std::array<uint8_t, 4> m_expectedHeader{};
    size_t m_replyBytes = kReplyStatusBytes;
    bool m_waiting = false;
    bool m_delivered = false;
    bool m_closed = false;
};

} // namespace velkarn
