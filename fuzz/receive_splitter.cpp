// The receive splitter fed chunks cut from the input. Every message it gives
// is well-formed and made of input bytes in their order; where the chunks are
// cut makes no difference; whatever came before, a voice dump that follows
// arrives whole; and a system exclusive message left open ends once the
// patience runs out.
//
// The input is a run of chunks: a head byte, then (head & 15) bytes. A head
// with its top bit set delivers its chunk after a silence longer than the
// patience.

#include <algorithm>
#include <chrono>
#include <span>
#include <vector>

#include "fuzz_target.h"
#include "midi/receive_splitter.h"

namespace {

using velmora::fuzz::requireThat;
using velmora::midi::Bytes;
using velmora::midi::ReceiveSplitter;
using Clock = ReceiveSplitter::Clock;

struct Chunk {
    Bytes bytes;
    bool afterSilence;
};

std::vector<Chunk> chunksOf(std::span<const std::uint8_t> input)
{
    std::vector<Chunk> chunks;
    while (!input.empty()) {
        const std::uint8_t head = input.front();
        const std::span<const std::uint8_t> body = input.subspan(1, std::min<std::size_t>(head & 15, input.size() - 1));
        chunks.push_back({{body.begin(), body.end()}, (head & 0x80) != 0});
        input = input.subspan(1 + body.size());
    }
    return chunks;
}

Bytes joined(const std::vector<Chunk>& chunks)
{
    Bytes bytes;
    for (const Chunk& chunk : chunks)
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    return bytes;
}

void append(ReceiveSplitter::Split& all, ReceiveSplitter::Split part)
{
    all.messages.insert(all.messages.end(), part.messages.begin(), part.messages.end());
    all.cutShort.insert(all.cutShort.end(), part.cutShort.begin(), part.cutShort.end());
}

bool isData(std::uint8_t byte)
{
    return !velmora::midi::isStatus(byte);
}

bool allData(std::span<const std::uint8_t> bytes)
{
    return std::ranges::all_of(bytes, isData);
}

bool isWellFormed(const Bytes& message)
{
    if (message.empty())
        return false;
    const std::uint8_t status = message.front();
    if (velmora::midi::isRealTime(status))
        return message.size() == 1;
    if (status == velmora::midi::kSysexStart)
        return message.size() >= 2 && message.back() == velmora::midi::kSysexEnd &&
               allData(std::span(message).subspan(1, message.size() - 2));
    const int data = velmora::midi::dataLength(status);
    return velmora::midi::isStatus(status) && status != velmora::midi::kSysexEnd &&
           message.size() == static_cast<std::size_t>(1 + data) && allData(std::span(message).subspan(1));
}

// The status byte in force at each input byte other than a real-time one: the
// last status before or at it, an F7 never taking over (it ends a system
// exclusive message and begins nothing). 0 where none has come yet.
std::vector<std::uint8_t> statusInForce(const Bytes& input)
{
    std::vector<std::uint8_t> inForce(input.size(), 0);
    std::uint8_t status = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (velmora::midi::isStatus(input[i]) && input[i] != velmora::midi::kSysexEnd &&
            !velmora::midi::isRealTime(input[i]))
            status = input[i];
        inForce[i] = status;
    }
    return inForce;
}

// Real-time bytes come out as they went in, one message each. The other
// messages, joined, are the input less what was dropped: each byte stands
// later in the input than the one before it, under its message's status. A
// message under running status is the one exception: its status byte was
// written out, so it is found in force rather than in the input.
void checkMadeOfTheInput(const std::vector<Bytes>& messages, const Bytes& input)
{
    Bytes realTimeIn;
    for (const std::uint8_t byte : input)
        if (velmora::midi::isRealTime(byte))
            realTimeIn.push_back(byte);
    Bytes realTimeOut;
    for (const Bytes& message : messages)
        if (velmora::midi::isRealTime(message.front()))
            realTimeOut.push_back(message.front());
    requireThat(realTimeOut == realTimeIn, "every real-time byte comes out alone, in order");

    const std::vector<std::uint8_t> inForce = statusInForce(input);
    std::size_t next = 0;
    const auto findLater = [&](std::uint8_t byte, std::uint8_t status) {
        while (next < input.size() && !(input[next] == byte && inForce[next] == status))
            ++next;
        requireThat(next < input.size(), "no message byte is invented or moved");
        ++next;
    };
    for (const Bytes& message : messages) {
        const std::uint8_t status = message.front();
        if (velmora::midi::isRealTime(status))
            continue;
        if (!velmora::midi::setsRunningStatus(status))
            findLater(status, status);
        for (const std::uint8_t byte : std::span(message).subspan(1))
            findLater(byte, status);
    }
}

void checkMessages(const ReceiveSplitter::Split& split, const Bytes& input)
{
    for (const Bytes& message : split.messages)
        requireThat(isWellFormed(message), "every message is well-formed");
    checkMadeOfTheInput(split.messages, input);
    for (const std::size_t length : split.cutShort)
        requireThat(length >= 1, "a message cut short had begun");
}

// A voice dump as the keyboard sends it (F0 43 76 00, 67 nibbles, F7), then a note.
Bytes dumpAndNote()
{
    Bytes bytes{0xF0, 0x43, 0x76, 0x00};
    bytes.resize(71, 0x0A);
    bytes.insert(bytes.end(), {0xF7, 0x90, 0x3C, 0x7F});
    return bytes;
}

void checkADumpFollowsWhole(ReceiveSplitter& splitter)
{
    const Bytes tail = dumpAndNote();
    const std::vector<Bytes> expected{Bytes(tail.begin(), tail.end() - 3), Bytes(tail.end() - 3, tail.end())};
    requireThat(splitter.feed(tail, Clock::time_point{}).messages == expected,
                "a voice dump and a note arrive whole after anything");
}

ReceiveSplitter::Split fedAtOnce(const std::vector<Chunk>& chunks)
{
    ReceiveSplitter splitter;
    ReceiveSplitter::Split all;
    for (const Chunk& chunk : chunks)
        append(all, splitter.feed(chunk.bytes, Clock::time_point{}));
    return all;
}

// Silences as the chunks ask; at the end the patience runs out.
ReceiveSplitter::Split fedWithSilences(const std::vector<Chunk>& chunks)
{
    const Clock::duration silence = ReceiveSplitter::kSysexPatience + std::chrono::milliseconds(1);
    ReceiveSplitter splitter;
    ReceiveSplitter::Split all;
    Clock::time_point now{};
    for (const Chunk& chunk : chunks) {
        if (chunk.afterSilence)
            now += silence;
        append(all, splitter.feed(chunk.bytes, now));
    }
    append(all, splitter.expire(now + silence));
    requireThat(!splitter.deadline(), "no system exclusive message stays open past the patience");
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<Chunk> chunks = chunksOf({data, size});
    const Bytes input = joined(chunks);

    ReceiveSplitter whole;
    const ReceiveSplitter::Split fromWhole = whole.feed(input, Clock::time_point{});
    checkMessages(fromWhole, input);
    checkADumpFollowsWhole(whole);

    const ReceiveSplitter::Split fromChunks = fedAtOnce(chunks);
    requireThat(fromChunks.messages == fromWhole.messages && fromChunks.cutShort == fromWhole.cutShort,
                "where the chunks are cut makes no difference");

    checkMessages(fedWithSilences(chunks), input);
    return 0;
}
