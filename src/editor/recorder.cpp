#include "recorder.h"

#include "midi/midi_ports.h"

namespace velmora {

Recorder::Recorder(midi::MidiInput& input, QObject* parent) : QObject(parent), input_(input)
{
}

Recorder::~Recorder()
{
    stop();
}

QString Recorder::leftOut()
{
    return QStringLiteral("Active sensing and clock messages are not recorded.");
}

std::optional<QString> Recorder::start(const QString& path)
{
    stop();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("Cannot write %1: %2").arg(path, file->errorString());
    file_ = std::move(file);
    messages_ = 0;
    bytes_ = 0;
    listening_ = connect(&input_, &midi::MidiInput::MessageHeard, this, &Recorder::heard);
    return std::nullopt;
}

void Recorder::heard(const QByteArray& message)
{
    if (!file_)
        return;
    if (file_->write(message) != message.size() || !file_->flush()) {
        const QString why = QStringLiteral("Recording stopped: %1").arg(file_->errorString());
        stop();
        emit failed(why);
        return;
    }
    ++messages_;
    bytes_ += message.size();
    emit progress(messages_, bytes_);
}

void Recorder::stop()
{
    if (!file_)
        return;
    disconnect(listening_);
    const QString path = file_->fileName();
    file_->close();
    file_.reset();
    emit stopped(messages_, bytes_, path);
}

}  // namespace velmora
