// Sending a wave file into a call from the telephone window: dropped on the window or chosen
// in the open dialog, against the simulated network, which records what the party hears.
// The drop is simulated with Qt's drag events, as the drag loop sends them.
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>

#include "tests/app/main_window_fixture.h"
#include "tests/app/options/options_fixture.h"
#include "tests/daemon/wave_samples.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

class SendFileTest : public MainWindowTest {
  protected:
    // The virtual sound card, whose microphone is silent: all the party hears besides
    // silence comes from the file.
    SendFileTest() {
        environment.set("KORVANE_SOUND", "virtual");
        environment.unset("KORVANE_SOUND_SOURCE");
    }

    // A tone of `seconds` as a wave file in the test's folder: 1 kHz, its phase shifted so
    // that no sample is silence.
    std::filesystem::path toneFile(const std::string& name, double seconds = 0.5) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(8000 * seconds));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * (i + 0.5) / 8));
        }
        const std::filesystem::path path = files.path() / name;
        std::ofstream(path, std::ios::binary) << waveFile(samples);
        return path;
    }
    std::filesystem::path textFile(const std::string& name, const std::string& text) {
        const std::filesystem::path path = files.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::unique_ptr<QMimeData> dragged(const std::vector<std::filesystem::path>& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& p : paths) {
            urls << QUrl::fromLocalFile(QString::fromStdString(p.string()));
        }
        data->setUrls(urls);
        return data;
    }
    // Drags the files over the window and, when the last move was accepted, drops them: the
    // drop's action, IgnoreAction when the window refused.
    Qt::DropAction drop(const std::vector<std::filesystem::path>& paths) {
        const auto data = dragged(paths);
        const QPoint at(40, 40);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at, offered, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, offered, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        if (!enter.isAccepted() || !move.isAccepted() || move.dropAction() == Qt::IgnoreAction) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(window, &leave);
            return Qt::IgnoreAction;
        }
        QDropEvent dropped(QPointF(at), offered, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &dropped);
        return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
    }
    // The bytes the simulator's parties heard, as it recorded them ("call-ID.al").
    std::string heard() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(sim.folder())) {
            if (entry.path().extension() != ".al") {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
    // How many bytes differ from the most frequent one: the sound card sends silence, one
    // value, so everything else came from the file.
    std::size_t soundHeard() const {
        const std::string bytes = heard();
        std::array<std::size_t, 256> counts{};
        for (char c : bytes) {
            ++counts[static_cast<unsigned char>(c)];
        }
        return bytes.size() - *std::max_element(counts.begin(), counts.end());
    }
    bool sending() const { return daemon->Engine().IsSendingFile(window->GetActiveLineEntry()); }
    QAction* item(const char* name) const { return window->findChild<QAction*>(name); }

    testing::ScopedEnvironment environment;
    testing::TempFolder files;
    QStringList messages;
};

TEST_F(SendFileTest, AWaveFileDroppedOnTheWindowIsSentIntoTheCall) {
    start();
    window->SetConnectionView(1);
    window->ShowSendError = [&](const QString& text) { messages << text; };
    const auto tone = toneFile("tone.wav", 1.0);
    // No call: nothing can be sent, the drag shows no effect.
    EXPECT_EQ(drop({tone}), Qt::IgnoreAction);
    dialAndWait("100");
    ASSERT_TRUE(window->CanSendFile);
    EXPECT_TRUE(item("miSendMessage")->isEnabled());
    EXPECT_EQ(drop({tone}), Qt::CopyAction);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    // While it runs its progress takes the state line's place, with the cancel button.
    ASSERT_TRUE(pump([&] { return window->ProgressGaugeCon1->isVisibleTo(window); }));
    EXPECT_TRUE(window->BtnCancelSendFile->isVisibleTo(window));
    EXPECT_TRUE(window->LabelProgressCon1->isVisibleTo(window));
    EXPECT_FALSE(window->PanelState->isVisibleTo(window));
    EXPECT_FALSE(window->LabStatus->isVisibleTo(window));
    EXPECT_TRUE(item("miCancelSendFile")->isEnabled());
    // To its end: the state line is back, and the party has heard the tone.
    ASSERT_TRUE(pump([&] { return !sending(); }, 20000));
    pump([] { return false; }, 200);
    EXPECT_FALSE(window->ProgressGaugeCon1->isVisibleTo(window));
    EXPECT_FALSE(window->BtnCancelSendFile->isVisibleTo(window));
    EXPECT_TRUE(window->PanelState->isVisibleTo(window));
    EXPECT_TRUE(window->LabStatus->isVisibleTo(window));
    EXPECT_FALSE(item("miCancelSendFile")->isEnabled());
    // The simulator's recording of the call is whole once the call has ended.
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return simSays("call 1", "state=cleared"); }));
    EXPECT_EQ(soundHeard(), 8000u);  // the whole second of the tone
}

