// Plays the device link what the service library could report while
// commands are under way: replies that are right, late, stale, short, long,
// reordered or missing, foreign control-channel input, consumer codes with
// short or missing data, and notifications of other kinds, all through
// ServiceCallback as the library calls it, against a fake library bound
// in-process. Replies arrive while SendCommand waits (the waiter plays the
// input's events) and between commands.
//   - SendCommand gives 1, -1 or -2; it writes the report at most three times,
//     and a refused write ends it at once with -1.
//   - A reply is only ever accepted for the request it answers: it repeats
//     the request's command code, length and offset, holds at least the bytes
//     the command reads, is no longer than the buffer, and is a reply
//     delivered while the command waited.
//   - Nothing is written into a caller's buffer after SendCommand returned.
//   - Every bank toggle flips the G-key bank once and writes the indicator;
//     every lighting change asks for a refresh once; nothing else does either.
// Device-count notifications and the tray-icon consumer codes are left out:
// each starts a thread of its own (a presence worker that talks to the
// keyboard, an icon blink); the presence tests cover them. A thread a run
// also makes libFuzzer scan the whole heap for leaks after that run.
#include "fuzz_support.h"

#include "device/service_library.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

using namespace velkarn;
using velkarn::fuzz::Check;

namespace {

// Time stands still; nothing sleeps.
class StillClock final : public Clock {
public:
    uint64_t NowMs() const override { return 0; }
    void SleepMs(uint32_t) override {}
};

class CountingSink final : public PresenceSink {
public:
    void KeyboardRemoved() override {}
    void HideMainWindow() override {}
    void KeyboardArrived() override {}
    void PostOpen() override {}
    bool TrayReady() override { return true; }
    void SetTrayIcon(bool, int32_t) override {}
    void ShowMessage(const std::string&) override {}
    void BankToggled(int bank) override {
        ++bankToggles;
        lastBank = bank;
    }
    void StartLightingRefresh() override { ++refreshes; }

    std::atomic<int> bankToggles{0};
    std::atomic<int> refreshes{0};
    std::atomic<int> lastBank{-1};
};

// The fake library: one keyboard, writes accepted unless told otherwise.
struct FakeLibrary {
    std::atomic<int32_t> deviceCount{0};
    bool refuseNextWrite = false;
    std::vector<ReportFrame> written;
    std::vector<std::array<uint8_t, 2>> indicatorWrites;
};
FakeLibrary g_fake;

namespace entry {
int32_t Zero() {
    return 0;
}
int32_t Init(int32_t) {
    return 1;
}
int32_t GetDeviceCount(const InterfaceSelector*, PylonetCallback, uint32_t, uint32_t, void*) {
    return g_fake.deviceCount;
}
int32_t DeleteFromUnitId(uint32_t) {
    return 1;
}
int32_t WriteOne(const InterfaceSelector*, PylonetCallback, uint32_t, const uint8_t* data, int32_t length,
                 uint32_t, void*) {
    Check(length == static_cast<int32_t>(kReportSize), "a command report is 64 bytes");
    if (g_fake.refuseNextWrite) {
        g_fake.refuseNextWrite = false;
        return 0;
    }
    ReportFrame frame{};
    std::memcpy(frame.data(), data, kReportSize);
    g_fake.written.push_back(frame);
    return 1;
}
int32_t StatusWrite(const InterfaceSelector*, PylonetCallback, uint32_t, const uint8_t* data, int32_t length,
                    uint32_t, uint32_t* unit) {
    Check(length == 2, "the bank indicator is 2 bytes");
    g_fake.indicatorWrites.push_back({data[0], data[1]});
    *unit = 7;
    return 1;
}
int32_t AsyncRead(const InterfaceSelector*, PylonetCallback, uint32_t, uint32_t, uint32_t* unit) {
    *unit = 5;
    return 1;
}
} // namespace entry

void* Lookup(void*, const char* name) {
    const std::string_view n(name);
    if (n == "Init")
        return reinterpret_cast<void*>(&entry::Init);
    if (n == "RequestGetDeviceCount")
        return reinterpret_cast<void*>(&entry::GetDeviceCount);
    if (n == "DeleteRequestFromUnitId")
        return reinterpret_cast<void*>(&entry::DeleteFromUnitId);
    if (n == "RequestWriteOne")
        return reinterpret_cast<void*>(&entry::WriteOne);
    if (n == "RequestStatusWrite")
        return reinterpret_cast<void*>(&entry::StatusWrite);
    if (n == "RequestAsyncRead")
        return reinterpret_cast<void*>(&entry::AsyncRead);
    return reinterpret_cast<void*>(&entry::Zero);
}

void Notify(uint32_t kind, uint32_t tag, std::span<const uint8_t> bytes, bool withData) {
    InputBlock input{};
    input.data = withData ? bytes.data() : nullptr;
    const RequestRecord record{tag, static_cast<uint32_t>(bytes.size()), withData ? bytes.data() : nullptr,
                               &input};
    const ServiceNotification notification{kind, 0, &record};
    Check(ServiceCallback(&notification) == 1, "the callback returns 1");
}

// One run of the input's events against the link.
class Script {
public:
    explicit Script(fuzz::Reader& in) : m_in(in) {}

