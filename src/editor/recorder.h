#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "midi/midi_backend.h"

namespace velmora {

namespace midi {
class MidiInput;
}

// "Record...": every message the input hears goes into a .syx file, byte for
// byte and in order, until stopped. Nothing is split into entries or held
// back but what the input never passes on: active sensing and clock. Each
// message is written as it comes, so a run that ends badly loses nothing
// already heard.
class Recorder : public QObject {
    Q_OBJECT

public:
    explicit Recorder(midi::MidiInput& input, QObject* parent = nullptr);
    ~Recorder() override;

    // Why recording could not start (the file cannot be written), or nothing.
    std::optional<QString> start(const QString& path);
    // Ends the recording; its file holds every message heard.
    void stop();
    bool recording() const { return file_ != nullptr; }
    int messages() const { return messages_; }
    qint64 bytes() const { return bytes_; }
    // What the MIDI system dropped on the way while recording: a file that
    // cannot hold every message says so rather than passing for whole.
    midi::InputLosses losses() const { return losses_; }
    // "; 3 messages lost on the way" and the like, or nothing while none were.
    static QString lossesText(const midi::InputLosses& losses);

    // What the recording leaves out, said where it is started.
    static QString leftOut();

signals:
    // A message was written: how many so far and their bytes.
    void progress(int messages, qint64 bytes);
    // The file could not be written; the recording has stopped.
    void failed(const QString& why);
    void stopped(int messages, qint64 bytes, const QString& path);
    // More was dropped on the way; the whole count since the start.
    void lossesGrew(const midi::InputLosses& losses);

private:
    void heard(const QByteArray& message);
    void noteLosses();

    // The input may go before the recorder when a window closes mid-recording;
    // the recording then ends with what it has.
    QPointer<midi::MidiInput> input_;
    std::unique_ptr<QFile> file_;
    QMetaObject::Connection listening_;
    int messages_ = 0;
    qint64 bytes_ = 0;
    midi::InputLosses seen_;    // the input's own count when last looked at
    midi::InputLosses losses_;  // since the start
    QTimer lossWatch_;          // a loss is said even when nothing more arrives
};

}  // namespace velmora