TEST_F(SendFileTest, TheDragShowsTheCopyCursorOnlyForAWaveFileWhileOneCanBeSent) {
    start();
    window->ShowSendError = [&](const QString& text) { messages << text; };
    dialAndWait("100");
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> files;
        Qt::DropAction effect;
    };
    const Case cases[] = {
        {"an upper-case extension", {toneFile("LOUD.WAV", 0.2)}, Qt::CopyAction},
        {"another extension", {toneFile("tone.mp3", 0.2)}, Qt::IgnoreAction},
        {"no extension", {toneFile("tone", 0.2)}, Qt::IgnoreAction},
        {"a wave file first", {toneFile("a.wav", 0.2), toneFile("b.mp3", 0.2)}, Qt::CopyAction},
        {"a wave file second", {toneFile("c.mp3", 0.2), toneFile("d.wav", 0.2)}, Qt::IgnoreAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drop(c.files), c.effect);
        if (sending()) {
            daemon->Engine().CancelSendFile(window->GetActiveLineEntry());
        }
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SendFileTest, OfTwoDroppedWaveFilesOnlyTheFirstIsSent) {
    start();
    dialAndWait("100");
    const auto first = toneFile("first.wav", 0.3);
    const auto second = toneFile("second.wav", 3.0);
    ASSERT_EQ(drop({first, second}), Qt::CopyAction);
    ASSERT_TRUE(sending());
    // The short file ends soon; the long one was never started after it.
    ASSERT_TRUE(pump([&] { return !sending(); }, 20000));
    pump([] { return false; }, 500);
    EXPECT_FALSE(sending());
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return simSays("call 1", "state=cleared"); }));
    EXPECT_EQ(soundHeard(), 2400u);  // the first file's 0.3 s, and nothing of the second
}

// A file that the call cannot play is refused with a message before anything is sent: the
// call goes on as it was, and the message says which file and why.
TEST_F(SendFileTest, AFileThatIsNoPlayableWaveFileIsRefusedWithAMessage) {
    start();
    window->ShowSendError = [&](const QString& text) { messages << text; };
    dialAndWait("100");
    std::string noSound = waveFile({});
    const struct {
        const char* name;
        std::filesystem::path file;
        const char* says;
    } cases[] = {
        {"text named .wav", textFile("note.wav", "this is no sound\n"), "kann nicht"},
        {"a truncated header", textFile("cut.wav", waveFile(sine(440, 800, 4000)).substr(0, 20)),
         "kann nicht"},
        {"a wave file without samples", textFile("empty.wav", noSound), "keine Tondaten"},
        {"a file that is gone", files.path() / "gone.wav", "kann nicht"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        window->AskFileToSend = [&] { return QString::fromStdString(c.file.string()); };
        item("miSendMessage")->trigger();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QString::fromStdString(c.file.filename().string())))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(c.says)) << messages[0].toStdString();
        EXPECT_FALSE(sending());
        EXPECT_EQ(state(), kLineConnected);
    }
    // Dropped, the same: refused with the message.
    messages.clear();
    EXPECT_EQ(drop({files.path() / "note.wav"}), Qt::CopyAction);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(sending());
    // A file chosen in the dialog that plays is sent.
    const auto tone = toneFile("chosen.wav", 0.3);
    window->AskFileToSend = [&] { return QString::fromStdString(tone.string()); };
    item("miSendMessage")->trigger();
    EXPECT_TRUE(sending() || soundHeard() > 0);
    // Cancelled in the dialog: nothing happens.
    window->AskFileToSend = [] { return QString(); };
    messages.clear();
    item("miSendMessage")->trigger();
    EXPECT_TRUE(messages.isEmpty());
}

