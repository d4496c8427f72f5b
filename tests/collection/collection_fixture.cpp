/*
 * Gives tests their own SQLite connection to a collection file, outside the program's collection
 * classes. Both helpers share one template: it opens a named connection, hands it to a callback,
 * then closes and removes it. A failed open or statement becomes a test failure and is never
 * thrown.
 */
#include "collection_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace velmora::test {

namespace {

// Runs `work` on a connection of the test's own to `file`, closed after.
template <class Work>
void onOwnConnection(const QString& file, Work&& work)
{
    const QString name = QStringLiteral("test-sql");
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(file);
        if (database.open())
            work(database);
        else
            ADD_FAILURE() << database.lastError().text().toStdString();
        database.close();
    }
    // This runs only after the block ends, when no QSqlDatabase object still uses the connection
    // name; the name can then be reused on the next call.
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

void runSql(const QString& file, const QStringList& statements)
{
    onOwnConnection(file, [&statements](QSqlDatabase& database) {
        for (const QString& statement : statements) {
            QSqlQuery query(database);
            // A failing ASSERT returns only from the lambda, so the rest of the statements are
            // skipped but the connection is still closed and removed.
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString() << ": " << query.lastError().text().toStdString();
        }
    });
}

QStringList sqlColumn(const QString& file, const QString& statement)
{
    QStringList column;
    onOwnConnection(file, [&](QSqlDatabase& database) {
        QSqlQuery query(database);
        ASSERT_TRUE(query.exec(statement)) << statement.toStdString() << ": " << query.lastError().text().toStdString();
        while (query.next())
            column << query.value(0).toString();
    });
    return column;
}

}  // namespace velmora::test
