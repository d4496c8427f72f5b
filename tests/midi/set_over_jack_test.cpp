// The banks window's sends and recording over real ports on the JACK server of
// scripts/with-jack: a peer that notes the frame of every event it receives,
// and a peer that sends what the window records.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "../set_fixture.h"
#include "collection/collection_model.h"
#include "collection/voice_collection.h"
#include "editor/keyboard_link.h"
#include "editor/paced_sender.h"
#include "editor/recorder.h"
#include "jack_frame_peer.h"
#include "jack_peer.h"
#include "midi/midi_ports.h"
#include "midi/rtmidi_backend.h"
#include "ui/collection_window.h"
#include "ui/main_window.h"
#include "ui/port_control.h"
#include "ui/set_window.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using fixtures::setVoiceDump;
using midi::Bytes;

std::string uniqueName(const char* what)
{
    static int peers = 0;
    return std::string(what) + "-" + std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(++peers);
}

Bytes plain(const QByteArray& bytes)
{
    return {bytes.begin(), bytes.end()};
}

class SetOverJackTest : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_JACK_SERVER();
        ASSERT_EQ(backend->missingSystem(), std::nullopt);
        form = std::make_unique<MainWindow>(WindowSeams{.midiBackend = backend,
                                                        .showMessage = [this](const QString& text) { messages << text; },
                                                        .collectionPath = dir.filePath(QStringLiteral("c.sqlite")),
                                                        .pickFile = [this](SetWindowSeams::Pick) { return picked; }});
    }

    void TearDown() override { EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString(); }

    // Five voices kept for bank 3, dragged from the Voices window onto slot 1.
    void fillSlotsFromTheCollection()
    {
        fixtures::storeFiveVoicesForBankThree(dir.filePath(QStringLiteral("c.sqlite")));
        form->showCollection();
        CollectionModel* model = form->collectionWindow()->model();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 5; }, 5000));
        QModelIndexList rows;
        for (int row = 0; row < 5; ++row)
            rows << model->index(row, 0);
        std::unique_ptr<QMimeData> drag(model->mimeData(rows));
        form->showBanks();
        form->setWindow()->dropMime(0, drag.get());
        ASSERT_EQ(form->voiceSlots().filled(), 5);
    }

    std::shared_ptr<midi::RtMidiBackend> backend = std::make_shared<midi::RtMidiBackend>();
    QTemporaryDir dir;
    QStringList messages;
    QString picked;
    std::unique_ptr<MainWindow> form;
};

TEST_F(SetOverJackTest, TheSetArrivesAsBanksOneToFiveEachDumpACableTimeAfterTheOneBefore)
{
    midi::JackFramePeer peer(uniqueName("set-peer"));
    ASSERT_TRUE(midi::openDevice(form->ports().output(), peer.inputName()));
    fillSlotsFromTheCollection();

    form->setWindow()->findChild<QPushButton*>(QStringLiteral("sendSet"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.arrivals().size() == 10; }, 10000));
    QTest::qWait(100);
    const auto arrivals = peer.arrivals();
    ASSERT_EQ(arrivals.size(), 10u) << "nothing more";
    // A dump and its program change take 74 bytes of 320 µs on the cable.
    const double cableFrames = 74 * 320e-6 * peer.sampleRate();
    for (int bank = 1; bank <= 5; ++bank) {
        const auto& dump = arrivals[static_cast<std::size_t>(2 * bank - 2)];
        const auto& program = arrivals[static_cast<std::size_t>(2 * bank - 1)];
        EXPECT_EQ(dump.bytes, plain(setVoiceDump(bank, bank))) << "bank " << bank;
        EXPECT_EQ(program.bytes, (Bytes{0xC0, static_cast<std::uint8_t>(99 + bank)}));
        EXPECT_GE(program.frame, dump.frame);
        if (bank > 1) {
            const auto& before = arrivals[static_cast<std::size_t>(2 * bank - 4)];
            EXPECT_GE(static_cast<double>(dump.frame - before.frame), cableFrames - 1) << "bank " << bank;
        }
    }
}

// A long message sent just before holds the run's first dump on the cable:
// the pause after that dump still counts from when it has left.
TEST_F(SetOverJackTest, ThePauseCountsFromWhenTheDumpHasLeftNotFromItsHandingOver)
{
    midi::JackFramePeer peer(uniqueName("pause-peer"));
    ASSERT_TRUE(midi::openDevice(form->ports().output(), peer.inputName()));
    std::vector<std::uint8_t> longSysex(1000, 0x11);  // 320 ms on the cable
    longSysex.front() = 0xF0;
    longSysex.back() = 0xF7;
    form->link().send(EntrySend{longSysex, " (no program)"});
    std::vector<PacedItem> dumps{{1, setVoiceDump(1, 1)}, {2, setVoiceDump(2, 2)}};
    ASSERT_TRUE(form->pacedSender().start(std::move(dumps), PacedSender::cableTimePlus(100ms)));

    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.arrivals().size() == 3; }, 10000));
    const auto arrivals = peer.arrivals();
    EXPECT_EQ(arrivals[1].bytes, plain(setVoiceDump(1, 1)));
    EXPECT_EQ(arrivals[2].bytes, plain(setVoiceDump(2, 2)));
    // 72 bytes of 320 µs each, then the pause of 100 ms.
    const double leastGap = (72 * 320e-6 + 0.100) * peer.sampleRate();
    EXPECT_GE(static_cast<double>(arrivals[2].frame - arrivals[1].frame), leastGap - 1);
}