// The refusal is in the window's language from end to end: the reason too, never the file
// layer's English ("cannot open ...: cannot read"); and a folder named outside ASCII shows
// its letters as they are.
TEST_F(SendFileTest, TheRefusalSpeaksTheWindowsLanguageFromEndToEnd) {
    start();
    window->ShowSendError = [&](const QString& text) { messages << text; };
    dialAndWait("100");
    std::filesystem::create_directories(files.path() / "J\u00fcrgen");
    const std::filesystem::path note = textFile("J\u00fcrgen/note.wav", "this is no sound\n");
    const std::filesystem::path gone = files.path() / "J\u00fcrgen" / "gone.wav";
    struct Case {
        const char* language;
        std::filesystem::path file;
        const char* says;
        std::vector<const char*> foreign;  // words of the other language
    };
    const std::vector<const char*> english = {"cannot", "open", "read", "format", "found", "No "};
    const std::vector<const char*> german = {"kann", "nicht", "Datei", "lesen"};
    const Case cases[] = {
        {"Default", note,
         "kann nicht in das Gespr\u00e4ch gesendet werden: Der Inhalt ist keine Wave-Datei, die "
         "Korvane lesen kann",
         english},
        {"Default", gone,
         "kann nicht in das Gespr\u00e4ch gesendet werden: Datei oder Ordner nicht vorhanden",
         english},
        {"English", note,
         "cannot be sent into the call: The content is no wave file Korvane can read", german},
        {"English", gone, "cannot be sent into the call: No such file or folder", german},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.file.filename().string());
        localize.SetLanguage(c.language);
        messages.clear();
        window->AskFileToSend = [&] { return QString::fromStdString(c.file.string()); };
        item("miSendMessage")->trigger();
        ASSERT_EQ(messages.size(), 1);
        const QString& text = messages[0];
        const QString quoted = QString::fromStdString("\"" + c.file.string() + "\"");
        EXPECT_TRUE(text.contains(quoted)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        const QString words = QString(text).remove(quoted);
        for (const char* word : c.foreign) {
            EXPECT_FALSE(words.contains(QString::fromUtf8(word)))
                << word << " in " << text.toStdString();
        }
    }
    localize.SetLanguage("Default");
}

// The open dialog of "Nachricht senden" takes a name typed without its extension as the
// wave file of that name.
TEST_F(SendFileTest, TheOpenDialogAddsTheWaveExtensionToATypedName) {
    start();
    dialAndWait("100");
    toneFile("ansage.wav", 20.0);
    bool seen = false;
    ModalAnswer answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        dialog->setDirectory(QString::fromStdString(files.path().string()));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, "ansage");
        QTest::keyClick(name, Qt::Key_Return);
    });
    ASSERT_TRUE(item("miSendMessage")->isEnabled());
    item("miSendMessage")->trigger();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(sending());
    daemon->Engine().CancelSendFile(window->GetActiveLineEntry());
}

// The progress and its cancel belong to the call that sends: with the other panel selected
// they are not offered, and back on the sending call they cancel that call's send.
TEST_F(SendFileTest, CancellingIsOfferedFromTheProgressOfTheCallThatSends) {
    start();
    window->SetConnectionView(1);
    dialAndWait("100");
    const std::uint32_t sendingLine = window->GetActiveLineEntry();
    ASSERT_EQ(drop({toneFile("long.wav", 20.0)}), Qt::CopyAction);
    ASSERT_TRUE(pump([&] { return window->ProgressGaugeCon1->isVisibleTo(window); }));
    EXPECT_TRUE(item("miCancelSendFile")->isEnabled());
    // A second call on panel 2 that sends nothing.
    window->SelectLineSlot(2, false);
    dialAndWait("100");
    const std::uint32_t otherLine = window->GetActiveLineEntry();
    ASSERT_NE(otherLine, sendingLine);
    pump([] { return false; }, 200);
    EXPECT_TRUE(daemon->Engine().IsSendingFile(sendingLine));
    EXPECT_FALSE(window->ProgressGaugeCon1->isVisibleTo(window));
    EXPECT_FALSE(window->BtnCancelSendFile->isVisibleTo(window));
    EXPECT_FALSE(item("miCancelSendFile")->isEnabled());
    EXPECT_TRUE(window->PanelState->isVisibleTo(window));
    // Back on the sending call: its progress again, and the cancel cancels its send.
    window->SelectLineSlot(1, false);
    pump([] { return false; }, 200);
    ASSERT_TRUE(window->BtnCancelSendFile->isVisibleTo(window));
    EXPECT_TRUE(item("miCancelSendFile")->isEnabled());
    QTest::mouseClick(window->BtnCancelSendFile, Qt::LeftButton);
    EXPECT_FALSE(daemon->Engine().IsSendingFile(sendingLine));
    pump([] { return false; }, 200);
    EXPECT_FALSE(window->ProgressGaugeCon1->isVisibleTo(window));
    EXPECT_TRUE(window->PanelState->isVisibleTo(window));
    EXPECT_FALSE(item("miCancelSendFile")->isEnabled());
    EXPECT_EQ(state(), kLineConnected);
}

