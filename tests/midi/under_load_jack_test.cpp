// Sending and recording while the machine is busy: two threads spin on the
// two cores the whole time, as a compile or a render beside the editor would.
// Each message either arrives or the window says it did not.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <jack/jack.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "editor/paced_sender.h"
#include "editor/recorder.h"
#include "jack_frame_peer.h"
#include "jack_peer.h"
#include "midi/midi_ports.h"
#include "midi/rtmidi_backend.h"
#include "ui/main_window.h"
#include "ui/port_control.h"
#include "ui/set_window.h"
#include "../ui/worked_example.h"

namespace velmora {
namespace {

using midi::Bytes;

std::string uniqueName(const char* what)
{
    static int peers = 0;
    return std::string(what) + "-" + std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(++peers);
}

// Two threads that spin until this goes.
class BusyLoops {
public:
    BusyLoops()
    {
        for (int loop = 0; loop < 2; ++loop)
            loops_.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyLoops() { stop_ = true; }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::jthread> loops_;
};

// A message of `length` bytes that tells its place: a sysex, its first data bytes the place.
Bytes numbered(int place, std::size_t length)
{
    Bytes bytes(length, 0x22);
    bytes.front() = 0xF0;
    bytes[1] = static_cast<std::uint8_t>(place & 0x7F);
    bytes[2] = static_cast<std::uint8_t>(place >> 7);
    bytes.back() = 0xF7;
    return bytes;
}

// Whether `arrived` holds messages of `sent` only, each whole, in the order sent.
bool inOrderAmong(const std::vector<Bytes>& arrived, const std::vector<Bytes>& sent)
{
    auto next = sent.begin();
    for (const Bytes& message : arrived) {
        next = std::find(next, sent.end(), message);
        if (next == sent.end())
            return false;
        ++next;
    }
    return true;
}

// Another program on the server whose every cycle takes four times the period: the server runs late.
class LateClient {
public:
    explicit LateClient(const std::string& name)
    {
        client_ = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (client_ == nullptr)
            throw std::runtime_error("no JACK server for the late client");
        jack_set_process_callback(client_, &LateClient::process, this);
        period_ = std::chrono::microseconds(1'000'000ull * jack_get_buffer_size(client_) / jack_get_sample_rate(client_));
        jack_activate(client_);
    }
    ~LateClient()
    {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    LateClient(const LateClient&) = delete;
    LateClient& operator=(const LateClient&) = delete;

private:
    static int process(jack_nframes_t, void* self)
    {
        std::this_thread::sleep_for(4 * static_cast<LateClient*>(self)->period_);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    std::chrono::microseconds period_{};
};

class UnderLoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_JACK_SERVER();
        ASSERT_EQ(backend->missingSystem(), std::nullopt);
        form = std::make_unique<MainWindow>(WindowSeams{.midiBackend = backend,
                                                        .showMessage = [this](const QString& text) { messages << text; },
                                                        .collectionPath = std::nullopt,
                                                        .pickFile = [this](SetWindowSeams::Pick) { return picked; }});
    }

    void TearDown() override { EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString(); }

    std::shared_ptr<midi::RtMidiBackend> backend = std::make_shared<midi::RtMidiBackend>();
    QTemporaryDir dir;
    QStringList messages;
    QString picked;
    std::unique_ptr<MainWindow> form;
};

// 37 of 40 file messages arrived once while the window said "Sent: 40 messages".
TEST_F(UnderLoadTest, SendFileDeliversEveryMessageItSaysItSent)
{
    midi::JackFramePeer peer(uniqueName("load-file-peer"));
    ASSERT_TRUE(midi::openDevice(form->ports().output(), peer.inputName()));
    picked = dir.filePath(QStringLiteral("forty.syx"));
    std::vector<Bytes> sent;
    {
        QFile file(picked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int place = 0; place < 40; ++place) {
            sent.push_back(numbered(place, 20 + static_cast<std::size_t>(place % 7) * 30));
            file.write(reinterpret_cast<const char*>(sent.back().data()), static_cast<qint64>(sent.back().size()));
        }
    }
    form->showBanks();
    form->setWindow()->findChild<QSpinBox*>(QStringLiteral("filePause"))->setValue(0);

    const BusyLoops busy;
    form->setWindow()->sendFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->pacedSender().running(); }, 20000));
    (void)QTest::qWaitFor([&] { return peer.arrivals().size() >= 40; }, 3000);
    std::vector<Bytes> arrived;
    for (const auto& arrival : peer.arrivals())
        arrived.push_back(arrival.bytes);
    const QString status = form->setWindow()->status();
    if (status == "Sent: 40 messages")
        EXPECT_EQ(arrived, sent) << "every message said sent arrived, in order; " << arrived.size() << " arrived";
    else if (status.startsWith("Sent: 40 messages; the MIDI system fell behind"))
        EXPECT_TRUE(inOrderAmong(arrived, sent)) << "what arrived of a run JACK ran late in came whole, in order";
    else
        ADD_FAILURE() << "the run did not end as sent: " << status.toStdString();
}

