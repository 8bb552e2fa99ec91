/*
 * Works out whether this user can open the keyboard's hidraw nodes and, when not, what to do about
 * it. CheckKeyboardAccess gathers the nodes, the udev rule's location and the login session. It
 * turns them into findings in a fixed order (library, nodes, rule, session), each with ok and
 * advice. BlockedMessage condenses the same data into one message about the first node that does
 * not open. A service library whose file name holds "-sim" skips every other check. Rule and
 * session findings count as ok whenever every node opens.
 */
#include "session/keyboard_access.h"

#include "device/service_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace velkarn {

const char* const kUdevRuleName = VELKARN_UDEV_RULE_NAME;

namespace {

std::string Hex4(unsigned value) {
    char text[8];
    // Masked to 16 bits, so the text stays at four digits and fits the buffer: 0x5 gives "0005".
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
    return text;
}

std::string NodeName(const HidrawNode& node) {
    return node.path +
           (node.interfaceNumber >= 0 ? " (interface " + std::to_string(node.interfaceNumber) + ")" : "");
}

std::string InstallRuleAdvice() {
    std::string source = VELKARN_UDEV_RULE_BUILT;
    // An installed copy carries the rule under its prefix; the build tree
    // has the generated one.
    std::error_code ec;
    // The error_code form reports a missing or unreadable file as false instead of throwing; the
    // advice then names the rule file in place of a path.
    if (!std::filesystem::is_regular_file(source, ec))
        source = std::string("<the package's ") + kUdevRuleName + ">";
    return std::string("install it as root: sudo install -m 644 ") + source +
           " /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger";
}

bool Simulated(const std::string& library) {
    // Only the file name is searched, so "-sim" in a folder of the path does not count.
    return std::filesystem::path(library).filename().string().find("-sim") != std::string::npos;
}

} // namespace

bool KeyboardAccess::AllWell() const {
    return std::all_of(findings.begin(), findings.end(), [](const AccessFinding& f) { return f.ok; });
}

bool KeyboardAccess::Blocked() const {
    // any_of over no nodes is false, so with nothing attached access is not blocked; a simulated
    // keyboard never is.
    return !simulated &&
           std::any_of(nodes.begin(), nodes.end(), [](const HidrawNode& n) { return n.openError != 0; });
}

