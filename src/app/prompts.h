// Every message box and file dialog of the program goes through this
// interface, so that the Qt-free code can ask the user and the tests can
// answer with a script instead of waiting for a person.
//
// The Qt implementation (src/skin) shows real dialogs and must be called on
// the UI thread; callers on other threads hand the request to the UI thread
// first. Texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkarn {

struct FileDialogRequest {
    std::string defaultExtension; // without the dot, e.g. "fwc"
    std::string initialName;      // e.g. "*.fwc" or a full path
    std::string filter;           // Windows-style "(*.fwc)|*.fwc|(*.*)|*.*||"
    std::string initialFolder;    // empty: the current folder
    bool confirmOverwrite = false;
};

// What a message box tells, so it carries the icon a user knows it by.
enum class PromptKind { kInformation = 0, kWarning = 1, kError = 2 };

class Prompts {
public:
    virtual ~Prompts() = default;
    // A message box with an OK button.
    virtual void Ok(std::string_view text, std::string_view caption = {},
                    PromptKind kind = PromptKind::kInformation) = 0;
    // OK boxes that report a failure or warn before harm.
    void Error(std::string_view text, std::string_view caption = {}) {
        Ok(text, caption, PromptKind::kError);
    }
    void Warning(std::string_view text, std::string_view caption = {}) {
        Ok(text, caption, PromptKind::kWarning);
    }
    // A message box with Yes and No, No being the default. True for Yes.
    virtual bool YesNo(std::string_view text, std::string_view caption = {}) = 0;
    // A message box with an OK button that stays above other windows.
    virtual void TopmostOk(std::string_view text, std::string_view caption = {}) = 0;
    // File dialogs: the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
};

// Holds the message boxes back until Flush, so code that runs under the
// store or download lock shows nothing while it holds them: a box runs a
// nested event loop, in which a keyboard reload or an exit could run and
// find the store half-way through a change. Questions and file dialogs need
// their answer at once and go straight through.
class DeferredPrompts final : public Prompts {
public:
    explicit DeferredPrompts(Prompts& target) : m_target(target) {}
    DeferredPrompts(const DeferredPrompts&) = delete;
    DeferredPrompts& operator=(const DeferredPrompts&) = delete;

    void Ok(std::string_view text, std::string_view caption = {},
            PromptKind kind = PromptKind::kInformation) override {
        m_held.push_back({false, std::string(text), std::string(caption), kind});
    }
    void TopmostOk(std::string_view text, std::string_view caption = {}) override {
        m_held.push_back({true, std::string(text), std::string(caption), PromptKind::kWarning});
    }
    bool YesNo(std::string_view text, std::string_view caption = {}) override {
        return m_target.YesNo(text, caption);
    }
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override {
        return m_target.OpenFile(request);
    }
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override {
        return m_target.SaveFile(request);
    }

    // Shows the held boxes in order; call it with no lock held.
    void Flush() {
        std::vector<Held> held;
        held.swap(m_held);
        for (const Held& box : held) {
            if (box.topmost)
                m_target.TopmostOk(box.text, box.caption);
            else
                m_target.Ok(box.text, box.caption, box.kind);
        }
    }

private:
    struct Held {
        bool topmost;
        std::string text;
        std::string caption;
        PromptKind kind;
    };
    Prompts& m_target;
    std::vector<Held> m_held;
};

} // namespace velkarn
