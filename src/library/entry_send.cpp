#include "entry_send.h"

#include <utility>

#include "hex_text.h"

namespace velmora {
namespace {

constexpr std::uint8_t kProgramChangeStatus = 0xC0;
// Bank slot value 0 (BANK 1) is the keyboard's program 100.
constexpr int kFirstBankProgram = 100;
constexpr int kLargestDataByte = 127;

// Short enough for the status line after " Data Sent!"; the bank shows on the panel.
constexpr std::string_view kNoProgramChangeNote = " (no program)";

}  // namespace

std::optional<std::array<std::uint8_t, 2>> bankProgramChange(int bankSlotValue)
{
    if (bankSlotValue < 0 || bankSlotValue > kLargestDataByte - kFirstBankProgram)
        return std::nullopt;
    return std::array{kProgramChangeStatus, static_cast<std::uint8_t>(kFirstBankProgram + bankSlotValue)};
}

EntrySend entrySend(std::string_view entryText, int bankSlotValue)
{
    return entrySend(HexTextToBytes(entryText), bankSlotValue);
}

EntrySend entrySend(std::vector<std::uint8_t> bytes, int bankSlotValue)
{
    EntrySend send{std::move(bytes), {}};
    if (send.bytes.empty())
        return send;
    if (const auto programChange = bankProgramChange(bankSlotValue))
        send.bytes.insert(send.bytes.end(), programChange->begin(), programChange->end());
    else
        send.note = kNoProgramChangeNote;
    return send;
}

std::string sentStatusText(std::string_view note)
{
    return " Data Sent!" + std::string(note);
}

}  // namespace velmora
