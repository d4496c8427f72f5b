#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <tuple>
#include <optional>
#include <thread>

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "collection/collection_model.h"
#include "collection/page_search.h"
#include "collection_fixture.h"
#include "voice_fixtures.h"

namespace velmora {
namespace {

using test::voiceDump;

class CollectionModelTest : public test::CollectionFixture {
protected:
    qint64 add(const char* name, int seed)
    {
        return collection->add({voiceDump(seed % 5 + 1, seed), QString::fromUtf8(name), {VoiceOrigin::kEdited}});
    }

    QStringList names() const
    {
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->index(row, CollectionModel::Name).data().toString();
        return shown;
    }

    std::unique_ptr<VoiceCollection> collection = openCollection();
    std::unique_ptr<CollectionModel> model;
};

// Every row is there at once, read a page at a time as it is shown, by key
// in every order (rows of the same name or origin told apart by when they were
// added): walked from the end back to the start, or entered in the middle,
// each row is the one the order puts there.
TEST_F(CollectionModelTest, EveryRowIsInItsPlaceHoweverTheListIsWalked)
{
    struct Kept {
        qint64 id;
        QString name;
        QString file;
        int position;
    };
    std::vector<Kept> kept;
    collection->begin();
    for (int seed = 0; seed < 700; ++seed) {
        // Seven names and two files over and over: many rows share each sort value.
        const QString name = (seed % 2 ? QStringLiteral("voice %1") : QStringLiteral("Voice %1")).arg(seed % 7);
        const QString file = seed % 3 ? QStringLiteral("b.syx") : QStringLiteral("a.syx");
        const int position = seed % 5;
        const qint64 id = collection->add({voiceDump(seed % 5 + 1, seed), name, {VoiceOrigin::kFile, file, position}});
        kept.push_back({id, name, file, position});
    }
    collection->commit();
    model = std::make_unique<CollectionModel>(*collection);
    EXPECT_EQ(model->rowCount(), 700) << "all there at once";
    EXPECT_FALSE(model->canFetchMore({}));

    struct Order {
        int column;
        Qt::SortOrder direction;
        std::function<bool(const Kept&, const Kept&)> before;
    };
    const std::vector<Order> orders{
        {CollectionModel::Added, Qt::AscendingOrder, [](const Kept& a, const Kept& b) { return a.id < b.id; }},
        {CollectionModel::Added, Qt::DescendingOrder, [](const Kept& a, const Kept& b) { return a.id > b.id; }},
        {CollectionModel::Name, Qt::AscendingOrder,
         [](const Kept& a, const Kept& b) {
             return std::pair(a.name.toLower(), a.id) < std::pair(b.name.toLower(), b.id);
         }},
        {CollectionModel::Name, Qt::DescendingOrder,
         [](const Kept& a, const Kept& b) {
             return std::pair(a.name.toLower(), a.id) > std::pair(b.name.toLower(), b.id);
         }},
        {CollectionModel::Origin, Qt::AscendingOrder,
         [](const Kept& a, const Kept& b) {
             return std::tuple(a.file, a.position, a.id) < std::tuple(b.file, b.position, b.id);
         }},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(std::to_string(order.column) + (order.direction == Qt::AscendingOrder ? " rising" : " falling"));
        std::vector<Kept> expected = kept;
        std::sort(expected.begin(), expected.end(), order.before);
        model->sort(order.column, order.direction);
        ASSERT_EQ(model->rowCount(), 700);
        for (int row = 699; row >= 0; --row)
            ASSERT_EQ(model->idAt(row), expected[static_cast<std::size_t>(row)].id) << "row " << row << " walking back";
        model->reload();
        for (int row = 400; row < 700; ++row)
            ASSERT_EQ(model->idAt(row), expected[static_cast<std::size_t>(row)].id) << "row " << row << " from the middle";
    }
}

// A list longer than the pages held: once where each page ends is known, a
// page far down is read by key, and every row is still the one the order puts there.
TEST_F(CollectionModelTest, AFarPageIsInItsPlaceOnceThePageEndsAreKnown)
{
    std::vector<std::pair<QString, qint64>> kept;
    collection->begin();
    for (int seed = 0; seed < 5000; ++seed) {
        const QString name = QStringLiteral("Voice %1").arg(seed % 13);
        kept.emplace_back(name.toLower(), add(name.toUtf8().constData(), seed));
    }
    collection->commit();
    std::sort(kept.begin(), kept.end());
    model = std::make_unique<CollectionModel>(*collection);
    QSignalSpy known(model.get(), &CollectionModel::pageEndsKnown);
    model->sort(CollectionModel::Name, Qt::AscendingOrder);
    ASSERT_TRUE(known.wait(10000));
    for (const int row : {4999, 2600, 300, 4100, 0, 3333})
        EXPECT_EQ(model->idAt(row), kept[static_cast<std::size_t>(row)].second) << "row " << row;
}

// Searches asked one after another, as keystrokes ask them: only the newest
// is answered, on the asking thread, whatever became of the older ones.
TEST_F(CollectionModelTest, OnlyTheNewestOfManySearchesIsAnswered)
{
    collection->begin();
    for (int seed = 0; seed < 2000; ++seed)
        add(seed % 100 == 0 ? "Glass Bells" : "voice", seed);
    collection->commit();
    QObject receiver;
    std::vector<PageSearch::Answer> answers;
    PageSearch search(dbPath, receiver, [&](const PageSearch::Answer& answer) { answers.push_back(answer); });
    quint64 newest = 0;
    for (const char* typed : {"v", "vo", "voi", "g", "gl", "gla", "glass b"})
        newest = search.request({.search = QString::fromUtf8(typed)}, CollectionModel::kPageRows);
    QTRY_COMPARE(answers.size(), 1u);
    QTest::qWait(50);
    ASSERT_EQ(answers.size(), 1u) << "no older search answers after the newest";
    EXPECT_EQ(answers[0].request, newest);
    EXPECT_EQ(answers[0].error, QString());
    EXPECT_EQ(answers[0].rows.size(), 20);
    EXPECT_FALSE(answers[0].more);
}

// A statement running on another thread is stopped, and fails as a read.
TEST_F(CollectionModelTest, AReadIsStoppedFromAnotherThread)
{
    collection->begin();
    for (int seed = 0; seed < 20000; ++seed)
        add("voice", seed);
    collection->commit();
    std::atomic<VoiceCollection*> reading{nullptr};
    std::atomic<bool> finished{false};
    std::atomic<bool> released{false};
    std::optional<std::string> failure;
    std::thread reader([&] {
        VoiceCollection own(dbPath);
        if (own.open())
            return;
        reading = &own;
        try {
            // A category no voice has is looked for in every voice's tags: again and again, for minutes.
            for (int again = 0; again < 100000; ++again)
                own.rows({.search = QStringLiteral("category:zq")}, 0, 10);
        } catch (const CollectionError& error) {
            failure = error.what();
        }
        finished = true;
        while (!released)  // the connection stays until no more stops come
            std::this_thread::yield();
    });
    while (!reading)
        std::this_thread::yield();
    // A stop that lands between two reads has nothing to stop, so stops come until one lands in a read.
    while (!finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reading.load()->interrupt();
    }
    released = true;
    reader.join();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("interrupt"), std::string::npos) << *failure;
}

// A stop asked for before a statement starts holds for it: a newer search
// that comes between two statements of an older one is not left waiting.
TEST_F(CollectionModelTest, AStopAskedBeforeAStatementHoldsForIt)
{
    collection->begin();
    for (int seed = 0; seed < 5000; ++seed)
        add("voice", seed);
    collection->commit();
    VoiceCollection own(dbPath);
    ASSERT_FALSE(own.open());
    bool stopped = false;
    own.stopWhen([&stopped] { return stopped; });
    const VoiceQuery everyVoiceRead{.search = QStringLiteral("category:zq")};
    EXPECT_EQ(own.count(everyVoiceRead), 0);
    stopped = true;
    EXPECT_THROW(own.count(everyVoiceRead), CollectionError);
    stopped = false;
    EXPECT_EQ(own.count(everyVoiceRead), 0) << "once the stop is lifted, it reads again";
    EXPECT_EQ(own.count({}), 5000);
}

// A search of one or two letters goes by the search's index, as a longer one
// does: a letter or pair no voice holds reads no voice at all, and one that
// few hold reads hardly more than those few.
TEST_F(CollectionModelTest, AOneOrTwoLetterSearchReadsNoVoiceItDoesNotFind)
{
    collection->begin();
    for (int seed = 0; seed < 5000; ++seed)
        add("voice", seed);
    add("Quiet Zither", 5000);
    collection->commit();
    VoiceCollection own(dbPath);
    ASSERT_FALSE(own.open());
    int asked = 0;  // once every few thousand steps of SQLite's machine
    own.stopWhen([&asked] {
        ++asked;
        return false;
    });
    const auto stepsOf = [&](const char* search) {
        asked = 0;
        const QList<VoiceRow> rows = own.rows({.search = QString::fromUtf8(search)}, 0, 100);
        return std::pair{rows.size(), asked};
    };
    EXPECT_EQ(stepsOf("q"), (std::pair<qsizetype, int>{1, 0}));
    EXPECT_EQ(stepsOf("zi"), (std::pair<qsizetype, int>{1, 0}));
    EXPECT_EQ(stepsOf("j"), (std::pair<qsizetype, int>{0, 0}));
    EXPECT_EQ(stepsOf("qj"), (std::pair<qsizetype, int>{0, 0}));
    EXPECT_GT(stepsOf("category:zq").second, 5) << "reading every voice is seen";
}

TEST_F(CollectionModelTest, SearchingFiltersTheRowsAsYouType)
{
    add("Soft Pad", 1);
    add("Brass", 2);
    add("padded bass", 3);
    model = std::make_unique<CollectionModel>(*collection);
    struct Typed {
        const char* text;
        QStringList shown;
    };
    const std::vector<Typed> typing{
        {"p", {"Soft Pad", "padded bass"}},
        {"pa", {"Soft Pad", "padded bass"}},
        {"pad", {"Soft Pad", "padded bass"}},
        {"padd", {"padded bass"}},
        {"", {"Soft Pad", "Brass", "padded bass"}},
    };
    for (const Typed& typed : typing) {
        SCOPED_TRACE(typed.text);
        model->setSearch(QString::fromLatin1(typed.text));
        EXPECT_EQ(names(), typed.shown);
    }
}

TEST_F(CollectionModelTest, RenamingInPlaceStoresTheName)
{
    const qint64 id = add("old", 1);
    model = std::make_unique<CollectionModel>(*collection);
    const QModelIndex name = model->index(0, CollectionModel::Name);
    EXPECT_TRUE(model->flags(name) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, CollectionModel::Bank)) & Qt::ItemIsEditable);

    EXPECT_TRUE(model->setData(name, QStringLiteral("  Bright Lead ")));
    EXPECT_EQ(name.data().toString(), QStringLiteral("Bright Lead"));
    EXPECT_FALSE(model->setData(name, QStringLiteral("   ")));  // a voice keeps some name
    EXPECT_EQ(openCollection()->row(id)->name, QStringLiteral("Bright Lead"));
}

