// The ports over RtMidi against a real JACK server: the one scripts/with-jack
// starts and names in JACK_DEFAULT_SERVER, as ./test does.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "jack_peer.h"
#include "midi/midi_ports.h"
#include "midi/rtmidi_backend.h"

namespace velmora::midi {
namespace {

using namespace std::chrono_literals;

Bytes sysex(std::size_t length)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 128);
    // Each byte is i % 128 and so below 0x80, and then the ends are framed: sysex(72) is F0, the
    // bytes 1 to 70, and then F7.
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

bool lists(const std::vector<std::string>& names, const std::string& name)
{
    // True only when the exact name is in the list.
    return std::find(names.begin(), names.end(), name) != names.end();
}

class JackTest : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_JACK_SERVER();
        // The server is meant to be there: not finding it is a failure, never a skip.
        ASSERT_EQ(backend->missingSystem(), std::nullopt);
    }

    // Opens through openDevice by name, and then checks that the port really reached kOpen,
    // printing any errors the spies caught.
    void open(MidiPort& port, const std::string& name)
    {
        ASSERT_TRUE(openDevice(port, name)) << name;
        ASSERT_EQ(port.state(), kOpen) << "errors: " << errorTexts();
    }

    // One message is queued and then sent at once.
    void send(const Bytes& bytes)
    {
        output.queue(qbytes(bytes));
        output.sendQueued();
    }

    std::string errorTexts()
    {
        std::string texts;
        // Argument 1 of each MidiError signal is the text, gathered from both ports.
        for (QSignalSpy* spy : {&inputErrors, &outputErrors})
            for (const auto& error : *spy)
                texts += error.at(1).toString().toStdString() + "\n";
        return texts;
    }

    std::shared_ptr<RtMidiBackend> backend = std::make_shared<RtMidiBackend>();
    MidiInput input{backend, QStringLiteral("MIDIInput1")};
    MidiOutput output{backend, QStringLiteral("MIDIOutput1")};
    // The spies are made along with the ports, so they catch errors from the first open onward.
    QSignalSpy inputErrors{&input, &MidiPort::MidiError};
    QSignalSpy outputErrors{&output, &MidiPort::MidiError};
    QSignalSpy done{&output, &MidiOutput::OutputDone};
};

TEST_F(JackTest, DeviceListsShowTheJackPortsOfOthersButNotOurOwn)
{
    JackPeer peer("listed-peer");
    open(output, "[JACK] VELMORA (virtual port)");  // device -1
    // The peer's output is listed among our inputs, and its input among our outputs.
    EXPECT_TRUE(lists(backend->inputNames(), peer.outputName()));
    EXPECT_TRUE(lists(backend->outputNames(), peer.inputName()));
    // Our own virtual port must not appear as an input.
    EXPECT_FALSE(lists(backend->inputNames(), "[JACK] VELMORA:VELMORA"));
}

class JackMessagesTest : public JackTest, public testing::WithParamInterface<std::size_t> {};

TEST_P(JackMessagesTest, SysexPassesWholeInBothDirections)
{
    JackPeer peer("whole-peer");
    open(output, peer.inputName());
    open(input, peer.outputName());
    input.start();
    const Bytes message = sysex(GetParam());

    send(message);
    EXPECT_EQ(peer.receivedSoon(1), std::vector<Bytes>{message});
    // OutputDone fires exactly once for the single send.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 5000));

    peer.send(message);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.waiting() == 1; }, 5000));
    EXPECT_EQ(input.takeMessage(), qbytes(message));
    EXPECT_TRUE(inputErrors.isEmpty() && outputErrors.isEmpty()) << errorTexts();
}

// Lengths run from a short dump to 16000 bytes.
INSTANTIATE_TEST_SUITE_P(Jack, JackMessagesTest, testing::Values(72, 4000, 16000));

TEST_F(JackTest, AVoiceDumpFollowedByAProgramChangeArrivesAsExactlyThoseTwoMessages)
{
    JackPeer peer("voice-peer");
    open(output, "[JACK] VELMORA (virtual port)");
    peer.listenTo("VELMORA:VELMORA");  // a synthesizer connecting to our virtual port
    Bytes voice = sysex(72);
    // The dump and a program change go out as one byte string; the peer must see them as two
    // messages, followed by the note.
    voice.insert(voice.end(), {0xC0, 0x66});
    send(voice);
    send({0x90, 60, 100});
    EXPECT_EQ(peer.receivedSoon(3), (std::vector<Bytes>{sysex(72), {0xC0, 0x66}, {0x90, 60, 100}}));
}

