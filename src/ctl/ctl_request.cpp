/*
 * Parses velkarnctl's command line into a CtlRequest, or into a CtlParse holding help, version or
 * usage text with its exit code. kVerbs ties each CtlVerb to its name and help text: FindVerb and
 * InfoOf look rows up both ways, and CtlUsage builds the command summary from the first line of
 * each help text. ParseCtlArguments reads the options before the command, then the command's own
 * words and options, then checks the words each command needs. CtlArgumentsOf turns a parsed
 * request back into an argument list, and the last three functions answer questions about a parsed
 * request.
 */
#include "ctl/ctl_request.h"

#include "ctl/ctl_names.h"
#include "ctl/ctl_socket.h"
#include "session/follow_rules.h"
#include "ui/logic/lighting_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace velkarn {
namespace {

// One row of the command table. Every help text must start with a line "usage: velkarnctl ...",
// because CtlUsage cuts that prefix off the first line to build the summary.
struct VerbInfo {
    CtlVerb verb;
    const char* name;
    const char* help;
};

// clang-format off
constexpr std::array<VerbInfo, 12> kVerbs = {{
    {CtlVerb::kStatus, "status",
     "usage: velkarnctl status [--json]\n"
     "Shows whether the keyboard is connected, its active profile, its macro\n"
     "memory, whether changes wait for `apply`, and its lighting modes.\n"
     "Exit code 1 when no keyboard is connected.\n"},
    {CtlVerb::kProfile, "profile",
     "usage: velkarnctl profile [1|2|3] [--json]\n"
     "Without a number: shows the keyboard's active onboard profile.\n"
     "With one: makes that profile the keyboard's active one.\n"},
    {CtlVerb::kKeys, "keys",
     "usage: velkarnctl keys [--profile N] [--json]\n"
     "Lists the G keys and every key of the keyboard with its assignment,\n"
     "worded as the window's tooltips word it. Default: the active profile.\n"},
    {CtlVerb::kAssign, "assign",
     "usage: velkarnctl assign KEY ACTION [--profile N] [--json]\n"
     "Gives KEY a new meaning in the profile store; `apply` sends it to the\n"
     "keyboard. KEY is a key name as the tooltips or the drawn keyboard show it\n"
     "(A, F1, Esc, Left Ctrl, PgUp, Del, Num 7, G1 .. G9).\n"
     "ACTION is one of:\n"
     "  key:NAME        another key, a mouse button or a wheel step (key:B,\n"
     "                  key:\"Left Button\", key:\"Roll Up\")\n"
     "  media:NAME      a media key (media:Mute, media:\"Volume Up\")\n"
     "  macro:NAME|ID   a macro of the profile store by name or id (see `macros`)\n"
     "  function:N      function item N, 1..11, or its name (function:Copy)\n"
     "  disabled        the key does nothing\n"
     "  default         the key's own function\n"
     "Names are matched without regard to case.\n"},
    {CtlVerb::kLighting, "lighting",
     "usage: velkarnctl lighting [--profile N] [mode NAME|CODE] [brightness 0-4]\n"
     "                           [speed 0-4] [colour RRGGBB] [direction left|right] [--json]\n"
     "Without settings: shows the lighting of the profile. With settings: writes\n"
     "them to the keyboard at once, as the window's lighting panel does.\n"
     "Speed is the position of the window's speed slider (0 slowest, 4 fastest).\n"},
    {CtlVerb::kMacros, "macros",
     "usage: velkarnctl macros [--json]\n"
     "Lists the macros of the profile store with their ids, their number of\n"
     "actions, the bytes they take on the keyboard and the keys that play them.\n"},
    {CtlVerb::kExport, "export",
     "usage: velkarnctl export FILE [--json]\n"
     "Writes the profile store (all three profiles and the macros) to FILE,\n"
     "a profile file (.fwc) as the window's backup writes it. A regular file is\n"
     "replaced whole, a missing one created; a pipe, a FIFO or a character\n"
     "device is written into; anything else is refused. FILE - is standard output.\n"},
    {CtlVerb::kImport, "import",
     "usage: velkarnctl import FILE [--json]\n"
     "Reads a profile file (.fwc), makes it the profile store and sends all\n"
     "three profiles and the macros to the keyboard, as the window's restore does.\n"
     "FILE - is standard input; a pipe or a FIFO is read too.\n"},
    {CtlVerb::kApply, "apply",
     "usage: velkarnctl apply [--full] [--json]\n"
     "Saves the profile store and sends the key assignments and macros to the\n"
     "keyboard (all three profiles, so that assignments made with --profile\n"
     "arrive too). Nothing is sent when no change waits, and only the parts of\n"
     "the key maps and macros that differ from what the keyboard holds are.\n"
     "  --full   write all three profiles and the macros whole, whether changes\n"
     "           wait or not (for a keyboard that was changed by something else)\n"},
    {CtlVerb::kDiscard, "discard",
     "usage: velkarnctl discard [--json]\n"
     "Drops the changes that wait for `apply`: the profile store is read again\n"
     "from the keyboard. Nothing is sent to the keyboard.\n"},
    {CtlVerb::kFollow, "follow",
     "usage: velkarnctl follow [list|set PROGRAM N|remove PROGRAM|default N|none|on|off] [--json]\n"
     "The keyboard follows the program in front: when a program's window comes\n"
     "to the front, the keyboard switches to the profile of its rule, and to the\n"
     "default profile for every other program.\n"
     "  list            the rules, the default and whether following is on\n"
     "  set PROGRAM N   PROGRAM takes profile N (1, 2 or 3)\n"
     "  remove PROGRAM  PROGRAM loses its rule\n"
     "  default N       every other program takes profile N; `none`: the\n"
     "                  keyboard stays on the profile it has\n"
     "  on, off         follow, or pause following\n"
     "PROGRAM is the program's file name (game.exe, firefox) or its window's\n"
     "class or instance name, matched without regard to case; the first rule\n"
     "that matches wins. A running velkarn program follows the change at once.\n"
     "Needs no keyboard.\n"},
    {CtlVerb::kDoctor, "doctor",
     "usage: velkarnctl doctor\n"
     "What to run first when the keyboard does not show up: checks the service\n"
     "library in use, the keyboard's hidraw nodes, their USB interfaces and\n"
     "whether this user can open each, whether the udev rule is installed and\n"
     "where, whether this login session is the active one on its seat, and\n"
     "the keyboard's answer to a status read. Each line that fails says what\n"
     "to do. Exit code 0 only when all is well.\n"},
}};
// clang-format on

const VerbInfo* FindVerb(const std::string& name) {
    // Names match exactly and with case, so "Status" is an unknown command, unlike the case-free
    // SameName used for settings; nullptr when no row matches.
    for (const VerbInfo& v : kVerbs) {
        if (name == v.name)
            return &v;
    }
    return nullptr;
}

// Every CtlVerb a request carries has a row in kVerbs, and the dereference of find_if's result
// relies on that.
const VerbInfo& InfoOf(CtlVerb verb) {
    return *std::find_if(kVerbs.begin(), kVerbs.end(), [verb](const VerbInfo& v) { return v.verb == verb; });
}

// The whole text must be one decimal integer inside [low, high]. With 1..3, "3" gives 3, while
// "4", "", " 3", "3x" and "+3" all give nullopt: from_chars takes no '+' and no spaces, and ptr
// must reach the end. A number too large for int fails through ec.
std::optional<int> ParseNumber(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// A leading '#' is dropped, then exactly six hexadecimal digits must remain, so "#FF8000" and
// "ff8000" both give 0xFF8000. The length check keeps the value within 0xFFFFFF. Base-16
// from_chars takes no prefix: for "0x1234" it stops at 'x', so ptr != end.
std::optional<uint32_t> ParseColour(std::string text) {
    if (!text.empty() && text.front() == '#')
        text.erase(0, 1);
    if (text.size() != 6)
        return std::nullopt;
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// Builds a usage error with exit code kCtlExitUsage and the message prefixed "velkarnctl: " in
// err. It ends with a hint to the command's own --help when the verb is known, else to the general
// --help.
CtlParse Usage(const std::string& message, const VerbInfo* verb = nullptr) {
    CtlParse p;
    p.exitCode = kCtlExitUsage;
    p.err = "velkarnctl: " + message + "\n";
    p.err += verb ? std::string("Try 'velkarnctl ") + verb->name + " --help'.\n"
                  : std::string("Try 'velkarnctl --help'.\n");
    return p;
}

// Help and version texts go to out rather than err, and the exit code is left at CtlParse's
// default.
CtlParse Help(const std::string& text) {
    CtlParse p;
    p.out = text;
    return p;
}

// The lighting settings: name-value pairs in any order, each at most once.
std::optional<std::string> ParseLighting(const std::vector<std::string>& words, LightingSettings& out) {
    // Words are read in pairs, a name then its value, stepping by two, so "brightness 2 speed 3"
    // sets two settings. An odd count leaves a last name without a value, which is refused before
    // any index past the end is read.
    for (size_t i = 0; i < words.size(); i += 2) {
        const std::string& name = words[i];
        if (i + 1 >= words.size())
            return "'" + name + "' needs a value";
        const std::string& value = words[i + 1];
        // Each setting may appear only once, judged by what out already holds, so "speed 1 speed
        // 2" fails on the second.
        auto once = [&](bool alreadySet) -> std::optional<std::string> {
            if (alreadySet)
                return "'" + name + "' is given twice";
            return std::nullopt;
        };
        // Setting names match through SameName, so "MODE" works too. The mode stays as text here
        // and is not resolved to a code; LightingChangeOf takes the code as an argument of its
        // own.
        if (SameName(name, "mode")) {
            if (auto e = once(out.mode.has_value()))
                return e;
            if (value.empty())
                return std::string("the mode name is empty");
            out.mode = value;
        } else if (SameName(name, "brightness")) {
            if (auto e = once(out.brightness.has_value()))
                return e;
            // Brightness is range-checked here to 0..4; "5" or "high" is refused with the value
            // quoted.
            out.brightness = ParseNumber(value, 0, 4);
            if (!out.brightness)
                return "brightness must be 0 to 4, not '" + value + "'";
        } else if (SameName(name, "speed")) {
            if (auto e = once(out.speed.has_value()))
                return e;
            // Speed 0 to 4 is a position of the window's speed slider, which LightingChangeOf
            // passes on as speedPosition.
            out.speed = ParseNumber(value, 0, 4);
            if (!out.speed)
                return "speed must be 0 to 4, not '" + value + "'";
        } else if (SameName(name, "colour") || SameName(name, "color")) {
            if (auto e = once(out.colour.has_value()))
                return e;
            out.colour = ParseColour(value);
            if (!out.colour)
                return "the colour must be six hexadecimal digits RRGGBB, not '" + value + "'";
        } else if (SameName(name, "direction")) {
            if (auto e = once(out.left.has_value()))
                return e;
            if (SameName(value, "left"))
                out.left = true;
            else if (SameName(value, "right"))
                out.left = false;
            else
                return "the direction must be left or right, not '" + value + "'";
        } else {
            // Any other name is refused. Because words are taken in pairs, a stray word shifts
            // every later pair and usually ends up here.
            return "unknown lighting setting '" + name + "'";
        }
    }
    return std::nullopt;
}

// One follow subcommand: its word, its action, how many words it takes counting itself, and the
// message shown for a wrong count. "set game.exe 2" is three words.
struct FollowForm {
    const char* name;
    FollowAction action;
    size_t words; // the subcommand's own included
    const char* usage;
};

// FollowArgumentsOf also reads this table backwards to turn an action into its word, so each
// action appears once.
constexpr FollowForm kFollowForms[] = {
    {"list", FollowAction::kList, 1, "follow list takes no arguments"},
    {"set", FollowAction::kSet, 3, "follow set needs a PROGRAM and a profile N"},
    {"remove", FollowAction::kRemove, 2, "follow remove needs one PROGRAM"},
    {"default", FollowAction::kDefault, 2, "follow default needs a profile N or none"},
    {"on", FollowAction::kOn, 1, "follow on takes no arguments"},
    {"off", FollowAction::kOff, 1, "follow off takes no arguments"},
};

// Accepts only 1, 2 or 3. Set and default share the wording, and default appends ", or none".
std::optional<std::string> ProfileWordProblem(const std::string& word) {
    if (ParseNumber(word, 1, 3))
        return std::nullopt;
    return "there is no profile '" + word + "': the keyboard has profiles 1, 2 and 3";
}

// Reads the words after "follow". With no words, out is left untouched (the list case). The
// subcommand matches exactly and with case. Profiles are stored zero-based: "set game.exe 2" gives
// program "game.exe" and profile 1.
std::optional<std::string> ParseFollow(const std::vector<std::string>& words, FollowChange& out) {
    if (words.empty())
        return std::nullopt; // list
    const std::string& sub = words[0];
    const FollowForm* form = nullptr;
    // The loop runs over every form without breaking; the names are distinct, so at most one
    // matches.
    for (const FollowForm& f : kFollowForms) {
        if (sub == f.name)
            form = &f;
    }
    if (!form)
        return "unknown follow command '" + sub + "'";
    // The word count must match exactly, so "list extra" and "set game.exe" each get that form's
    // own usage message.
    if (words.size() != form->words)
        return std::string(form->usage);
    out.action = form->action;
    switch (form->action) {
    case FollowAction::kSet:
    case FollowAction::kRemove:
        out.program = words[1];
        // The program name is checked by FollowProgramProblem, and any non-empty text it returns
        // becomes the usage error.
        if (const std::string problem = FollowProgramProblem(out.program); !problem.empty())
            return problem;
        if (form->action == FollowAction::kSet) {
            if (auto problem = ProfileWordProblem(words[2]))
                return problem;
            // The dereference holds because ProfileWordProblem has just accepted the same word;
            // "2" becomes profile index 1.
            out.profile = *ParseNumber(words[2], 1, 3) - 1;
        }
        break;
    case FollowAction::kDefault:
        // "none" leaves out.profile unset, and FollowArgumentsOf writes an unset profile back as
        // "none".
        if (words[1] != "none") {
            if (auto problem = ProfileWordProblem(words[1]))
                return *problem + ", or none";
            out.profile = *ParseNumber(words[1], 1, 3) - 1;
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

// The arguments of a follow request. A program named like an option goes
// after "--", so the running program parses it back as a name.
std::vector<std::string> FollowArgumentsOf(const CtlRequest& request) {
    // Rebuilds a follow request as words: "follow", "--json" when asked for, the subcommand, the
    // program, then the profile as 1..3. For example, velkarnctl follow set -- -x 2 parses to
    // program "-x" and profile 1, and comes back as follow set -- -x 2. The "--" keeps "-x" from
    // being read as an unknown option.
    const FollowChange& f = request.follow;
    std::vector<std::string> args = {"follow"};
    if (request.json)
        args.push_back("--json");
    for (const FollowForm& form : kFollowForms) {
        if (form.action == f.action)
            args.push_back(form.name);
    }
    if (f.action == FollowAction::kSet || f.action == FollowAction::kRemove) {
        // Only set and remove carry a program, and only a leading '-' needs the "--". The empty
        // check keeps [0] in range.
        if (!f.program.empty() && f.program[0] == '-')
            args.push_back("--");
        args.push_back(f.program);
    }
    if (f.action == FollowAction::kSet)
        args.push_back(std::to_string(f.profile.value_or(0) + 1));
    if (f.action == FollowAction::kDefault)
        args.push_back(f.profile ? std::to_string(*f.profile + 1) : std::string("none"));
    return args;
}

} // namespace

// Builds the general help. Each command contributes the first line of its help minus "usage:
// velkarnctl ", so "usage: velkarnctl status [--json]" becomes "  status [--json]". A usage spread
// over two lines, such as lighting's, shows only its first line here.
std::string CtlUsage() {
    std::string text = "usage: velkarnctl COMMAND [ARGUMENTS] [--json]\n"
                       "The keyboard from the command line. Commands:\n";
    for (const VerbInfo& v : kVerbs) {
        const std::string help = v.help;
        // The first line of each help text, without "usage: velkarnctl ".
        const std::string line = help.substr(0, help.find('\n'));
        text += "  " + line.substr(std::string("usage: velkarnctl ").size()) + "\n";
    }
    text += "Options of every command:\n"
            "  --json             print the result as one JSON document\n"
            "  --quiet, -q        print nothing on standard output (errors still go to\n"
            "                     standard error; the exit code tells)\n"
            "  --timeout SECONDS  give up when the command has not finished by then\n"
            "  --help, --version\n"
            "Each command takes --help. When the velkarn program runs, velkarnctl\n"
            "hands its requests to it; otherwise it talks to the keyboard itself.\n"
            "Exit codes: 0 done, 1 failed, 2 wrong command line.\n";
    return text;
}

// VELKARN_VERSION is joined in by string-literal concatenation, so it must be defined as a string
// literal when this file is built.
std::string CtlVersion() {
    return "velkarnctl " VELKARN_VERSION "\n";
}

namespace {

// Seconds may carry a fraction and are rounded to the nearest millisecond: "1.5" gives 1500 ms and
// "0.0015" gives 2 ms. from_chars also reads "nan" and "inf". The test !(seconds > 0) refuses NaN,
// zero and negatives, and the upper bound refuses infinity.
std::optional<std::chrono::milliseconds> ParseTimeout(const std::string& text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
    // A day is far beyond anything the keyboard takes; the bound keeps the
    // milliseconds in range.
    if (ec != std::errc() || ptr != end || !(seconds > 0) || seconds > 86400)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000 + 0.5));
}

// velkarnctl's own options, which go before or after the command. nullopt
// when args[i] is none of them; else an empty text, or a usage problem.
std::optional<std::string> TakeGlobalOption(const std::vector<std::string>& args, size_t& i,
                                            CtlRequest& request, bool& timeoutGiven) {
    // Takes two forms: "--timeout 5", which consumes the next argument and moves i past it, and
    // "--timeout=5". The next argument is taken whatever it is, so "--timeout --json" fails with
    // '--json' quoted. A second --timeout is refused even when it carries the same value.
    const std::string& a = args[i];
    if (a == "--quiet" || a == "-q") {
        request.quiet = true;
        return std::string();
    }
    if (a == "--timeout" || a.starts_with("--timeout=")) {
        std::string value;
        if (a == "--timeout") {
            if (i + 1 >= args.size())
                return std::string("--timeout needs a number of SECONDS");
            value = args[++i];
        } else {
            value = a.substr(std::string("--timeout=").size());
        }
        if (timeoutGiven)
            return std::string("--timeout is given twice");
        timeoutGiven = true;
        request.timeout = ParseTimeout(value);
        if (!request.timeout)
            return "--timeout needs a number of SECONDS above 0 (at most a day), not '" + value + "'";
        return std::string();
    }
    return std::nullopt;
}

} // namespace

// Each argument counts with one extra byte, so "status --json" comes to 7 + 7 = 14 bytes. The
// limit is checked before anything is parsed.
CtlParse ParseCtlArguments(const std::vector<std::string>& args) {
    // Every argument travels to the running program in one request, which it
    // refuses above kMaxCtlRequest; say so here, both ways alike.
    size_t requestSize = 0;
    for (const std::string& a : args)
        requestSize += a.size() + 1;
    if (requestSize > kMaxCtlRequest) {
        CtlParse p;
        p.exitCode = kCtlExitUsage;
        p.err = "velkarnctl: request too large: the arguments come to " + std::to_string(requestSize) +
                " bytes, at most " + std::to_string(kMaxCtlRequest / 1024) + " KB are taken\n";
        return p;
    }
    CtlRequest request;
    bool timeoutGiven = false;
    size_t first = 0;
    // Handles the options before the command. --version answers at once, while --json, --quiet and
    // --timeout are recorded, and the first other argument is taken as the command. --help is not
    // consumed here but reaches the check below. An option such as --profile placed before the
    // command becomes an unknown command.
    for (; first < args.size(); ++first) {
        if (args[first] == "--version")
            return Help(CtlVersion());
        if (args[first] == "--json") {
            request.json = true;
            continue;
        }
        if (auto problem = TakeGlobalOption(args, first, request, timeoutGiven)) {
            if (!problem->empty())
                return Usage(*problem);
            continue;
        }
        break;
    }
    if (first >= args.size())
        return Usage("no command given");
    // "help assign", "--help assign" and "-h assign" give assign's own help. An unknown or missing
    // second word falls back to the general usage, and any further words are ignored.
    if (args[first] == "--help" || args[first] == "-h" || args[first] == "help") {
        if (args.size() > first + 1) {
            if (const VerbInfo* v = FindVerb(args[first + 1]))
                return Help(v->help);
        }
        return Help(CtlUsage());
    }
    const VerbInfo* verb = FindVerb(args[first]);
    if (!verb)
        return Usage("unknown command '" + args[first] + "'");

    request.verb = verb->verb;
    std::vector<std::string> words;
    bool profileGiven = false;
    bool optionsEnded = false;
    // The order of checks matters. "--" and the help and version words come first. --full counts
    // only for apply; elsewhere it falls through to the unknown option error. Global options are
    // tried before --profile. A bare "-" is a word: the standard stream name for export and
    // import.
    for (size_t i = first + 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After "--" every word is an argument: a file may start with '-'.
        if (optionsEnded) {
            words.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            return Help(verb->help);
        } else if (a == "--version") {
            return Help(CtlVersion());
        } else if (a == "--json") {
            request.json = true;
        } else if (a == "--full" && verb->verb == CtlVerb::kApply) {
            request.full = true;
        } else if (auto problem = TakeGlobalOption(args, i, request, timeoutGiven)) {
            if (!problem->empty())
                return Usage(*problem, verb);
        } else if (a == "--profile" || a.rfind("--profile=", 0) == 0) {
            std::string value;
            if (a == "--profile") {
                if (i + 1 >= args.size())
                    return Usage("--profile needs a number 1, 2 or 3", verb);
                value = args[++i];
            } else {
                value = a.substr(std::string("--profile=").size());
            }
            const auto n = ParseNumber(value, 1, 3);
            if (!n)
                return Usage("there is no profile '" + value + "': the keyboard has profiles 1, 2 and 3",
                             verb);
            if (profileGiven)
                return Usage("--profile is given twice", verb);
            profileGiven = true;
            request.profile = *n - 1;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return Usage("unknown option '" + a + "'", verb);
        } else {
            words.push_back(a);
        }
    }
    // Only keys, assign and lighting read a profile; the other commands refuse --profile instead
    // of ignoring it.
    const bool takesProfile =
        verb->verb == CtlVerb::kKeys || verb->verb == CtlVerb::kAssign || verb->verb == CtlVerb::kLighting;
    if (profileGiven && !takesProfile)
        return Usage(std::string("'") + verb->name + "' takes no --profile", verb);

    auto expectWords = [&](size_t n) { return words.size() == n; };
    switch (request.verb) {
    case CtlVerb::kStatus:
    case CtlVerb::kKeys:
    case CtlVerb::kMacros:
    case CtlVerb::kApply:
    case CtlVerb::kDiscard:
    case CtlVerb::kDoctor:
        // Any word is too many here, and words[0] exists because the count is not zero.
        if (!expectWords(0))
            return Usage("unexpected argument '" + words[0] + "'", verb);
        break;
    case CtlVerb::kProfile:
        if (words.size() > 1)
            return Usage("unexpected argument '" + words[1] + "'", verb);
        // One word picks the profile to switch to, stored zero-based. With no word, switchTo keeps
        // its default and the command only shows the profile.
        if (words.size() == 1) {
            const auto n = ParseNumber(words[0], 1, 3);
            if (!n)
                return Usage("there is no profile '" + words[0] + "': the keyboard has profiles 1, 2 and 3",
                             verb);
            request.switchTo = *n - 1;
        }
        break;
    case CtlVerb::kAssign:
        // Needs exactly two words. KEY and ACTION are kept as given, not resolved here, so a name
        // with a space such as Left Ctrl must arrive as one argument.
        if (words.size() != 2)
            return Usage("assign needs a KEY and an ACTION", verb);
        request.key = words[0];
        request.action = words[1];
        break;
    case CtlVerb::kLighting:
        if (auto error = ParseLighting(words, request.lighting))
            return Usage(*error, verb);
        break;
    case CtlVerb::kExport:
    case CtlVerb::kImport:
        // An empty FILE is refused here, which CtlArgumentsOf relies on when it reads
        // file.front().
        if (words.size() != 1 || words[0].empty())
            return Usage(std::string(verb->name) + " needs one FILE", verb);
        request.file = words[0];
        // request.json may have been set anywhere on the line, so "export - --json" and "--json
        // export -" are refused alike, because both would write to standard output. "import -
        // --json" is allowed.
        if (request.verb == CtlVerb::kExport && request.file == "-" && request.json)
            return Usage(
                "export - writes the profile file to standard output, which leaves no room for --json", verb);
        break;
    case CtlVerb::kFollow:
        if (auto error = ParseFollow(words, request.follow))
            return Usage(*error, verb);
        break;
    }
    CtlParse p;
    p.request = std::move(request);
    return p;
}

// Rebuilds a request as one argument list: the command name, its words, then --profile=N, --json
// and --full. --quiet and --timeout are not carried. Follow requests take their own form.
std::vector<std::string> CtlArgumentsOf(const CtlRequest& request, const std::string& currentFolder) {
    if (request.verb == CtlVerb::kFollow)
        return FollowArgumentsOf(request);
    std::vector<std::string> args = {InfoOf(request.verb).name};
    switch (request.verb) {
    case CtlVerb::kProfile:
        if (request.switchTo >= 0)
            args.push_back(std::to_string(request.switchTo + 1));
        break;
    case CtlVerb::kAssign:
        args.push_back(request.key);
        args.push_back(request.action);
        break;
    case CtlVerb::kLighting: {
        const LightingSettings& l = request.lighting;
        if (l.mode)
            args.insert(args.end(), {"mode", *l.mode});
        if (l.brightness)
            args.insert(args.end(), {"brightness", std::to_string(*l.brightness)});
        if (l.speed)
            args.insert(args.end(), {"speed", std::to_string(*l.speed)});
        if (l.colour) {
            // Eight bytes hold six digits and the terminator, and the mask keeps the value to six
            // digits: 0xFF8000 prints "FF8000".
            char hex[8];
            std::snprintf(hex, sizeof hex, "%06X", *l.colour & 0xFFFFFFu);
            args.insert(args.end(), {"colour", hex});
        }
        if (l.left)
            args.insert(args.end(), {"direction", *l.left ? "left" : "right"});
        break;
    }
    case CtlVerb::kExport:
    case CtlVerb::kImport:
        // A relative FILE is made absolute against currentFolder: "backup.fwc" with "/home/u"
        // becomes "/home/u/backup.fwc". An absolute path and "-" pass unchanged, and with an empty
        // currentFolder a relative name goes as it is.
        args.push_back(request.file.front() == '/' || request.file == "-" || currentFolder.empty()
                           ? request.file
                           : currentFolder + "/" + request.file);
        break;
    default:
        break;
    }
    // Written as one word, "--profile=2", with the zero-based 1 printed as 2.
    if (request.profile >= 0)
        args.push_back("--profile=" + std::to_string(request.profile + 1));
    if (request.json)
        args.push_back("--json");
    if (request.full)
        args.push_back("--full");
    return args;
}

// Maps the parsed settings onto a LightingChange, leaving unset settings unset. The mode code
// arrives as its own argument, since settings.mode holds only the user's text. Colour 0xFF8000
// splits into 0xFF, 0x80 and 0x00, each cast keeping the low byte of its shift.
LightingChange LightingChangeOf(const LightingSettings& settings, std::optional<int> modeCode) {
    LightingChange change;
    change.mode = modeCode;
    change.brightness = settings.brightness;
    change.speedPosition = settings.speed;
    if (settings.left)
        change.direction = *settings.left ? kDirectionReverse : kDirectionForward;
    if (settings.colour) {
        const uint32_t rgb = *settings.colour;
        change.colour1 = MakeColour(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                    static_cast<uint8_t>(rgb));
    }
    return change;
}

// Only follow works without the keyboard, as its help text says.
bool UsesKeyboard(const CtlRequest& request) {
    return request.verb != CtlVerb::kFollow;
}

// Whether the request writes something. Profile does only when a number was given, and lighting
// only when at least one setting was (Any). Assign, import, apply and discard always do; status,
// keys, macros, export, follow and doctor never do.
bool ChangesKeyboard(const CtlRequest& request) {
    switch (request.verb) {
    case CtlVerb::kProfile:
        return request.switchTo >= 0;
    case CtlVerb::kLighting:
        return request.lighting.Any();
    case CtlVerb::kAssign:
    case CtlVerb::kImport:
    case CtlVerb::kApply:
    case CtlVerb::kDiscard:
        return true;
    default:
        return false;
    }
}

} // namespace velkarn
