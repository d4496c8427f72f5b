// The real editor on a display of its own (Xvfb) beside the JACK server of
// scripts/with-jack, clicked through with xdotool as a user would: start-up,
// a voice received from a peer, decoded, and sent back with "Send from Editor".
// Clicks land at the controls' places, in pixels from each window's corner
// (15 twips to the pixel). Set VELMORA_SCREENSHOT to a file name to keep a
// screenshot of the screen once the voice is decoded.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <iostream>
#include <optional>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "jack_peer.h"
#include "packed_voice.h"

namespace velmora {
namespace {

using midi::Bytes;
using midi::JackPeer;

constexpr int kPatience = 20000;  // ms; the editor runs under the sanitizers

struct Point {
    int x, y;
};

struct Area {
    int x, y, width, height;
};

// The windows, by size, and where their controls are.
const QString kAboutWindow = QStringLiteral("252x263");
const QString kSetupWindow = QStringLiteral("416x152");  // the devices, and the strip of options under them
const QString kMainWindow = QStringLiteral("792x551");
constexpr Point kAboutOk{196, 240};          // "OK" at 2400,3420 (1095 x 375)
constexpr Point kSetupInputList{87, 36};     // "ComboMidiIn" at 180,390 (2265 x 315)
constexpr Point kSetupOk{371, 18};           // "Ok" at 5070,90 (1005 x 375)
constexpr Point kReceiveSysex{508, 226};     // at 7020,3150 (1215 x 495)
constexpr Point kSendFromEditor{564, 112};   // at 7920,1440 (1095 x 495)
constexpr Point kFirstEntry{470, 296};       // the list at 6480,4320 (5145 x 2955)
constexpr Area kFirstEntryRow{436, 290, 300, 12};
constexpr Point kExit{744, 513};             // "E X I T" at 10620,7470 (1095 x 465)

// Runs a program to its end and gives what it wrote; nothing when it failed.
std::optional<QByteArray> outputOf(const QString& program, const QStringList& arguments,
                                   const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(kPatience) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// The pixels of a binary PPM, without its header; empty for anything else.
QByteArray ppmPixels(const QByteArray& image)
{
    QList<QByteArray> fields;
    qsizetype at = 0;
    while (fields.size() < 4 && at < image.size()) {
        while (at < image.size() && QChar::isSpace(image[at]))
            ++at;
        const qsizetype start = at;
        while (at < image.size() && !QChar::isSpace(image[at]))
            ++at;
        fields << image.mid(start, at - start);
    }
    if (fields.size() < 4 || fields[0] != "P6")
        return {};
    return image.mid(at + 1);
}

// Whether an area shows nothing but one colour: no text drawn there yet.
bool plain(const QByteArray& pixels)
{
    for (qsizetype i = 3; i + 2 < pixels.size(); i += 3)
        if (pixels.mid(i, 3) != pixels.first(3))
            return false;
    return true;
}

// Xvfb and the editor end with the test program, however it ends.
void endWithTheTest(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

class EditorOverJackTest : public testing::Test {
protected:
    void SetUp() override
    {
        endWithTheTest(display);
        endWithTheTest(editor);
        SKIP_WITHOUT_JACK_SERVER();
        for (const char* tool : {"Xvfb", "xdotool", "import", "jack_lsp"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) << tool << " is missing";
        ASSERT_TRUE(QFileInfo(QStringLiteral(VELMORA_EDITOR)).isExecutable()) << VELMORA_EDITOR;
        startDisplay();
    }

    void TearDown() override
    {
        for (QProcess* process : {&editor, &display}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(kPatience)) {
                process->kill();
                process->waitForFinished(kPatience);
            }
        }
        if (HasFailure())
            std::cerr << "--- the editor said:\n" << editor.readAll().toStdString();
    }

    // Xvfb on a display number no one uses; a number taken meanwhile makes it end, and the next is tried.
    void startDisplay()
    {
        for (int number = 91; number < 200; ++number) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            display.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), "-screen", "0", "1600x1200x24",
                                                   "-nolisten", "tcp", "-noreset"});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            // -noreset: the server would start over when its last client (the
            // probe below) leaves, and refuse connections meanwhile.
            // The display counts once it is this server's (its lock names our
            // process: a server of an earlier test may still be going away on
            // the same number) and a client gets an answer from it.
            QProcessEnvironment there = onDisplay;
            there.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(number));
            const auto ours = [&] {
                QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
                return lock.open(QIODevice::ReadOnly) &&
                       lock.readAll().trimmed() == QByteArray::number(display.processId());
            };
            const auto answers = [&] {
                return QFileInfo::exists(socket) && ours() &&
                       outputOf(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, there).has_value();
            };
            if (display.waitForStarted(kPatience) &&
                QTest::qWaitFor([&] { return display.state() != QProcess::Running || answers(); }, kPatience) &&
                display.state() == QProcess::Running) {
                onDisplay = there;
                return;
            }
            display.kill();
            display.waitForFinished(kPatience);
        }
        FAIL() << "no Xvfb display would start";
    }

    void startEditor()
    {
        QProcessEnvironment environment = onDisplay;
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" VELMORA_LSAN_SUPPRESSIONS));
        editor.setProcessEnvironment(environment);
        editor.setProcessChannelMode(QProcess::MergedChannels);
        editor.start(QStringLiteral(VELMORA_EDITOR), {});
        ASSERT_TRUE(editor.waitForStarted(kPatience));
    }

    std::optional<QByteArray> xdotool(const QStringList& arguments)
    {
        return outputOf(QStringLiteral("xdotool"), arguments, onDisplay);
    }

    // The visible window of the editor that is `size` pixels, waited for; empty if none comes.
    QString windowOfSize(const QString& size)
    {
        QString found;
        (void)QTest::qWaitFor([&] {
            if (editor.state() != QProcess::Running)
                return true;
            const QByteArray windows =
                xdotool({"search", "--onlyvisible", "--pid", QString::number(editor.processId())}).value_or("");
            for (const QByteArray& window : windows.split('\n')) {
                if (!window.isEmpty() && xdotool({"getwindowgeometry", QString::fromLatin1(window)})
                                             .value_or("")
                                             .contains("Geometry: " + size.toLatin1())) {
                    found = QString::fromLatin1(window);
                    return true;
                }
            }
            return false;
        }, kPatience);
        return found;
    }

    void click(const QString& window, Point at)
    {
        ASSERT_TRUE(xdotool({"mousemove", "--window", window, QString::number(at.x), QString::number(at.y), "click",
                             "1"}));
    }

    // The pixels of an area of a window as the screen shows them now.
    QByteArray pixelsOf(const QString& window, Area area)
    {
        const QString crop = QStringLiteral("%1x%2+%3+%4").arg(area.width).arg(area.height).arg(area.x).arg(area.y);
        return ppmPixels(
            outputOf(QStringLiteral("import"), {"-window", window, "-crop", crop, "+repage", "ppm:-"}, onDisplay)
                .value_or(""));
    }

    // Whether a port of that full JACK name is connected to a port of the editor's.
    static bool connectedToEditor(const std::string& port)
    {
        const QByteArray listing =
            outputOf(QStringLiteral("jack_lsp"), {"-c"}, QProcessEnvironment::systemEnvironment()).value_or("");
        bool under = false;
        for (const QByteArray& line : listing.split('\n')) {
            if (!line.startsWith(' '))
                under = line == QByteArray::fromStdString(port);
            else if (under && line.trimmed().startsWith("VELMORA"))
                return true;
        }
        return false;
    }

    QProcess display;
    QProcess editor;
    QProcessEnvironment onDisplay = QProcessEnvironment::systemEnvironment();
};