TEST_F(JackTest, TimingClockF9AndActiveSensingAreDroppedWhileNotesAndSysexPass)
{
    JackPeer peer("filter-peer");
    open(input, peer.outputName());
    // Statuses 248, 249 and 254 are F8, F9 and FE, the three bytes sent below.
    for (int status : {248, 249, 254})
        input.setFilter(status, true);
    input.start();
    for (const Bytes& message : std::vector<Bytes>{{0xF8}, {0xF9}, {0xFE}, {0x90, 60, 100}, {0xF8}, sysex(72)})
        peer.send(message);
    // Of the six messages sent, only the note and the sysex may be queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.waiting() == 2; }, 5000));
    EXPECT_EQ(input.takeMessage(), qbytes({0x90, 60, 100}));
    EXPECT_EQ(input.takeMessage(), qbytes(sysex(72)));
}

// RtMidi's JACK input keeps adding to a sysex until an F7 comes, so a sysex
// that never ends reaches the port merged with the dump after it.
TEST_F(JackTest, ASysexCutShortBeforeAVoiceDumpIsDroppedAndToldAndTheDumpQueuedWhole)
{
    JackPeer peer("cut-short-peer");
    open(input, peer.outputName());
    QSignalSpy cutShort(&input, &MidiInput::MessageCutShort);
    input.start();
    Bytes dump = sysex(72);
    // The dump's first four bytes are replaced with these, so it no longer starts F0 00 01 02.
    std::copy_n(Bytes{0xF0, 0x43, 0x76, 0x00}.begin(), 4, dump.begin());
    // A three-byte sysex with no F7.
    peer.send({0xF0, 0x01, 0x02});
    peer.send(dump);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.waiting() == 1; }, 5000)) << errorTexts();
    EXPECT_EQ(input.takeMessage(), qbytes(dump));
    ASSERT_EQ(cutShort.count(), 1);
    // The signal reports the dropped fragment's length, 3.
    EXPECT_EQ(cutShort.at(0).at(0).toInt(), 3);
}

// RtMidi's JACK input held everything after a sysex that never ends until
// some later F7: the note and the controller after it never came.
TEST_F(JackTest, WhatFollowsASysexThatNeverEndsArrivesAndTheFragmentIsDropped)
{
    JackPeer peer("unended-peer");
    open(input, peer.outputName());
    QSignalSpy cutShort(&input, &MidiInput::MessageCutShort);
    input.start();
    // The same three-byte length is expected in the cut-short report below.
    peer.send({0xF0, 0x7D, 0x09});
    peer.send({0x90, 0x3C, 0x40});
    peer.send({0xB0, 0x07, 0x64});
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.waiting() == 2; }, 5000)) << errorTexts();
    EXPECT_EQ(input.takeMessage(), qbytes({0x90, 0x3C, 0x40}));
    EXPECT_EQ(input.takeMessage(), qbytes({0xB0, 0x07, 0x64}));
    ASSERT_EQ(cutShort.count(), 1);
    EXPECT_EQ(cutShort.at(0).at(0).toInt(), 3);
}

TEST_F(JackTest, AMessageLongerThanJackCarriesIsRefusedWithMidiError)
{
    JackPeer peer("long-peer");
    open(output, peer.inputName());
    // 20000 bytes, longer than the 16000 that passed above.
    send(sysex(20000));
    ASSERT_TRUE(outputErrors.wait(5000));
    // Argument 0 of MidiError is the error code.
    EXPECT_EQ(outputErrors.at(0).at(0).toInt(), kMessageTooLong);
}

TEST_F(JackTest, APeerThatVanishesGivesMidiErrorOnBothPorts)
{
    // Short check intervals let both ports notice the peer going well within the 5 s wait.
    input.setDeviceCheckInterval(50ms);
    output.setDeviceCheckInterval(50ms);
    auto peer = std::make_unique<JackPeer>("vanishing-peer");
    open(output, peer->inputName());
    open(input, peer->outputName());
    // Destroying the peer removes its ports from the server.
    peer.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inputErrors.isEmpty() && !outputErrors.isEmpty(); }, 5000));
    EXPECT_EQ(inputErrors.at(0).at(0).toInt(), kDeviceGone);
    EXPECT_EQ(outputErrors.at(0).at(0).toInt(), kDeviceGone);
    EXPECT_EQ(output.state(), kClosed);
    // A send on the closed output must give a second error, kPortNotOpen.
    send({0xC0, 0x66});
    ASSERT_TRUE(QTest::qWaitFor([&] { return outputErrors.count() == 2; }, 5000));
    EXPECT_EQ(outputErrors.at(1).at(0).toInt(), kPortNotOpen);
}