// A cycle the server runs late loses what it carried, and JACK tells no sender which:
// the output counts every late cycle, however it came about.
TEST_F(UnderLoadTest, TheOutputCountsACycleTheServerRanLate)
{
    midi::JackFramePeer peer(uniqueName("late-cycle-peer"));
    ASSERT_TRUE(midi::openDevice(form->ports().output(), peer.inputName()));
    const std::uint64_t before = form->ports().output().missedCycles();
    {
        const LateClient late(uniqueName("late-client"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->ports().output().missedCycles() > before; }, 5000));
    }
}

// Record lost 2 of 300 messages once, and said nothing.
TEST_F(UnderLoadTest, RecordKeepsEveryMessageOrSaysWhatWasLost)
{
    midi::JackPeer peer(uniqueName("load-record-peer"));
    ASSERT_TRUE(midi::openDevice(form->ports().input(), peer.outputName()));
    form->showBanks();
    picked = dir.filePath(QStringLiteral("taken.syx"));
    form->setWindow()->findChild<QPushButton*>(QStringLiteral("record"))->click();
    ASSERT_TRUE(form->recorder().recording());

    QByteArray expected;
    {
        const BusyLoops busy;
        for (int message = 0; message < 300; ++message) {
            const Bytes bytes{0x90, static_cast<std::uint8_t>(message % 128), static_cast<std::uint8_t>(1 + message % 100)};
            peer.send(bytes);
            expected.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
            if (message % 10 == 9)
                QTest::qWait(2);  // the peer's own buffer is never the one that overflows
        }
        (void)QTest::qWaitFor([&] { return form->recorder().messages() == 300; }, 10000);
    }
    const Recorder& recorder = form->recorder();
    const midi::InputLosses losses = recorder.losses();
    form->setWindow()->findChild<QPushButton*>(QStringLiteral("record"))->click();
    if (recorder.messages() < 300) {
        EXPECT_NE(losses, midi::InputLosses{}) << recorder.messages() << " of 300 recorded, and no loss said";
        return;
    }
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

// After the device went and came back, Send from Editor once sent a lone
// program change with no dump before it.
TEST_F(UnderLoadTest, SendFromEditorAfterTheOutputIsOpenedAgainSendsTheDumpAndItsProgram)
{
    midi::JackFramePeer peer(uniqueName("load-editor-peer"));
    midi::MidiOutput& output = form->ports().output();
    QPushButton* send = form->findChild<QPushButton*>(QStringLiteral("Command2"));
    ASSERT_NE(send, nullptr);
    form->appendEntry(QStringLiteral("EXAMPLE"), kWorkedExampleText);
    form->selectEntry(0);  // the worked example on the panel, for bank 3
    const BusyLoops busy;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ASSERT_TRUE(midi::openDevice(output, peer.inputName()));
        const std::size_t before = peer.arrivals().size();
        send->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.arrivals().size() >= before + 2; }, 10000))
            << "the dump and its program change";
        const auto arrivals = peer.arrivals();
        EXPECT_EQ(arrivals[before].bytes.size(), 72u) << "the dump first";
        EXPECT_EQ(arrivals[before].bytes.front(), 0xF0);
        EXPECT_EQ(arrivals[before + 1].bytes.front() & 0xF0, 0xC0) << "then the program change";
        output.close();
    }
}

}  // namespace
}  // namespace velmora
