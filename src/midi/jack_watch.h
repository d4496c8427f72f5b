#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

typedef struct _jack_client jack_client_t;

namespace velmora::midi {

// A client of the JACK server that owns no port: it tells whether a server
// answers, notices when the server goes away, and finds ports by name.
class JackWatch {
public:
    // Nothing, with `whyNot` set, when no JACK server answers.
    static std::shared_ptr<JackWatch> connect(const std::string& clientName, std::string& whyNot);
    ~JackWatch();

    JackWatch(const JackWatch&) = delete;
    JackWatch& operator=(const JackWatch&) = delete;

    bool serverGone() const { return gone_.load(); }
    bool hasPort(const std::string& fullName) const;
    // One period of the server's process cycle.
    std::chrono::microseconds period() const;

    // JACK's own messages go to the debug log instead of the terminal.
    static void quietJack();

private:
    explicit JackWatch(jack_client_t* client);

    jack_client_t* client_;
    std::atomic<bool> gone_{false};
};

}  // namespace velmora::midi
