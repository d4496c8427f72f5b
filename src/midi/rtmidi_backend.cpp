/*
 * Lists and opens MIDI devices over every RtMidi API compiled in, tried in the fixed order of
 * kKnownApis. Each API is started lazily when a list or an open first needs it, and keeps a pair
 * of ports used only for listing. Device names are shown as "[label] name", so a chosen name leads
 * back to its API. Opening strips that prefix and builds an RtInput or RtOutput, or a JACK
 * connection where JACK support is built in. Each connection carries a DeviceWatch copied from its
 * API to tell later whether its device is gone. RtMidi's errors land in a per-port ErrorSlot, and
 * guarded turns them into MidiFailure.
 */
#include "rtmidi_backend.h"

#include <RtMidi.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include <QLoggingCategory>

#ifdef VELMORA_WITH_JACK
#include "jack_input.h"
#include "jack_output.h"
#include "jack_watch.h"
#endif

namespace velmora::midi {
namespace {

Q_LOGGING_CATEGORY(rtmidiLog, "velmora.midi.rtmidi", QtWarningMsg)

// JACK's ring buffer for one output takes 16 KB with a length in front; a
// longer message would vanish without a word.
constexpr std::size_t kJackLongestMessage = 16379;
// The limit longestMessage reports for every API but JACK.
constexpr std::size_t kLongestMessage = 65535;
// Receive buffers, where the API has them (WinMM), hold the longest message whole.
constexpr unsigned kInputBufferSize = 65536;
constexpr unsigned kInputBufferCount = 4;

struct ApiInfo {
    RtMidi::Api api;
    const char* label;
    // Whether virtualPortApi may pick this API for the default output; of the four, only WinMM is
    // false.
    bool makesVirtualPorts;
};

// APIs are tried and listed in this order. The constructor drops the ones RtMidi was not built
// with and keeps the rest in this order.
constexpr std::array kKnownApis{
    ApiInfo{RtMidi::MACOSX_CORE, "CoreMIDI", true},
    ApiInfo{RtMidi::LINUX_ALSA, "ALSA", true},
    ApiInfo{RtMidi::UNIX_JACK, "JACK", true},
    ApiInfo{RtMidi::WINDOWS_MM, "WinMM", false},
};

// RtMidi reports here instead of throwing or printing. Warnings only go to the log.
class ErrorSlot {
public:
    static void record(RtMidiError::Type type, const std::string& text, void* slot)
    {
        // Warnings return before the slot is touched, so they never turn a call into a failure.
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
            qCDebug(rtmidiLog) << text.c_str();
            return;
        }
        auto* self = static_cast<ErrorSlot*>(slot);
        const std::lock_guard lock(self->mutex_);
        // Only the latest error is kept; a second one before take overwrites the first.
        self->text_ = text;
    }