    // Plays events until one says the wait is over (or the input ends).
    void PlayUntilTimeout() {
        while (!m_in.Empty() && PlayOne()) {
        }
    }

    // Plays n events outside any wait.
    void PlayBetween(int n) {
        for (int i = 0; i < n && !m_in.Empty(); ++i)
            PlayOne();
    }

    void StartCommand(const ReportFrame& request) {
        m_requests.push_back(request);
        m_duringThisCommand.clear();
    }
    const std::vector<std::vector<uint8_t>>& DeliveredDuringCommand() const { return m_duringThisCommand; }
    bool waiting = false;
    int expectedToggles = 0;
    int expectedRefreshes = 0;

private:
    // False when the event ends the wait.
    bool PlayOne() {
        const uint8_t op = m_in.U8();
        switch (op % 8) {
        case 0: // a reply to the newest request (or an older one), as the keyboard builds it
        case 1: {
            if (m_requests.empty())
                return true;
            const size_t back = op % 8 == 0 ? 0 : m_in.U8() % m_requests.size();
            std::vector<uint8_t> reply(m_requests[m_requests.size() - 1 - back].begin(),
                                       m_requests[m_requests.size() - 1 - back].end());
            reply[7] = m_in.U8() & 1 ? m_in.U8() : 0;
            const auto fill = m_in.Bytes(kReportDataSize);
            std::copy(fill.begin(), fill.end(), reply.begin() + kReportDataOffset);
            const uint8_t length = m_in.U8();
            reply.resize(length >= 0xC0 ? length - 0xC0 : length >= 0xB0 ? 64 + (length & 0x0F) : 64);
            Reply(reply);
            return true;
        }
        case 2: { // anything at all on the control channel
            const auto bytes = m_in.Bytes(m_in.U8() % 81);
            Reply(std::vector<uint8_t>(bytes.begin(), bytes.end()));
            return true;
        }
        case 3: { // a consumer code, possibly cut short or without its data
            const uint8_t shape = m_in.U8();
            const auto bytes = m_in.Bytes(shape % 4);
            const bool withData = (shape & 0x10) == 0;
            if (withData && bytes.size() >= 2) {
                const uint16_t code = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
                // Icon codes start a thread each, like device counts (see above).
                if (code == kConsumerIconNormal || code == kConsumerIconAlternate)
                    return true;
                expectedToggles += code == kConsumerBankToggle;
                expectedRefreshes += code == kConsumerLightingChanged;
            }
            Notify(kPylonetNotifyInput, kConsumerTag, bytes, withData);
            return true;
        }
        case 4: { // other kinds and tags, which are not for us
            uint32_t kind = m_in.U8();
            const uint32_t tag = m_in.U32();
            if (tag == kControlTag || tag == kConsumerTag)
                kind |= 2;
            const auto bytes = m_in.Bytes(m_in.U8() % 8);
            Notify(kind, tag, bytes, true);
            return true;
        }
        case 5: // control input without its bytes
            Notify(kPylonetNotifyInput, kControlTag, {}, false);
            return true;
        case 6:
            g_fake.refuseNextWrite = true;
            return true;
        default:
            return false;
        }
    }

    void Reply(const std::vector<uint8_t>& bytes) {
        if (waiting)
            m_duringThisCommand.push_back(bytes);
        Notify(kPylonetNotifyInput, kControlTag, bytes, true);
    }

