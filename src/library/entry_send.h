#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The program change that follows a message sent for the bank in slot 6:
// the keyboard's user voices are programs 100 and up, one a bank, and a
// program is a seven-bit data byte. Bank slot values outside 0..27 have none.
std::optional<std::array<std::uint8_t, 2>> bankProgramChange(int bankSlotValue);

// What sending one library entry does: the bytes that go out (none when the
// entry's text holds no byte) and the note the status line adds after them.
struct EntrySend {
    std::vector<std::uint8_t> bytes;
    std::string note;  // " (no program)" when no program change follows, or empty

    bool operator==(const EntrySend&) const = default;
};

// The entry's bytes, followed by the program change for the bank slot value
// when it has one.
EntrySend entrySend(std::string_view entryText, int bankSlotValue);
// The same for a message's bytes, as a part that holds a voice as bytes sends it.
EntrySend entrySend(std::vector<std::uint8_t> bytes, int bankSlotValue);

// The status line once a send is done: " Data Sent!" and the send's note.
std::string sentStatusText(std::string_view note);

}  // namespace velmora
