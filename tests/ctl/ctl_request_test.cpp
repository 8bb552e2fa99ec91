/*
 * Checks velkarnctl's request handling without a keyboard. It covers parsing arguments and turning
 * the resulting requests back into canonical arguments, and deciding which requests change the
 * keyboard. It also checks the wording of usage errors, the one-line JSON writer, and looking up
 * modes in the status bytes' mode list. The last test round-trips the texts of a socket request
 * through encoding and decoding.
 */
#include "ctl/ctl_json.h"
#include "ctl/ctl_names.h"
#include "ctl/ctl_request.h"
#include "ctl/ctl_socket.h"
#include "ui/logic/lighting_rules.h"

#include <gtest/gtest.h>

namespace velkarn {
namespace {

// Each line is parsed, written back in canonical form, parsed again and written again; the two
// canonical forms must match, so canonical arguments are a fixed point of the round trip.
TEST(CtlRequest, CanonicalArgumentsParseToTheSameRequest) {
    const std::vector<std::vector<std::string>> lines = {
        {"status", "--json"},
        {"profile", "3"},
        {"keys", "--profile", "2", "--json"},
        {"assign", "Left Ctrl", "key:Left Button", "--profile=3"},
        {"lighting", "colour", "#00ff7f", "mode", "Static", "speed", "0", "direction", "right", "brightness",
         "4"},
        {"export", "backup.fwc"},
        {"import", "--", "-odd.fwc"},
        {"apply"},
        {"apply", "--full"},
        {"follow"},
        {"follow", "set", "My Game = Deluxe", "2", "--json"},
        {"follow", "set", "--", "-dash", "3"},
        {"follow", "remove", "--", "--json"},
        {"follow", "default", "none"},
        {"follow", "default", "1"},
        {"follow", "off"},
    };
    for (const auto& line : lines) {
        const CtlParse first = ParseCtlArguments(line);
        ASSERT_TRUE(first.request) << line[0] << ": " << first.err;
        // The second argument is the folder that relative file names are resolved against;
        // "-odd.fwc" becomes "/home/u/-odd.fwc", as checked below.
        const auto canonical = CtlArgumentsOf(*first.request, "/home/u");
        const CtlParse second = ParseCtlArguments(canonical);
        ASSERT_TRUE(second.request) << second.err;
        // "/elsewhere" gives the same result because the canonical form already holds absolute
        // paths, so the folder no longer matters.
        EXPECT_EQ(CtlArgumentsOf(*second.request, "/elsewhere"), canonical) << line[0];
    }
    EXPECT_TRUE(ParseCtlArguments({"apply", "--full"}).request->full);
    EXPECT_FALSE(ParseCtlArguments({"apply"}).request->full);
    EXPECT_EQ(ParseCtlArguments({"status", "--full"}).exitCode, kCtlExitUsage);
    const CtlParse odd = ParseCtlArguments({"import", "--", "-odd.fwc"});
    EXPECT_EQ(CtlArgumentsOf(*odd.request, "/home/u").back(), "/home/u/-odd.fwc");
    // "--json" may come before "set", and "--" lets a program name start with a dash.
    const CtlParse dash = ParseCtlArguments(CtlArgumentsOf(
        *ParseCtlArguments({"follow", "--json", "set", "--", "-dash", "3"}).request, "/home/u"));
    ASSERT_TRUE(dash.request);
    EXPECT_EQ(dash.request->follow.program, "-dash");
    // The profile given as 3 is held as 2, so the request keeps profiles zero-based.
    EXPECT_EQ(dash.request->follow.profile, 2);
    EXPECT_TRUE(dash.request->json);
    const CtlParse colour = ParseCtlArguments({"lighting", "colour", "#00ff7f"});
    // "#00ff7f" is read as hexadecimal RGB, giving 0x00FF7F.
    EXPECT_EQ(*colour.request->lighting.colour, 0x00FF7Fu);
}

// Only requests that write are counted: reading the profile, lighting without settings, export and
// keys are false. Follow rules live in the settings, so setting one is false as well.
TEST(CtlRequest, OnlyChangesAreRefusedWhileTheWindowHoldsEdits) {
    auto changes = [](std::vector<std::string> args) {
        return ChangesKeyboard(*ParseCtlArguments(args).request);
    };
    EXPECT_FALSE(changes({"profile"}));
    EXPECT_TRUE(changes({"profile", "1"}));
    EXPECT_FALSE(changes({"lighting", "--profile", "2"}));
    EXPECT_TRUE(changes({"lighting", "speed", "1"}));
    EXPECT_TRUE(changes({"assign", "A", "default"}));
    EXPECT_TRUE(changes({"import", "x"}));
    EXPECT_TRUE(changes({"apply"}));
    EXPECT_FALSE(changes({"export", "x"}));
    EXPECT_FALSE(changes({"keys"}));
    EXPECT_FALSE(changes({"follow", "set", "game.exe", "2"})) << "the rules are not the keyboard's";
}

// Each case must give no request, the usage exit code, and an err containing the message text; the
// texts are substrings, so the wording around them is free.
TEST(CtlRequest, UsageErrorsNameTheProblem) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"status", "extra"}, "unexpected argument 'extra'"},
        {{"macros", "--profile", "1"}, "'macros' takes no --profile"},
        {{"keys", "--profile"}, "--profile needs a number"},
        {{"keys", "--profile", "1", "--profile", "2"}, "--profile is given twice"},
        {{"lighting", "speed"}, "'speed' needs a value"},
        {{"lighting", "speed", "1", "speed", "2"}, "'speed' is given twice"},
        {{"lighting", "direction", "up"}, "left or right"},
        {{"lighting", "sparkle", "1"}, "unknown lighting setting 'sparkle'"},
        {{"export"}, "export needs one FILE"},
        {{"follow", "frob"}, "unknown follow command 'frob'"},
        {{"follow", "set", "game.exe"}, "follow set needs a PROGRAM and a profile N"},
        {{"follow", "set", "game.exe", "4"}, "there is no profile '4'"},
        {{"follow", "set", "", "1"}, "the program name is empty"},
        {{"follow", "set", "two\nlines", "1"}, "cannot hold a line break"},
        {{"follow", "remove"}, "follow remove needs one PROGRAM"},
        {{"follow", "default", "0"}, "profiles 1, 2 and 3, or none"},
        {{"follow", "on", "now"}, "follow on takes no arguments"},
        {{"follow", "list", "--profile", "1"}, "'follow' takes no --profile"},
    };
    for (const auto& [args, message] : cases) {
        const CtlParse p = ParseCtlArguments(args);
        EXPECT_FALSE(p.request) << message;
        EXPECT_EQ(p.exitCode, kCtlExitUsage);
        EXPECT_NE(p.err.find(message), std::string::npos) << p.err;
    }
    EXPECT_EQ(ParseCtlArguments({"--help"}).out, CtlUsage());
    EXPECT_EQ(ParseCtlArguments({"help", "keys"}).out.rfind("usage: velkarnctl keys", 0), 0u);
}