    fuzz::Reader& m_in;
    std::vector<ReportFrame> m_requests;
    std::vector<std::vector<uint8_t>> m_duringThisCommand;
};

Script* g_script = nullptr;
ServiceLibrary* g_library = nullptr;
CountingSink* g_sink = nullptr;

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static StillClock clock;
    static DeviceState state;
    static DefaultKeyMapHolder defaultMap;
    static CountingSink sink;
    static ServiceLibrary library(state, defaultMap, clock);
    BindHooks hooks;
    static int marker;
    hooks.open = [](const std::string&, std::string&) -> void* { return &marker; };
    hooks.lookup = Lookup;
    hooks.exit = [](int) { std::abort(); };
    // No keyboard while binding: the first presence worker then has nothing to read.
    Check(library.Bind(sink, hooks), "the fake library binds");
    library.Link().SetTiming(clock, [](AutoResetEvent&, uint32_t ms) {
        Check(ms == kReplyWaitMs, "a reply is waited for 1000 ms");
        g_script->waiting = true;
        g_script->PlayUntilTimeout();
        g_script->waiting = false;
        return false;
    });
    g_fake.deviceCount = 1;
    g_library = &library;
    g_sink = &sink;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    ServiceLibrary& library = *g_library;
    CountingSink& sink = *g_sink;
    Script script(in);
    g_script = &script;
    g_fake.refuseNextWrite = false;
    g_fake.written.clear();
    g_fake.indicatorWrites.clear();
    const int togglesBefore = sink.bankToggles;
    const int refreshesBefore = sink.refreshes;
    const int bankBefore = library.GKeyBank();

    // Every caller's buffer stays alive to the end, with what it held when
    // its command returned.
    std::vector<std::unique_ptr<ReportFrame>> buffers;
    std::vector<ReportFrame> returned;
    auto untouched = [&] {
        for (size_t i = 0; i < buffers.size(); ++i)
            Check(*buffers[i] == returned[i], "nothing is written into a buffer after its command returned");
    };

    for (int command = 0; command < 4 && !in.Empty(); ++command) {
        script.PlayBetween(in.U8() % 4);
        untouched();

        ReportFrame request{};
        request[0] = kReportId;
        request[3] = in.U8();
        request[4] = in.U8() % (kReportDataSize + 1);
        request[5] = in.U8();
        request[6] = in.U8();
        SealReport(request);
        script.StartCommand(request);
        const bool refusedFirst = g_fake.refuseNextWrite;
        const size_t writesBefore = g_fake.written.size();

        // The bytes the command reads from its reply: the status byte at least.
        const size_t needed = kReplyStatusBytes + in.U8() % (kReportSize - kReplyStatusBytes + 1);
        auto buffer = std::make_unique<ReportFrame>();
        size_t length = 0;
        const int32_t result = library.Link().SendCommand(request, *buffer, length, needed);
        const size_t writes = g_fake.written.size() - writesBefore;

        Check(result == kDeviceSuccess || result == kDeviceRefused || result == kDeviceNoReply,
              "SendCommand gives 1, -1 or -2");
        Check(writes <= static_cast<size_t>(kSendTries), "a report is written at most three times");
        for (size_t i = writesBefore; i < g_fake.written.size(); ++i)
            Check(g_fake.written[i] == request, "every try writes the request unchanged");
        if (refusedFirst)
            Check(result == kDeviceRefused && writes == 0, "a refused write ends the command at once");
        if (result == kDeviceNoReply)
            Check(writes == static_cast<size_t>(kSendTries), "no reply after three tries");
        if (result == kDeviceSuccess) {
            Check(length <= kReportSize, "an accepted reply fits the buffer");
            bool delivered = false;
            for (const auto& reply : script.DeliveredDuringCommand()) {
                const size_t n = std::min(reply.size(), kReportSize);
                delivered |= n == length && SameBytes(std::span(*buffer).first(n), std::span(reply).first(n));
            }
            Check(delivered, "an accepted reply is one delivered while the command waited");
            Check(length >= needed && std::equal(buffer->begin() + 3, buffer->begin() + 7, request.begin() + 3),
                  "a reply is only ever accepted for the request it answers");
        }
        returned.push_back(*buffer);
        buffers.push_back(std::move(buffer));
    }
    script.PlayBetween(8);
    untouched();

    Check(sink.bankToggles - togglesBefore == script.expectedToggles, "every bank toggle reaches the window once");
    Check(sink.refreshes - refreshesBefore == script.expectedRefreshes,
          "every lighting change asks for one refresh");
    Check(library.GKeyBank() == (bankBefore ^ (script.expectedToggles & 1)), "each bank toggle flips the bank");
    Check(g_fake.indicatorWrites.size() == static_cast<size_t>(script.expectedToggles),
          "each bank toggle writes the indicator once");
    if (!g_fake.indicatorWrites.empty()) {
        Check((g_fake.indicatorWrites.back()[1] & 1) == library.GKeyBank(), "the indicator shows the bank");
        Check(sink.lastBank == library.GKeyBank(), "the window is told the bank it now has");
    }
    g_script = nullptr;
    return 0;
}
