// The main window's commands that move messages over MIDI: receiving into the
// library, sending an entry, sending the editor's voice, and random voices.

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "library/hex_text.h"
#include "midi/midi_ports.h"
#include "notices.h"
#include "port_control.h"
#include "pss_form.h"

namespace velmora {
namespace {

constexpr char kProgramChange = '\xC0';
// Banks 1 to 5 are the keyboard's programs 100 to 104.
constexpr int kFirstBankProgram = 100;
constexpr int kLargestDataByte = 127;

QByteArray asBytes(const std::vector<std::uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

std::vector<std::uint8_t> asBytes(const QByteArray& bytes)
{
    return {bytes.begin(), bytes.end()};
}

}  // namespace

void PSSForm::connectPorts()
{
    // Queued, so that messages arriving together are all waiting when the
    // window drains the queue, and are taken in one go.
    connect(&portControl_->input(), &midi::MidiInput::MessageReceived, this, &PSSForm::drainInput,
            Qt::QueuedConnection);
    connect(&portControl_->output(), &midi::MidiOutput::OutputDone, this, &PSSForm::outputDone);
    findChild<QPushButton*>(QStringLiteral("CmdReceiveSysex"))->installEventFilter(this);
}

void PSSForm::receiveSysex()
{
    portControl_->input().Action(midi::kStart);
    setStatus(QStringLiteral(" Waiting for data..."));
}

void PSSForm::stopReceiving()
{
    receiveStatus = QStringLiteral(" Receiving data...");
    portControl_->input().Action(midi::kStop);
}

// Everything waiting is taken off the queue in one go, each message a new
// entry. Once the library is full, messages are still taken off, and counted.
void PSSForm::drainInput()
{
    midi::MidiInput& input = portControl_->input();
    int stored = 0;
    int dropped = 0;
    while (input.MessageCount() > 0) {
        const QByteArray message = input.Message();
        if (message.isEmpty())
            break;
        if (library_.full()) {
            ++dropped;
        } else {
            receiveStatus += QStringLiteral("....");
            setStatus(receiveStatus);
            LblInQueue->repaint();
            const QString line = QStringLiteral("Message %1 Length=%2").arg(library_.count()).arg(message.size());
            appendEntry(line, BytesToHexText(asBytes(message)));
            ++stored;
        }
        input.Action(midi::kNextMessage);
    }
    if (dropped > 0)
        setStatus(QStringLiteral(" Library full: %1 message(s) dropped").arg(dropped));
    else if (stored > 0)
        setStatus(QStringLiteral(" Sysex Data Received!"));
}

// An entry's bytes, then the program change that selects the voice's bank.
// A bank slot with no program (only a message that is no voice dump leaves
// one) sends the entry alone; an empty entry sends nothing.
QByteArray PSSForm::bytesToSend(int row)
{
    QByteArray bytes = asBytes(HexTextToBytes(library_.text(row)));
    if (bytes.isEmpty())
        return bytes;
    const int program = kFirstBankProgram + voiceBuffer_[kBankSlot];
    if (program <= kLargestDataByte) {
        bytes.append(kProgramChange);
        bytes.append(static_cast<char>(program));
    } else {
        sendNote_ = QStringLiteral(" (no program change: bank %1 has none)").arg(voiceBuffer_[kBankSlot] + 1);
    }
    return bytes;
}

void PSSForm::sendSysex()
{
    setStatus(QStringLiteral(" Sending data..."));
    LblInQueue->repaint();
    sendNote_.clear();
    midi::MidiOutput& output = portControl_->output();
    const int row = ListSysex->currentRow();
    if (row >= 0) {
        const QByteArray bytes = bytesToSend(row);
        if (!bytes.isEmpty()) {
            output.MessageStatus(0xF0);
            output.MessageData(bytes);
            output.Action(midi::kNextMessage);
        }
    }
    output.Action(midi::kStart);
}

void PSSForm::outputDone()
{
    portControl_->output().Action(midi::kStop);
    setStatus(QStringLiteral(" Data Sent!") + sendNote_);
}

void PSSForm::sendFromEditor()
{
    findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    findChild<QPushButton*>(QStringLiteral("CmdSendSysex"))->click();
}

void PSSForm::randomizeAndSend()
{
    if (ListSysex->currentRow() < 0) {
        errRandom().showModally();
        return;
    }
    const bool optimized = findChild<QCheckBox*>(QStringLiteral("optima"))->checkState() == Qt::Checked;
    if (!randomSource_)
        randomSource_ = std::make_unique<ClockSeededSource>();
    randomSource_->reseedFromClock();

    PanelSnapshot panel = panel_.snapshot();
    randomizeVoice(panel, optimized ? RandomizeMode::Optimized : RandomizeMode::Plain,
                   [this] { return randomSource_->draw(); });
    panel_.apply(panel);
    findChild<QPushButton*>(QStringLiteral("Command2"))->click();
}

}  // namespace velmora