    std::optional<std::string> take()
    {
        const std::lock_guard lock(mutex_);
        // Reads and clears in one step, so each error is thrown at most once.
        return std::exchange(text_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<std::string> text_;
};

// Runs one RtMidi call; what it reports becomes a MidiFailure with `code`
// and the user's words `what`.
template <typename Call>
void guarded(ErrorSlot& slot, int code, const std::string& what, Call call)
{
    // Clears what an earlier call left, so only an error raised during this call is thrown.
    slot.take();
    try {
        call();
    } catch (const RtMidiError& error) {
        throw MidiFailure(code, what + " (" + error.getMessage() + ")");
    }
    // RtMidi reports either by throwing or through the callback, and both give the same
    // MidiFailure. For example, "Sending to the MIDI output failed" with slot text "X" becomes
    // "Sending to the MIDI output failed (X)".
    if (std::optional<std::string> error = slot.take())
        throw MidiFailure(code, what + " (" + *error + ")");
}

template <typename Port>
std::unique_ptr<Port> makePort(RtMidi::Api api, const std::string& clientName, ErrorSlot& slot)
{
    std::unique_ptr<Port> port;
    try {
        port = std::make_unique<Port>(api, clientName);
    } catch (const RtMidiError& error) {
        throw MidiFailure(kOpenRefused, "The MIDI system did not start (" + error.getMessage() + ")");
    }
    // From here on, every error this port raises goes to `slot`, so the slot must outlive the
    // port.
    port->setErrorCallback(&ErrorSlot::record, &slot);
    return port;
}

std::vector<std::string> portNames(RtMidi& port)
{
    std::vector<std::string> names;
    const unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i)
        names.push_back(port.getPortName(i));
    return names;
}

// Gives the index of the first entry equal to `name` in a fresh listing. Numbers shift as devices
// come and go, so each open looks the number up anew rather than keeping one.
std::optional<unsigned> portNumber(RtMidi& port, const std::string& name)
{
    const std::vector<std::string> names = portNames(port);
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return std::nullopt;
    return static_cast<unsigned>(found - names.begin());
}

std::string labelled(const char* label, const std::string& name)
{
    // For example, ("ALSA", "Synth:0") gives "[ALSA] Synth:0". With an empty name it gives just
    // the prefix "[ALSA] ", which apiOf and the open calls match and strip.
    return std::string("[") + label + "] " + name;
}

// Our own ports (clients "VELMORA", "VELMORA-01", ...) are no devices to choose.
bool isOwnPort(const std::string& name, const std::string& clientName)
{
    // The client is the part before the first ':'; a name without ':' counts as a whole. With
    // clientName "VELMORA", "VELMORA-02:x" is our own port. "VELMORA-:x" and "VELMORA-a2:x" are
    // not, because the suffix after '-' must be one or more digits.
    const std::string client = name.substr(0, name.find(':'));
    if (client == clientName)
        return true;
    return client.size() > clientName.size() + 1 && client.starts_with(clientName + "-") &&
           std::all_of(client.begin() + static_cast<std::ptrdiff_t>(clientName.size() + 1), client.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::string gone(const std::string& kind, const std::string& name)
{
    return "The MIDI " + kind + " device \"" + name +
           "\" is gone (unplugged, or its program ended). Choose a device again in SETUP.";
}

// What an open connection keeps of its API to tell whether its device is
// still there; a copy, so the connection does not depend on the backend.
struct DeviceWatch {
    ApiInfo info;
#ifdef VELMORA_WITH_JACK
    std::shared_ptr<JackWatch> jack;
#endif

    std::size_t longestMessage() const
    {
        // Selects JACK's 16379-byte limit only when the API is JACK; every other API gets 65535.
        return info.api == RtMidi::UNIX_JACK ? kJackLongestMessage : kLongestMessage;
    }

    // Whether the device `name` (as the API names it; empty for our virtual
    // port) is still there.
    std::optional<MidiFailure> lost(RtMidi& own, const std::string& kind, const std::string& name) const
    {
#ifdef VELMORA_WITH_JACK
        // With a JACK watch, the JACK checks replace the search of RtMidi's listing.
        if (jack)
            return lostOnJack(kind, name);
#endif
        // An empty name, our virtual port, is never reported gone this way.
        if (!name.empty() && !portNumber(own, name))
            return MidiFailure(kDeviceGone, gone(kind, name));
        return std::nullopt;
    }

#ifdef VELMORA_WITH_JACK
    std::optional<MidiFailure> lostOnJack(const std::string& kind, const std::string& name) const
    {
        // The server check comes first, so when JACK stops, every port gets this message instead
        // of a per-device one.
        if (jack->serverGone())
            return MidiFailure(kDeviceGone, "The JACK server has stopped, so the MIDI " + kind +
                                                " is gone. Start the JACK server again, then choose "
                                                "the devices in SETUP.");
        if (!name.empty() && !jack->hasPort(name))
            return MidiFailure(kDeviceGone, gone(kind, name));
        return std::nullopt;
    }
#endif
};

}  // namespace

// One API: whether it started, and a pair of ports that own nothing but list the devices.
struct RtMidiBackend::Api {
    explicit Api(const ApiInfo& api) : info(api) {}

    ApiInfo info;
    std::string whyNot;
    ErrorSlot slot;
    std::unique_ptr<RtMidiIn> inputs;
    std::unique_ptr<RtMidiOut> outputs;
#ifdef VELMORA_WITH_JACK
    std::shared_ptr<JackWatch> jack;
#endif

    bool start(const std::string& clientName)
    {
#ifdef VELMORA_WITH_JACK
        // A JACK server that stopped drops the listing ports and the watch. The inputs check below
        // then fails, and the API is started afresh.
        if (jack && jack->serverGone())
            stop();
#endif
        // Listing ports that already exist mean the API has started, so a later call costs
        // nothing.
        if (inputs)
            return true;
        try {
            if (!canStart(clientName))
                return false;
            inputs = makePort<RtMidiIn>(info.api, clientName + "-list", slot);
            outputs = makePort<RtMidiOut>(info.api, clientName + "-list", slot);
            return true;
        } catch (const MidiFailure& failure) {
            // whyNot keeps the reason for missingSystem. stop undoes a half start, such as an
            // input port made before the output port failed.
            whyNot = failure.what();
            stop();
            return false;
        }
    }

    void stop()
    {
        inputs.reset();
        outputs.reset();
#ifdef VELMORA_WITH_JACK
        jack.reset();
#endif
    }

    // Asks first where asking costs nothing, so a missing system prints nothing.
    bool canStart([[maybe_unused]] const std::string& clientName)
    {
#ifdef __linux__
        std::error_code error;
        // With an error_code, exists does not throw; a failed check reports false and counts as
        // missing.
        if (info.api == RtMidi::LINUX_ALSA && !std::filesystem::exists("/dev/snd/seq", error)) {
            whyNot = "the ALSA sequencer (/dev/snd/seq) is missing";
            return false;
        }
#endif
#ifdef VELMORA_WITH_JACK
        if (info.api == RtMidi::UNIX_JACK) {
            // The JACK API starts only when a watch connects; whyNot is handed to connect for the
            // reason.
            jack = JackWatch::connect(clientName + "-watch", whyNot);
            return jack != nullptr;
        }
#endif
        return true;
    }

    std::vector<std::string> list(RtMidi& port, const std::string& clientName)
    {
        std::vector<std::string> names;
        for (const std::string& name : portNames(port))
            if (!isOwnPort(name, clientName))
                names.push_back(labelled(info.label, name));
        return names;
    }

    DeviceWatch watch() const
    {
#ifdef VELMORA_WITH_JACK
        return {info, jack};
#else
        return {info};
#endif
    }
};

namespace {

class RtInput : public InputConnection {
public:
    // The steps go in a fixed order. Message types, buffers and the callback are set before
    // openPort, and the number is looked up in this port's own fresh listing. The final isPortOpen
    // check catches an open that reported nothing yet did not open.
    RtInput(DeviceWatch watch, const std::string& clientName, const std::string& name, MessageSink sink)
        : watch_(std::move(watch)), name_(name), sink_(std::move(sink)),
          port_(makePort<RtMidiIn>(watch_.info.api, clientName, slot_))
    {
        const std::string what = "The MIDI input \"" + name + "\" could not be opened";
        guarded(slot_, kOpenRefused, what, [&] {
            // Passing false for all three lets system exclusive, timing and active-sensing
            // messages through.
            port_->ignoreTypes(false, false, false);
            port_->setBufferSize(kInputBufferSize, kInputBufferCount);
            port_->setCallback(&RtInput::received, this);
        });
        const std::optional<unsigned> number = portNumber(*port_, name);
        if (!number)
            throw MidiFailure(kDeviceGone, gone("input", name));
        guarded(slot_, kOpenRefused, what, [&] { port_->openPort(*number, clientName + " In"); });
        if (!port_->isPortOpen())
            throw MidiFailure(kOpenRefused, what + ".");
    }

    std::optional<MidiFailure> lostDevice() override { return watch_.lost(*port_, "input", name_); }

private:
    static void received(double, std::vector<unsigned char>* message, void* self)
    {
        // The timestamp is ignored, and an empty message is never handed to the sink.
        if (message != nullptr && !message->empty())
            static_cast<RtInput*>(self)->sink_(Bytes(message->begin(), message->end()));
    }

    DeviceWatch watch_;
    std::string name_;
    MessageSink sink_;
    ErrorSlot slot_;
    // port_ is declared after watch_ and slot_, which its initializer reads, and it is destroyed
    // before slot_, which it reports into.
    std::unique_ptr<RtMidiIn> port_;
};

class RtOutput : public OutputConnection {
public:
    // An empty `name` makes a virtual port others connect to.
    RtOutput(DeviceWatch watch, const std::string& clientName, const std::string& name)
        : watch_(std::move(watch)), name_(name), port_(makePort<RtMidiOut>(watch_.info.api, clientName, slot_))
    {
        // The virtual port is named after the client itself.
        if (name.empty()) {
            guarded(slot_, kOpenRefused, "The virtual MIDI output \"" + clientName + "\" could not be made",
                    [&] { port_->openVirtualPort(clientName); });
        } else {
            const std::optional<unsigned> number = portNumber(*port_, name);
            if (!number)
                throw MidiFailure(kDeviceGone, gone("output", name));
            guarded(slot_, kOpenRefused, "The MIDI output \"" + name + "\" could not be opened",
                    [&] { port_->openPort(*number, clientName + " Out"); });
        }
    }

    void send(std::span<const std::uint8_t> message) override
    {
        guarded(slot_, kSendFailed, "Sending to the MIDI output failed",
                [&] { port_->sendMessage(message.data(), message.size()); });
    }
    std::size_t longestMessage() const override { return watch_.longestMessage(); }
    std::optional<MidiFailure> lostDevice() override { return watch_.lost(*port_, "output", name_); }
    std::chrono::microseconds deliveryQuantum() const override
    {
#ifdef VELMORA_WITH_JACK
        if (watch_.jack)
            return watch_.jack->period();
#endif
        // Zero when the output is not on JACK.
        return {};
    }

private:
    DeviceWatch watch_;
    std::string name_;
    ErrorSlot slot_;
    std::unique_ptr<RtMidiOut> port_;
};

}  // namespace

RtMidiBackend::RtMidiBackend(std::string clientName) : clientName_(std::move(clientName))
{
#ifdef VELMORA_WITH_JACK
    JackWatch::quietJack();
#endif
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    for (const ApiInfo& info : kKnownApis)
        if (std::find(compiled.begin(), compiled.end(), info.api) != compiled.end())
            apis_.push_back(std::make_unique<Api>(info));
}

RtMidiBackend::~RtMidiBackend() = default;

std::vector<std::string> RtMidiBackend::inputNames()
{
    return devicesOfEveryApi(true);
}

std::vector<std::string> RtMidiBackend::outputNames()
{
    return devicesOfEveryApi(false);
}

std::vector<std::string> RtMidiBackend::devicesOfEveryApi(bool inputs)
{
    std::vector<std::string> names;
    for (auto& api : apis_) {
        if (!api->start(clientName_))
            continue;
        // Each API lists through its own listing port of the kind asked for, and the names are
        // appended in API order.
        RtMidi& lister = inputs ? static_cast<RtMidi&>(*api->inputs) : static_cast<RtMidi&>(*api->outputs);
        std::ranges::copy(api->list(lister, clientName_), std::back_inserter(names));
    }
    return names;
}

RtMidiBackend::Api* RtMidiBackend::virtualPortApi()
{
    // Picks the first API in order that can make virtual ports and starts; nullptr when none does.
    for (auto& api : apis_)
        if (api->info.makesVirtualPorts && api->start(clientName_))
            return api.get();
    return nullptr;
}

std::string RtMidiBackend::defaultOutputName()
{
    if (Api* api = virtualPortApi())
        return labelled(api->info.label, clientName_ + " (virtual port)");
    const std::vector<std::string> outputs = outputNames();
    return outputs.empty() ? "No MIDI output" : outputs.front();
}

RtMidiBackend::Api* RtMidiBackend::apiOf(const std::string& name)
{
    for (auto& api : apis_)
        if (name.starts_with(labelled(api->info.label, {})) && api->start(clientName_))
            return api.get();
    return nullptr;
}

std::unique_ptr<InputConnection> RtMidiBackend::openInput(const std::string& name, MessageSink sink)
{
    Api* api = apiOf(name);
    if (api == nullptr)
        throw MidiFailure(kDeviceGone, gone("input", name));
    // bare is the name as the API lists it, for example "Synth:0" from "[ALSA] Synth:0".
    const std::string bare = name.substr(labelled(api->info.label, {}).size());
#ifdef VELMORA_WITH_JACK
    // JACK is read directly: RtMidi's JACK input would hold everything after a sysex that never ends.
    if (api->jack)
        return std::make_unique<JackInput>(api->jack, clientName_, bare, std::move(sink),
                                           [watch = api->watch(), bare] { return watch.lostOnJack("input", bare); });
#endif
    return std::make_unique<RtInput>(api->watch(), clientName_, bare, std::move(sink));
}

std::unique_ptr<OutputConnection> RtMidiBackend::openOutput(const std::string& name)
{
    Api* api = apiOf(name);
    if (api == nullptr)
        throw MidiFailure(kDeviceGone, gone("output", name));
    const std::string bare = name.substr(labelled(api->info.label, {}).size());
    return openOutputOn(*api, bare);
}

// JACK is written directly: RtMidi's JACK output puts all it was handed into one period.
std::unique_ptr<OutputConnection> RtMidiBackend::openOutputOn(Api& api, const std::string& bare)
{
#ifdef VELMORA_WITH_JACK
    if (api.jack)
        return std::make_unique<JackOutput>(api.jack, clientName_, bare,
                                            [watch = api.watch(), bare] { return watch.lostOnJack("output", bare); });
#endif
    return std::make_unique<RtOutput>(api.watch(), clientName_, bare);
}

std::unique_ptr<OutputConnection> RtMidiBackend::openDefaultOutput()
{
    // A virtual port is tried first, then the first listed output, then a failure.
    if (Api* api = virtualPortApi())
        return openOutputOn(*api, std::string());
    const std::vector<std::string> outputs = outputNames();
    if (!outputs.empty())
        return openOutput(outputs.front());
    // missingSystem returns nothing once any API has started, so then the failure says only that
    // there is no output device.
    throw MidiFailure(kNoMidiSystem, missingSystem().value_or("There is no MIDI output device."));
}

std::optional<std::string> RtMidiBackend::missingSystem()
{
    std::string reasons;
    for (auto& api : apis_) {
        // One API that starts is enough. Otherwise the reasons are joined with " and ", for
        // example "A and B".
        if (api->start(clientName_))
            return std::nullopt;
        reasons += (reasons.empty() ? "" : " and ") + api->whyNot;
    }
    return "No MIDI system is running here, so VELMORA can reach no MIDI device: " + reasons +
           ". Start a JACK server (with QjackCtl, or for example: jackd -d alsa) or load the ALSA "
           "sequencer (sudo modprobe snd-seq), then choose the devices in SETUP.";
}

}  // namespace velmora::midi