TEST_F(CollectionModelTest, DeletedRowsGoAndComeBackWithUndo)
{
    add("one", 1);
    add("two", 2);
    add("three", 3);
    model = std::make_unique<CollectionModel>(*collection);
    const QList<qint64> chosen = model->idsAt({model->index(2, 0), model->index(0, 3), model->index(0, 0)});
    ASSERT_EQ(chosen.size(), 2);
    collection->remove(chosen);
    model->reload();
    EXPECT_EQ(names(), QStringList{"two"});
    collection->restore(chosen);
    model->reload();
    EXPECT_EQ(names(), (QStringList{"one", "two", "three"}));
}

TEST_F(CollectionModelTest, SortsByNameDateOrOriginOnly)
{
    add("beta", 1);
    add("Alpha", 2);
    add("gamma", 3);
    model = std::make_unique<CollectionModel>(*collection);
    model->sort(CollectionModel::Name, Qt::AscendingOrder);
    EXPECT_EQ(names(), (QStringList{"Alpha", "beta", "gamma"}));
    model->sort(CollectionModel::Name, Qt::DescendingOrder);
    EXPECT_EQ(names(), (QStringList{"gamma", "beta", "Alpha"}));
    model->sort(CollectionModel::Added, Qt::AscendingOrder);
    EXPECT_EQ(names(), (QStringList{"beta", "Alpha", "gamma"}));
    model->sort(CollectionModel::Bank, Qt::DescendingOrder);
    EXPECT_EQ(names(), (QStringList{"beta", "Alpha", "gamma"}));
}

