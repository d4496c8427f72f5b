// What leaves for a JACK port, timed where it arrives: the peer notes the
// frame of each event, so a message that follows too soon shows in frames.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "jack_frame_peer.h"
#include "jack_peer.h"
#include "live_send_checks.h"
#include "midi/live_sender.h"
#include "midi/rtmidi_backend.h"

namespace velmora::midi {
namespace {

using namespace live_checks;

// A MIDI cable carries 31,250 bits a second, ten to a byte.
double cableFrames(std::size_t bytes, std::uint32_t sampleRate)
{
    return static_cast<double>(bytes) * 10.0 / 31250.0 * sampleRate;
}

// Each arrival comes no sooner than the one before it has gone down the cable.
void expectPacedAsTheCable(const std::vector<JackFramePeer::Arrival>& arrivals, std::uint32_t sampleRate)
{
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        const auto gap = static_cast<std::int32_t>(arrivals[i].frame - arrivals[i - 1].frame);
        EXPECT_GE(gap, cableFrames(arrivals[i - 1].bytes.size(), sampleRate)) << "after message " << i - 1;
    }
}

class CablePacingTest : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_JACK_SERVER();
        ASSERT_EQ(backend->missingSystem(), std::nullopt);
        peer = std::make_unique<JackFramePeer>("paced-peer");
    }

    std::shared_ptr<RtMidiBackend> backend = std::make_shared<RtMidiBackend>();
    std::unique_ptr<JackFramePeer> peer;
};

// All handed over at once, as when the sending thread was held up: they
// leave one after another, whole and in order, a cable's time apart.
TEST_F(CablePacingTest, MessagesHandedAllAtOnceLeaveACableTimeApart)
{
    std::vector<Bytes> sent;
    for (int step = 0; step < 8; ++step) {
        sent.push_back(stepDump(step));
        sent.push_back(kProgramChange);
    }
    sent.push_back({0x90, 0x3C, 0x64});
    sent.push_back({0x80, 0x3C, 0x40});
    {
        std::unique_ptr<OutputConnection> output = backend->openOutput(peer->inputName());
        for (const Bytes& message : sent)
            output->send(message);
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer->arrivals().size() == sent.size(); }, 5000))
            << peer->arrivals().size() << " of " << sent.size() << " arrived";
    }
    const std::vector<JackFramePeer::Arrival> arrivals = peer->arrivals();
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(arrivals[i].bytes, sent[i]) << "message " << i;
    expectPacedAsTheCable(arrivals, peer->sampleRate());
}

// A slider dragged faster than the cable: the dumps Live sends follow each
// other no sooner than the cable carries a dump and its program change.
TEST_F(CablePacingTest, LiveDumpsArriveNoSoonerThanTheCableCarriesThem)
{
    MidiOutput output{backend, QStringLiteral("MIDIOutput1")};
    ASSERT_TRUE(openDevice(output, peer->inputName()));
    LiveSender sender(output);
    int step = 0;
    QTimer slider;
    slider.setTimerType(Qt::PreciseTimer);
    slider.setInterval(2);
    QObject::connect(&slider, &QTimer::timeout, [&] {
        sender.submit(qbytesOf(stepDump(step)), qbytesOf(kProgramChange));
        if (++step == 150)
            slider.stop();
    });
    slider.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step == 150 && !sender.onItsWay() && sender.waiting() == 0; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto arrivals = peer->arrivals();
            return arrivals.size() >= 2 && arrivals[arrivals.size() - 2].bytes == stepDump(149);
        },
        5000))
        << "the last dump arrives";
    const std::vector<JackFramePeer::Arrival> arrivals = peer->arrivals();
    EXPECT_GT(arrivals.size(), 10u);
    expectPacedAsTheCable(arrivals, peer->sampleRate());
}

}  // namespace
}  // namespace velmora::midi
