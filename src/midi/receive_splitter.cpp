#include "receive_splitter.h"

namespace velmora::midi {

ReceiveSplitter::Split ReceiveSplitter::feed(std::span<const std::uint8_t> chunk, Clock::time_point arrival)
{
    Split split = expire(arrival);
    for (const std::uint8_t byte : chunk)
        take(byte, arrival, split);
    return split;
}

ReceiveSplitter::Split ReceiveSplitter::expire(Clock::time_point now)
{
    Split split;
    if (inSysex() && now - lastSysexByte_ > patience_)
        cutSysexShort(split);
    return split;
}

std::optional<ReceiveSplitter::Clock::time_point> ReceiveSplitter::deadline() const
{
    if (!inSysex())
        return std::nullopt;
    return lastSysexByte_ + patience_;
}

void ReceiveSplitter::reset()
{
    pending_.clear();
    running_ = 0;
}

void ReceiveSplitter::take(std::uint8_t byte, Clock::time_point arrival, Split& split)
{
    if (isRealTime(byte)) {
        split.messages.push_back({byte});
        return;
    }
    if (inSysex()) {
        if (!isStatus(byte) || byte == kSysexEnd) {
            continueSysex(byte, arrival, split);
            return;
        }
        cutSysexShort(split);
    }
    if (byte == kSysexStart)
        lastSysexByte_ = arrival;
    if (isStatus(byte))
        startMessage(byte, split);
    else
        takeData(byte, split);
}

void ReceiveSplitter::continueSysex(std::uint8_t byte, Clock::time_point arrival, Split& split)
{
    lastSysexByte_ = arrival;
    pending_.push_back(byte);
    if (byte == kSysexEnd)
        finish(split);
}

// A data byte outside a system exclusive message: it completes the message
// under way, or begins one under running status, or has no status and is dropped.
void ReceiveSplitter::takeData(std::uint8_t byte, Split& split)
{
    if (pending_.empty()) {
        if (running_ == 0)
            return;
        pending_.push_back(running_);
    }
    pending_.push_back(byte);
    finishIfWhole(split);
}

// A status byte begins a new message; an unfinished one before it is dropped.
// An F7 outside a system exclusive message ends nothing and is dropped.
void ReceiveSplitter::startMessage(std::uint8_t status, Split& split)
{
    pending_.clear();
    running_ = setsRunningStatus(status) ? status : 0;
    if (status == kSysexEnd)
        return;
    pending_.push_back(status);
    finishIfWhole(split);
}

void ReceiveSplitter::finishIfWhole(Split& split)
{
    const int data = dataLength(pending_.front());
    if (data >= 0 && pending_.size() == static_cast<std::size_t>(1 + data))
        finish(split);
}

void ReceiveSplitter::finish(Split& split)
{
    split.messages.push_back(std::move(pending_));
    pending_.clear();
}

void ReceiveSplitter::cutSysexShort(Split& split)
{
    split.cutShort.push_back(pending_.size());
    pending_.clear();
}

}  // namespace velmora::midi