TEST_F(SetOverJackTest, ACancelAfterTheSecondSlotStopsBeforeTheThird)
{
    midi::JackFramePeer peer(uniqueName("cancel-peer"));
    ASSERT_TRUE(midi::openDevice(form->ports().output(), peer.inputName()));
    fillSlotsFromTheCollection();
    SetWindow* banks = form->setWindow();
    QObject::connect(&form->pacedSender(), &PacedSender::itemFinished, banks, [banks](int slot) {
        if (slot == 1)
            banks->cancelSend();
    });

    banks->sendSet();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->pacedSender().running(); }, 10000));
    // The second slot's program change may still be on its way on a busy
    // machine; once it is in, the third slot would follow within the pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.arrivals().size() >= 4; }, 5000));
    QTest::qWait(300);
    const auto arrivals = peer.arrivals();
    ASSERT_EQ(arrivals.size(), 4u);
    EXPECT_EQ(arrivals[2].bytes, plain(setVoiceDump(2, 2)));
    EXPECT_EQ(banks->outcome(1), "sent");
    for (int slot = 2; slot < 5; ++slot)
        EXPECT_EQ(banks->outcome(slot), "cancelled, not sent");
    // On a busy machine JACK may have run a cycle late meanwhile, which the status adds.
    const QString status = banks->status();
    EXPECT_TRUE(status == "Cancelled: 2 voices sent, 3 not" ||
                status.startsWith("Cancelled: 2 voices sent, 3 not; the MIDI system fell behind "))
        << status.toStdString();
}

// 200 messages from another program, sysex of 1 to 4,000 data bytes among
// them, with clock and active sensing between: the file holds them byte for byte.
TEST_F(SetOverJackTest, RecordKeepsEveryMessageByteForByte)
{
    midi::JackPeer peer(uniqueName("record-peer"));
    ASSERT_TRUE(midi::openDevice(form->ports().input(), peer.outputName()));
    for (const int status : {248, 249, 254})
        form->ports().input().setFilter(status, true);
    form->showBanks();
    picked = dir.filePath(QStringLiteral("taken.syx"));
    QPushButton* record = form->setWindow()->findChild<QPushButton*>(QStringLiteral("record"));
    record->click();
    ASSERT_TRUE(form->recorder().recording());

    std::mt19937 draw(680);
    std::vector<QByteArray> sent;
    // JACK drops what a cycle run late carried; the recorder then says so, and
    // the test takes what came as long as it came whole and in order.
    const auto lossSaid = [&] { return form->recorder().losses() != midi::InputLosses{}; };
    for (int message = 0; message < 200; ++message) {
        Bytes bytes;
        switch (message % 4) {
        case 0: {
            bytes.push_back(0xF0);
            const int length = std::uniform_int_distribution<int>(1, 4000)(draw);
            for (int i = 0; i < length; ++i)
                bytes.push_back(static_cast<std::uint8_t>(draw() % 128));
            bytes.push_back(0xF7);
            break;
        }
        case 1:
            bytes = {static_cast<std::uint8_t>(0x90 + draw() % 16), static_cast<std::uint8_t>(draw() % 128),
                     static_cast<std::uint8_t>(draw() % 128)};
            break;
        case 2:
            bytes = {static_cast<std::uint8_t>(0xC0 + draw() % 16), static_cast<std::uint8_t>(draw() % 128)};
            break;
        default:
            bytes = {static_cast<std::uint8_t>(0xE0 + draw() % 16), static_cast<std::uint8_t>(draw() % 128),
                     static_cast<std::uint8_t>(draw() % 128)};
            break;
        }
        peer.send(bytes);
        if (message % 25 == 0)
            peer.send({0xF8});
        sent.emplace_back(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        // A large sysex is given the time it takes, so that the peer's own buffer never overflows.
        if (message % 4 == 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return form->recorder().messages() == message + 1 || lossSaid(); }, 5000))
                << message << ": " << form->recorder().messages() << " recorded"
                << Recorder::lossesText(form->recorder().losses()).toStdString();
        }
    }
    (void)QTest::qWaitFor([&] { return form->recorder().messages() == 200; }, 10000);
    record->click();
    EXPECT_FALSE(form->recorder().recording());
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray taken = file.readAll();
    if (lossSaid()) {
        qsizetype at = 0;
        for (const QByteArray& message : sent) {
            if (taken.mid(at, message.size()) == message)
                at += message.size();
        }
        EXPECT_EQ(at, taken.size()) << "what came is whole messages in the order sent";
        return;
    }
    EXPECT_EQ(form->recorder().messages(), 200);
    QByteArray expected;
    for (const QByteArray& message : sent)
        expected += message;
    EXPECT_EQ(taken, expected);
}

}  // namespace
}  // namespace velmora
