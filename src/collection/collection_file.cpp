/*
 * Holds the program's connections to the collection file. One is a VoiceCollection on the calling
 * thread, opened on first use; the other is a CollectionThread started by the first post or
 * startWorker. With no path, both stay absent and posted work gets nullptr. useEmptyBeside moves
 * to a fresh file and drops the worker, so the next post starts one on the new path.
 */
#include "collection_file.h"

#include <QDir>
#include <QFileInfo>

#include "collection_thread.h"

namespace velmora {

CollectionFile::CollectionFile(std::optional<QString> path, std::chrono::milliseconds busyWait, QObject* parent)
    : QObject(parent), path_(std::move(path)), busyWait_(busyWait)
{
    // An empty path means the user's default collection path.
    if (path_ && path_->isEmpty())
        path_ = defaultCollectionPath();
}

// The work thread ends first: what it runs needs nothing of this thread's connection.
CollectionFile::~CollectionFile()
{
    worker_.reset();
}

QString CollectionFile::path() const
{
    return path_.value_or(QString());
}

VoiceCollection* CollectionFile::collection()
{
    if (!path_)
        return nullptr;
    // While opening fails, collection_ stays null, so each later call tries again and refreshes
    // problem_.
    if (!collection_) {
        auto opened = std::make_unique<VoiceCollection>(*path_, busyWait_);
        problem_ = opened->open();
        if (!problem_)
            collection_ = std::move(opened);
    }
    return collection_.get();
}

VoiceCollection* CollectionFile::useEmptyBeside()
{
    if (!path_)
        return nullptr;
    const QFileInfo refused(*path_);
    constexpr int kTries = 100;
    // For "/x/collection.sqlite" this tries "/x/collection-1.sqlite" up to
    // "/x/collection-100.sqlite".
    for (int n = 1; n <= kTries; ++n) {
        const QString beside =
            refused.dir().filePath(QStringLiteral("%1-%2.%3").arg(refused.completeBaseName()).arg(n).arg(refused.suffix()));
        auto opened = std::make_unique<VoiceCollection>(beside, busyWait_);
        // open() gives a problem or nothing; nothing means the file is usable.
        if (!opened->open()) {
            worker_.reset();  // its connection was to the refused file
            path_ = beside;
            problem_.reset();
            collection_ = std::move(opened);
            return collection_.get();
        }
    }
    // When all tries fail, the path, the problem and any worker stay as they were.
    return nullptr;
}

void CollectionFile::startWorker()
{
    if (!worker_ && path_)
        worker_ = std::make_unique<CollectionThread>(*path_, busyWait_);
}

void CollectionFile::post(std::function<void(VoiceCollection* collection)> work)
{
    startWorker();
    // The worker is missing only when there is no path, and then work runs at once with nullptr.
    if (worker_)
        worker_->post(std::move(work));
    else
        work(nullptr);
}

void CollectionFile::interruptWork()
{
    if (worker_)
        worker_->interrupt();
}

int CollectionFile::openConnections() const
{
    // The worker is counted only while its own connection is open.
    return (collection_ ? 1 : 0) + (worker_ && worker_->connected() ? 1 : 0);
}

}  // namespace velmora
