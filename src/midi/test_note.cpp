/*
 * Builds three-byte channel messages and hands each to the send callback. It keeps at most one
 * sounding note, with the channel and note it started on, so release, silence and restrike act on
 * that note even after the settings change.
 */
#include "test_note.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace velmora::midi {
namespace {

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kAllNotesOff = 123;
constexpr std::uint8_t kReleaseVelocity = 64;

QByteArray channelMessage(std::uint8_t kind, int channel, int first, int second)
{
    QByteArray message;
    // The status byte carries the channel in its low four bits: a note on for channel 10 is 0x90 |
    // 9 = 0x99.
    for (const int byte : {kind | (channel - 1), first, second})
        message.append(static_cast<char>(byte));
    return message;
}

}  // namespace

TestNote::TestNote(Send send) : send_(std::move(send))
{
}

void TestNote::setChannel(int channel)
{
    channel_ = std::clamp(channel, 1, 16);
}

void TestNote::setNote(int note)
{
    note_ = std::clamp(note, 0, 127);
}

void TestNote::setVelocity(int velocity)
{
    velocity_ = std::clamp(velocity, 1, 127);
}

void TestNote::press()
{
    release();
    strike({channel_, note_});
}

void TestNote::strike(Sounding note)
{
    sounding_ = note;
    send_(channelMessage(kNoteOn, note.channel, note.note, velocity_));
}

void TestNote::release()
{
    if (!sounding_)
        return;
    // The note is cleared before sending, so a second release sends nothing.
    const Sounding ended = *std::exchange(sounding_, std::nullopt);
    send_(channelMessage(kNoteOff, ended.channel, ended.note, kReleaseVelocity));
}

void TestNote::silence()
{
    // The channel is read before release clears the sounding note.
    const int channel = sounding_ ? sounding_->channel : channel_;
    release();
    send_(channelMessage(kControlChange, channel, kAllNotesOff, 0));
}

void TestNote::restrike()
{
    if (!sounding_)
        return;
    // The note is copied first because release clears it; it comes back at the current velocity,
    // not the one it was struck with.
    const Sounding again = *sounding_;
    release();
    strike(again);
}

}  // namespace velmora::midi
