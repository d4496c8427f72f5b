/*
 * Runs posted work on a dedicated Qt thread through a Worker that owns the VoiceCollection and
 * opens it on the first task it receives. Each task then gets that collection, or null if opening
 * failed. The worker publishes the collection pointer and the connection state into the owner's
 * atomics, so interrupt() and connected() work from any thread. Its destructor clears both.
 * Destruction interrupts, quits and waits for the thread, whose finished signal schedules the
 * worker's deletion.
 */
#include "collection_thread.h"

#include <memory>
#include <utility>

#include <QMetaObject>

#include "voice_collection.h"

namespace velmora {

class CollectionThread::Worker : public QObject {
public:
    Worker(QString path, std::chrono::milliseconds busyWait, CollectionThread& owner)
        : collection_(std::move(path), busyWait), owner_(owner)
    {
    }
    ~Worker() override
    {
        owner_.collection_ = nullptr;
        owner_.connected_ = false;
    }

    void run(const std::function<void(VoiceCollection*)>& work)
    {
        // Opening is tried only once: after open() reports a problem, refused_ stays true, and
        // every later task gets null without another attempt.
        if (!collection_.isOpen() && !refused_) {
            refused_ = collection_.open().has_value();
            owner_.connected_ = collection_.isOpen();
            owner_.collection_ = refused_ ? nullptr : &collection_;
        }
        work(refused_ ? nullptr : &collection_);
    }

private:
    VoiceCollection collection_;
    CollectionThread& owner_;
    bool refused_ = false;
};

CollectionThread::CollectionThread(QString path, std::chrono::milliseconds busyWait)
    : worker_(new Worker(std::move(path), busyWait, *this))
{
    thread_.setObjectName(QStringLiteral("collection work"));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

CollectionThread::~CollectionThread()
{
    interrupt();
    thread_.quit();
    thread_.wait();
}

void CollectionThread::interrupt()
{
    // The collection lives until the thread has ended, after this object's wait.
    if (VoiceCollection* collection = collection_.load())
        collection->interrupt();
}

void CollectionThread::post(std::function<void(VoiceCollection* collection)> work)
{
    // Queued to the worker's thread, so tasks run one after another in the order they were posted.
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, work = std::move(work)] { worker->run(work); }, Qt::QueuedConnection);
}

}  // namespace velmora
