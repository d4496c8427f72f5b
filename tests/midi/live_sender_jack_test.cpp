// The live sender over RtMidi against the JACK server that scripts/with-jack
// starts, with a bare RtMidi peer on the other side reading what arrives.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "jack_peer.h"
#include "live_send_checks.h"
#include "midi/live_sender.h"
#include "midi/rtmidi_backend.h"
#include "midi/test_note.h"

namespace velmora::midi {
namespace {

using namespace live_checks;

constexpr int kSweepSteps = 200;
constexpr int kStepIntervalMs = 10;

// A slider dragged through 200 steps over two seconds while the test note is
// held; then the note is let go.
TEST(LiveSenderJackTest, ASweepEndsWithTheLastDumpWholeNothingInterleavedAndTheHeldNotePaired)
{
    SKIP_WITHOUT_JACK_SERVER();
    auto backend = std::make_shared<RtMidiBackend>();
    ASSERT_EQ(backend->missingSystem(), std::nullopt);
    JackPeer peer("live-peer");
    MidiOutput output{backend, QStringLiteral("MIDIOutput1")};
    QSignalSpy errors(&output, &MidiPort::MidiError);
    ASSERT_TRUE(openDevice(output, peer.inputName()));
    ASSERT_EQ(output.state(), kOpen);

    LiveSender sender(output);
    TestNote note([&sender](const QByteArray& message) { sender.sendAside(message); });
    QObject::connect(&sender, &LiveSender::DumpSent, &sender, [&note] { note.restrike(); });
    note.press();

    int step = 0;
    QTimer slider;
    slider.setTimerType(Qt::PreciseTimer);
    slider.setInterval(kStepIntervalMs);
    QObject::connect(&slider, &QTimer::timeout, [&] {
        sender.submit(qbytesOf(stepDump(step)), qbytesOf(kProgramChange));
        if (++step == kSweepSteps)
            slider.stop();
    });
    slider.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step == kSweepSteps && !sender.onItsWay() && sender.waiting() == 0; },
                                20000));
    note.release();

    const auto settled = [&] {
        const std::vector<Bytes> received = peer.receivedMessages();
        const DumpRun run = readDumpRun(received);
        // The output paces as the cable does: a dump's program change may come a period after it.
        return run.fault.empty() && !run.steps.empty() && run.steps.back() == kSweepSteps - 1 &&
               !unpairedNotes(received).has_value();
    };
    ASSERT_TRUE(QTest::qWaitFor(settled, 10000)) << "the last dump or the note off never arrived";

    const std::vector<Bytes> received = peer.receivedMessages();
    const DumpRun run = readDumpRun(received);
    EXPECT_EQ(run.fault, "");
    ASSERT_FALSE(run.steps.empty());
    EXPECT_EQ(run.steps.back(), kSweepSteps - 1);
    const auto lastDump = std::find_if(received.rbegin(), received.rend(), isDump);
    ASSERT_NE(lastDump, received.rend());
    EXPECT_EQ(*lastDump, stepDump(kSweepSteps - 1)) << "byte for byte the last one submitted";
    EXPECT_EQ(unpairedNotes(received), std::nullopt);
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
}  // namespace velmora::midi
