/*
 * Tests MidiInput and MidiOutput against a LoopbackBackend whose two cables carry what the output
 * sends back to the input of the same name, so a test can send through one port and read it at the
 * other, or inject bytes directly with deliver. The fixture owns one backend shared by both ports,
 * plus QSignalSpy objects on their error, receive and output-done signals. Tests wait on those
 * spies because the ports raise these signals as events of their own, after the call returns. open
 * picks a device by its number in the list last made by deviceCount, so the helpers call
 * deviceCount first. Parameterized cases check that each failure arrives as MidiError with its
 * code.
 */
#include "midi/midi_ports.h"

#include <gtest/gtest.h>

#include <functional>

#include <QSignalSpy>
#include <QTest>

#include "midi/loopback_backend.h"

namespace velmora::midi {
namespace {

using namespace std::chrono_literals;

// Builds a sysex of `length` bytes in all, counting its start and end bytes, with filler between:
// sysex(4) is F0 35 35 F7 and sysex(72) has 70 filler bytes. Callers pass at least 2.
Bytes sysex(std::size_t length)
{
    Bytes bytes(length, 0x35);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

// Appends b to a copy of a, so that several messages can be handed over as one chunk:
// joined(sysex(72), {0xC0, 0x66}) is 74 bytes long.
Bytes joined(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies the bytes into the QByteArray type that the ports queue and return, so that takeMessage
// results compare directly with EXPECT_EQ.
QByteArray qbytes(const Bytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// Two loopback cables, "Loop A" and "Loop B": what the output sends to one
// arrives at the input of the same name.
class PortsTest : public testing::Test {
public:
    void openOutput(int id)
    {
        // Refreshes the device list that open's number indexes; -1 names the virtual output.
        output.deviceCount();
        output.open(id);
    }

    void openInput(int id)
    {
        input.deviceCount();
        input.open(id);
    }

    void prepare(const Bytes& bytes)
    {
        // Only queues the message on the output; nothing reaches the backend until sendQueued or
        // an action that starts the output.
        output.queue(qbytes(bytes));
    }

    // The code of the next MidiError of `spy`.
    static int nextError(QSignalSpy& spy)
    {
        // A signal already caught is returned at once; otherwise this waits up to five seconds,
        // and -1000 marks that no error came.
        if (spy.isEmpty() && !spy.wait(5000))
            return -1000;
        // takeFirst removes the entry, so the next call reads the following error.
        return spy.takeFirst().at(0).toInt();
    }

    // Both device lists name the same two cables, so device 0 is "Loop A" and device 1 is "Loop B"
    // on either port until a test changes the lists.
    std::shared_ptr<LoopbackBackend> backend =
        std::make_shared<LoopbackBackend>(std::vector<std::string>{"Loop A", "Loop B"},
                                          std::vector<std::string>{"Loop A", "Loop B"});
    MidiInput input{backend, QStringLiteral("MIDIInput1")};
    MidiOutput output{backend, QStringLiteral("MIDIOutput1")};
    // The spies are built after the ports, so they record every signal from the first call of each
    // test.
    QSignalSpy inputErrors{&input, &MidiPort::MidiError};
    QSignalSpy outputErrors{&output, &MidiPort::MidiError};
    QSignalSpy received{&input, &MidiInput::MessageReceived};
    QSignalSpy done{&output, &MidiOutput::OutputDone};
};

TEST_F(PortsTest, ListsDevicesWithTheVirtualOutputAsDeviceMinusOne)
{
    // The count leaves out the virtual output, yet deviceName(-1) still names it.
    EXPECT_EQ(input.deviceCount(), 2);
    EXPECT_EQ(output.deviceCount(), 2);
    const std::vector<std::pair<int, QString>> outputs{{-1, "VELMORA"}, {0, "Loop A"}, {1, "Loop B"}};
    for (const auto& [id, name] : outputs) {
        EXPECT_EQ(output.deviceName(id), name);
    }
    EXPECT_EQ(input.deviceName(1), "Loop B");
}

TEST_F(PortsTest, PortsGoFromClosedToOpenToStartedAndBack)
{
    // Runs the same life cycle on both ports through their base class; SCOPED_TRACE tags any
    // failure with the port's object name.
    for (MidiPort* port : {static_cast<MidiPort*>(&input), static_cast<MidiPort*>(&output)}) {
        SCOPED_TRACE(port->objectName().toStdString());
        EXPECT_EQ(port->state(), kClosed);
        port->deviceCount();
        port->open(0);
        EXPECT_EQ(port->state(), kOpen);
        // An input starts with start, while an output starts by sending its queue; an empty queue
        // still brings it to kStarted.
        if (auto* in = qobject_cast<MidiInput*>(port))
            in->start();
        else
            output.sendQueued();
        EXPECT_EQ(port->state(), kStarted);
        port->stop();
        EXPECT_EQ(port->state(), kOpen);
        port->close();
        EXPECT_EQ(port->state(), kClosed);
    }
    // Runs the events the started ports posted, such as OutputDone, before the fixture is torn
    // down.
    QCoreApplication::processEvents();
}

// The int-coded interface the window was first written against: each action
// does what its typed call does.
TEST_F(PortsTest, EachIntCodedActionIsItsTypedCall)
{
    const struct {
        int action;
        int stateAfter;
    } steps[] = {{kOpenDevice, kOpen}, {kStart, kStarted}, {kStop, kOpen}, {kCloseDevice, kClosed}};
    input.deviceCount();
    // With an argument DeviceID chooses the device, and without one it reads it back.
    input.DeviceID(1);
    EXPECT_EQ(input.DeviceID(), 1);
    EXPECT_EQ(input.DeviceName(), "Loop B");
    for (const auto& step : steps) {
        input.Action(step.action);
        EXPECT_EQ(input.State(), step.stateAfter) << step.action;
    }
    output.deviceCount();
    output.DeviceID(1);
    output.Action(kOpenDevice);
    EXPECT_EQ(output.state(), kOpen);

    input.Action(kOpenDevice);
    // Filter with a flag sets the filter and without one reads it, agreeing with the typed filter
    // call.
    input.Filter(0xF8, true);
    EXPECT_TRUE(input.filter(0xF8));
    EXPECT_TRUE(input.Filter(0xF8));
    input.Action(kStart);
    output.MessageData(qbytes({0xC0, 1}));
    // On the output, kNextMessage queues the current MessageData; kStart then sends the whole
    // queue in order.
    output.Action(kNextMessage);  // queued...
    output.MessageData(qbytes({0xC0, 2}));
    output.Action(kNextMessage);
    output.Action(kStart);  // ...and sent
    // Waits because received messages arrive as events, not during the send.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.MessageCount() == 2; }, 5000));
    // Message reads the front of the queue without removing it; the kNextMessage that follows
    // removes it, which leaves one message waiting.
    EXPECT_EQ(input.Message(), qbytes({0xC0, 1}));
    input.Action(kNextMessage);  // takes it off the queue
    EXPECT_EQ(input.waiting(), 1);
    EXPECT_EQ(input.takeMessage(), qbytes({0xC0, 2}));
    EXPECT_TRUE(inputErrors.isEmpty());
}

TEST_F(PortsTest, SendHandsEachMidiMessageOverOnItsOwnInOrderThenRaisesOutputDone)
{
    openOutput(0);
    // The first queued entry is one 74-byte chunk; the output splits it at message boundaries, so
    // the backend sees three separate messages.
    prepare(joined(sysex(72), {0xC0, 0x66}));
    prepare({0xC0, 0x64});
    output.sendQueued();
    EXPECT_EQ(done.count(), 0) << "OutputDone comes as an event of its own, not inside the send";
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(backend->sent(), (std::vector<Bytes>{sysex(72), {0xC0, 0x66}, {0xC0, 0x64}}));
    // The output stays started after OutputDone, until stop brings it back to open.
    EXPECT_EQ(output.state(), kStarted);
    output.stop();
    EXPECT_EQ(output.state(), kOpen);
}

TEST_F(PortsTest, AnEmptyQueueStillEndsInOutputDone)
{
    openOutput(-1);
    output.sendQueued();
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(backend->sent().empty());
}

TEST_F(PortsTest, ReceivedMessagesReachTheQueueWholeOnePerEntryWhileStarted)
{
    openInput(0);
    openOutput(0);
    // The input is open but not started, so this message is dropped, and the queue checked later
    // holds only the four messages sent after start.
    prepare({0x90, 60, 100});  // sent while the input is only open: not queued
    output.sendQueued();
    ASSERT_TRUE(done.wait(5000));
    input.start();
    // sysex(4000) checks that a long message still reaches the queue as one entry.
    const std::vector<Bytes> messages{sysex(72), sysex(4000), {0xC0, 0x66}, {0x90, 60, 100}};
    for (const Bytes& message : messages)
        prepare(message);
    output.sendQueued();
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.waiting() == 4; }, 5000));
    EXPECT_EQ(received.count(), 4);
    for (const Bytes& message : messages) {
        EXPECT_EQ(input.takeMessage(), qbytes(message));
    }
    EXPECT_EQ(input.waiting(), 0);
    // Taking from an empty queue returns an empty array and leaves the count at zero.
    EXPECT_TRUE(input.takeMessage().isEmpty());  // an empty queue stays empty
    EXPECT_EQ(input.waiting(), 0);
}

TEST_F(PortsTest, FiltersHoldBackTheirStatusBytesWhateverTheByte)
{
    // Filters are set on whole status bytes: 0x90 is set and then cleared at the next line, and
    // 0xB0 is added. So {0xB0, 7, 100} is held back, while the note, the sysex and 0xFA pass,
    // giving three messages.
    for (int status : {0xF8, 0xF9, 0xFE, 0x90})
        input.setFilter(status, true);
    input.setFilter(0x90, false);
    input.setFilter(0xB0, true);
    EXPECT_TRUE(input.filter(0xF8));
    EXPECT_FALSE(input.filter(0x90));
    // 300 does not fit in a status byte, so the filter call changes nothing.
    input.setFilter(300, true);  // no status byte: ignored
    openInput(1);
    input.start();
    const std::vector<Bytes> arriving{{0xF8}, {0xF9}, {0xFE}, {0xB0, 7, 100}, {0x90, 60, 100}, sysex(72), {0xFA}};
    for (const Bytes& message : arriving)
        backend->deliver("Loop B", message);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.waiting() == 3; }, 5000));
    for (const Bytes& expected : std::vector<Bytes>{{0x90, 60, 100}, sysex(72), {0xFA}}) {
        EXPECT_EQ(input.takeMessage(), qbytes(expected));
    }
}

