#include "collection_thread.h"

#include <memory>
#include <utility>

#include <QMetaObject>

#include "voice_collection.h"

namespace velmora {

class CollectionThread::Worker : public QObject {
public:
    explicit Worker(QString path) : collection_(std::move(path)) {}

    void run(const std::function<void(VoiceCollection*)>& work)
    {
        if (!collection_.isOpen() && !refused_)
            refused_ = collection_.open().has_value();
        work(refused_ ? nullptr : &collection_);
    }

private:
    VoiceCollection collection_;
    bool refused_ = false;
};

CollectionThread::CollectionThread(QString path) : worker_(new Worker(std::move(path)))
{
    thread_.setObjectName(QStringLiteral("collection work"));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

CollectionThread::~CollectionThread()
{
    thread_.quit();
    thread_.wait();
}

void CollectionThread::post(std::function<void(VoiceCollection* collection)> work)
{
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, work = std::move(work)] { worker->run(work); }, Qt::QueuedConnection);
}

}  // namespace velmora
