#pragma once

#include <atomic>
#include <chrono>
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
    explicit CollectionThread(QString path, std::chrono::milliseconds busyWait);
    ~CollectionThread() override;

    // `work` gets the open collection, or nothing when the file could not be opened.
    void post(std::function<void(VoiceCollection* collection)> work);
    // Stops the statement the thread runs now, from any thread.
    void interrupt();
    // Whether the thread's connection is open.
    bool connected() const { return connected_; }

private:
    class Worker;

    QThread thread_;
    Worker* worker_;
    std::atomic<bool> connected_{false};
    std::atomic<VoiceCollection*> collection_{nullptr};
};

}  // namespace velmora
