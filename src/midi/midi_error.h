#pragma once

#include <stdexcept>
#include <string>

namespace velmora::midi {

// Codes of the ports' MidiError event. 0 and 8 mark reports the user need not
// see (closing a port that is not open, stopping one that is not started).
enum ErrorCode : int {
    kNothingToReport = 0,
    kNoMidiSystem = 1,
    kDeviceGone = 2,
    kOpenRefused = 3,
    kPortNotOpen = 4,
    kSendTimedOut = 5,
    kSendFailed = 6,
    kMessageTooLong = 7,
    kHarmless = 8,
    kNoSuchDevice = 9,
};

// A failure of the MIDI system, with the code and the user's words the port
// reports it with.
struct MidiFailure : std::runtime_error {
    MidiFailure(int errorCode, const std::string& text) : std::runtime_error(text), code(errorCode) {}
    int code;
};

}  // namespace velmora::midi
