/*
 * Checks the readable names that stand beside each control's object name. Each name must be unique
 * and lowercase, and must sit in one of four columns. The two operators of a row must share the
 * words after the column, and decode, encode and the names command must all use these names.
 * column and stem split a readable name at its first dot. encodedThenDecoded sends a JSON voice
 * through encode and then decode, so a test can see which object name each given value landed on.
 * List texts are also checked for case-free matching and for refusals of one line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/control_names.h"
#include "core/panel.h"
#include "tool_run.h"

namespace velmora {
namespace {

using nlohmann::json;
using testing::HasSubstr;

// Written as a fixed number, so that decode's key count and the names command's line count are
// checked against a count the code under test does not supply.
constexpr std::size_t kPanelControls = 48;  // 37 sliders, 8 check boxes, 3 lists

// A few names as the panel's captions say them, written out by hand.
struct NamePair {
    // The object name, as the panel knows the control.
    std::string_view control;
    std::string_view readable;
};
// Between them the pairs touch all four columns, unknown included.
constexpr NamePair kSomeNames[] = {
    {"HScroll24", "modulator.total_level"},
    {"HScroll25", "carrier.total_level"},
    {"combobank", "global.bank"},
    {"Combo2", "modulator.wave"},
    {"Combo3", "carrier.wave"},
    {"HScroll1", "modulator.fine_detune"},
    {"HScroll26", "modulator.feedback"},
    {"HScroll23", "global.vibrato_delay"},
    {"Check5", "global.vibrato"},
    {"Check6", "global.sustain"},
    {"HScroll29", "unknown.d17_high"},
};

// The part before the first dot. With no dot, find gives npos and substr returns the whole text,
// so "global" stays "global".
std::string_view column(std::string_view readable)
{
    return readable.substr(0, readable.find('.'));
}

// The part after the first dot: "modulator.total_level" gives "total_level". With no dot, npos + 1
// wraps to 0, so the whole text comes back.
std::string_view stem(std::string_view readable)
{
    return readable.substr(readable.find('.') + 1);
}

// The readable name of the control with object name `name`.
std::string_view readableOf(std::string_view name)
{
    // Precondition: name must be the object name of a panel control, since the lookup's result is
    // dereferenced unchecked.
    return readableName(*findControl(name));
}

// Encode turns the JSON voice into dump bytes, and decode turns them back into JSON keyed by
// object names, whatever names the input used.
json encodedThenDecoded(const std::string& voice)
{
    const ToolRun encoded = runTool({"encode"}, voice);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    return json::parse(runTool({"decode"}, encoded.out).out);
}

TEST(ReadableNames, EveryControlHasOneOfItsOwnInItsColumn)
{
    // Every readable name seen so far, so a second control with the same name makes the insert
    // fail.
    std::set<std::string_view> seen;
    for (const ControlSpec& control : panelControls()) {
        SCOPED_TRACE(control.name);
        const std::string_view readable = readableName(control);
        EXPECT_TRUE(seen.insert(readable).second) << readable << " names two controls";
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_THAT((std::set<std::string_view>{"modulator", "carrier", "global", "unknown"}),
                    testing::Contains(column(readable)));
        // Only lowercase letters, digits, underscore and dot may appear, so no readable name can
        // hold a capital or a blank.
        EXPECT_EQ(readable.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_."), std::string_view::npos);
        // A lookup by either name must land on this very entry, pointer for pointer.
        EXPECT_EQ(findControlByAnyName(readable), &control);
        EXPECT_EQ(findControlByAnyName(control.name), &control);
        // The captions end with the operator column the control sits in.
        if (control.caption.ends_with(", modulator")) {
            EXPECT_EQ(column(readable), "modulator");
        }
        if (control.caption.ends_with(", carrier")) {
            EXPECT_EQ(column(readable), "carrier");
        }
    }
    // Lookup is exact: a misspelling and a change of case both find nothing.
    EXPECT_EQ(findControlByAnyName("modulator.total_levle"), nullptr);
    EXPECT_EQ(findControlByAnyName("Modulator.Total_Level"), nullptr);
}

TEST(ReadableNames, TheTwoOperatorsOfOneRowShareTheWordsAfterTheirColumn)
{
    std::size_t pairs = 0;
    for (const ControlSpec& modulator : panelControls()) {
        if (column(readableName(modulator)) != "modulator")
            continue;
        for (const ControlSpec& carrier : panelControls()) {
            // The panel's own words name the row: "Total level, modulator" and "Total level, carrier".
            const std::string_view row = modulator.caption.substr(0, modulator.caption.find(','));
            // Every control is tried against each modulator, so a row matched twice would push
            // pairs above fifteen.
            if (carrier.caption == std::string(row) + ", carrier") {
                EXPECT_EQ(stem(readableName(carrier)), stem(readableName(modulator))) << modulator.name;
                ++pairs;
            }
        }
    }
    EXPECT_EQ(pairs, 15U) << "fifteen rows hold a modulator and a carrier control";
}

TEST(ReadableNames, AreTheCaptionsInWords)
{
    for (const NamePair& pair : kSomeNames) {
        SCOPED_TRACE(pair.control);
        EXPECT_EQ(readableOf(pair.control), pair.readable);
    }
}

TEST(ReadableNames, DecodeWritesThemWithTheSameValuesInThePanelsOrder)
{
    const json plain = json::parse(goldenFile("worked_example.json"));
    const ToolRun run = runTool({"decode", "--hex", "--readable"}, goldenFile("worked_example.hex"));
    ASSERT_EQ(run.status, 0) << run.err;
    // ordered_json keeps the keys in the order the tool wrote them, which the order checks below
    // need; plain json sorts its keys.
    const nlohmann::ordered_json readable = nlohmann::ordered_json::parse(run.out);

    EXPECT_EQ(readable["controls"]["modulator.total_level"], 30);
    EXPECT_EQ(readable["controls"]["global.bank"], "BANK 3");
    EXPECT_EQ(readable["controls"]["carrier.wave"], "Sine-half");
    // ASSERT, so that front and back below never run on an empty vector.
    ASSERT_EQ(readable["controls"].size(), kPanelControls);
    std::vector<std::string> order;
    for (const auto& [name, value] : readable["controls"].items()) {
        const ControlSpec* control = findControlByAnyName(name);
        ASSERT_NE(control, nullptr) << name;
        // Each readable value must equal what the plain decode holds under the same control's
        // object name.
        EXPECT_EQ(value, plain["controls"][std::string(control->name)]) << name;
        order.emplace_back(control->name);
    }
    // Panel order, not sorted order: sorted by byte value, the lowercase "combobank" would come
    // after every capitalised name, not first.
    EXPECT_EQ(order.front(), "combobank");
    EXPECT_EQ(order.back(), "HScroll36");
    EXPECT_EQ(readable["checksum"], plain["checksum"]);
    EXPECT_EQ(readable["slots"], plain["slots"]);
}

TEST(ReadableNames, EncodeTakesThemAloneOrBesideObjectNames)
{
    const ToolRun decoded = runTool({"decode", "--hex", "--readable"}, goldenFile("worked_example.hex"));
    // Readable-named JSON from decode, encoded again, must give back the golden bytes unchanged.
    EXPECT_EQ(runTool({"encode", "--hex"}, decoded.out).out, goldenFile("worked_example.hex"));

    // Two controls by readable name and two by object name, in one voice.
    const json mixed = encodedThenDecoded(R"({"controls": {"modulator.total_level": 30, "HScroll25": 40,
                                                          "global.bank": "BANK 4", "Check5": 1}})");
    EXPECT_EQ(mixed["controls"]["HScroll24"], 30);
    EXPECT_EQ(mixed["controls"]["HScroll25"], 40);
    EXPECT_EQ(mixed["controls"]["combobank"], "BANK 4");
    EXPECT_EQ(mixed["controls"]["Check5"], 1);
}

TEST(ListTexts, MatchTheirItemsWithoutRegardToCase)
{
    struct Case {
        std::string_view control;
        std::string_view given;
        std::string_view item;
    };
    // Each given text differs from its item only in case, and the lookups go through both kinds of
    // name.
    const Case cases[] = {
        {"combobank", "bank 2", "BANK 2"},
        {"combobank", "Bank 5", "BANK 5"},
        {"global.bank", "bAnK 1", "BANK 1"},
        {"Combo2", "SINE", "Sine"},
        {"Combo3", "sq-SINE-half", "Sq-sine-half"},
        {"modulator.wave", "sine-half", "Sine-half"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Decode keys by object name, so a readable name in the case is first turned into one.
        const std::string_view name = findControlByAnyName(c.control)->name;
        const json voice = encodedThenDecoded(json{{"controls", {{c.control, c.given}}}}.dump());
        EXPECT_EQ(voice["controls"][std::string(name)], c.item);
    }
}

TEST(ListTexts, ThatNameNoItemAreRefusedInOneLine)
{
    struct Case {
        std::string_view control;
        std::string_view given;
    };
    // Near misses: a bank out of range, a missing or an added blank, a bare prefix, an empty text,
    // and words that are no item.
    const Case cases[] = {
        {"combobank", "bank 9"},  {"combobank", "BANK2"},   {"combobank", " BANK 2"}, {"combobank", "Bank"},
        {"combobank", ""},        {"Combo2", "typed text"}, {"Combo3", "Form"},       {"carrier.wave", "saw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const ToolRun run = runTool({"encode"}, json{{"controls", {{c.control, c.given}}}}.dump());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The message quotes the key as it was given and the text exactly.
        EXPECT_THAT(run.err, HasSubstr("controls." + std::string(c.control) + ": \"" + std::string(c.given) + "\""));
        EXPECT_THAT(run.err, HasSubstr("is none of"));
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
    }
    const ToolRun bank = runTool({"encode"}, R"({"controls": {"combobank": "bank 9"}})");
    // The refusal lists every bank item, in panel order.
    EXPECT_THAT(bank.err, HasSubstr("BANK 1, BANK 2, BANK 3, BANK 4, BANK 5"));
}

TEST(ReadableNames, AControlGivenUnderBothNamesIsRefused)
{
    // The same control twice, once by object name and once by readable name.
    const ToolRun run = runTool({"encode"}, R"({"controls": {"HScroll24": 30, "modulator.total_level": 31}})");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The message names the readable key and the object name it repeats.
    EXPECT_THAT(run.err, HasSubstr("controls.modulator.total_level: HScroll24 is given twice"));
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
}

TEST(NamesCommand, PrintsEveryControlWithItsReadableNameAndValues)
{
    const ToolRun run = runTool({"names"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // One line per control, each ending in '\n'.
    ASSERT_EQ(lineCount(run.out), static_cast<long>(kPanelControls));

    std::istringstream lines(run.out);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        // Splits on whitespace, so runs of blanks vanish here; the HasSubstr checks below keep the
        // exact spacing.
        rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    using testing::ElementsAre;
    // A list control shows its items joined by ", ". Split on blanks, each comma stays on the word
    // before it.
    EXPECT_THAT(rows.front(), ElementsAre("combobank", "global.bank", "BANK", "1,", "BANK", "2,", "BANK", "3,", "BANK",
                                          "4,", "BANK", "5"));
    EXPECT_THAT(rows.at(1), ElementsAre("HScroll1", "modulator.fine_detune", "-7", "to", "7"));
    // A check box is shown as 0 or 1.
    EXPECT_THAT(rows.at(3), ElementsAre("Check1", "modulator.coarse_detune", "0", "or", "1"));
    // Two blanks part the object name from the readable name.
    EXPECT_THAT(run.out, HasSubstr("HScroll24  modulator.total_level"));
    EXPECT_THAT(run.out, HasSubstr("0 to 99\n"));
    EXPECT_THAT(run.out, HasSubstr("Sine, Sq-sine, Sine-half, Sq-sine-half\n"));
}

TEST(NamesCommand, TakesNoArgumentsAndIsInTheHelp)
{
    const ToolRun extra = runTool({"names", "HScroll24"});
    // Status 2 marks a wrong command line, as against 1 for refused input.
    EXPECT_EQ(extra.status, 2);
    EXPECT_EQ(extra.out, "");
    EXPECT_THAT(extra.err, HasSubstr("names takes no arguments"));

    const ToolRun help = runTool({"--help"});
    EXPECT_THAT(help.out, HasSubstr("Usage: velmora-voice names"));
    EXPECT_THAT(help.out, HasSubstr("--readable"));
}

}  // namespace
}  // namespace velmora
