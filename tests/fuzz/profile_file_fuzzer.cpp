// Feeds arbitrary files to the import check and the loader, as a user's
// import (or a damaged profile store file) would:
//   - neither may read outside the file or crash, a store that fails to load
//     keeps a block, and whatever the check accepts the loader loads;
//   - what was loaded, saved and loaded again is the same store: the same
//     block (but for the header counts and the text offsets the save
//     rewrites), the same macros, the same texts.
// A profile file is at least 32832 bytes with a header checksum, so random
// mutations would almost never pass the header. The custom mutator below
// mends the header's size fields and checksum after most mutations, so they
// land in the block, the macro records and the text pool behind it. Seeds:
// tests/data/fuzz/profile_file (an empty store, one with macros and texts,
// one of the largest size); run with -max_len of the largest (profile_file.options).
#include "fuzz_support.h"

#include "app/prompts.h"
#include "platform/le.h"
#include "store/keyboard_port.h"
#include "store/profile_file.h"
#include "store/profile_image.h"
#include "store/profile_store.h"
#include "support/null_ports.h"

#include <random>

using namespace velkarn;
using velkarn::fuzz::Check;

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// Makes the header describe the bytes as they are: the fixed words, a macro
// count that fits, the pool taking the rest, the total and the checksum.
void MendHeader(uint8_t* data, size_t size) {
    const std::span<uint8_t> head(data, kFileHeaderSize);
    le::PutU16(head, profile_header::kSignature, profile_header::kSignatureValue);
    le::PutU16(head, profile_header::kHeaderSize, kFileHeaderSize);
    le::PutU16(head, profile_header::kFormatWord1, profile_header::kFormatWord1Value);
    le::PutU16(head, profile_header::kFormatWord2, profile_header::kFormatWord2Value);
    le::PutU16(head, profile_header::kEntryCount, kTotalEntryCount);
    size_t macros = le::U16(head, profile_header::kMacroCount) % (kMaxMacros + 1);
    while (macros > 0 && kProfileBlockSize + macros * kMacroRecordSize > size)
        --macros;
    le::PutU16(head, profile_header::kMacroCount, static_cast<uint16_t>(macros));
    le::PutU32(head, profile_header::kTextPoolSize,
               static_cast<uint32_t>(size - kProfileBlockSize - macros * kMacroRecordSize));
    le::PutU32(head, profile_header::kTotalSize, static_cast<uint32_t>(size));
    head[profile_header::kFlagByte] &= 1;
    head[profile_header::kChecksum] = HeaderChecksum(head);
}

std::string g_file;

// Loaded, saved and loaded again: the same store.
void CheckRoundTrip(ProfileStore& store) {
    ProfileBlock saved = *store.Block();
    const std::vector<uint8_t> image = BuildProfileImage(saved, store.Macros(), store.Texts());
    ProfileContents again;
    Check(ParseProfileImage(image, again), "a saved store loads");
    Check(again.macros.size() == store.Macros().size(), "the macros survive a save");
    for (size_t i = 0; i < again.macros.size(); ++i)
        Check(std::ranges::equal(again.macros[i].Bytes(), store.Macros()[i].Bytes()), "each macro survives a save");
    const auto before = store.Block()->Bytes();
    const auto after = again.block->Bytes();
    Check(std::equal(before.begin() + kDescriptorOffset, before.begin() + kKeyMapAreasOffset,
                     after.begin() + kDescriptorOffset),
          "the device descriptor survives a save");
    for (int k = 0; k < kTotalEntryCount; ++k) {
        const bool text = CarriesText(store.Block()->EntryType(k));
        const auto a = store.Block()->EntryBytes(k);
        const auto b = again.block->EntryBytes(k);
        // A text entry's value is its text's offset, which the save recomputes.
        Check(std::equal(a.begin(), a.begin() + (text ? 4 : 16), b.begin()) &&
                  (text || std::equal(a.begin() + 8, a.end(), b.begin() + 8)),
              "every entry survives a save");
        // Every text entry loads with a text, if only an empty one, so a
        // save gives each its own offset and none points into another's text.
        if (text) {
            Check(!store.Texts().Slot(k).Empty(), "every text entry loads with a text");
            Check(again.texts.Slot(k).text == store.Texts().Slot(k).text, "every loaded text survives a save");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_file = fuzz::ScratchFolder() + "/input.fwc";
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    // One mutation in eight keeps its header as it came out, so the header
    // checks stay explored too.
    if (size >= kProfileBlockSize && seed % 8 != 0)
        MendHeader(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteWholeFile(g_file, std::span<const uint8_t>(data, size));
    test::NullPrompts prompts;
    static ProfileStore store(DeviceKeyboardPort());
    const int checked = CheckProfileFile(g_file, prompts);
    std::lock_guard lock(store.StoreLock());
    store.Empty();
    const bool loaded = LoadProfileFile(store, g_file);
    Check(store.Block() != nullptr, "a store always has a block");
    Check(checked != kProfileFileValid || loaded, "whatever the check accepts, the loader loads");
    if (loaded)
        CheckRoundTrip(store);
    return 0;
}
