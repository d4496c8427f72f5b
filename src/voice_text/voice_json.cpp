#include "voice_json.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/control_names.h"
#include "core/dump_fields.h"

namespace velmora {
namespace {

constexpr std::string_view kControlsKey = "controls";
constexpr std::string_view kChecksumKey = "checksum";
constexpr std::string_view kSlotsKey = "slots";
constexpr int kLargestByte = 255;
// Longer names and values from the input are cut short in an error, which stays one short line.
constexpr std::size_t kLongestShown = 40;

std::string inQuotes(std::string_view text)
{
    return '"' + std::string(text) + '"';
}

std::string shortened(std::string_view text, std::size_t longest)
{
    if (text.size() <= longest)
        return std::string(text);
    return std::string(text.substr(0, longest)) + "...";
}

// A name from the input as an error shows it: control characters escaped, as
// JSON writes them, and a long name cut short.
std::string shownName(std::string_view name)
{
    const std::string quoted = Json(std::string(name)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return shortened(std::string_view(quoted).substr(1, quoted.size() - 2), kLongestShown);
}

// How an error names a control: "controls.HScroll3".
std::string controlKey(std::string_view name)
{
    return std::string(kControlsKey) + "." + std::string(name);
}

// The whole number a JSON value holds, if it holds one. Numbers beyond the
// 64-bit range are cut to its ends: they lie outside every range anyway.
std::optional<std::int64_t> wholeNumber(const Json& value)
{
    if (value.is_number_unsigned()) {
        constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(value.get<std::uint64_t>(), kLargest));
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

// How an error shows a value it refuses: a short one as written, any other by
// its type alone, as an array may be nested too deep to write out.
std::string describedValue(const Json& value)
{
    if (value.is_primitive()) {
        std::string written = value.dump();
        if (written.size() <= kLongestShown)
            return written;
    }
    return (value.is_array() || value.is_object() ? "an " : "a ") + std::string(value.type_name());
}

// A whole number from `min` to `max`, or an error that names `key`.
int numberInRange(const Json& value, int min, int max, const std::string& key)
{
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    const std::optional<std::int64_t> number = wholeNumber(value);
    if (!number)
        throw VoiceJsonError(key + ": expected a whole number from " + range + ", not " + describedValue(value));
    if (*number < min || *number > max)
        throw VoiceJsonError(key + ": " + std::to_string(*number) + " is outside " + range);
    return static_cast<int>(*number);
}

// The list item a text names, letters compared without regard to case; a
// text that names none is refused rather than packed as another item.
std::string listItem(const ControlSpec& control, const Json& value, const std::string& key)
{
    if (!value.is_string())
        throw VoiceJsonError(key + ": expected a text, not " + describedValue(value));
    const std::string text = value.get<std::string>();
    if (const std::optional<int> index = itemIndexIgnoringCase(control.items, text))
        return std::string(control.items[*index]);
    throw VoiceJsonError(key + ": " + inQuotes(shownName(text)) + " is none of " + itemsInWords(control.items));
}

void readControl(const ControlSpec& control, std::string_view writtenName, const Json& value, PanelSnapshot& panel)
{
    const std::string key = controlKey(writtenName);
    if (control.kind == ControlKind::ComboBox)
        textOf(panel, control) = listItem(control, value, key);
    else
        numberOf(panel, control) = static_cast<std::int16_t>(numberInRange(value, control.min, control.max, key));
}

PanelSnapshot panelFromJson(const Json& controls)
{
    if (!controls.is_object())
        throw VoiceJsonError(inQuotes(kControlsKey) + " must be a JSON object of controls by name");
    PanelSnapshot panel;
    std::vector<const ControlSpec*> given;
    for (const auto& [name, value] : controls.items()) {
        const ControlSpec* control = findControlByAnyName(name);
        if (control == nullptr)
            throw VoiceJsonError(controlKey(shownName(name)) + ": the panel has no control of that name");
        if (std::ranges::find(given, control) != given.end())
            throw VoiceJsonError(controlKey(name) + ": " + std::string(control->name) + " is given twice, as " +
                                 std::string(control->name) + " and as " + std::string(readableName(*control)));
        given.push_back(control);
        readControl(*control, name, value, panel);
    }
    return panel;
}

void readCarriedSlots(const Json& slots, VoiceBuffer& voice)
{
    if (!slots.is_array() || slots.size() != kDumpLength)
        throw VoiceJsonError(inQuotes(kSlotsKey) + " must be an array of the " + std::to_string(kDumpLength) +
                             " slot values, slot 1 first");
    for (int slot = 1; slot <= kDumpLength; ++slot) {
        if (!isCarriedSlot(slot))
            continue;
        const std::string key = std::string(kSlotsKey) + "[" + std::to_string(slot) + "]";
        voice[slot] = static_cast<std::int16_t>(numberInRange(slots[slot - 1], 0, kLargestByte, key));
    }
}

// Where parsing stops. The parser tells its SAX handler the place of every
// failure, but the exception for a number out of range does not carry it.
class FailurePlace final : public nlohmann::json_sax<Json> {
public:
    std::optional<std::size_t> offset;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override
    {
        offset = position;
        return false;
    }
};

// "line 2, column 14", counted as the parser's own messages count: the column
// is that of the last character read.
std::string lineAndColumn(std::string_view text, std::size_t offset)
{
    const std::string_view read = text.substr(0, offset);
    const std::size_t lastBreak = read.rfind('\n');
    const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
    return "line " + std::to_string(std::ranges::count(read, '\n') + 1) + ", column " +
           std::to_string(offset - lineStart);
}

std::string placeOfFailure(std::string_view text)
{
    FailurePlace place;
    Json::sax_parse(text, &place);
    return place.offset ? " at " + lineAndColumn(text, *place.offset) : "";
}

// The library's message on one short line, without its "[json.exception...] " tag.
// It quotes the token it stopped at, which may be the rest of the input.
std::string parserMessage(const Json::exception& error)
{
    constexpr std::size_t kLongestMessage = 160;
    std::string_view what = error.what();
    if (const std::size_t tagEnd = what.find("] "); tagEnd != std::string_view::npos)
        what.remove_prefix(tagEnd + 2);
    std::string message = shortened(what, kLongestMessage);
    std::ranges::replace(message, '\n', ' ');
    return message;
}

Json parsedJson(std::string_view text)
{
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        throw VoiceJsonError("the input is no JSON: " + parserMessage(error));  // the message says where
    } catch (const Json::out_of_range& error) {
        // A number no double can hold, as 1e400.
        throw VoiceJsonError("the input cannot be read: " + parserMessage(error) + placeOfFailure(text));
    }
}

}  // namespace

Json voiceJson(const DecodedVoice& decoded, const VoiceBuffer& voice, ControlNaming naming)
{
    Json controls = Json::object();
    for (const ControlSpec& control : panelControls()) {
        const std::string name(naming == ControlNaming::Readable ? readableName(control) : control.name);
        if (control.kind == ControlKind::ComboBox)
            controls[name] = textOf(decoded.panel, control);
        else
            controls[name] = numberOf(decoded.panel, control);
    }
    Json slots = Json::array();
    for (int slot = 1; slot <= kDumpLength; ++slot)
        slots.push_back(voice[slot]);

    Json json = Json::object();
    json[std::string(kControlsKey)] = std::move(controls);
    json[std::string(kChecksumKey)] = decoded.checksum;
    json[std::string(kSlotsKey)] = std::move(slots);
    return json;
}

VoiceToPack voiceFromJsonText(std::string_view text)
{
    const Json json = parsedJson(text);
    if (!json.is_object())
        throw VoiceJsonError("the input is no JSON object");
    VoiceToPack voice;
    for (const auto& [key, value] : json.items()) {
        if (key == kControlsKey)
            voice.panel = panelFromJson(value);
        else if (key == kSlotsKey)
            readCarriedSlots(value, voice.voice);
        else if (key != kChecksumKey)
            throw VoiceJsonError(inQuotes(shownName(key)) + ": unknown key; a voice has \"controls\", \"checksum\" and \"slots\"");
    }
    return voice;
}

}  // namespace velmora
