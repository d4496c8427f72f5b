#include "page_search.h"

#include <QMetaObject>

namespace velmora {

// Lives on the search's thread: opens its collection there, on first use.
class PageSearch::Reader : public QObject {
public:
    Reader(QString path, QPointer<QObject> receiver, std::function<void(const Answer&)> answer,
           std::shared_ptr<std::atomic<quint64>> newest, std::shared_ptr<std::atomic<quint64>> newestEnds)
        : collection_(std::move(path)), receiver_(std::move(receiver)), answer_(std::move(answer)),
          newest_(std::move(newest)), newestEnds_(std::move(newestEnds))
    {
        // A newer request stops what runs for an older one, even one asked
        // for between two statements, where interrupt() finds nothing to stop.
        collection_.stopWhen([this] { return serving_ && serving_->load() != servingRequest_; });
    }

    void setEndsAnswer(EndsAnswer ends) { ends_ = std::move(ends); }

    // Where the pages end: a scan of the order's index, given up when a search stops it.
    void readEnds(quint64 request, const VoiceQuery& query, int pageRows)
    {
        if (request != newestEnds_->load() || !ends_)
            return;
        serve(*newestEnds_, request);
        QList<VoiceRow> ends;
        try {
            if (!collection_.isOpen())
                if (collection_.open())
                    return;
            ends = collection_.pageEnds(query, pageRows);
        } catch (const CollectionError&) {
            return;  // stopped; the window asks again once its search is shown
        }
        QMetaObject::invokeMethod(
            receiver_.data(),
            [answer = ends_, request, ends = std::move(ends), newest = newestEnds_] {
                if (request == newest->load())
                    answer(request, ends);
            },
            Qt::QueuedConnection);
    }

    // From any thread: what this reader's connection runs now stops.
    void interrupt() const { collection_.interrupt(); }

    void read(quint64 request, const VoiceQuery& query, int rows)
    {
        if (request != newest_->load())
            return;  // a newer keystroke came while this one waited
        serve(*newest_, request);
        Answer answer{request, {}, false, {}};
        try {
            if (!collection_.isOpen())
                if (const std::optional<CollectionProblem> problem = collection_.open())
                    throw CollectionError(problem->text.toStdString());
            answer.rows = collection_.rows(query, 0, rows);
            answer.more = answer.rows.size() == rows;
            if (!answer.more)
                answer.total = static_cast<int>(answer.rows.size());
        } catch (const CollectionError& error) {
            if (request != newest_->load())
                return;  // stopped for a newer one
            answer.error = QString::fromStdString(error.what());
        }
        const bool countFollows = answer.more;
        post(std::move(answer));
        if (countFollows && request == newest_->load())
            count(request, query);
    }

private:
    void serve(const std::atomic<quint64>& newest, quint64 request)
    {
        serving_ = &newest;
        servingRequest_ = request;
    }

    // The count of a search whose first page is shown, unless a newer one stops it.
    void count(quint64 request, const VoiceQuery& query)
    {
        Answer answer{request, {}, false, {}, std::nullopt, true};
        try {
            answer.total = collection_.count(query);
        } catch (const CollectionError& error) {
            if (request != newest_->load())
                return;
            answer.error = QString::fromStdString(error.what());
        }
        post(std::move(answer));
    }

    void post(Answer answer)
    {
        QMetaObject::invokeMethod(
            receiver_.data(),
            [answerFn = answer_, answer = std::move(answer), newest = newest_] {
                if (answer.request == newest->load())
                    answerFn(answer);
            },
            Qt::QueuedConnection);
    }

    VoiceCollection collection_;
    QPointer<QObject> receiver_;
    std::function<void(const Answer&)> answer_;
    std::shared_ptr<std::atomic<quint64>> newest_;
    std::shared_ptr<std::atomic<quint64>> newestEnds_;
    EndsAnswer ends_;
    // The request being read, and the newest of its kind: read on this thread alone.
    const std::atomic<quint64>* serving_ = nullptr;
    quint64 servingRequest_ = 0;
};

PageSearch::PageSearch(QString path, QObject& receiver, std::function<void(const Answer&)> answer)
    : reader_(new Reader(std::move(path), &receiver, std::move(answer), newest_, newestEnds_))
{
    thread_.setObjectName(QStringLiteral("collection search"));
    reader_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, reader_, &QObject::deleteLater);
    thread_.start();
}

PageSearch::~PageSearch()
{
    newest_->fetch_add(1);
    newestEnds_->fetch_add(1);
    reader_->interrupt();
    thread_.quit();
    thread_.wait();
}

// Set before the first request: the reader reads it on its own thread.
void PageSearch::setEndsAnswer(EndsAnswer ends)
{
    QMetaObject::invokeMethod(
        reader_, [reader = reader_, ends = std::move(ends)]() mutable { reader->setEndsAnswer(std::move(ends)); },
        Qt::QueuedConnection);
}

quint64 PageSearch::requestPageEnds(const VoiceQuery& query, int pageRows)
{
    const quint64 request = newestEnds_->fetch_add(1) + 1;
    QMetaObject::invokeMethod(
        reader_, [reader = reader_, request, query, pageRows] { reader->readEnds(request, query, pageRows); },
        Qt::QueuedConnection);
    return request;
}

quint64 PageSearch::request(const VoiceQuery& query, int rows)
{
    const quint64 request = newest_->fetch_add(1) + 1;
    // Where the older search's pages end is of no use now: the window asks
    // again once this one is counted.
    newestEnds_->fetch_add(1);
    reader_->interrupt();
    QMetaObject::invokeMethod(
        reader_, [reader = reader_, request, query, rows] { reader->read(request, query, rows); },
        Qt::QueuedConnection);
    return request;
}

}  // namespace velmora