// In the connection list, which two channels show by default, the progress lies at the foot
// of the sending call's row, over the list, with its cancel button: a click on the other
// row takes it away, a click back brings it again, and its button cancels that call's send.
TEST_F(SendFileTest, TheConnectionListShowsTheProgressInTheSendingCallsRow) {
    start();
    ASSERT_EQ(window->ConnectionView, 2);
    dialAndWait("100");
    const std::uint32_t sendingLine = window->GetActiveLineEntry();
    ASSERT_EQ(drop({toneFile("long.wav", 20.0)}), Qt::CopyAction);
    ASSERT_TRUE(pump([&] { return window->ProgressGaugeCon1->isVisibleTo(window); }));
    EXPECT_TRUE(window->LabelProgressCon1->isVisibleTo(window));
    EXPECT_TRUE(window->BtnCancelSendFile->isVisibleTo(window));
    EXPECT_TRUE(item("miCancelSendFile")->isEnabled());
    QListWidget* list = window->ListBoxConnections;
    auto rowOnWindow = [&](int row) {
        const QRect place = list->visualItemRect(list->item(row));
        return QRect(list->viewport()->mapTo(window, place.topLeft()), place.size());
    };
    // Inside the first row, and on top: a click there reaches the controls, not the list.
    for (QWidget* control : {static_cast<QWidget*>(window->LabelProgressCon1),
                             static_cast<QWidget*>(window->ProgressGaugeCon1),
                             static_cast<QWidget*>(window->BtnCancelSendFile)}) {
        SCOPED_TRACE(control->objectName().toStdString());
        const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
        EXPECT_TRUE(rowOnWindow(0).contains(place));
        EXPECT_EQ(window->childAt(place.center()), control);
    }
    // The other row's panel: no progress there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(window->GetSelectedSlot(), 2);
    EXPECT_FALSE(window->ProgressGaugeCon1->isVisibleTo(window));
    EXPECT_FALSE(window->BtnCancelSendFile->isVisibleTo(window));
    EXPECT_FALSE(item("miCancelSendFile")->isEnabled());
    // Back on the sending call's row; its cancel button ends the send, the call goes on.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(0)).center());
    ASSERT_EQ(window->GetSelectedSlot(), 1);
    ASSERT_TRUE(pump([&] { return window->BtnCancelSendFile->isVisibleTo(window); }));
    QTest::mouseClick(window->BtnCancelSendFile, Qt::LeftButton);
    EXPECT_FALSE(daemon->Engine().IsSendingFile(sendingLine));
    ASSERT_TRUE(pump([&] { return !window->ProgressGaugeCon1->isVisibleTo(window); }));
    EXPECT_FALSE(window->BtnCancelSendFile->isVisibleTo(window));
    EXPECT_FALSE(window->LabelProgressCon1->isVisibleTo(window));
    EXPECT_FALSE(item("miCancelSendFile")->isEnabled());
    EXPECT_EQ(state(), kLineConnected);
    EXPECT_FALSE(window->PanelState->isVisibleTo(window));  // the list stays as it was
}

// Pictures for a look by eye: the window while a file is sent, German and English.
TEST_F(SendFileTest, WritesScreenshotsWhileAFileIsSent) {
    start();
    window->SetConnectionView(1);
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    dialAndWait("100");
    for (const int view : {1, 2}) {
        window->SetConnectionView(view);
        for (const char* language : {"Default", "English"}) {
            localize.SetLanguage(language);
            ASSERT_EQ(drop({toneFile("shot.wav", 20.0)}), Qt::CopyAction);
            ASSERT_TRUE(pump([&] { return window->ProgressGaugeCon1->value() >= 1; }));
            pump([] { return false; }, 300);
            const std::string name =
                std::string(view == 2 ? "main-sending-file-list-" : "main-sending-file-") +
                language + ".png";
            EXPECT_TRUE(
                window->grab().save(QString::fromStdString((folder / name).string()), "PNG"));
            daemon->Engine().CancelSendFile(window->GetActiveLineEntry());
        }
    }
    localize.SetLanguage("Default");
}

}  // namespace
}  // namespace korvane::test