KeyboardAccess CheckKeyboardAccess(const HidAccessRoots& given) {
    HidAccessRoots roots = given;
    const std::string installedFolder = VELKARN_UDEV_RULES_DIR;
    // Added once and only when absolute, so a relative setting is not looked up from the working
    // directory.
    if (std::filesystem::path(installedFolder).is_absolute() &&
        std::find(roots.ruleFolders.begin(), roots.ruleFolders.end(), installedFolder) ==
            roots.ruleFolders.end())
        roots.ruleFolders.push_back(installedFolder);

    KeyboardAccess a;
    a.library = ServiceLibraryFile();
    a.simulated = Simulated(a.library);
    if (a.simulated) {
        a.findings.push_back({true, "Service library: " + a.library + " (the simulated keyboard)", {}});
        a.findings.push_back(
            {true, "hidraw nodes, udev rule, seat: not needed for the simulated keyboard", {}});
        return a;
    }
    a.findings.push_back({true, "Service library: " + a.library + " (the keyboard over hidraw)", {}});
    a.nodes = FindHidrawNodes(VELKARN_KEYBOARD_VENDOR_ID, VELKARN_KEYBOARD_PRODUCT_ID, roots);
    a.rule = FindUdevRule(kUdevRuleName, roots);
    a.session = CurrentSeatSession(roots);

    const bool sessionActive = a.session.found && !a.session.seat.empty() && a.session.active;
    // Needs at least one node, since Blocked is false for an empty list.
    const bool allOpen = !a.nodes.empty() && a.Blocked() == false;

    const std::string ids = Hex4(VELKARN_KEYBOARD_VENDOR_ID) + ":" + Hex4(VELKARN_KEYBOARD_PRODUCT_ID);
    if (a.nodes.empty())
        a.findings.push_back({false, "hidraw nodes: none of a keyboard " + ids + " is attached",
                              "plug the keyboard in; if it is plugged in, try another USB port and look "
                              "for USB errors in `sudo dmesg`"});
    for (const HidrawNode& node : a.nodes) {
        if (node.openError == 0) {
            a.findings.push_back({true, "hidraw node " + NodeName(node) + ": this user can open it", {}});
            continue;
        }
        std::string advice;
        // The first cause that holds decides the advice: a missing rule, then an inactive session,
        // else a rule not yet applied.
        if (a.rule.empty())
            advice = "the udev rule is missing (see below)";
        else if (!sessionActive)
            advice = "access goes to the active session on the seat only (see below)";
        else
            advice = "apply the rule: sudo udevadm control --reload && sudo udevadm trigger, or unplug the "
                     "keyboard and plug it in again";
        a.findings.push_back({false,
                              "hidraw node " + NodeName(node) + ": this user cannot open it (" +
                                  std::strerror(node.openError) + ")",
                              advice});
    }

    // The rule and the seat matter only while the keyboard does not open:
    // a node that opens (root, a group of the user's) needs neither.
    if (!a.rule.empty())
        a.findings.push_back({true, std::string("udev rule: installed at ") + a.rule, {}});
    else {
        std::string folders;
        // Lists the folders searched, separated by commas, the installed one included.
        for (const std::string& folder : roots.ruleFolders)
            folders += (folders.empty() ? "" : ", ") + folder;
        a.findings.push_back(
            {allOpen,
             std::string("udev rule: ") + kUdevRuleName + " is not installed (looked in " + folders + ")",
             allOpen ? std::string{} : InstallRuleAdvice()});
    }

    // Four cases: an active session, no session, a session without a seat, or a session that is
    // not the active one on its seat. Only the first is ok whatever the nodes do.
    if (sessionActive)
        a.findings.push_back(
            {true, "login session " + a.session.id + " is the active session on " + a.session.seat, {}});
    else if (!a.session.found)
        a.findings.push_back(
            {allOpen, "login session: none found for this process",
             allOpen ? std::string{} : "run velkarn from the desktop session at the keyboard's seat"});
    else if (a.session.seat.empty())
        a.findings.push_back(
            {allOpen, "login session " + a.session.id + " has no seat (a remote or background login)",
             allOpen ? std::string{} : "run velkarn from the desktop session at the keyboard's seat"});
    else
        a.findings.push_back(
            {allOpen, "login session " + a.session.id + " is not the active session on " + a.session.seat,
             allOpen ? std::string{}
                     : "switch to this session on " + a.session.seat +
                           " (the seat gives the keyboard to the active session only)"});
    return a;
}

std::string BlockedMessage(const KeyboardAccess& a) {
    if (!a.Blocked())
        return {};
    // Blocked being true guarantees a node with an open error, so blocked is never end() here.
    const auto blocked =
        std::find_if(a.nodes.begin(), a.nodes.end(), [](const HidrawNode& n) { return n.openError; });
    std::string text = "The keyboard is attached, but this user may not open it (" + blocked->path + ").\n";
    // Same order of causes as the advice in CheckKeyboardAccess's findings.
    if (a.rule.empty())
        text += std::string("The udev rule ") + kUdevRuleName +
                " that gives the seat's user access is not installed; " + InstallRuleAdvice() +
                ", then unplug the keyboard and plug it in again.";
    else if (!(a.session.found && !a.session.seat.empty() && a.session.active))
        text +=
            "This login session is not the active one on its seat, and the seat gives the keyboard to the "
            "active session only. Switch to this session, or run velkarn in the session at the keyboard.";
    else
        text += "The udev rule is installed at " + a.rule +
                " but not applied yet: run sudo udevadm control --reload && sudo udevadm trigger, or unplug "
                "the keyboard and plug it in again.";
    return text + "\n`velkarnctl doctor` tells more.";
}

} // namespace velkarn
