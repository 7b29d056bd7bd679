// The main window driven through its real widgets under the offscreen platform. Modal boxes and
// the open dialog are answered from a timer, as a person would answer them.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "app/MainUnit.h"
#include "platform/SysUtils.h"

namespace {

const QString kMissing = QStringLiteral("File does not exist!");
const QString kPrompt = QStringLiteral("Click on \"Extract!\" to begin.");
const QString kCopyrightPrefix = QStringLiteral("Copyright \u00A9");

// Answers the next modal box or dialog once it is up; the handler must close it.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> Answer) : answer_(std::move(Answer))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible())
                return;
            timer_.stop();
            answered_ = true;
            QPointer<QWidget> box(modal);
            answer_(modal);
            // A failed check leaves the answer unfinished; the box must still go, or the test hangs.
            // The answer may have deleted the box, which the guarded pointer then tells.
            // cppcheck-suppress knownConditionTrueFalse
            if (box && box->isVisible())
                box->close();
        });
        timer_.start(10);
    }
    bool Answered() const { return answered_; }

private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    bool answered_ = false;
};

void ClickOk(QWidget* Modal)
{
    auto* box = qobject_cast<QMessageBox*>(Modal);
    QVERIFY(box != nullptr);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
}

// Runs Action from the run's message pump, once the run has shown its first percentage.
void AtFirstPercentage(TMainForm& Form, std::function<void()> Action)
{
    QObject::connect(
        Form.Controls().ProgressBar, &QProgressBar::valueChanged, &Form,
        [Action = std::move(Action)](int) { QTimer::singleShot(0, Action); }, Qt::SingleShotConnection);
}

QString Hex(const QByteArray& Bytes, QCryptographicHash::Algorithm Algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(Bytes, Algorithm).toHex().toUpper());
}

}  // namespace