TEST_F(PortsTest, ADeviceIsOpenedByTheNameItWasListedUnder)
{
    openInput(1);  // "Loop B"
    input.start();
    input.close();
    // After this change "Loop B" is number 2, so reopen has to find the device by the name it was
    // chosen under, not by its old number 1.
    backend->setInputs({"New", "Loop A", "Loop B"});  // the numbers shift
    input.reopen();
    input.start();
    backend->deliver("Loop B", {0xC0, 1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.waiting() == 1; }, 5000));
    EXPECT_EQ(input.chosenDeviceName(), "Loop B");
}

// The typed methods the window calls, where the int-coded ones above do not
// reach the same path.
TEST_F(PortsTest, OpenTakesTheNumberOfTheLatestListAndCloseEmptiesTheQueue)
{
    EXPECT_EQ(input.deviceCount(), 2);
    EXPECT_EQ(input.deviceName(1), "Loop B");
    // A number past the end of the list gives an empty name rather than an error.
    EXPECT_EQ(input.deviceName(2), "") << "no such device";
    EXPECT_EQ(input.deviceId(), 0) << "naming a device does not choose it";
    input.open(1);
    EXPECT_EQ(input.state(), kOpen);
    EXPECT_EQ(input.deviceId(), 1);
    input.start();
    EXPECT_EQ(input.state(), kStarted);
    backend->deliver("Loop B", {0xC0, 1});
    backend->deliver("Loop B", {0xC0, 2});
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.waiting() == 2; }, 5000));
    EXPECT_EQ(input.takeMessage(), qbytes({0xC0, 1}));
    EXPECT_EQ(input.waiting(), 1);
    input.close();
    EXPECT_EQ(input.state(), kClosed);
    // Closing discards the message still waiting, so both the count and takeMessage show an empty
    // queue.
    EXPECT_EQ(input.waiting(), 0);
    EXPECT_TRUE(input.takeMessage().isEmpty());

    backend->setInputs({"New", "Loop A", "Loop B"});
    input.deviceCount();
    // deviceCount refreshed the list, so number 1 now means "Loop A".
    input.open(1);  // now "Loop A"
    EXPECT_EQ(input.chosenDeviceName(), "Loop A");
}

