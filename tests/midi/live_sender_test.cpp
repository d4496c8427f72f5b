// The live sender over the loopback backend, on a clock the tests move by hand.
#include "midi/live_sender.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <QSignalSpy>
#include <QTest>

#include "live_send_checks.h"
#include "manual_clock.h"
#include "midi/loopback_backend.h"
#include "midi/midi_ports.h"
#include "midi/test_note.h"

namespace velmora::midi {
namespace {

using namespace std::chrono_literals;
using namespace live_checks;

// A dump and its program change, 72 + 2 bytes at 320 µs a byte.
constexpr auto kWireTime = 23680us;

class LiveSenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        output.open(0);
        ASSERT_EQ(output.state(), kOpen);
    }

    void submit(int step) { sender.submit(qbytesOf(stepDump(step)), qbytesOf(kProgramChange)); }

    // Lets the output answer the dump on its way; fake time stands still meanwhile.
    void letTheOutputAnswer()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sender.onItsWay(); }, 5000)) << "the output never answered";
    }

    // Moves the clock on and lets what the sender hands over go out.
    void advance(std::chrono::nanoseconds step)
    {
        clock->advance(step);
        letTheOutputAnswer();
    }

    std::vector<int> sentSteps()
    {
        const DumpRun run = readDumpRun(backend->sent());
        EXPECT_EQ(run.fault, "");
        return run.steps;
    }

    std::shared_ptr<LoopbackBackend> backend =
        std::make_shared<LoopbackBackend>(std::vector<std::string>{}, std::vector<std::string>{"Loop A"});
    MidiOutput output{backend, QStringLiteral("MIDIOutput1")};
    ManualClock* clock = new ManualClock;
    LiveSender sender{output, std::unique_ptr<PaceClock>(clock)};
    QSignalSpy dumpsSent{&sender, &LiveSender::DumpSent};
    QSignalSpy outputErrors{&output, &MidiPort::MidiError};
};

TEST_F(LiveSenderTest, OnAFreeLineTheDumpGoesAtOnceAndItsProgramChangeAsAMessageOfItsOwn)
{
    submit(5);
    EXPECT_TRUE(sender.onItsWay());
    letTheOutputAnswer();
    EXPECT_EQ(backend->sent(), (std::vector<Bytes>{stepDump(5), {0xC0, 0x66}}));
    EXPECT_EQ(dumpsSent.count(), 1);
}

TEST_F(LiveSenderTest, ABurstOf200ChangesIsMergedIntoTheFirstAndTheLast)
{
    for (int step = 0; step < 200; ++step) {
        submit(step);
        ASSERT_LE(sender.waiting(), 1) << "after step " << step;
    }
    letTheOutputAnswer();
    EXPECT_EQ(sentSteps(), std::vector<int>{0}) << "the line is taken until the dump's wire time is over";
    advance(kWireTime);
    EXPECT_EQ(sentSteps(), (std::vector<int>{0, 199}));
    EXPECT_EQ(sender.waiting(), 0);
    EXPECT_EQ(dumpsSent.count(), 2);
}

// 200 steps 10 ms apart. A dump goes at once, then one every 23.68 ms (74
// bytes at 320 µs) while changes keep coming, each holding the latest step:
// at 23.68 ms step 2 (made at 20 ms), at 47.36 step 4, at 71.04 step 7, at
// 94.72 step 9, at 118.4 step 11, at 142.08 step 14... The 85th goes at
// 84 x 23.68 = 1989.12 ms with step 198; step 199 (1990 ms) waits for the
// 86th, at 2012.8 ms.
TEST_F(LiveSenderTest, ASweepOf200StepsOverTwoSecondsGoesAtTheCablesPaceAndEndsWithTheLastStep)
{
    for (int step = 0; step < 200; ++step) {
        if (step > 0)
            advance(10ms);
        submit(step);
        ASSERT_LE(sender.waiting(), 1) << "after step " << step;
        letTheOutputAnswer();
    }
    advance(100ms);
    const std::vector<int> steps = sentSteps();
    ASSERT_EQ(steps.size(), 86U);
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 7), (std::vector<int>{0, 2, 4, 7, 9, 11, 14}));
    EXPECT_EQ(steps[84], 198);
    EXPECT_EQ(steps.back(), 199);
}

struct GapCase {
    std::chrono::milliseconds gap;
    std::chrono::microseconds lineTaken;  // the wire time and the gap, worked out by hand
};

