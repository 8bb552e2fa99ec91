// Shared pieces of the store tests: a scripted prompts object, an in-memory
// keyboard that logs every command and fails on demand, and a fixture that
// gives each test a private home, data folder and program folder (with a
// language file whose texts name their keys, and a shipped user-mode file).
#pragma once

#include "support/fake_keyboard.h"
#include "support/scripted_prompts.h"
#include "model/macro.h"
#include "store/keyboard_port.h"
#include "store/profile_store.h"
#include "support/temp_dir.h"

#include <array>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velkarn::test {

// A key-button refresher that counts what it was asked to do.
class RecordingView final : public KeyViewSink {
public:
    void RefreshKeyButtons() override { ++refreshAll; }
    void SetApplyPending(bool pending) override { apply.push_back(pending); }

    int refreshAll = 0;
    std::vector<bool> apply;
};

// A macro with `actions` key presses of A and the given name.
MacroRecord MakeMacro(uint16_t id, int actions, std::u16string_view name);

class StoreTest : public ::testing::Test {
protected:
    StoreTest();
    ~StoreTest() override;

    std::string DataFolderPath() const;
    std::string StoreFilePath() const;
    // Creates the data folder and an empty profile store file, as the first
    // keyboard arrival would, so SaveProfileStoreFile has a file to replace.
    void CreateStoreFile();

    XdgSandbox m_sandbox;
    TempDir m_program;
    FakeKeyboard m_keyboard;
    ScriptedPrompts m_prompts;
    RecordingView m_view;
    std::unique_ptr<ProfileStore> m_store;
};

// "ok:" + the language file's text for key (the fixture's texts are the keys
// themselves, PROFILE_FORMAT_ERROR being "PROFILE_FORMAT_ERROR %s").
std::string Shown(std::string_view kind, std::string_view text);

} // namespace velkarn::test