TEST_F(PortsTest, SendGoesAtOnceAndSendQueuedWithNothingQueuedStillEndsInOutputDone)
{
    EXPECT_EQ(output.deviceCount(), 2);
    EXPECT_EQ(output.deviceName(-1), "VELMORA");
    output.open(0);
    // send hands its bytes over without the queue, yet still splits them into messages and still
    // raises OutputDone.
    output.send(qbytes(joined(sysex(72), {0xC0, 0x66})));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(backend->sent(), (std::vector<Bytes>{sysex(72), {0xC0, 0x66}}));
    output.stop();
    EXPECT_EQ(output.state(), kOpen);
    // After stop, sendQueued with nothing queued raises a second OutputDone and sends nothing
    // more.
    output.sendQueued();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, 5000));
    EXPECT_EQ(backend->sent().size(), 2U);
}

// What a device delivers is cut into MIDI messages on receive, whatever chunks
// it comes in: here each vector is one delivery.
TEST_F(PortsTest, ACutShortSysexIsDroppedAndToldWhileWhatFollowsIsQueuedOnItsOwn)
{
    QSignalSpy cutShort(&input, &MidiInput::MessageCutShort);
    input.setFilter(0xF8, true);
    input.open(1);
    input.start();
    // First chunk: F0 01 02 is an unfinished sysex cut short by the next F0, then sysex(72)
    // arrives whole, then the filtered F8, then 90 3C starts a note. The second chunk's 40
    // completes that note, 3E 40 reuses its status, and F0 43 opens a sysex that the third chunk
    // closes.
    backend->deliver("Loop B", joined({0xF0, 0x01, 0x02}, joined(sysex(72), {0xF8, 0x90, 0x3C})));
    backend->deliver("Loop B", {0x40, 0x3E, 0x40, 0xF0, 0x43});
    backend->deliver("Loop B", {0x76, 0xF7});
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.waiting() == 4; }, 5000));
    const std::vector<Bytes> expected{sysex(72), {0x90, 0x3C, 0x40}, {0x90, 0x3E, 0x40}, {0xF0, 0x43, 0x76, 0xF7}};
    for (const Bytes& message : expected)
        EXPECT_EQ(input.takeMessage(), qbytes(message));
    ASSERT_EQ(cutShort.count(), 1);
    // The cut-short signal carries the length of the dropped part: the 3 bytes F0 01 02.
    EXPECT_EQ(cutShort.at(0).at(0).toInt(), 3);
    EXPECT_EQ(received.count(), 4);
}