TEST(CtlJson, OneLineOfValidJsonWhateverTheText) {
    const Json document = {{"a", Json::array({1, false, nullptr})},
                           {"b", std::string("a\"b\\c\n\x01\x1f", 8)},
                           {"c", std::string("bad \xff byte")}};
    EXPECT_EQ(
        JsonText(document),
        "{\"a\":[1,false,null],\"b\":\"a\\\"b\\\\c\\n\\u0001\\u001f\",\"c\":\"bad \xef\xbf\xbd byte\"}\n");
}

TEST(CtlNames, ModesComeFromTheKeyboardsList) {
    DeviceStatus status;
    status.bytes[12] = 1;
    status.bytes[13] = 0;
    status.bytes[14] = 20;
    status.bytes[43] = 6;
    // The zero at byte 13 is missing from the result and byte 43's code comes last, so the list
    // keeps the nonzero codes in byte order.
    const std::vector<uint8_t> codes = ModeListOf(status.ModeList());
    EXPECT_EQ(codes, (std::vector<uint8_t>{1, 20, 6}));
    // FindMode accepts only the decimal text of a code that is in the list: "5" is absent and
    // "x20" is not a number, so both give nullopt.
    EXPECT_EQ(FindMode("20", codes), 20);
    EXPECT_EQ(FindMode("5", codes), std::nullopt);
    EXPECT_EQ(FindMode("x20", codes), std::nullopt);
}

TEST(CtlSocket, RequestsAndRepliesKeepTheirTexts) {
    const std::vector<std::string> args = {"assign", "Num 7", "key:ü", ""};
    const auto encoded = EncodeCtlRequest(args);
    // subspan(4) skips the first four bytes of the encoding before decoding; the empty text and
    // the non-ASCII "ü" come back unchanged.
    EXPECT_EQ(DecodeCtlRequest(std::span<const uint8_t>(encoded).subspan(4)), args);
    const uint8_t unterminated[] = {'a', 0, 'b'};
    // The last text has no terminating zero byte, so decoding refuses the whole request.
    EXPECT_EQ(DecodeCtlRequest(unterminated), std::nullopt);
}

} // namespace
} // namespace velkarn