TEST_F(EditorOverJackTest, AReceivedVoiceDecodedAndSentFromTheEditorComesBackByteForByte)
{
    const QString name = QStringLiteral("e2e-%1").arg(QCoreApplication::applicationPid());
    // Another program's port listed first, so that the setup has a choice to make.
    const JackPeer decoy((name + "-decoy").toStdString());
    JackPeer peer((name + "-peer").toStdString());
    const Bytes voice = packedVoice(4).dump;

    ASSERT_NO_FATAL_FAILURE(startEditor());
    const QString about = windowOfSize(kAboutWindow);
    ASSERT_FALSE(about.isEmpty()) << "no About window";
    click(about, kAboutOk);

    // The peer's output chosen in the input list: typed into the open list, then Return.
    const QString setup = windowOfSize(kSetupWindow);
    ASSERT_FALSE(setup.isEmpty()) << "no setup window";
    click(setup, kSetupInputList);
    ASSERT_TRUE(xdotool({"type", "--delay", "20", QString::fromStdString(peer.outputName())}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    click(setup, kSetupOk);
    const QString main = windowOfSize(kMainWindow);
    ASSERT_FALSE(main.isEmpty()) << "no main window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectedToEditor(peer.outputPort()); }, kPatience))
        << "the editor's input is not on " << peer.outputPort();
    EXPECT_FALSE(connectedToEditor(decoy.outputPort()));
    // A synthesizer connecting to the editor's virtual output.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        try {
            peer.listenTo("VELMORA:VELMORA");
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }, kPatience)) << "no VELMORA:VELMORA on the JACK server";

    // Sent until it shows as an entry: one sent before the click took effect is dropped.
    click(main, kReceiveSysex);
    QElapsedTimer sinceSend;
    const bool listed = QTest::qWaitFor([&] {
        if (!sinceSend.isValid() || sinceSend.elapsed() > 500) {
            peer.send(voice);
            sinceSend.start();
        }
        const QByteArray row = pixelsOf(main, kFirstEntryRow);
        return !row.isEmpty() && !plain(row);
    }, kPatience);
    ASSERT_TRUE(listed) << "no entry came up in the list";

    // A click on the entry decodes it; the row shows the click once it is handled.
    const QByteArray unselected = pixelsOf(main, kFirstEntryRow);
    click(main, kFirstEntry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixelsOf(main, kFirstEntryRow) != unselected; }, kPatience));
    if (const QString shot = qEnvironmentVariable("VELMORA_SCREENSHOT"); !shot.isEmpty())
        outputOf(QStringLiteral("import"), {"-window", "root", shot}, onDisplay);

    click(main, kSendFromEditor);
    EXPECT_EQ(peer.receivedSoon(2), (std::vector<Bytes>{voice, {0xC0, 100 + 3}}));

    click(main, kExit);
    ASSERT_TRUE(editor.waitForFinished(kPatience)) << "the editor is still running after E X I T";
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0);
}

}  // namespace
}  // namespace velmora
