#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>

#include "midi/midi_backend.h"

// What the live-send tests send and how they read what came out, over the
// loopback and over JACK alike.
namespace velmora::midi::live_checks {

constexpr std::size_t kDumpLength = 72;
inline const Bytes kProgramChange{0xC0, 0x66};

// The dump of slider step `step`: a 72-byte voice dump whose data tells the
// step (low seven bits, then the rest) and differs all through with it.
inline Bytes stepDump(int step)
{
    Bytes dump(kDumpLength);
    for (std::size_t i = 0; i < kDumpLength; ++i)
        dump[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(step)) & 0x7F);
    const std::vector<std::uint8_t> head{0xF0, 0x43, 0x76, 0x00, static_cast<std::uint8_t>(step & 0x7F),
                                         static_cast<std::uint8_t>(step >> 7)};
    std::copy(head.begin(), head.end(), dump.begin());
    dump.back() = 0xF7;
    return dump;
}

inline QByteArray qbytesOf(const Bytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// What a run of received messages holds: the steps of its dumps in order, or
// why it is not a clean run of dumps, each followed at once by its program
// change, with channel messages of a note only between a program change and
// the next dump.
struct DumpRun {
    std::vector<int> steps;
    std::string fault;
};

inline bool isDump(const Bytes& message)
{
    return !message.empty() && message.front() == 0xF0;
}

inline bool isNoteMessage(const Bytes& message)
{
    return message.size() == 3 && (message[0] & 0xE0) == 0x80;  // 8n or 9n
}

inline bool isAllNotesOff(const Bytes& message)
{
    return message.size() == 3 && (message[0] & 0xF0) == 0xB0 && message[1] == 123;
}

inline DumpRun readDumpRun(const std::vector<Bytes>& messages)
{
    DumpRun run;
    for (std::size_t i = 0; i < messages.size() && run.fault.empty(); ++i) {
        const Bytes& message = messages[i];
        if (isNoteMessage(message) || isAllNotesOff(message))
            continue;
        const std::string where = "message " + std::to_string(i) + ": ";
        if (!isDump(message)) {
            run.fault = where + "neither a dump nor a note";
            continue;
        }
        const int step = message.size() > 6 ? message[4] | message[5] << 7 : -1;
        if (message != stepDump(step))
            run.fault = where + "a malformed dump of " + std::to_string(message.size()) + " bytes";
        else if (i + 1 >= messages.size() || messages[i + 1] != kProgramChange)
            run.fault = where + "a dump not followed at once by its program change";
        else if (!run.steps.empty() && step <= run.steps.back())
            run.fault = where + "dump of step " + std::to_string(step) + " after step " +
                        std::to_string(run.steps.back());
        else
            run.steps.push_back(step);
        ++i;  // past the program change
    }
    return run;
}

// Why the notes in `messages` do not pair up (a note struck while it still
// sounds, a note off for a note not sounding, a note left sounding), or
// nothing. All Notes Off ends every note of its channel.
inline std::optional<std::string> unpairedNotes(const std::vector<Bytes>& messages)
{
    std::map<std::pair<int, int>, int> sounding;  // (channel, note) -> notes on
    for (const Bytes& message : messages) {
        const int channel = message.empty() ? -1 : message[0] & 0x0F;
        if (isAllNotesOff(message))
            std::erase_if(sounding, [channel](const auto& entry) { return entry.first.first == channel; });
        if (!isNoteMessage(message))
            continue;
        const bool on = (message[0] & 0xF0) == 0x90 && message[2] != 0;
        int& count = sounding[{channel, message[1]}];
        count += on ? 1 : -1;
        if (count > 1)
            return "note " + std::to_string(message[1]) + " struck while it sounds";
        if (count < 0)
            return "note off for note " + std::to_string(message[1]) + ", which does not sound";
        if (count == 0)
            sounding.erase({channel, message[1]});
    }
    if (!sounding.empty())
        return "note " + std::to_string(sounding.begin()->first.second) + " left sounding";
    return std::nullopt;
}

}  // namespace velmora::midi::live_checks
