/*
 * Exercises the main window's .syx file handling: saving the selected entry; opening single
 * voices, banks of voices and dropped files; and refusing what cannot be read or stored. The
 * fixture answers each file dialog from answers in order and cancels once the queue is empty. It
 * records every dialog request and every message, so a test can tell whether a dialog was asked
 * for at all. Files live in a temporary directory owned by the fixture. refusalsDuring presses OK
 * on error notices while an action runs, and FileSizeLimit makes writes fail as on a full disk.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "library/hex_text.h"
#include "list_view_driver.h"
#include "settle.h"
#include "ui/notices.h"
#include "ui/main_window.h"
#include "worked_example.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Gives HexTextToBytes output as a QByteArray, for comparing with file contents.
QByteArray bytesOf(const std::string& text)
{
    const std::vector<std::uint8_t> bytes = HexTextToBytes(text);
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// The file dialog is answered from `answers`, in order; with none left the user cancels.
class SyxFilesTest : public testing::Test {
protected:
    WindowSeams seams()
    {
        // Records the request and runs whileAsking before answering, so a test can act while the
        // dialog is being asked for.
        return {.chooseFile = [this](const FileDialogRequest& request) -> std::optional<QString> {
                    requests.push_back(request);
                    if (whileAsking)
                        whileAsking();
                    // With no answer left, nullopt is returned, which the window receives when the
                    // user cancels.
                    if (answers.empty())
                        return std::nullopt;
                    // Answers are taken front first, so each later dialog gets the next one.
                    const std::optional<QString> answer = answers.front();
                    answers.erase(answers.begin());
                    return answer;
                },
                .showMessage = [this](const QString& text) { messages.push_back(text); },
                .noticeAutoClose = 50ms};
    }

    QString status() const { return form.findChild<QLabel*>(QStringLiteral("LblInQueue"))->text(); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    void writeFile(const QString& file, const QByteArray& bytes) const
    {
        QFile out(file);
        // An ASSERT in a void helper returns from the helper only; the test itself goes on.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QByteArray readFile(const QString& file) const
    {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        return in.readAll();
    }

    int addEntry(const std::string& text) { return *form.appendEntry(QStringLiteral("entry"), text); }
    void press(const char* name) const { form.findChild<QPushButton*>(QString::fromLatin1(name))->click(); }

    // The answer is queued before the press, so the dialog the press opens receives it; command4
    // saves and Command5 opens.
    void save(const QString& file)
    {
        answers.push_back(file);
        press("command4");
    }
    void open(const QString& file)
    {
        answers.push_back(file);
        press("Command5");
    }

    // Runs `action` while pressing "OK" on every ErrDialog that shows; tells the caller texts seen.
    QStringList refusalsDuring(const std::function<void()>& action)
    {
        QStringList places;
        // The timer fires only while events are processed, so it answers notices shown while
        // action() runs, every 5 ms.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* notice = form.findChild<Notice*>(QStringLiteral("ErrDialog"));
            if (notice && notice->isVisible()) {
                // Label3 of the notice holds the text recorded for each refusal.
                places << notice->findChild<QLabel*>(QStringLiteral("Label3"))->text();
                notice->okButton()->click();
            }
        });
        answer.start(5);
        action();
        // The timer is destroyed on return, so no later notice is answered.
        return places;
    }

    QTemporaryDir dir;
    std::vector<std::optional<QString>> answers;
    std::vector<FileDialogRequest> requests;
    std::function<void()> whileAsking;
    QStringList messages;
    // Declared after every member its seams capture, so those exist before the window is built.
    mutable MainWindow form{seams()};
    ListViewDriver list{form};
};

TEST_F(SyxFilesTest, SaveWritesTheCurrentEntryUpToItsFirstF7)
{
    // Each case gives a file name, the entry text, any file already there and the bytes expected.
    // Saving stops at the first F7, so the second message of two.syx is left out, and a trailing
    // blank writes nothing.
    const struct {
        const char* name;
        std::string text;
        QByteArray existing;
        std::string expected;
    } cases[] = {
        {"voice.syx", kWorkedExampleText, {}, kWorkedExampleText},
        {"two.syx", "F0 1 F7 F0 2 F7", {}, "F0 1 F7"},
        {"trailing.syx", "F0 7 10 F7 ", {}, "F0 7 10 F7"},
        {"shorter.syx", "F0 1 F7", QByteArray(500, '\x55'), "F0 1 F7"},  // the old, longer file is cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.existing.isEmpty())
            writeFile(path(c.name), c.existing);
        form.selectEntry(addEntry(c.text));
        save(path(c.name));
        EXPECT_EQ(readFile(path(c.name)), bytesOf(c.expected));
    }
    // Only the last request is checked; every case made one of the same kind.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().action, FileDialogRequest::Save);
    EXPECT_EQ(requests.back().title, "Save Selected Sysex Message");
    EXPECT_EQ(status(), " Sysex Data Saved!");
    // No case shows a message; overwriting an existing file asks nothing further.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SyxFilesTest, NothingToSaveIsSaidAndNoFileAskedForOrWritten)
{
    const struct {
        const char* what;
        std::optional<std::string> entry;  // none: no entry is selected
        QString status;
    } cases[] = {
        {"no entry selected", std::nullopt, " Nothing saved: no entry chosen"},
        {"an empty entry", "", " Nothing saved: entry is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form.selectEntry(c.entry ? addEntry(*c.entry) : -1);
        // The answer is queued but never taken, since no dialog opens.
        save(path("nothing.syx"));
        EXPECT_EQ(status(), c.status);
        EXPECT_TRUE(requests.empty());
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
        // The unused answer is dropped so it cannot reach the next case.
        answers.clear();
    }
}

TEST_F(SyxFilesTest, ANameWithoutAnExtensionIsSavedAsSyx)
{
    form.selectEntry(addEntry(kWorkedExampleText));
    save(path("voice"));
    // .syx is added to a name without an extension, and nothing is made under the bare name.
    EXPECT_EQ(readFile(path("voice.syx")), bytesOf(kWorkedExampleText));
    EXPECT_FALSE(QFile::exists(path("voice")));
}

// A full disk, as a limit on the size of files this process writes.
class FileSizeLimit {
public:
    // Lowers the soft RLIMIT_FSIZE to bytes and keeps the hard limit; the old limits and SIGXFSZ
    // handler are kept for the destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        const rlimit limited{bytes, before_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit is restored before the handler, so the signal stays ignored for the whole time the
    // limit is low.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit before_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(SyxFilesTest, ASaveThatCannotBeWrittenWholeLeavesTheOldFileAndSaysWhy)
{
    const QByteArray old(50, '\x55');
    writeFile(path("voice.syx"), old);
    form.selectEntry(addEntry(kWorkedExampleText));  // 72 bytes: more than the disk takes
    {
        // The limit lives only for the save, so the reads after it are not limited.
        const FileSizeLimit fullDisk(40);
        save(path("voice.syx"));
    }
    EXPECT_EQ(readFile(path("voice.syx")), old);
    // Hidden files are listed too, so any file left beside voice.syx would fail this.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"voice.syx"});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(path("voice.syx"))) << messages.front().toStdString();
    // "File too large" is the system's text for a write past the file size limit.
    EXPECT_TRUE(messages.front().contains(QStringLiteral("File too large"))) << messages.front().toStdString();
    EXPECT_EQ(status(), " Save failed");
}

TEST_F(SyxFilesTest, CancelledSaveWritesNothingAndAFailedSaveSaysWhy)
{
    form.selectEntry(addEntry(kWorkedExampleText));
    press("command4");  // no answer: the user cancels
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(messages.isEmpty());

    const QString folder = path("folder.syx");
    // A directory named like a .syx file cannot be opened for writing, so the save fails.
    ASSERT_TRUE(QDir().mkdir(folder));
    save(folder);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(folder)) << messages.front().toStdString();
}

TEST_F(SyxFilesTest, OpeningASavedVoiceAddsItAndShowsIt)
{
    form.selectEntry(addEntry(kWorkedExampleText));
    save(path("voice.syx"));
    // Command7 empties the library: afterwards one added entry and the opened file make two.
    press("Command7");

    addEntry("F0 1 F7");
    open(path("voice.syx"));

    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(form.library().text(1), kWorkedExampleText);
    // An opened file is labelled with its path and the length of its hex text.
    EXPECT_EQ(list.line(1), path("voice.syx") + " Len =" + QString::number(kWorkedExampleText.size()));
    // The opened entry is selected and decoded into the editor, as HScroll23 shows.
    EXPECT_EQ(form.selectedEntry(), 1);
    EXPECT_EQ(form.findChild<QScrollBar*>(QStringLiteral("HScroll23"))->value(), 100);
    EXPECT_EQ(requests.back().action, FileDialogRequest::Open);
    EXPECT_EQ(requests.back().title, "Load System Exclusive File");
}

TEST_F(SyxFilesTest, AnEmptyFileGivesAnEmptyEntry)
{
    writeFile(path("empty.syx"), {});
    open(path("empty.syx"));
    ASSERT_EQ(list.count(), 1);
    // An empty file still adds an entry, with empty text and length 0.
    EXPECT_EQ(form.library().text(0), "");
    EXPECT_TRUE(list.line(0).endsWith(" Len =0"));
}

TEST_F(SyxFilesTest, TextOfExactly200CharactersIsTakenButRefusedAtTheClick)
{
    writeFile(path("long.syx"), QByteArray(67, '\x40'));  // 67 two-digit bytes: 200 characters
    // 67 pairs of digits and 66 blanks between them make the 200 characters. Open takes that
    // length, but selecting the entry after the open refuses it with the listSysEx click text.
    const QStringList refusals = refusalsDuring([&] { open(path("long.syx")); });
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(form.library().text(0).size(), 200u);
    EXPECT_EQ(refusals, QStringList{" from listSysEx click "});
}

TEST_F(SyxFilesTest, FilesTooLongForTheLibraryAreRefusedAndLeaveItAsItWas)
{
    // Too long for one entry and no voice dump in it.
    writeFile(path("notes.syx"), QByteArray("\xF0\x41\x10") + QByteArray(120, '\x20') + QByteArray("\xF7"));
    QFile huge(path("huge.syx"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The file is 1 GiB but sparse, so it must be refused by its size alone.
    ASSERT_TRUE(huge.resize(qint64{1} << 30));  // sparse: nothing of it needs reading
    huge.close();

    form.selectEntry(addEntry(kWorkedExampleText));
    for (const char* name : {"notes.syx", "huge.syx"}) {
        SCOPED_TRACE(name);
        const QStringList refusals = refusalsDuring([&] { open(path(name)); });
        EXPECT_EQ(refusals, QStringList{"from OPEN"});
        // Each refusal leaves the single entry, nothing at row 1 and the selection on row 0.
        EXPECT_EQ(list.count(), 1);
        EXPECT_EQ(form.library().count(), 1);
        EXPECT_EQ(form.library().text(1), "");
        EXPECT_EQ(form.selectedEntry(), 0);
    }
}

// The worked example with data nibble `nibble` set to `value`, and the checksum that goes with it.
QByteArray variedVoice(int nibble, int value)
{
    // Data starts at byte 6, so nibble 0 is byte 6.
    QByteArray dump = bytesOf(kWorkedExampleText);
    dump[6 + nibble] = static_cast<char>(value);
    int sum = 0;
    // The sum runs over bytes 4 to 68, and byte 70 gets the value that clears the low seven bits
    // of sum plus it. A sum of 300 has low bits 44, so 84 is stored, and 300 + 84 = 384 is a
    // multiple of 128.
    for (int byte = 4; byte < 69; ++byte)
        sum += static_cast<unsigned char>(dump[byte]);
    dump[70] = static_cast<char>((128 - (sum & 127)) & 127);
    return dump;
}

// A bank file of 34 voices was refused ("Not a PSS sound bank message"): it
// gives an entry for each voice, in order, other messages skipped and counted.
TEST_F(SyxFilesTest, AFileOfManyVoicesGivesAnEntryForEachVoice)
{
    QByteArray bank;
    QList<QByteArray> voices;
    for (int voice = 0; voice < 34; ++voice) {
        // voice % 60 and voice % 16 keep the changed index and value in range while making
        // neighbouring voices differ.
        voices << variedVoice(voice % 60, voice % 16);
        bank += voices.back();
        // Another maker's message after voice 10 and the trailing note are the 2 skipped.
        if (voice == 10)
            bank += QByteArray("\xF0\x41\x10\x42\xF7", 5);  // another maker's message
    }
    bank += QByteArray("\x90\x3C\x40", 3);  // a note
    writeFile(path("bank.syx"), bank);
    addEntry("F0 1 F7");
    open(path("bank.syx"));

    // 34 voices after one existing entry give 35 entries; voice n lands on row n + 1, labelled
    // #n+1.
    ASSERT_EQ(list.count(), 35);
    for (int voice = 0; voice < 34; ++voice) {
        SCOPED_TRACE(voice);
        const std::vector<std::uint8_t> bytes = HexTextToBytes(form.library().text(voice + 1));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                  voices[voice]);
        EXPECT_TRUE(list.line(voice + 1).startsWith(path("bank.syx") + QStringLiteral(" #%1 Len =").arg(voice + 1)));
    }
    EXPECT_EQ(form.selectedEntry(), 1) << "the first voice opened is shown";
    EXPECT_EQ(status(), " 34 voices opened, 2 other skipped");
    EXPECT_TRUE(messages.isEmpty());
}

// Files dropped on the window open as Open SysEx opens them, each in turn.
TEST_F(SyxFilesTest, FilesDroppedOnTheWindowOpenAsEntries)
{
    writeFile(path("one.syx"), bytesOf(kWorkedExampleText));
    writeFile(path("two.syx"), variedVoice(3, 9) + variedVoice(4, 1));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path("one.syx")), QUrl::fromLocalFile(path("two.syx"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    // The drag must be accepted on entry, or a real drop would never reach the window.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the drop at once, so the entries exist when it returns.
    QApplication::sendEvent(&form, &drop);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(form.library().text(0), kWorkedExampleText);
    // two.syx holds two voices, and the second of them gives row 2, labelled #2.
    EXPECT_EQ(list.line(2), path("two.syx") + " #2 Len =" + QString::number(form.library().text(2).size()));
}

// Opening a pipe or a device once froze the window or ate memory.
TEST_F(SyxFilesTest, PipesDevicesAndFoldersAreRefusedAtOnce)
{
    const QString fifo = path("pipe.syx");
    // A named pipe with no writer blocks a plain open for reading until one appears.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // A pipe, an endless device and a directory must each give exactly one message naming the
    // path, and no entry.
    for (const QString& name : {fifo, QStringLiteral("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(name.toStdString());
        messages.clear();
        open(name);
        EXPECT_EQ(list.count(), 0);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().contains(name)) << messages.front().toStdString();
    }
}

TEST_F(SyxFilesTest, CancelledOrUnreadableOpenAddsNothing)
{
    press("Command5");  // cancelled
    open(path("missing.syx"));
    EXPECT_EQ(list.count(), 0);
    // The cancel shows nothing; only the missing file gives a message, and that message names it.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(path("missing.syx")));
}

TEST_F(SyxFilesTest, AFullLibrarySaysSoWithoutAskingForAFile)
{
    // 201 entries fill the library, the same count the receive test reached.
    for (int i = 0; i < 201; ++i)
        addEntry("F0 F7");
    open(path("anything.syx"));
    // The library is checked before any dialog, so the queued answer is never asked for.
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(list.count(), 201);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("full")));
}

// The notice that closes by itself opens no dialog; the user's "OK" leads on to one.
TEST_F(SyxFilesTest, TheNoBankNoticeLeadsToTheOpenDialogOnlyWhenTheUserSaysOk)
{
    writeFile(path("voice.syx"), bytesOf(kWorkedExampleText));
    answers.push_back(path("voice.syx"));

    press("Command1");  // no entry is selected: the notice shows without blocking
    Notice& notice = form.errRandom();
    // The notice closes by itself after noticeAutoClose; settle() lets any late step run before
    // checking that no dialog was asked for.
    QTRY_VERIFY_WITH_TIMEOUT(!notice.isVisible(), 5000);
    settle();
    EXPECT_TRUE(requests.empty());

    press("Command1");
    // The second press finds the notice showing, and its OK opens the dialog, which takes the
    // queued answer.
    ASSERT_TRUE(notice.isVisible());
    notice.okButton()->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().action, FileDialogRequest::Open);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(form.library().text(0), kWorkedExampleText);
}

TEST_F(SyxFilesTest, OpenNeverRunsInsideItself)
{
    whileAsking = [this] { press("Command5"); };  // as a notice's tick would while the dialog is open
    press("Command5");
    // A single request shows that the nested press opened no second dialog.
    EXPECT_EQ(requests.size(), 1u);
}

}  // namespace
}  // namespace velmora
