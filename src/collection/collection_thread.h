#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QThread>

namespace velmora {

class VoiceCollection;

// A thread of its own with a connection of its own to the collection file,
// opened there on first use: work that may take long (hearing what a sound is
// like, reading every heard sound) runs on it while the window repaints.
// Work runs in the order it was posted; what it answers, it hands back to the
// window's thread itself.
class CollectionThread : public QObject {
    Q_OBJECT

public:
    explicit CollectionThread(QString path);
    ~CollectionThread() override;

    // `work` gets the open collection, or nothing when the file could not be opened.
    void post(std::function<void(VoiceCollection* collection)> work);

private:
    class Worker;

    QThread thread_;
    Worker* worker_;
};

}  // namespace velmora
