/*
 * Drives the Voices window through its real widgets against a collection database on disk, with
 * every dialog replaced by seams that record what was asked and hand back answers the test set
 * beforehand. Each test builds the window with makeWindow, then clicks named buttons, types, drags
 * or calls window methods, and checks the model's rows, the status label, the emitted signals and
 * the database read back through openCollection. Imports, checks, bundles and hearing finish off
 * the window's thread, so the tests create a QSignalSpy before the press and wait on it before
 * looking.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include "collection/collection_model.h"
#include "collection_fixture.h"
#include "ui/collection_window.h"
#include "voice_fixtures.h"

namespace velmora {
namespace {

using Pick = CollectionWindowSeams::Pick;
using test::voiceDump;

class CollectionWindowTest : public test::CollectionFixture {
protected:
    // Each lambda captures this and reads the fields when the window calls it, not when seams()
    // runs, so a test may change chosen, answerYes or typedName between presses and the next
    // dialog sees the new value.
    CollectionWindowSeams seams()
    {
        return {.ask = [this](const QString& question) {
                    questions << question;
                    return answerYes;
                },
                .choose = [this](Pick pick) {
                    picks << pick;
                    return chosen;
                },
                .askName = [this](const QString&, const QString& proposed) {
                    proposedNames << proposed;
                    return typedName;
                },
                .showMessage = [this](const QString& text) { messages << text; }};
    }

    // The old window is destroyed before parts is replaced because it was built on parts->file and
    // parts->jobs. The new parts open whatever dbPath holds at this moment, which is how the
    // bundle test moves to a fresh database.
    void makeWindow()
    {
        window.reset();
        parts = std::make_unique<test::CollectionParts>(dbPath);
        window = std::make_unique<CollectionWindow>(parts->file, parts->jobs, seams());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Widgets are found by objectName. A missing name fails the test with that name in the
    // message, but the null pointer is still returned to the caller.
    template <typename T>
    T* child(const char* name) const
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void press(const char* name) const { child<QPushButton>(name)->click(); }
    QTableView* table() const { return child<QTableView>("voices"); }
    // Reads the window's model, so it counts only what the current search, filter and sort show;
    // the stored count comes from openCollection instead.
    int rows() const { return window->model()->rowCount(); }
    QString nameAt(int row) const { return window->model()->index(row, CollectionModel::Name).data().toString(); }
    void selectRow(int row) const { table()->selectRow(row); }

    // chosen is set first so the FilesToImport pick returns these files, and the spy exists before
    // the press so a fast finish is not missed.
    void importAndWait(const QStringList& files)
    {
        chosen = files;
        QSignalSpy finished(window.get(), &CollectionWindow::importFinished);
        press("importFiles");
        ASSERT_TRUE(finished.wait(60000));
    }

    // False by default, so any question the window asks is answered no unless a test sets it.
    bool answerYes = false;
    QStringList questions;
    QList<Pick> picks;
    QStringList chosen;
    // An empty optional stands for a cancelled name dialog; the add-from-panel test relies on that
    // to add nothing.
    std::optional<QString> typedName;
    QStringList proposedNames;
    QStringList messages;
    std::unique_ptr<test::CollectionParts> parts;
    std::unique_ptr<CollectionWindow> window;
};

TEST_F(CollectionWindowTest, ImportsFilesOffTheWindowThreadAndShowsTheirVoices)
{
    makeWindow();
    // bank.syx joins two dumps and broken.syx has one dump whose checksum is forced to 0, so both
    // files are counted but only the bank's two voices are stored, and the broken one is reported
    // through showMessage.
    importAndWait({writeFile(QStringLiteral("bank.syx"), test::joined({voiceDump(1, 1), voiceDump(2, 2)})),
                   writeFile(QStringLiteral("broken.syx"), test::withChecksum(voiceDump(1, 3), 0))});
    EXPECT_EQ(picks, QList<Pick>{Pick::FilesToImport});
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(nameAt(0), QStringLiteral("bank #1"));
    EXPECT_EQ(child<QLabel>("status")->text(), QStringLiteral("Stored 2 voices from 2 files."));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("message 1 (byte 0) is a broken voice dump, not stored")))
        << messages[0].toStdString();
    EXPECT_FALSE(child<QProgressBar>("progress")->isVisible());
}

TEST_F(CollectionWindowTest, DroppedFilesAreImported)
{
    makeWindow();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(writeFile(QStringLiteral("dropped.syx"), voiceDump(4, 1)))});
    QSignalSpy finished(window.get(), &CollectionWindow::importFinished);
    // The enter event must be accepted for the file URL; the drop is then sent directly and the
    // import is awaited like one started from the button.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_EQ(rows(), 1);
    // The stored name comes from the file's base name.
    EXPECT_EQ(nameAt(0), QStringLiteral("dropped"));
}

TEST_F(CollectionWindowTest, TheSearchFieldFiltersAsYouType)
{
    makeWindow();
    window->addVoice(voiceDump(1, 1), QStringLiteral("Soft Pad"), QStringLiteral("received"));
    window->addVoice(voiceDump(1, 2), QStringLiteral("Brass"), QStringLiteral("randomized"));
    QSignalSpy done(window->model(), &CollectionModel::searchDone);
    QTest::keyClicks(child<QLineEdit>("search"), QStringLiteral("pad"));
    EXPECT_EQ(rows(), 2) << "the search waits for typing to pause";
    // QTRY_COMPARE spins the event loop until the delayed search has run or its timeout passes.
    QTRY_COMPARE(rows(), 1);
    EXPECT_EQ(nameAt(0), QStringLiteral("Soft Pad"));
    EXPECT_EQ(done.size(), 1) << "three keystrokes, one search";
    child<QLineEdit>("search")->clear();
    // Clearing the field goes through the same delayed search, which brings both rows back.
    QTRY_COMPARE(rows(), 2);
}

// Opening reads no page it does not show; "Check Collection" reads them all,
// off the window's thread, and says so.
TEST_F(CollectionWindowTest, CheckCollectionReadsEveryPageAndSaysSo)
{
    makeWindow();
    window->addVoice(voiceDump(1, 1), QStringLiteral("Soft Pad"), QStringLiteral("received"));
    QSignalSpy checked(window.get(), &CollectionWindow::checkFinished);
    press("check");
    // Read straight after the press, before any event loop spin, while the check is still running
    // on its own thread.
    EXPECT_FALSE(child<QPushButton>("check")->isEnabled()) << "one check at a time";
    QTRY_COMPARE(checked.size(), 1);
    // The first argument of checkFinished is true when every page checked sound.
    EXPECT_TRUE(checked[0][0].toBool());
    EXPECT_EQ(child<QLabel>("status")->text(), QStringLiteral("Checked: every page of the collection is sound."));
    EXPECT_TRUE(child<QPushButton>("check")->isEnabled());
}

TEST_F(CollectionWindowTest, AVoiceIsRenamedInPlace)
{
    makeWindow();
    window->addVoice(voiceDump(1, 1), QStringLiteral("old name"), QStringLiteral("edited"));
    const QModelIndex name = window->model()->index(0, CollectionModel::Name);
    table()->setCurrentIndex(name);
    table()->edit(name);
    // The delegate's editor is a QLineEdit under the viewport; selectAll makes the typed text
    // replace the old name rather than append to it.
    auto* editor = table()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Glass Bells"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits after the editor has seen the key
    EXPECT_EQ(nameAt(0), QStringLiteral("Glass Bells"));
    // A separately opened collection is read, which proves the new name was stored and not only
    // shown.
    EXPECT_EQ(openCollection()->rows({}, 0, 10).front().name, QStringLiteral("Glass Bells"));
}

TEST_F(CollectionWindowTest, DeletingCanBeUndone)
{
    makeWindow();
    window->addVoice(voiceDump(1, 1), QStringLiteral("one"), QStringLiteral("edited"));
    window->addVoice(voiceDump(1, 2), QStringLiteral("two"), QStringLiteral("edited"));
    // Undo starts disabled because nothing has been changed yet.
    EXPECT_FALSE(child<QPushButton>("undo")->isEnabled());
    selectRow(0);
    press("delete");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(nameAt(0), QStringLiteral("two"));
    // The delete reaches the database, not just the view.
    EXPECT_EQ(openCollection()->count(), 1);
    press("undo");
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(openCollection()->count(), 2);
}

TEST_F(CollectionWindowTest, DuplicatesAreShownAndMerged)
{
    makeWindow();
    window->addVoice(voiceDump(2, 5), QStringLiteral("first"), QStringLiteral("received"));
    window->addVoice(voiceDump(2, 6), QStringLiteral("other"), QStringLiteral("received"));
    // The same voice moved to bank 4 counts as a duplicate of "first", so the duplicates-only view
    // holds those two and leaves "other" out.
    window->addVoice(test::inBank(voiceDump(2, 5), 4), QStringLiteral("copy"), QStringLiteral("received"));
    child<QCheckBox>("duplicatesOnly")->setChecked(true);
    ASSERT_EQ(rows(), 2);
    press("merge");
    EXPECT_EQ(rows(), 0);
    child<QCheckBox>("duplicatesOnly")->setChecked(false);
    // The merge keeps "first" and drops its copy; "other" is untouched, so two rows remain, and
    // Undo brings the copy back for three.
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(nameAt(0), QStringLiteral("first"));
    press("undo");
    EXPECT_EQ(rows(), 3);
}

TEST_F(CollectionWindowTest, ADoubleClickDecodesAndSendToBankRenumbers)
{
    makeWindow();
    window->addVoice(test::bankThreeVoice(), QStringLiteral("bells"), QStringLiteral("received"));
    QSignalSpy decoded(window.get(), &CollectionWindow::decodeRequested);
    const QRect cell = table()->visualRect(window->model()->index(0, CollectionModel::Bank));
    // The single click makes the row current before the double click decodes it.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_EQ(decoded.size(), 1);
    // The decode signal carries the stored bytes unchanged.
    EXPECT_EQ(decoded[0][0].toByteArray(), test::bankThreeVoice());

    QSignalSpy sent(window.get(), &CollectionWindow::sendToBankRequested);
    selectRow(0);
    child<QComboBox>("bank")->setCurrentIndex(0);
    press("sendToBank");
    ASSERT_EQ(sent.size(), 1);
    const QByteArray dump = sent[0][0].toByteArray();
    // Bank combo index 0 arrives as 1 in the signal's second argument, while byte 5 of the sent
    // dump is rewritten to 0.
    EXPECT_EQ(sent[0][1].toInt(), 1);
    EXPECT_EQ(dump[5], 0);
    EXPECT_EQ(dump[70], 0x68);  // two banks down: the checksum rises by two
}

TEST_F(CollectionWindowTest, AddFromPanelAsksForANameAndVoicesArriveFromTheEditor)
{
    makeWindow();
    QSignalSpy asked(window.get(), &CollectionWindow::addFromPanelRequested);
    typedName = QStringLiteral("  My Lead ");
    press("addFromPanel");
    ASSERT_EQ(asked.size(), 1);
    // The name typed with spaces around it reaches the signal trimmed.
    EXPECT_EQ(asked[0][0].toString(), QStringLiteral("My Lead"));

    EXPECT_TRUE(window->addVoice(voiceDump(1, 1), QStringLiteral("My Lead"), QStringLiteral("edited")));
    // A three-byte note message is not a voice dump, so addVoice refuses it.
    EXPECT_FALSE(window->addVoice(QByteArray::fromHex("903C40"), QStringLiteral("a note"), QStringLiteral("received")));
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(window->model()->index(0, CollectionModel::Origin).data().toString(), QStringLiteral("edited"));

    // Once a row went to the panel, its name is proposed for the panel's voice.
    const QRect cell = table()->visualRect(window->model()->index(0, CollectionModel::Bank));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    typedName.reset();
    press("addFromPanel");
    // The first ask proposed an empty name because no row had gone to the panel yet; after the
    // double click the decoded row's name is proposed.
    EXPECT_EQ(proposedNames, QStringList({QString(), QStringLiteral("My Lead")}));
    EXPECT_EQ(asked.size(), 1) << "cancelled: nothing added";
}

TEST_F(CollectionWindowTest, AForeignFileIsKeptAndAnEmptyCollectionStartsBesideItOnlyWhenAsked)
{
    const QByteArray notes("not a database at all\n");
    // A file that is not a database is placed where the collection is expected.
    writeFile(QStringLiteral("collection.sqlite"), notes);

    makeWindow();
    ASSERT_EQ(questions.size(), 1);
    // answerYes is still false, so the window declines to start a new collection and is left
    // without one.
    EXPECT_TRUE(questions[0].contains(QStringLiteral("is not a VELMORA collection")));
    EXPECT_FALSE(window->hasCollection());
    EXPECT_FALSE(child<QPushButton>("importFiles")->isEnabled());
    EXPECT_FALSE(window->addVoice(voiceDump(1, 1), QStringLiteral("x"), QStringLiteral("received")));
    window.reset();
    // Destroying the window must leave the foreign file's bytes unchanged.
    EXPECT_EQ(readFile(dbPath), notes);

    answerYes = true;
    makeWindow();
    ASSERT_TRUE(window->hasCollection());
    // With a yes, the new collection is made beside the foreign file under a numbered name, and
    // the foreign file is still left untouched.
    EXPECT_EQ(window->databasePath(), path(QStringLiteral("collection-1.sqlite")));
    EXPECT_TRUE(window->addVoice(voiceDump(1, 1), QStringLiteral("x"), QStringLiteral("received")));
    EXPECT_EQ(readFile(dbPath), notes);
}

TEST_F(CollectionWindowTest, ChosenVoicesAreExported)
{
    makeWindow();
    for (const int seed : {1, 2, 3, 4, 5})
        window->addVoice(voiceDump(2, seed), QString::number(seed), QStringLiteral("edited"));
    table()->selectAll();
    chosen = {path(QStringLiteral("set.syx"))};
    // Set so any question the export asks is answered yes.
    answerYes = true;
    press("exportFile");
    const QByteArray file = readFile(chosen.front());
    // Each exported dump is 72 bytes, and byte 5 of each one equals that voice's position in the
    // file: 0 for the first, 4 for the fifth.
    ASSERT_EQ(file.size(), 5 * 72);
    for (int voice = 0; voice < 5; ++voice)
        EXPECT_EQ(file[voice * 72 + 5], voice);

    // For single files the pick is the folder, and each voice is written under its own name, so
    // voice "3" lands in 3.syx with its bytes unchanged.
    chosen = {dir.path()};
    press("exportSingles");
    EXPECT_EQ(readFile(path(QStringLiteral("3.syx"))), voiceDump(2, 3));
}

// All sixteen commands stood in one row 1586 pixels wide: narrower, every caption was cut.
TEST_F(CollectionWindowTest, TheWindowFitsAScreenAThousandPixelsWide)
{
    makeWindow();
    EXPECT_LE(window->minimumSizeHint().width(), 1024);
    window->resize(1000, 600);
    // Lets the layout run after the resize so the button widths are final.
    QTest::qWait(0);
    for (const char* name : {"importFiles", "exportSingles", "merge", "moreLikePanel", "check"}) {
        QPushButton* button = child<QPushButton>(name);
        EXPECT_GE(button->width(), button->sizeHint().width()) << name << ": its caption is whole";
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Stars, ratings and hiding from the window, each one step of its Undo.
TEST_F(CollectionWindowTest, TheOwnersMarksAreGivenShownAndUndone)
{
    makeWindow();
    window->addVoice(voiceDump(1, 1), QStringLiteral("Flute"), VoiceOrigin::kEdited);
    window->addVoice(voiceDump(2, 2), QStringLiteral("Organ"), VoiceOrigin::kEdited);
    ASSERT_EQ(rows(), 2);
    // The Rating column's text holds the stars, the heart and the hidden mark.
    const auto marksAt = [this](int row) { return window->model()->index(row, CollectionModel::Rating).data().toString(); };

    selectRow(1);
    window->rateSelected(4);
    window->toggleFavourite();
    EXPECT_EQ(marksAt(1), QStringLiteral("\u2605\u2605\u2605\u2605 \u2665"));
    // Organ holds four stars and Flute none, so a descending sort puts Organ in row 0.
    window->model()->sort(CollectionModel::Rating, Qt::DescendingOrder);
    EXPECT_EQ(nameAt(0), QStringLiteral("Organ")) << "the best first";

    selectRow(1);  // Flute, now second
    press("hide");
    EXPECT_EQ(rows(), 1) << "a hidden voice leaves the list";
    child<QCheckBox>("showHidden")->setChecked(true);
    EXPECT_EQ(rows(), 2);
    // Once shown, the hidden voice's marks read "hidden".
    EXPECT_EQ(marksAt(1), QStringLiteral("hidden"));
    child<QCheckBox>("showHidden")->setChecked(false);

    // The first Undo reverses the last step, the hide.
    QTest::keySequence(window.get(), QKeySequence::Undo);
    EXPECT_EQ(rows(), 2) << "Undo shows it again";
    QTest::keySequence(window.get(), QKeySequence::Undo);
    QTest::keySequence(window.get(), QKeySequence::Undo);
    // Sorting by time added puts Organ back in row 1, so the check reads the voice whose rating
    // and star were undone.
    window->model()->sort(CollectionModel::Added, Qt::AscendingOrder);
    EXPECT_EQ(marksAt(1), QString()) << "the star and the rating undone, last first";
}

// A grown voice's parents and children, walked to from a window of their own.
TEST_F(CollectionWindowTest, AVoicesParentsAndChildrenAreListedAndWalkedTo)
{
    makeWindow();
    window->addVoice(voiceDump(1, 1), QStringLiteral("Bell"), VoiceOrigin::kEdited);
    {
        // A second handle on the same file adds a voice with a provenance and parents; the scope
        // closes it before the model reloads.
        VoiceCollection collection(dbPath);
        ASSERT_EQ(collection.open(), std::nullopt);
        collection.add({voiceDump(1, 2), QStringLiteral("Bell Child"), {VoiceOrigin::kEdited}, {}, QStringLiteral("breeder crossed"),
                        {{.id = 1, .name = QStringLiteral("Bell")}, {.name = QStringLiteral("Child 2 of generation 1")}}});
    }
    window->model()->reload();
    ASSERT_EQ(rows(), 2);
    selectRow(1);
    window->showFamily();
    QListWidget* family = window->familyList();
    ASSERT_EQ(family->count(), 3);
    EXPECT_EQ(family->item(0)->text(), QStringLiteral("Made by breeder crossed"));
    EXPECT_EQ(family->item(1)->text(), QStringLiteral("Parent: #1 Bell"));
    EXPECT_EQ(family->item(2)->text(), QStringLiteral("Parent: Child 2 of generation 1"));

    // Walking to voice 1 narrows the list to it and refills the family list with its own
    // relations, here its one child.
    window->walkTo(1);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(nameAt(0), QStringLiteral("Bell"));
    ASSERT_EQ(family->count(), 1) << "the family of the voice walked to";
    EXPECT_EQ(family->item(0)->text(), QStringLiteral("Child: #2 Bell Child"));
}

// The whole collection to a bundle and into another collection, from the window, off its thread.
TEST_F(CollectionWindowTest, ABundleIsWrittenAndReadFromTheWindow)
{
    makeWindow();
    window->addVoice(voiceDump(1, 1), QStringLiteral("Flute"), VoiceOrigin::kEdited);
    selectRow(0);
    // The rating is set so the bundle round trip can be seen to carry it.
    window->rateSelected(3);
    chosen = {path(QStringLiteral("all.velmora-bundle"))};
    QSignalSpy done(window.get(), &CollectionWindow::bundleFinished);
    press("exportBundle");
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(done.takeFirst().front().toString(), QStringLiteral("Wrote 1 voices, 0 parents and 0 sets to all.velmora-bundle."));

    // The window and its parts are dropped before dbPath changes, so makeWindow opens an empty
    // database.
    window.reset();
    parts.reset();
    dbPath = path(QStringLiteral("empty.sqlite"));
    makeWindow();
    ASSERT_EQ(rows(), 0);
    QSignalSpy read(window.get(), &CollectionWindow::bundleFinished);
    // chosen still holds the bundle path, so the import picks the file just written.
    press("importBundle");
    ASSERT_TRUE(read.wait(10000));
    EXPECT_EQ(read.takeFirst().front().toString(), QStringLiteral("Stored 1 of 1 voices; 0 parents, 0 sets."));
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(nameAt(0), QStringLiteral("Flute"));
    EXPECT_EQ(window->model()->index(0, CollectionModel::Rating).data().toString(), QStringLiteral("\u2605\u2605\u2605"));

    // Import Files... (and a drop) takes a bundle too, alone.
    window.reset();
    parts.reset();
    dbPath = path(QStringLiteral("third.sqlite"));
    makeWindow();
    window->importPaths({chosen.front(), path(QStringLiteral("more.syx"))});
    // A bundle mixed with another file is refused, and only the status says why.
    EXPECT_EQ(child<QLabel>("status")->text(), QStringLiteral("A bundle is imported on its own: choose or drop it alone"));
    QSignalSpy imported(window.get(), &CollectionWindow::bundleFinished);
    // chosen still names the bundle alone, so Import Files reads it as a bundle and reports
    // through bundleFinished.
    press("importFiles");
    ASSERT_TRUE(imported.wait(10000));
    EXPECT_EQ(imported.takeFirst().front().toString(), QStringLiteral("Stored 1 of 1 voices; 0 parents, 0 sets."));
    EXPECT_EQ(rows(), 1);
}

}  // namespace
}  // namespace velmora
