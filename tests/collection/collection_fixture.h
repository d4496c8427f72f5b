#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "collection/collection_file.h"
#include "collection/collection_jobs.h"
#include "collection/voice_collection.h"

namespace velmora::test {

// The program's collection parts over one file, as the editor hands them to its windows.
struct CollectionParts {
    explicit CollectionParts(const QString& path, std::chrono::milliseconds busyWait = VoiceCollection::kBusyWait)
        : file(path, busyWait)
    {
    }
    CollectionFile file;
    CollectionJobs jobs{file};
};

// A folder of its own for each test, with the collection file in it.
class CollectionFixture : public testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
        out.write(bytes);
        return file;
    }

    static QByteArray readFile(const QString& file)
    {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        return in.readAll();
    }

    // The collection at `file` (the test's own by default), opened; the test fails if it is refused.
    std::unique_ptr<VoiceCollection> openCollection(const QString& file = {}) const
    {
        auto collection = std::make_unique<VoiceCollection>(file.isEmpty() ? dbPath : file);
        const auto problem = collection->open();
        EXPECT_FALSE(problem) << problem->text.toStdString();
        return collection;
    }

    QTemporaryDir dir;
    QString dbPath = path(QStringLiteral("collection.sqlite"));
};

// Runs SQL statements on a SQLite file through a connection of the test's own.
void runSql(const QString& file, const QStringList& statements);
// The first column of every row a statement gives, read the same way.
QStringList sqlColumn(const QString& file, const QString& statement);

}  // namespace velmora::test
