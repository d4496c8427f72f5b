#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "voice_collection.h"

namespace velmora {

class CollectionThread;

// The collection file of the whole program, opened once and handed to every
// part and window that keeps voices: one connection on the window's thread,
// opened at its first use, through which the program writes; and one thread
// of its own, with a connection of its own, that long work (an import, a
// check, hearing, a search by sound) runs on in the order it is posted.
// Nothing else opens the file.
class CollectionFile : public QObject {
    Q_OBJECT

public:
    // `path`: nothing for no collection in this run, empty for the user's own
    // file. `busyWait`: how long a statement waits for another program's
    // write to end (a seam: a test of a locked file need not wait seconds).
    explicit CollectionFile(std::optional<QString> path,
                            std::chrono::milliseconds busyWait = VoiceCollection::kBusyWait,
                            QObject* parent = nullptr);
    ~CollectionFile() override;

    bool enabled() const { return path_.has_value(); }
    // The file in use.
    QString path() const;

    // The window thread's collection, opened on the first call; nothing when
    // the file is refused (problem() says why), tried again at the next call.
    VoiceCollection* collection();
    // Whether collection() was opened already: asking does not open it.
    bool isOpen() const { return collection_ && collection_->isOpen(); }
    const std::optional<CollectionProblem>& problem() const { return problem_; }
    // From now on the collection is an empty one beside the refused file
    // (collection-1.sqlite, collection-2.sqlite ...); nothing when none opens.
    VoiceCollection* useEmptyBeside();

    // Runs `work` on the collection's thread with its connection (nothing
    // when the file could not be opened there).
    void post(std::function<void(VoiceCollection* collection)> work);
    // Stops the statement the work thread runs now, from any thread: it fails with CollectionError.
    void interruptWork();

    // The connections open on the file now: the window thread's and the work thread's.
    int openConnections() const;

    // A part wrote voices through this file: lists of them read again.
    void noteVoicesChanged() { emit voicesChanged(); }

signals:
    void voicesChanged();

private:
    void startWorker();

    std::optional<QString> path_;
    std::chrono::milliseconds busyWait_;
    std::unique_ptr<VoiceCollection> collection_;
    std::optional<CollectionProblem> problem_;
    std::unique_ptr<CollectionThread> worker_;
};

}  // namespace velmora
