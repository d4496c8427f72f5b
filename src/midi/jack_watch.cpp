/*
 * Keeps one portless JACK client open to learn whether a server answers, to hear when it shuts
 * down, and to read its period and look up ports. connect opens and activates it; the shutdown
 * callback sets gone_, after which period and hasPort answer empty without asking the server.
 * JACK's own error and info text goes to a debug log category.
 */
#include "jack_watch.h"

#include <jack/jack.h>

#include <QLoggingCategory>

namespace velmora::midi {
namespace {

// Only warnings and above are shown by default, so JACK's text stays hidden unless debug output is
// enabled for this category.
Q_LOGGING_CATEGORY(jackLog, "velmora.midi.jack", QtWarningMsg)

void logJack(const char* text)
{
    qCDebug(jackLog) << text;
}

}  // namespace

void JackWatch::quietJack()
{
    jack_set_error_function(logJack);
    jack_set_info_function(logJack);
}

std::shared_ptr<JackWatch> JackWatch::connect(const std::string& clientName, std::string& whyNot)
{
    quietJack();
    jack_status_t status{};
    jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr) {
        // The JackServerFailed bit tells a missing server from one that refused the client.
        whyNot = (status & JackServerFailed) != 0 ? "no JACK server answers" : "the JACK server refused VELMORA";
        return nullptr;
    }
    std::shared_ptr<JackWatch> watch(new JackWatch(client));
    // Registered before activation; JACK holds the raw watch pointer, which stays valid while the
    // client is open, since the destructor closes it.
    jack_on_info_shutdown(
        client, [](jack_status_t, const char*, void* self) { static_cast<JackWatch*>(self)->gone_ = true; },
        watch.get());
    // Returning here lets the shared pointer's destruction close the client.
    if (jack_activate(client) != 0) {
        whyNot = "the JACK server refused VELMORA";
        return nullptr;
    }
    return watch;
}

JackWatch::JackWatch(jack_client_t* client) : client_(client)
{
}

JackWatch::~JackWatch()
{
    jack_client_close(client_);
}

std::chrono::microseconds JackWatch::period() const
{
    if (gone_)
        return {};
    const jack_nframes_t rate = jack_get_sample_rate(client_);
    // For example 256 frames at 48000 Hz gives 1000000 * 256 / 48000 = 5333 µs, truncated; a zero
    // rate gives zero.
    return rate == 0 ? std::chrono::microseconds{}
                     : std::chrono::microseconds(std::int64_t{1000000} * jack_get_buffer_size(client_) / rate);
}

bool JackWatch::hasPort(const std::string& fullName) const
{
    return !gone_ && jack_port_by_name(client_, fullName.c_str()) != nullptr;
}

}  // namespace velmora::midi
