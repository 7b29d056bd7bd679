#include "app/MainUnit.h"

#include <algorithm>
#include <new>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

#include "extract/ExtractHashes.h"
#include "platform/SysUtils.h"

TMainForm* MainForm = nullptr;

namespace {

const QString kExtractCaption = QStringLiteral("&Extract!");
const QString kAbortCaption = QStringLiteral("&Abort");
const QString kPleaseWait = QStringLiteral("Extracting hashes right now... Please wait.");
const QString kCopyright = QStringLiteral("Copyright \u00A9 2026 Orrin Tessaly");
const QString kAboutText = QStringLiteral(
    "Brellin Quarnel 2.0.1\n"
    "Reads a file once and shows its MD5 and SHA-1.\n"
    "\n"
    "Written by Orrin Tessaly.\n"
    "Copyright \u00A9 2026 Orrin Tessaly. All rights reserved.");

// The window's layout is fixed in pixels: the client area and the status bar below it.
constexpr int kClientWidth = 515;
constexpr int kClientHeight = 161;
constexpr int kStatusBarHeight = 21;

// A read-only box looks like the window behind it, so it does not invite typing.
void LookReadOnly(QLineEdit* Edit)
{
    QPalette palette = Edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    Edit->setPalette(palette);
}

// A single local file that exists, from what is dragged onto the window; empty otherwise.
QString DroppedFile(const QMimeData* Data)
{
    if (Data == nullptr || !Data->hasUrls() || Data->urls().size() != 1)
        return {};
    const QUrl url = Data->urls().first();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

}  // namespace

// Resources in a static library are only linked when something names them.
static void InitResources() { Q_INIT_RESOURCE(quarnel); }

TMainForm::TMainForm(QWidget* Owner) : QMainWindow(Owner)
{
    InitResources();
    ui.setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/pictures/quarnel.xpm")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ui.ClientArea->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
    ui.MD5StatusBar->setFixedHeight(kStatusBarHeight);
    setFixedSize(kClientWidth, kClientHeight);

    // The status bar's two panels: the status text, and the copyright notice at the right.
    statusPanel0 = new QLabel(ui.MD5StatusBar);
    statusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    statusPanel1 = new QLabel(kCopyright, ui.MD5StatusBar);
    statusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    statusPanel0->setContentsMargins(3, 0, 0, 0);
    statusPanel1->setContentsMargins(4, 0, 6, 0);
    ui.MD5StatusBar->addWidget(statusPanel0, 1);
    ui.MD5StatusBar->addPermanentWidget(statusPanel1);

    LookReadOnly(ui.MD5ResultEdit);
    LookReadOnly(ui.SHA1ResultEdit);

    openDialog = new QFileDialog(this, QStringLiteral("Select file to extract hashes from..."));
    openDialog->setObjectName(QStringLiteral("MD5OpenDialog"));
    openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    openDialog->setFileMode(QFileDialog::ExistingFile);
    openDialog->setFilter(openDialog->filter() | QDir::Hidden);
    // The same dialog on every desktop, where hidden files are listed.
    openDialog->setOption(QFileDialog::DontUseNativeDialog);

    connect(ui.BitBtn, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtnClick(ui.BitBtn); }); });
    connect(ui.BrowseBitBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { BrowseBitBtnClick(ui.BrowseBitBtn); }); });
    connect(ui.AboutBitBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { AboutBitBtnClick(ui.AboutBitBtn); }); });
    connect(ui.PauseBitBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { PauseBitBtnClick(ui.PauseBitBtn); }); });

    abortRequested = false;
}

TMainForm::~TMainForm()
{
    if (MainForm == this)
        MainForm = nullptr;
}

template <class Handler>
void TMainForm::Guarded(Handler&& Body)
{
    // Qt cannot carry an exception out of a slot, so the report is made here and the loop goes on.
    try {
        Body();
    } catch (...) {
        ShowException(std::current_exception(), this);
    }
}

void TMainForm::BitBtnClick(QObject* /*Sender*/)
{
    if (ui.BitBtn->text() != kExtractCaption) {
        // A run is on the stack below us and sees the flag at its next test.
        SetStatusText(u"Aborting hashing now... Please wait.");
        abortRequested = true;
        return;
    }

    ui.BitBtn->setText(kAbortCaption);
    ui.SHA1ResultEdit->setText(kPleaseWait);
    ui.MD5ResultEdit->setText(kPleaseWait);
    ui.PauseBitBtn->setEnabled(true);
    // The results must belong to the file in the box, so the box cannot change during a run.
    ui.filePathAndNameEdit->setReadOnly(true);
    ui.BrowseBitBtn->setEnabled(false);
    ProcessMessages();

    UnicodeString md5Hash, sha1Hash;
    try {
        ExtractHashes(ui.filePathAndNameEdit->text().toStdU16String(), md5Hash, sha1Hash);
    } catch (...) {
        // Idle again before the error is reported; the results are left empty.
        ReturnToIdle(UnicodeString(), UnicodeString());
        throw;
    }
    ReturnToIdle(md5Hash, sha1Hash);
}