TEST_F(PortsTest, ASysexLeftOpenIsCutShortOnceItsPatienceRunsOut)
{
    QSignalSpy cutShort(&input, &MidiInput::MessageCutShort);
    // With 20 ms of patience, the four-byte open sysex is cut short after 20 ms with no more
    // bytes.
    input.setSysexPatience(20ms);
    input.open(1);
    input.start();
    backend->deliver("Loop B", {0xF0, 0x01, 0x02, 0x03});
    ASSERT_TRUE(cutShort.wait(5000));
    EXPECT_EQ(cutShort.at(0).at(0).toInt(), 4);
    // After the cut, 04 F7 have no status to belong to and are dropped, while C0 05 is queued on
    // its own.
    backend->deliver("Loop B", {0x04, 0xF7, 0xC0, 0x05});  // the rest, too late
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.waiting() == 1; }, 5000));
    EXPECT_EQ(input.takeMessage(), qbytes({0xC0, 0x05}));
    EXPECT_EQ(cutShort.count(), 1);
}

TEST_F(PortsTest, OpeningAgainForgetsAMessageHalfReceived)
{
    QSignalSpy cutShort(&input, &MidiInput::MessageCutShort);
    input.open(1);
    input.start();
    backend->deliver("Loop B", {0xF0, 0x01, 0x02});
    QCoreApplication::processEvents();
    // Opening again while already open resets the splitting. So 03 F7 later count as stray data
    // rather than the end of the sysex, and no cut-short is reported.
    input.open(1);
    input.start();
    backend->deliver("Loop B", {0x03, 0xF7, 0xC0, 0x05});
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.waiting() == 1; }, 5000));
    EXPECT_EQ(input.takeMessage(), qbytes({0xC0, 0x05}));
    EXPECT_TRUE(cutShort.isEmpty());
}

