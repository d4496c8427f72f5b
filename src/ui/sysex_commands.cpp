// The main window's commands that move messages over MIDI: receiving into the
// library, sending an entry, sending the editor's voice, and random voices.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "byte_views.h"
#include "core/pack.h"
#include "library/entry_send.h"
#include "library/hex_text.h"
#include "library_model.h"
#include "midi/live_sender.h"
#include "midi/midi_ports.h"
#include "notices.h"
#include "port_control.h"
#include "pss_form.h"

namespace velmora {
namespace {

const QString kWaitingForData = QStringLiteral(" Waiting for data...");

}  // namespace

void PSSForm::connectPorts()
{
    // Queued, so that messages arriving together are all waiting when the
    // window drains the queue, and are taken in one go.
    connect(&ports_->input(), &midi::MidiInput::MessageReceived, this,
            [this] { recordChange(QStringLiteral("Receive SysEx"), [this] { drainInput(); }); }, Qt::QueuedConnection);
    connect(&ports_->output(), &midi::MidiOutput::OutputDone, this, &PSSForm::outputDone);
    // What arrived cut short is never stored; the user hears of it all the same.
    connect(&ports_->input(), &midi::MidiInput::MessageCutShort, this,
            [this] { setStatus(QStringLiteral(" Cut-short sysex dropped")); });
}

// The status line says waiting only while the input really waits.
void PSSForm::receiveSysex()
{
    midi::MidiInput& input = ports_->input();
    input.start();
    setStatus(input.state() == midi::kStarted ? kWaitingForData : QStringLiteral(" Input not open: see SETUP"));
}

void PSSForm::stopReceiving()
{
    receiveStatus_ = QStringLiteral(" Receiving data...");
    midi::MidiInput& input = ports_->input();
    const bool wasWaiting = input.state() == midi::kStarted && LblInQueue->text() == kWaitingForData;
    input.stop();
    if (wasWaiting)
        setStatus(QStringLiteral(" Receiving stopped"));
}

// Everything waiting is taken off the queue in one go, each message a new
// entry. Once the library is full, messages are still taken off, and counted.
void PSSForm::drainInput()
{
    midi::MidiInput& input = ports_->input();
    int stored = 0;
    int dropped = 0;
    while (input.waiting() > 0) {
        const QByteArray message = input.takeMessage();
        if (message.isEmpty())
            break;
        if (library_->full()) {
            ++dropped;
            continue;
        }
        receiveStatus_ += QStringLiteral("....");
        setStatus(receiveStatus_);
        LblInQueue->repaint();
        const QString line = QStringLiteral("Message %1 Length=%2").arg(library_->count()).arg(message.size());
        appendEntry(line, BytesToHexText(asPlainBytes(message)));
        noteRunVoice(message, line, QStringLiteral("received"));
        ++stored;
    }
    if (dropped > 0)
        setStatus(QStringLiteral(" Library full: %1 dropped").arg(dropped));
    else if (stored > 0)
        setStatus(QStringLiteral(" Sysex Data Received!"));
}

// A send with nothing to send says so, and never that data was sent.
void PSSForm::sendSysex()
{
    setStatus(QStringLiteral(" Sending data..."));
    LblInQueue->repaint();
    const int row = selectedEntry();
    if (row < 0) {
        setStatus(QStringLiteral(" Nothing sent: no entry chosen"));
        return;
    }
    const EntrySend send = entrySend(library_->text(row), voiceBuffer_[kBankSlot]);
    if (send.bytes.empty()) {
        setStatus(QStringLiteral(" Nothing sent: entry is empty"));
        return;
    }
    sendOwn(send);
}

// A send of the user's: beside live dumps, so that their pacing counts it, and
// its end is said on the status line.
void PSSForm::sendOwn(const EntrySend& send)
{
    sendNote_ = send.note;
    ++ownSendsUnderway_;
    liveSender_->sendAside(asQBytes(send.bytes));
}

// Live dumps and test notes end quietly; only a send of the user's says it is done.
void PSSForm::outputDone()
{
    if (ownSendsUnderway_ == 0)
        return;
    --ownSendsUnderway_;
    ports_->output().stop();
    setStatus(QString::fromStdString(sentStatusText(sendNote_)));
}

void PSSForm::sendFromEditor()
{
    editorToMessage();
    sendSysex();
    if (selectedEntry() >= 0)
        rememberReferenceVoice();  // what Compare compares with: the voice just sent
}

void PSSForm::randomizeAndSend()
{
    if (selectedEntry() < 0) {
        errRandom().showModally();
        return;
    }
    const bool optimized = optima->checkState() == Qt::Checked;
    RandomSource& source = *seams_.randomSource;
    PanelSnapshot panel = panel_.snapshot();
    randomizeVoice(panel, optimized ? RandomizeMode::Optimized : RandomizeMode::Plain,
                   [&source] { return source.draw(); });
    panel_.apply(panel);
    sendFromEditor();
    noteRunVoice(asQBytes(dumpBytes(voiceBuffer_)), QStringLiteral("Random voice"), QStringLiteral("randomized"));
}

}  // namespace velmora