// A JACK server of the test's own, so that stopping it leaves the shared one
// alone. Its name comes from a small pool, as scripts/with-jack explains.
class DoomedJackServer {
public:
    // Keeps the previous JACK_DEFAULT_SERVER value so that it can be restored at destruction.
    DoomedJackServer() : previous_(qgetenv("JACK_DEFAULT_SERVER"))
    {
        // Tries names 0 to 3 in turn until a server answers.
        for (int n = 0; n < 4 && !answering_; ++n) {
            name_ = QStringLiteral("velmora-doomed-%1").arg(n);
            // Uses the dummy driver at 48000 Hz with a 256-frame period, and no realtime
            // scheduling.
            server_.start(QStringLiteral("jackd"),
                          {"--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"});
            // Waits until the server either exits or answers jack_lsp; it counts only if it is
            // still running after that.
            answering_ = server_.waitForStarted(5000) && QTest::qWaitFor([this] {
                return server_.state() != QProcess::Running || answers();
            }, 10000) && server_.state() == QProcess::Running;
            // Stops a server that did not answer before the next name is tried.
            if (!answering_)
                stop();
        }
        // Points clients at the last name tried, whether or not it answered; callers check
        // answering().
        qputenv("JACK_DEFAULT_SERVER", name_.toUtf8());
    }
    ~DoomedJackServer()
    {
        qputenv("JACK_DEFAULT_SERVER", previous_);
        stop();
    }
    bool answering() const { return answering_; }
    // Stops the server the way an operator does, so that it leaves JACK's registry.
    void stop()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        // Asks the server to end first, and kills it only if it does not finish within 5 s.
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }

private:
    bool answers()
    {
        QProcess lsp;
        lsp.start(QStringLiteral("jack_lsp"), {"-s", name_});
        // jack_lsp exiting normally with code 0 is taken as the server answering.
        return lsp.waitForFinished(5000) && lsp.exitStatus() == QProcess::NormalExit && lsp.exitCode() == 0;
    }

    QByteArray previous_;
    QString name_;
    QProcess server_;
    bool answering_ = false;
};

TEST(JackServerDeathTest, StoppingTheServerInTheMiddleOfSendsGivesMidiErrorAndTheWindowKeepsAnswering)
{
    SKIP_WITHOUT_JACK_SERVER();
    DoomedJackServer server;
    ASSERT_TRUE(server.answering());
    auto backend = std::make_shared<RtMidiBackend>();
    MidiOutput output{backend, QStringLiteral("MIDIOutput1")};
    // The short patience and check interval bound how long a failure can go unnoticed after the
    // server stops.
    output.setSendPatience(1000ms);
    output.setDeviceCheckInterval(100ms);
    QSignalSpy errors(&output, &MidiPort::MidiError);
    // -1 opens the virtual port, which needs no peer.
    output.open(-1);
    ASSERT_EQ(output.state(), kOpen);

    // Sends follow one another, each started when the one before has gone out.
    int sends = 0;
    // Each OutputDone stops the output and starts the next 4000-byte send, so sends keep running
    // back to back.
    const auto sendAgain = [&] {
        ++sends;
        output.stop();
        output.queue(qbytes(sysex(4000)));
        output.sendQueued();
    };
    QObject::connect(&output, &MidiOutput::OutputDone, &output, sendAgain);
    output.queue(qbytes(sysex(4000)));
    output.sendQueued();
    // Ten completed sends show the chain is running before the server is stopped in the middle of
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sends >= 10; }, 5000));

    server.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 10000));
    const int code = errors.at(0).at(0).toInt();
    // Any of the three codes passes the test.
    EXPECT_TRUE(code == kDeviceGone || code == kSendTimedOut || code == kSendFailed) << code;
    EXPECT_EQ(output.state(), kClosed);

    bool answered = false;
    // A zero-delay timer fires only if the event loop is still running its events.
    QTimer::singleShot(0, [&] { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 1000)) << "the event loop goes on";
}

}  // namespace
}  // namespace velmora::midi