void TMainForm::ReturnToIdle(const UnicodeString& MD5Hash, const UnicodeString& SHA1Hash)
{
    ui.MD5ResultEdit->setText(QString::fromStdU16String(MD5Hash));
    ui.SHA1ResultEdit->setText(QString::fromStdU16String(SHA1Hash));
    ui.BitBtn->setText(kExtractCaption);
    ui.PauseBitBtn->setEnabled(false);
    ui.filePathAndNameEdit->setReadOnly(false);
    ui.BrowseBitBtn->setEnabled(true);
    abortRequested = false;
}

void TMainForm::BrowseBitBtnClick(QObject* /*Sender*/)
{
    if (openDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = openDialog->selectedFiles();
    if (!files.isEmpty())
        FileChosen(files.first());
}

void TMainForm::FileChosen(const QString& FileName)
{
    ui.filePathAndNameEdit->setText(QDir::toNativeSeparators(FileName));
    SetStatusText(UnicodeString());
    SetProgress(0);
    ui.MD5ResultEdit->setText(QStringLiteral("Click on \"Extract!\" to begin."));
}

void TMainForm::AboutBitBtnClick(QObject* /*Sender*/)
{
    QMessageBox::information(this, QStringLiteral("Quarnel About"), kAboutText);
}

void TMainForm::PauseBitBtnClick(QObject* /*Sender*/)
{
    // The box's own modal loop is the pause: the run waits in its pump below this handler.
    QMessageBox::information(this, QStringLiteral("Quarnel Paused"),
                             QStringLiteral("Hash extraction paused.\nClick on OK to resume."));
}

void TMainForm::FormClose(QObject* /*Sender*/, QCloseEvent* /*Action*/) { abortRequested = true; }

void TMainForm::closeEvent(QCloseEvent* Event)
{
    FormClose(this, Event);
    QMainWindow::closeEvent(Event);
    // The main window's close ends the application; a run stops at its next test first.
    if (Event->isAccepted())
        QCoreApplication::quit();
}

bool TMainForm::Running() const { return ui.BitBtn->text() != kExtractCaption; }

void TMainForm::dragEnterEvent(QDragEnterEvent* Event)
{
    if (!Running() && !DroppedFile(Event->mimeData()).isEmpty())
        Event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* Event)
{
    // A dropped file is a Browse choice; during a run it would mislabel the results.
    const QString file = DroppedFile(Event->mimeData());
    if (Running() || file.isEmpty())
        return;
    Event->acceptProposedAction();
    Guarded([&] { FileChosen(file); });
}

void TMainForm::SetStatusText(const UnicodeString& Text) { statusPanel0->setText(QString::fromStdU16String(Text)); }

void TMainForm::SetProgress(int Value)
{
    // Qt ignores a value outside the range; the bar is meant to stop at its ends.
    ui.ProgressBar->setValue(std::clamp(Value, ui.ProgressBar->minimum(), ui.ProgressBar->maximum()));
}

int TMainForm::Progress() const { return ui.ProgressBar->value(); }

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): one of the operations the run asks of its window
void TMainForm::ProcessMessages() { QCoreApplication::processEvents(); }

void TMainForm::ExtractHashes(const UnicodeString& FileName, UnicodeString& MD5Hash, UnicodeString& SHA1Hash)
{
    ::ExtractHashes(*this, FileName, MD5Hash, SHA1Hash);
}

QString ApplicationTitle(const QString& ExecutablePath)
{
    QString name = QFileInfo(ExecutablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString ErrorReportText(const QString& Message)
{
    if (!Message.isEmpty() && Message.back() > QLatin1Char('.'))
        return Message + QLatin1Char('.');
    return Message;
}

void ShowException(const std::exception_ptr& Error, QWidget* Owner)
{
    QString message;
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& E) {
        message = QString::fromStdU16String(E.Message());
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Out of memory");
    } catch (...) {
        // Of no kind the application knows: shown with an empty message.
    }
    QMessageBox::critical(Owner, ApplicationTitle(QCoreApplication::applicationFilePath()), ErrorReportText(message));
}