TEST_F(CollectionModelTest, ShowsCopiesAndOnlyThemWhenAsked)
{
    add("first", 7);
    add("other", 8);
    collection->add({test::inBank(voiceDump(3, 7), 5), QStringLiteral("third"), {VoiceOrigin::kReceived}});
    model = std::make_unique<CollectionModel>(*collection);
    EXPECT_EQ(model->index(0, CollectionModel::Copies).data().toInt(), 1);
    EXPECT_EQ(model->index(1, CollectionModel::Copies).data().toString(), QString());
    model->setDuplicatesOnly(true);
    EXPECT_EQ(names(), (QStringList{"first", "third"}));
}

TEST_F(CollectionModelTest, DraggedRowsBecomeASyxFile)
{
    add("one", 1);
    add("two", 2);
    model = std::make_unique<CollectionModel>(*collection);
    model->setDragFolder(dir.path());
    std::unique_ptr<QMimeData> mime(model->mimeData({model->index(0, 0), model->index(1, 0)}));
    ASSERT_TRUE(mime);
    ASSERT_EQ(mime->urls().size(), 1);
    EXPECT_EQ(readFile(mime->urls().front().toLocalFile()), voiceDump(2, 1) + voiceDump(3, 2));
}

}  // namespace
}  // namespace velmora
