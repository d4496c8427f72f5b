#include "page_search.h"

#include <QMetaObject>

namespace velmora {

// Lives on the search's thread: opens its collection there, on first use.
class PageSearch::Reader : public QObject {
public:
    Reader(QString path, QPointer<QObject> receiver, std::function<void(const Answer&)> answer,
           std::shared_ptr<std::atomic<quint64>> newest)
        : collection_(std::move(path)), receiver_(std::move(receiver)), answer_(std::move(answer)),
          newest_(std::move(newest))
    {
    }

    // From any thread: what this reader's connection runs now stops.
    void interrupt() const { collection_.interrupt(); }

    void read(quint64 request, const VoiceQuery& query, int rows)
    {
        if (request != newest_->load())
            return;  // a newer keystroke came while this one waited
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
};

PageSearch::PageSearch(QString path, QObject& receiver, std::function<void(const Answer&)> answer)
    : reader_(new Reader(std::move(path), &receiver, std::move(answer), newest_))
{
    thread_.setObjectName(QStringLiteral("collection search"));
    reader_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, reader_, &QObject::deleteLater);
    thread_.start();
}

PageSearch::~PageSearch()
{
    newest_->fetch_add(1);
    reader_->interrupt();
    thread_.quit();
    thread_.wait();
}

quint64 PageSearch::request(const VoiceQuery& query, int rows)
{
    const quint64 request = newest_->fetch_add(1) + 1;
    reader_->interrupt();
    QMetaObject::invokeMethod(
        reader_, [reader = reader_, request, query, rows] { reader->read(request, query, rows); },
        Qt::QueuedConnection);
    return request;
}

}  // namespace velmora