TEST_F(LiveSenderTest, TheNextDumpWaitsForTheWireTimeAndTheMinimumGap)
{
    const std::vector<GapCase> cases{{0ms, 23680us}, {10ms, 33680us}, {250ms, 273680us}};
    int step = 0;
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.gap.count());
        sender.setMinimumGap(c.gap);
        advance(1s);  // the line is free
        const std::size_t before = sentSteps().size();
        submit(++step);
        letTheOutputAnswer();
        submit(++step);
        advance(c.lineTaken - 1us);
        EXPECT_EQ(sentSteps().size(), before + 1);
        advance(1us);
        EXPECT_EQ(sentSteps().size(), before + 2);
        EXPECT_EQ(sentSteps().back(), step);
    }
}

// JACK sends what it is given once a period: a dump handed over just after a
// period began leaves up to a period later, and the next must not catch up with it.
TEST_F(LiveSenderTest, AnOutputThatSendsOnceAPeriodAddsAPeriodToTheWait)
{
    backend->setDeliveryQuantum(5333us);  // 256 frames at 48 kHz
    submit(1);
    letTheOutputAnswer();
    submit(2);
    advance(23680us + 5333us - 1us);  // 74 bytes at 320 µs, and the period
    EXPECT_EQ(sentSteps(), std::vector<int>{1});
    advance(1us);
    EXPECT_EQ(sentSteps(), (std::vector<int>{1, 2}));
}

TEST_F(LiveSenderTest, WhileTheOutputHasNotHandedTheDumpOverTheNextOneWaitsHoweverLongItTakes)
{
    backend->holdSends(true);
    submit(1);
    submit(2);
    submit(3);
    clock->advance(2s);
    EXPECT_TRUE(sender.onItsWay());
    EXPECT_EQ(sender.waiting(), 1);
    backend->holdSends(false);
    letTheOutputAnswer();
    EXPECT_EQ(sentSteps(), (std::vector<int>{1, 3}));
    EXPECT_EQ(sender.waiting(), 0);
}

// A dump given up on may still be answered, late: that answer is not the next
// dump's, or the next would count as handed over while it is still stuck.
TEST_F(LiveSenderTest, ALateAnswerForADumpGivenUpOnIsNotTakenForTheNextOnes)
{
    backend->holdSends(true);
    submit(1);
    clock->advance(LiveSender::kDefaultPatience);
    ASSERT_FALSE(sender.onItsWay()) << "given up";
    backend->holdSends(false);
    // Events wait unhandled, so the late answer is still queued when dump 3 goes.
    for (int tries = 0; tries < 500 && backend->sent().size() < 2; ++tries)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(backend->sent().size(), 2u);
    backend->holdSends(true);
    submit(3);
    QTest::qWait(50);
    EXPECT_TRUE(sender.onItsWay()) << "dump 3 is still stuck in the output";
    backend->holdSends(false);
    letTheOutputAnswer();
    EXPECT_EQ(sentSteps(), (std::vector<int>{1, 3}));
}

// Each way a dump on its way is never answered: the sender drops it and what
// waits, and sends the next submission as on a free line.
struct UnansweredCase {
    std::string name;
    std::chrono::milliseconds portPatience;
    std::function<void(MidiOutput&, LiveSender&, ManualClock&)> neverAnswered;

    friend void PrintTo(const UnansweredCase& c, std::ostream* out) { *out << c.name; }
};

class UnansweredDumpTest : public LiveSenderTest, public testing::WithParamInterface<UnansweredCase> {};

TEST_P(UnansweredDumpTest, DropsWhatWaitsAndStartsAgainWithTheNextChange)
{
    output.setSendPatience(GetParam().portPatience);
    backend->holdSends(true);
    submit(1);
    submit(2);
    GetParam().neverAnswered(output, sender, *clock);
    EXPECT_FALSE(sender.onItsWay());
    EXPECT_EQ(sender.waiting(), 0);
    backend->holdSends(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->sent().size() == 2; }, 5000)) << "the held dump goes at last";
    if (output.state() == kClosed)
        output.open(0);
    clock->advance(1s);

    const auto answersBefore = dumpsSent.count();
    submit(3);
    EXPECT_TRUE(sender.onItsWay()) << "the next change goes at once";
    letTheOutputAnswer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dumpsSent.count() > answersBefore; }, 5000));
    EXPECT_EQ(sentSteps(), (std::vector<int>{1, 3})) << "what waited was dropped";
}