struct FailureCase {
    std::string name;
    // act drives the fixture into the failure; onInput picks which port's spy must carry the
    // error, and code is the value expected.
    std::function<void(PortsTest&, LoopbackBackend&, MidiInput&, MidiOutput&)> act;
    bool onInput;
    int code;

    // Makes gtest print the case by its name.
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class PortFailuresTest : public PortsTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(PortFailuresTest, ArriveAsMidiErrorWithTheirCode)
{
    const FailureCase& c = GetParam();
    c.act(*this, *backend, input, output);
    QSignalSpy& errors = c.onInput ? inputErrors : outputErrors;
    // Right after the call no error has arrived yet; nextError then waits for it.
    EXPECT_TRUE(errors.isEmpty()) << "MidiError comes as an event of its own, not inside the call";
    EXPECT_EQ(nextError(errors), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, PortFailuresTest,
    testing::Values(
        FailureCase{"ClosingAClosedOutputIsHarmless", [](auto&, auto&, auto&, auto& out) { out.close(); },
                    false, kHarmless},
        FailureCase{"StoppingAnInputThatIsOnlyOpenIsHarmless",
                    [](auto& test, auto&, auto& in, auto&) {
                        // The input is only open, never started, so the stop that follows is
                        // reported as harmless.
                        test.openInput(0);
                        in.stop();
                    },
                    true, kHarmless},
        FailureCase{"StartingAClosedOutput", [](auto&, auto&, auto&, auto& out) { out.sendQueued(); }, false,
                    kPortNotOpen},
        FailureCase{"StartingAClosedInput", [](auto&, auto&, auto& in, auto&) { in.start(); }, true,
                    kPortNotOpen},
        FailureCase{"OpeningADeviceThatHasGone",
                    [](auto&, auto& backend, auto&, auto& out) {
                        out.deviceCount();
                        backend.setOutputs({"Loop A"});
                        // The last list had two outputs, so 1 still means "Loop B", which
                        // setOutputs has just removed.
                        out.open(1);  // "Loop B" as last listed
                    },
                    false, kDeviceGone},
        FailureCase{"OpeningRefused",
                    [](auto& test, auto& backend, auto&, auto&) {
                        backend.refuseOpening(true);
                        test.openInput(0);
                    },
                    true, kOpenRefused},
        FailureCase{"NoMidiSystemForTheVirtualOutput",
                    [](auto& test, auto& backend, auto&, auto&) {
                        backend.setMissingSystem("No MIDI system is running.");
                        // The missing system makes opening the virtual output fail with
                        // kNoMidiSystem.
                        test.openOutput(-1);
                    },
                    false, kNoMidiSystem},
        FailureCase{"NoInputDeviceToOpenIsHarmless",
                    [](auto& test, auto& backend, auto&, auto&) {
                        backend.setInputs({});
                        // With no input devices listed, open(0) is reported as harmless rather
                        // than as a missing device.
                        test.openInput(0);
                    },
                    true, kHarmless},
        FailureCase{"MessageLongerThanTheSystemCarries",
                    [](auto& test, auto& backend, auto&, auto& out) {
                        backend.setLongestMessage(100);
                        test.openOutput(0);
                        // The sysex is one byte over the 100-byte limit set just above.
                        test.prepare(joined(sysex(101), {0xC0, 0x66}));
                        out.sendQueued();
                    },
                    false, kMessageTooLong}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(PortsTest, ATooLongMessageIsRefusedWholeWhileTheOthersGo)
{
    backend->setLongestMessage(100);
    openOutput(0);
    // The limit is inclusive: sysex(100) passes, while the entry holding sysex(101) is refused
    // whole, including its C0 66. The other entry is still sent and a single OutputDone follows.
    prepare(joined(sysex(101), {0xC0, 0x66}));
    prepare(joined(sysex(100), {0xC0, 0x64}));
    output.sendQueued();
    EXPECT_EQ(nextError(outputErrors), kMessageTooLong);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 5000));
    EXPECT_EQ(backend->sent(), (std::vector<Bytes>{sysex(100), {0xC0, 0x64}}));
}

TEST_F(PortsTest, ASendThatNeverEndsIsGivenUpWithMidiErrorAndTheOutputCloses)
{
    // Held sends never finish, so after 200 ms the output gives up, reports kSendTimedOut and
    // closes itself.
    output.setSendPatience(200ms);
    openOutput(0);
    backend->holdSends(true);
    prepare(sysex(72));
    output.sendQueued();
    EXPECT_EQ(nextError(outputErrors), kSendTimedOut);
    EXPECT_EQ(output.state(), kClosed);
    // Releases the hold so the reopened output's send can complete.
    backend->holdSends(false);

    // Opened again, the output sends as before.
    output.reopen();
    prepare({0xC0, 0x66});
    output.sendQueued();
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(done.count(), 1) << "the send given up on raises no OutputDone";
}

TEST_F(PortsTest, ADeviceThatGoesAwayWhileOpenIsReportedAndItsPortCloses)
{
    // With a 20 ms check interval each port polls the backend's lists and notices that "Loop B"
    // has gone while it is open.
    input.setDeviceCheckInterval(20ms);
    output.setDeviceCheckInterval(20ms);
    openInput(1);
    openOutput(1);
    backend->setInputs({"Loop A"});
    backend->setOutputs({"Loop A"});
    EXPECT_EQ(nextError(inputErrors), kDeviceGone);
    EXPECT_EQ(nextError(outputErrors), kDeviceGone);
    EXPECT_EQ(input.state(), kClosed);
    EXPECT_EQ(output.state(), kClosed);
}

TEST_F(PortsTest, ASendToADeviceThatHasGoneIsReportedInsteadOfLost)
{
    openOutput(1);
    // The output is still open on "Loop B" when the device goes, so the send reports kDeviceGone,
    // delivers nothing and raises no OutputDone.
    backend->setOutputs({"Loop A"});
    prepare({0xC0, 0x66});
    output.sendQueued();
    EXPECT_EQ(nextError(outputErrors), kDeviceGone);
    EXPECT_TRUE(backend->sent().empty());
    EXPECT_EQ(done.count(), 0);
}

}  // namespace
}  // namespace velmora::midi
