#include "voice_json.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace velmora {
namespace {

constexpr std::string_view kControlsKey = "controls";
constexpr std::string_view kChecksumKey = "checksum";
constexpr std::string_view kSlotsKey = "slots";
constexpr int kLargestByte = 255;

// Slots that no control drives: packing keeps what they hold.
bool isCarriedSlot(int slot)
{
    return slot == 4 || slot == 5 || slot == 51 || (slot >= 54 && slot <= 70);
}

std::string inQuotes(std::string_view text)
{
    return '"' + std::string(text) + '"';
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

// A whole number from `min` to `max`, or an error that names `key`.
int numberInRange(const Json& value, int min, int max, const std::string& key)
{
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    const std::optional<std::int64_t> number = wholeNumber(value);
    if (!number)
        throw VoiceJsonError(key + ": expected a whole number from " + range + ", not " + value.dump());
    if (*number < min || *number > max)
        throw VoiceJsonError(key + ": " + std::to_string(*number) + " is outside " + range);
    return static_cast<int>(*number);
}

void readControl(const ControlSpec& control, const Json& value, PanelSnapshot& panel)
{
    const std::string key = controlKey(control.name);
    if (control.kind != ControlKind::ComboBox) {
        numberOf(panel, control) = static_cast<std::int16_t>(numberInRange(value, control.min, control.max, key));
        return;
    }
    // The combo boxes take typed text as well as their items, so any text will do.
    if (!value.is_string())
        throw VoiceJsonError(key + ": expected a text, not " + value.dump());
    textOf(panel, control) = value.get<std::string>();
}

PanelSnapshot panelFromJson(const Json& controls)
{
    if (!controls.is_object())
        throw VoiceJsonError(inQuotes(kControlsKey) + " must be a JSON object of controls by name");
    PanelSnapshot panel;
    for (const auto& [name, value] : controls.items()) {
        const ControlSpec* control = findControl(name);
        if (control == nullptr)
            throw VoiceJsonError(controlKey(name) + ": the panel has no control of that name");
        readControl(*control, value, panel);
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

Json parsedJson(std::string_view text)
{
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        // Drop the library's "[json.exception...] " tag; the rest says where.
        std::string what = error.what();
        if (const std::size_t tagEnd = what.find("] "); tagEnd != std::string::npos)
            what.erase(0, tagEnd + 2);
        std::ranges::replace(what, '\n', ' ');
        throw VoiceJsonError("the input is no JSON: " + what);
    }
}

}  // namespace

Json voiceJson(const DecodedVoice& decoded, const VoiceBuffer& voice)
{
    Json controls = Json::object();
    for (const ControlSpec& control : panelControls()) {
        if (control.kind == ControlKind::ComboBox)
            controls[std::string(control.name)] = textOf(decoded.panel, control);
        else
            controls[std::string(control.name)] = numberOf(decoded.panel, control);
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
            throw VoiceJsonError(inQuotes(key) + ": unknown key; a voice has \"controls\", \"checksum\" and \"slots\"");
    }
    return voice;
}

}  // namespace velmora