INSTANTIATE_TEST_SUITE_P(
    LiveSender, UnansweredDumpTest,
    testing::Values(
        UnansweredCase{"ThePortGivesUpOnAStuckSend", 100ms,
                       [](MidiOutput& out, auto&, auto&) {
                           ASSERT_TRUE(QTest::qWaitFor([&] { return out.state() == kClosed; }, 5000));
                           QCoreApplication::processEvents();  // its MidiError
                       }},
        UnansweredCase{"TheOutputNeitherAnswersNorFailsWithinThePatience", 60s,
                       [](auto&, LiveSender& sender, ManualClock& clock) {
                           clock.advance(LiveSender::kDefaultPatience - 1ms);
                           EXPECT_TRUE(sender.onItsWay()) << "still patient";
                           clock.advance(1ms);
                       }},
        UnansweredCase{"ThePortIsChanged", 60s,
                       [](MidiOutput& out, LiveSender& sender, auto&) {
                           out.close();
                           out.open(0);
                           sender.reset();
                       }},
        UnansweredCase{"ThePortIsClosed", 60s,
                       [](MidiOutput& out, LiveSender& sender, auto&) {
                           out.close();
                           QSignalSpy closed(&sender, &LiveSender::OutputClosed);
                           sender.submit(qbytesOf(stepDump(9)), qbytesOf(kProgramChange));
                           EXPECT_EQ(closed.count(), 1);
                       }}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(LiveSenderTest, AClosedOutputTakesNothingAndTheSenderSaysSoWithoutAnErrorFromThePort)
{
    output.close();
    QSignalSpy closed(&sender, &LiveSender::OutputClosed);
    submit(1);
    sender.sendAside(qbytesOf({0x90, 60, 100}));
    QCoreApplication::processEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(backend->sent().empty());
    EXPECT_TRUE(outputErrors.isEmpty()) << "a live change must not raise the port's error notice";
    EXPECT_FALSE(sender.onItsWay());
}

// A note is never paced: it goes at once, even while a dump waits for the line.
TEST_F(LiveSenderTest, ANoteSentAsideGoesAtOnceWhileADumpWaitsForTheLine)
{
    submit(1);
    letTheOutputAnswer();
    submit(2);
    sender.sendAside(qbytesOf({0x90, 60, 100}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->sent().size() == 3; }, 5000));
    EXPECT_EQ(backend->sent().back(), (Bytes{0x90, 60, 100}));
    EXPECT_EQ(sender.waiting(), 1);
    advance(kWireTime);
    EXPECT_EQ(sentSteps(), (std::vector<int>{1, 2}));
}

// The test note held through live edits: struck again after each live send,
// and ended by every path out, with the output left open or closed as the
// window leaves it.
struct NoteEndCase {
    std::string name;
    std::function<void(TestNote&, MidiOutput&)> end;
    std::vector<Bytes> lastMessages;  // what the path sends

    friend void PrintTo(const NoteEndCase& c, std::ostream* out) { *out << c.name; }
};

class HeldNoteTest : public LiveSenderTest, public testing::WithParamInterface<NoteEndCase> {};

TEST_P(HeldNoteTest, IsStruckAgainAfterEachLiveSendAndEveryNoteOnMeetsItsNoteOff)
{
    TestNote note([this](const QByteArray& message) { sender.sendAside(message); });
    QObject::connect(&sender, &LiveSender::DumpSent, [&note] { note.restrike(); });
    note.press();
    for (int step = 0; step < 20; ++step) {
        submit(step);
        advance(10ms);
    }
    advance(100ms);
    GetParam().end(note, output);
    EXPECT_FALSE(note.sounding());

    // The note on, then each dump with its program change and the note struck
    // again, then the path's own messages.
    const std::size_t expected = 1 + 4 * static_cast<std::size_t>(dumpsSent.count()) + GetParam().lastMessages.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->sent().size() == expected; }, 5000)) << backend->sent().size();
    const std::vector<Bytes> sent = backend->sent();
    EXPECT_EQ(std::vector<Bytes>(sent.end() - static_cast<long>(GetParam().lastMessages.size()), sent.end()),
              GetParam().lastMessages);
    EXPECT_EQ(unpairedNotes(sent), std::nullopt);
    const DumpRun run = readDumpRun(sent);
    EXPECT_EQ(run.fault, "");
    EXPECT_EQ(static_cast<long>(run.steps.size()), dumpsSent.count());
    EXPECT_EQ(run.steps.back(), 19);
}

const Bytes kNoteOff{0x80, 60, 64};
const Bytes kAllNotesOff{0xB0, 123, 0};

INSTANTIATE_TEST_SUITE_P(
    LiveSender, HeldNoteTest,
    testing::Values(NoteEndCase{"Released", [](TestNote& note, auto&) { note.release(); }, {kNoteOff}},
                    NoteEndCase{"WindowLeftOrClosed", [](TestNote& note, auto&) { note.silence(); },
                                {kNoteOff, kAllNotesOff}},
                    NoteEndCase{"PortChanged",
                                [](TestNote& note, MidiOutput& out) {
                                    note.silence();
                                    out.open(0);
                                },
                                {kNoteOff, kAllNotesOff}},
                    NoteEndCase{"Exit",
                                [](TestNote& note, MidiOutput& out) {
                                    note.silence();
                                    out.close();
                                },
                                {kNoteOff, kAllNotesOff}}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace velmora::midi
