#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The working copy of one voice dump. Slot n holds byte n of the 72-byte
// message, counted from 1; slot 0 is never used, and slots 73 to 200 only
// catch whatever a decoded text holds beyond its 72nd number.
constexpr int kVoiceBufferSlots = 201;
constexpr int kDumpLength = 72;
using VoiceBuffer = std::array<std::int16_t, kVoiceBufferSlots>;

// Fixed bytes and well-known slots of the dump.
constexpr int kSysexStart = 0xF0;
constexpr int kYamahaId = 0x43;
constexpr int kVoiceDumpId = 0x76;
constexpr int kSysexEnd = 0xF7;
constexpr int kBankSlot = 6;
constexpr int kChecksumSlot = 71;

// Data byte Dn travels as two nibble slots, its high nibble first.
constexpr int highNibbleSlot(int dataByte) { return 5 + 2 * dataByte; }
constexpr int lowNibbleSlot(int dataByte) { return 6 + 2 * dataByte; }

// The checksum covers slots 5 to 69: header byte 5, the bank and every nibble
// up to D32H. It makes the low seven bits of that sum zero.
int voiceChecksum(const VoiceBuffer& voice);

// A value as the dump's hex text writes it: upper case, no leading zeros.
// Values outside 0..65535 are written as their 16-bit pattern, as a slot holds them.
std::string hexToken(int value);

// The value of one hexadecimal digit, either case; -1 for any other character.
int hexDigitValue(char c);

// The words of a text that are separated by one or more blanks.
std::vector<std::string> splitAtBlanks(std::string_view text);

}  // namespace velmora