class TestMainForm : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<QTemporaryDir> dir;
    const Ui::MainForm& ui() const { return form->Controls(); }
    QString status() const { return form->StatusPanel(0)->text(); }

    QString WriteFile(const QString& Name, const QByteArray& Bytes) const
    {
        QString path = dir->filePath(Name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size())
            qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }
    // Many chunks of zeros, without using the disk for them.
    QString WriteSparseFile(const QString& Name, qint64 Size) const
    {
        QString path = WriteFile(Name, {});
        std::filesystem::resize_file(path.toStdString(), static_cast<std::uintmax_t>(Size));
        return path;
    }
    void TypePath(const QString& Path)
    {
        ui().filePathAndNameEdit->clear();
        // Key by key; QTest's own typing knows ASCII only.
        for (const QChar ch : Path) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(ui().filePathAndNameEdit, &press);
        }
        QCOMPARE(ui().filePathAndNameEdit->text(), Path);
    }
    void ClickExtract() { QTest::mouseClick(ui().BitBtn, Qt::LeftButton); }
    void VerifyIdle()
    {
        QCOMPARE(ui().BitBtn->text(), QStringLiteral("&Extract!"));
        QVERIFY(!ui().PauseBitBtn->isEnabled());
        QVERIFY(ui().BrowseBitBtn->isEnabled());
        QVERIFY(!ui().filePathAndNameEdit->isReadOnly());
        QVERIFY(!form->AbortRequested());
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        form = std::make_unique<TMainForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup()
    {
        form.reset();
        dir.reset();
    }

    void startsIdleAndEmpty()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Brellin Quarnel"));
        QCOMPARE(form->size(), QSize(515, 161));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(ui().filePathAndNameEdit->text().isEmpty());
        QVERIFY(ui().MD5ResultEdit->text().isEmpty());
        QVERIFY(ui().SHA1ResultEdit->text().isEmpty());
        QVERIFY(ui().MD5ResultEdit->isReadOnly());
        QVERIFY(ui().SHA1ResultEdit->isReadOnly());
        QCOMPARE(ui().ProgressBar->minimum(), 0);
        QCOMPARE(ui().ProgressBar->maximum(), 100);
        QCOMPARE(form->Progress(), 0);
        QVERIFY(status().isEmpty());
        QVERIFY(form->StatusPanel(1)->text().startsWith(kCopyrightPrefix));
        QVERIFY(!ui().BitBtn->icon().isNull());
        QVERIFY(!ui().BrowseBitBtn->icon().isNull());
        for (QPushButton* button : {ui().BitBtn, ui().BrowseBitBtn, ui().AboutBitBtn, ui().PauseBitBtn})
            QVERIFY(button->font().bold());
        VerifyIdle();
    }

    void controlsSitWhereTheFormSays_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("hint");
        QTest::newRow("MD5Panel") << "ClientArea" << QRect(5, 4, 505, 136) << "";
        // Labels keep the right edge of their auto-sized originals and grow leftwards.
        QTest::newRow("FileLabel") << "MD5Panel" << QRect(2, 20, 40, 13) << "";
        QTest::newRow("MD5Label") << "MD5Panel" << QRect(2, 51, 40, 13) << "";
        QTest::newRow("SHA1Label") << "MD5Panel" << QRect(2, 77, 40, 13) << "";
        QTest::newRow("filePathAndNameEdit") << "MD5Panel" << QRect(48, 16, 353, 21) << "Enter or browse a file here";
        QTest::newRow("MD5ResultEdit") << "MD5Panel" << QRect(48, 48, 354, 21)
                                       << "This edit box shows the current status and MD5 of the file when complete";
        QTest::newRow("ProgressBar") << "MD5Panel" << QRect(49, 103, 353, 17) << "";
        QTest::newRow("BitBtn") << "MD5Panel" << QRect(408, 40, 89, 25) << "Extract MD5";
        QTest::newRow("BrowseBitBtn") << "MD5Panel" << QRect(408, 8, 89, 25) << "Browse a file to extract MD5";
        QTest::newRow("AboutBitBtn") << "MD5Panel" << QRect(408, 104, 89, 25) << "";
        QTest::newRow("PauseBitBtn") << "MD5Panel" << QRect(408, 72, 89, 25) << "";
        // A child of the form lying over the panel, under MD5ResultEdit; its hint names SHA1.
        QTest::newRow("SHA1ResultEdit") << "ClientArea" << QRect(53, 79, 354, 21)
                                        << "This edit box shows the current status and SHA1 of the file when complete";
    }
    void controlsSitWhereTheFormSays()
    {
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, hint);
        auto* widget = form->findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->toolTip(), hint);
        QVERIFY(widget->isVisible());
    }

    void sha1BoxIsDrawnOverThePanel()
    {
        const QPoint centre = ui().SHA1ResultEdit->geometry().center();
        QCOMPARE(ui().ClientArea->childAt(centre), static_cast<QWidget*>(ui().SHA1ResultEdit));
    }

    void tabOrderFollowsTheForm()
    {
        const QList<QWidget*> expected{ui().filePathAndNameEdit, ui().MD5ResultEdit, ui().BitBtn,
                                       ui().BrowseBitBtn,        ui().AboutBitBtn,   ui().PauseBitBtn,
                                       ui().SHA1ResultEdit};
        QList<QWidget*> chain;
        QWidget* widget = ui().filePathAndNameEdit;
        do {
            if (expected.contains(widget))
                chain << widget;
            widget = widget->nextInFocusChain();
        } while (widget != ui().filePathAndNameEdit);
        QCOMPARE(chain, expected);
    }

    // The path typed into the file box is the one hashed.
    void extractHashesTheTypedPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("md5");
        QTest::addColumn<QString>("sha1");
        QTest::addColumn<QString>("finalStatus");
        QTest::newRow("three bytes") << "abc" << QByteArray("abc") << "900150983CD24FB0D6963F7D28E17F72"
                                     << "A9993E364706816ABA3E25717850C26C9CD0D89D"
                                     << "Hash extraction completed.";
        QTest::newRow("empty file") << "empty" << QByteArray() << "D41D8CD98F00B204E9800998ECF8427E"
                                    << "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"
                                    << "Hash extraction completed.";
        const QByteArray five(5 * 1024 * 1024 + 3, 'q');
        QTest::newRow("several chunks") << "five" << five << Hex(five, QCryptographicHash::Md5)
                                        << Hex(five, QCryptographicHash::Sha1) << "Hash extraction completed.";
        QTest::newRow("name with spaces and accents")
            << "d\u00E9j\u00E0 vu.txt" << QByteArray("abc") << "900150983CD24FB0D6963F7D28E17F72"
            << "A9993E364706816ABA3E25717850C26C9CD0D89D"
            << "Hash extraction completed.";
        // A missing file leaves the status as it was.
        QTest::newRow("missing file") << "" << QByteArray() << kMissing << kMissing << "as before";
    }
    void extractHashesTheTypedPath()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, md5);
        QFETCH(QString, sha1);
        QFETCH(QString, finalStatus);
        const QString path = name.isEmpty() ? dir->filePath(QStringLiteral("nowhere")) : WriteFile(name, content);
        form->SetStatusText(u"as before");
        TypePath(path);
        ClickExtract();
        QCOMPARE(ui().MD5ResultEdit->text(), md5);
        QCOMPARE(ui().SHA1ResultEdit->text(), sha1);
        QCOMPARE(status(), finalStatus);
        QCOMPARE(form->Progress(), name.isEmpty() ? 0 : 100);
        VerifyIdle();
    }

    void extractWithoutAFileSaysSo_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty box") << QString();
        QTest::newRow("a directory") << QStringLiteral("DIR");
    }
    void extractWithoutAFileSaysSo()
    {
        QFETCH(QString, path);
        TypePath(path == QLatin1String("DIR") ? dir->path() : path);
        ClickExtract();
        QCOMPARE(ui().MD5ResultEdit->text(), kMissing);
        QCOMPARE(ui().SHA1ResultEdit->text(), kMissing);
        QVERIFY(status().isEmpty());
        VerifyIdle();
    }

    // While a run is on, the box and Browse are locked, so the results always belong to the path shown.
    void fileBoxAndBrowseAreLockedDuringARun()
    {
        TypePath(WriteSparseFile(QStringLiteral("big"), 24 * 1024 * 1024));
        const QString pathBefore = ui().filePathAndNameEdit->text();
        bool seen = false;
        AtFirstPercentage(*form, [&] {
            seen = true;
            QCOMPARE(ui().BitBtn->text(), QStringLiteral("&Abort"));
            QVERIFY(ui().PauseBitBtn->isEnabled());
            QVERIFY(!ui().BrowseBitBtn->isEnabled());
            QVERIFY(ui().filePathAndNameEdit->isReadOnly());
            QTest::keyClicks(ui().filePathAndNameEdit, QStringLiteral("/elsewhere"));
            QTest::mouseClick(ui().BrowseBitBtn, Qt::LeftButton);  // would open the dialog
            QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(nullptr));
        });
        ClickExtract();
        QVERIFY(seen);
        QCOMPARE(ui().filePathAndNameEdit->text(), pathBefore);
        const QByteArray zeros(24 * 1024 * 1024, '\0');
        QCOMPARE(ui().MD5ResultEdit->text(), Hex(zeros, QCryptographicHash::Md5));
        QCOMPARE(ui().SHA1ResultEdit->text(), Hex(zeros, QCryptographicHash::Sha1));
        VerifyIdle();
    }

    void abortStopsTheRun()
    {
        TypePath(WriteSparseFile(QStringLiteral("big"), 64 * 1024 * 1024));
        QString statusBeforeAbort, statusAfterAbort;
        int progressAtAbort = -1;
        AtFirstPercentage(*form, [&] {
            progressAtAbort = form->Progress();
            statusBeforeAbort = status();
            ClickExtract();  // reads "&Abort" now
            statusAfterAbort = status();
        });
        ClickExtract();
        QCOMPARE(statusBeforeAbort, QStringLiteral("  %1% extracted.").arg(progressAtAbort));
        QCOMPARE(statusAfterAbort, QStringLiteral("Aborting hashing now... Please wait."));
        QCOMPARE(status(), QStringLiteral("Hash extraction aborted."));
        QVERIFY(ui().MD5ResultEdit->text().isEmpty());
        QVERIFY(ui().SHA1ResultEdit->text().isEmpty());
        // Stopped within a chunk of the click, far from the end.
        QVERIFY(progressAtAbort > 0);
        QVERIFY(form->Progress() <= progressAtAbort + 4);
        VerifyIdle();
    }

    // Pause and About hold the run in their modal box; it then goes on to the right digests.
    void modalBoxesHoldTheRun_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("textParts");
        QTest::newRow("pause") << "PauseBitBtn"
                               << "Quarnel Paused" << QStringList{"Hash extraction paused.\nClick on OK to resume."};
        QTest::newRow("about") << "AboutBitBtn"
                               << "Quarnel About" << QStringList{"Brellin Quarnel", "2.0.1", kCopyrightPrefix};
    }
    void modalBoxesHoldTheRun()
    {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QStringList, textParts);
        const qint64 size = 24 * 1024 * 1024;
        TypePath(WriteSparseFile(QStringLiteral("big"), size));
        int progressWhileHeld = -1;
        QString statusWhileHeld;
        ModalAnswerer answerer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            QCOMPARE(box->windowTitle(), caption);
            QCOMPARE(box->icon(), QMessageBox::Information);
            QCOMPARE(box->parentWidget(), static_cast<QWidget*>(form.get()));
            for (const QString& part : textParts)
                QVERIFY2(box->text().contains(part), qPrintable(box->text()));
            progressWhileHeld = form->Progress();
            statusWhileHeld = status();
            QTest::qWait(200);
            QCOMPARE(form->Progress(), progressWhileHeld);
            QCOMPARE(status(), statusWhileHeld);
            ClickOk(box);
        });
        AtFirstPercentage(*form, [&] { QTest::mouseClick(form->findChild<QPushButton*>(button), Qt::LeftButton); });
        ClickExtract();
        QVERIFY(answerer.Answered());
        QVERIFY(progressWhileHeld > 0 && progressWhileHeld < 100);
        const QByteArray zeros(size, '\0');
        QCOMPARE(ui().MD5ResultEdit->text(), Hex(zeros, QCryptographicHash::Md5));
        QCOMPARE(ui().SHA1ResultEdit->text(), Hex(zeros, QCryptographicHash::Sha1));
        QCOMPARE(status(), QStringLiteral("Hash extraction completed."));
        VerifyIdle();
    }

    void aboutWhenIdle()
    {
        ModalAnswerer answerer([](QWidget* modal) { ClickOk(modal); });
        QTest::mouseClick(ui().AboutBitBtn, Qt::LeftButton);
        QVERIFY(answerer.Answered());
        VerifyIdle();
    }

    void browseFillsTheBox_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("file chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void browseFillsTheBox()
    {
        QFETCH(bool, choose);
        const QString first = WriteFile(QStringLiteral("first"), "abc");
        const QString hidden = WriteFile(QStringLiteral(".hidden"), "");
        TypePath(first);
        ClickExtract();
        QCOMPARE(form->Progress(), 100);
        const QString shaBefore = ui().SHA1ResultEdit->text();
        const QString md5Before = ui().MD5ResultEdit->text();

        ModalAnswerer answerer([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog != nullptr);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Select file to extract hashes from..."));
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
            QVERIFY(dialog->filter() & QDir::Hidden);
            if (choose) {
                // Type the name into the dialog's own box and confirm, as a person would.
                auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(nameEdit != nullptr);
                nameEdit->setText(hidden);
                QTest::keyClick(nameEdit, Qt::Key_Return);
            } else {
                dialog->reject();
            }
        });
        QTest::mouseClick(ui().BrowseBitBtn, Qt::LeftButton);
        QVERIFY(answerer.Answered());

        QCOMPARE(ui().SHA1ResultEdit->text(), shaBefore);
        if (choose) {
            QCOMPARE(ui().filePathAndNameEdit->text(), hidden);
            QVERIFY(status().isEmpty());
            QCOMPARE(form->Progress(), 0);
            QCOMPARE(ui().MD5ResultEdit->text(), kPrompt);
            ClickExtract();
            QCOMPARE(ui().MD5ResultEdit->text(), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
        } else {
            QCOMPARE(ui().filePathAndNameEdit->text(), first);
            QCOMPARE(status(), QStringLiteral("Hash extraction completed."));
            QCOMPARE(form->Progress(), 100);
            QCOMPARE(ui().MD5ResultEdit->text(), md5Before);
        }
        VerifyIdle();
    }

    // A file dropped onto the idle window is a Browse choice; anything else is refused.
    void dropActsAsBrowse_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("duringRun");
        QTest::addColumn<bool>("taken");
        QTest::newRow("one file") << "file" << false << true;
        QTest::newRow("a directory") << "dir" << false << false;
        QTest::newRow("two files") << "two" << false << false;
        QTest::newRow("during a run") << "file" << true << false;
    }
    void dropActsAsBrowse()
    {
        QFETCH(QString, what);
        QFETCH(bool, duringRun);
        QFETCH(bool, taken);
        const QString big = WriteSparseFile(QStringLiteral("big"), 24 * 1024 * 1024);
        const QString dropped = WriteFile(QStringLiteral("dropped"), "abc");
        QList<QUrl> urls{QUrl::fromLocalFile(what == QLatin1String("dir") ? dir->path() : dropped)};
        if (what == QLatin1String("two"))
            urls << QUrl::fromLocalFile(big);
        QMimeData data;
        data.setUrls(urls);
        TypePath(big);
        bool enterAccepted = false, dropAccepted = false;
        const auto drop = [&] {
            QDragEnterEvent enter(QPoint(100, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &enter);
            enterAccepted = enter.isAccepted();
            QDropEvent dropEvent(QPointF(100, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &dropEvent);
            dropAccepted = dropEvent.isAccepted();
        };
        if (duringRun) {
            AtFirstPercentage(*form, drop);
            ClickExtract();
        } else {
            form->SetStatusText(u"before");
            drop();
        }
        QCOMPARE(enterAccepted, taken);
        QCOMPARE(dropAccepted, taken);
        QCOMPARE(ui().filePathAndNameEdit->text(), taken ? dropped : big);
        if (taken) {
            QVERIFY(status().isEmpty());
            QCOMPARE(ui().MD5ResultEdit->text(), kPrompt);
        }
        QVERIFY(form->acceptDrops());
        QVERIFY(!ui().filePathAndNameEdit->acceptDrops());  // the box would paste the URL as text
    }

    // The bar stops at its ends as the run expects; Qt alone would ignore the value.
    void progressIsClamped_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("shown");
        QTest::newRow("inside") << 42 << 42;
        QTest::newRow("above") << 250 << 100;
        QTest::newRow("below") << -7 << 0;
    }
    void progressIsClamped()
    {
        QFETCH(int, value);
        QFETCH(int, shown);
        form->SetProgress(50);
        form->SetProgress(value);
        QCOMPARE(form->Progress(), shown);
    }

    // A file that exists but cannot be opened or read: the error box, then an idle window.
    void runErrorIsReportedAndTheWindowIdles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("socket cannot be opened") << "socket";
        QTest::newRow("read fails") << "unreadable";
    }
    void runErrorIsReportedAndTheWindowIdles()
    {
        QFETCH(QString, kind);
        QString path;
        int socketFd = -1;
        if (kind == QLatin1String("socket")) {
            path = dir->filePath(QStringLiteral("socket"));
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(socketFd >= 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray native = QFile::encodeName(path);
            QVERIFY(static_cast<size_t>(native.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
            QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        } else {
            path = QStringLiteral("/proc/self/mem");  // exists, opens, and fails its first read
        }
        form->SetStatusText(u"before");
        QString boxTitle, boxText;
        ModalAnswerer answerer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            QCOMPARE(box->icon(), QMessageBox::Critical);
            boxTitle = box->windowTitle();
            boxText = box->text();
            // The report comes after the window has returned to idle.
            QCOMPARE(ui().BitBtn->text(), QStringLiteral("&Extract!"));
            QVERIFY(ui().MD5ResultEdit->text().isEmpty());
            ClickOk(box);
        });
        TypePath(path);
        ClickExtract();
        if (socketFd >= 0)
            ::close(socketFd);
        QVERIFY(answerer.Answered());
        QCOMPARE(boxTitle, QStringLiteral("Window_tests"));  // from the executable's name
        QVERIFY2(boxText.endsWith(QLatin1Char('.')) && !boxText.endsWith(QLatin1String("..")), qPrintable(boxText));
        if (kind == QLatin1String("socket")) {
            QVERIFY2(boxText.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(path)), qPrintable(boxText));
            QCOMPARE(status(), QStringLiteral("before"));  // nothing was shown before the open
        }
        QVERIFY(ui().MD5ResultEdit->text().isEmpty());
        QVERIFY(ui().SHA1ResultEdit->text().isEmpty());
        VerifyIdle();
    }

    // Closing the window during a run stops it and ends the application's loop.
    void closingDuringARunEndsTheApplication()
    {
        TypePath(WriteSparseFile(QStringLiteral("big"), 64 * 1024 * 1024));
        bool guardFired = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guardFired = true;
            QCoreApplication::quit();
        });
        guard.start(60000);
        AtFirstPercentage(*form, [&] { form->close(); });
        QTimer::singleShot(0, [this] { ClickExtract(); });
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::exec();
        QVERIFY(!guardFired);
        QVERIFY(!form->isVisible());
        QCOMPARE(status(), QStringLiteral("Hash extraction aborted."));
        QVERIFY(ui().MD5ResultEdit->text().isEmpty());
        QVERIFY(form->Progress() < 100);
        VerifyIdle();
    }

    // The standard report's caption and full stop.
    void applicationTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/quarnel"
                               << "Quarnel";
        QTest::newRow("upper case with extension") << "C/QUARNEL.EXE"
                                                   << "Quarnel";
        QTest::newRow("cut at the first dot") << "/opt/my.Tool.bin"
                                              << "My";
        QTest::newRow("no folder") << "window_tests"
                                   << "Window_tests";
    }
    void applicationTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(path), title);
    }

    void errorReportFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Permission denied"
                                << "Permission denied.";
        QTest::newRow("full stop already") << "Done."
                                           << "Done.";
        QTest::newRow("exclamation sorts below") << "Stop!"
                                                 << "Stop!";
        QTest::newRow("parenthesis sorts below") << "(code 5)"
                                                 << "(code 5)";
        QTest::newRow("slash sorts above") << "in /tmp/"
                                           << "in /tmp/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorReportFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorReportText(message), shown);
    }

    // An error escaping the entry is shown, and the process then reports failure.
    void entryErrorIsShownAndFails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::newRow("none") << "none"
                              << "" << 0;
        QTest::newRow("platform error") << "exception"
                                        << "Cannot open file \"/x\". Busy." << 1;
        QTest::newRow("out of memory") << "bad_alloc"
                                       << "Out of memory." << 1;
        QTest::newRow("unknown kind") << "int"
                                      << "" << 1;
    }
    void entryErrorIsShownAndFails()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, result);
        form.reset();
        QString shown;
        ModalAnswerer answerer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            QCOMPARE(box->icon(), QMessageBox::Critical);
            shown = box->text();
            ClickOk(box);
        });
        const int returned = RunEntry([&] {
            if (kind == QLatin1String("exception"))
                throw EFOpenError(u"Cannot open file \"/x\". Busy");
            if (kind == QLatin1String("bad_alloc"))
                throw std::bad_alloc();
            if (kind == QLatin1String("int"))
                throw 42;
        });
        QCOMPARE(returned, result);
        QCOMPARE(answerer.Answered(), result != 0);
        QCOMPARE(shown, text);
    }
};

QTEST_MAIN(TestMainForm)
#include "TestMainForm.moc"
