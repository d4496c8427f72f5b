#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include "voice_collection.h"

namespace velmora {

// Reads the first page of a search on a thread of its own, with a connection
// of its own to the collection file, so that the window repaints while a
// query runs. A newer request stops an older one that is still running and
// drops any that waits; only the newest is answered.
class PageSearch : public QObject {
    Q_OBJECT

public:
    // `answer` is called on `receiver`'s thread with the request's number, its
    // rows, and whether more follow; or with an error text for a failed read.
    struct Answer {
        quint64 request;
        QList<VoiceRow> rows;
        bool more;
        QString error;
        // How many voices the search finds. A first page with more after it
        // is answered at once, and its count follows in an answer of its own.
        std::optional<int> total = std::nullopt;
        bool countAlone = false;
    };

    PageSearch(QString path, QObject& receiver, std::function<void(const Answer&)> answer);
    ~PageSearch() override;

    // Asks for the first `rows` of `query`; returns the request's number.
    quint64 request(const VoiceQuery& query, int rows);

    // Asks where each page of `query` ends (VoiceCollection::pageEnds): `ends`
    // hears the newest such request's answer, unless a search stopped it.
    using EndsAnswer = std::function<void(quint64 request, const QList<VoiceRow>& ends)>;
    void setEndsAnswer(EndsAnswer ends);
    quint64 requestPageEnds(const VoiceQuery& query, int pageRows);

private:
    class Reader;

    // The newest request's number, shared with the reader and its answers.
    std::shared_ptr<std::atomic<quint64>> newest_ = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<std::atomic<quint64>> newestEnds_ = std::make_shared<std::atomic<quint64>>(0);
    QThread thread_;
    Reader* reader_;
};

}  // namespace velmora
