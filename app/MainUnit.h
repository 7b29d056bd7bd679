// The main window: choose a file, extract its MD5 and SHA-1, abort, pause, about.
#pragma once

#include <exception>

#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QString>

#include "platform/System.h"
#include "ui_MainUnit.h"

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* Owner = nullptr);
    ~TMainForm() override;

    // Handlers, one per user action; the sender comes first as on the controls' events.
    void BitBtnClick(QObject* Sender);
    void BrowseBitBtnClick(QObject* Sender);
    void AboutBitBtnClick(QObject* Sender);
    void PauseBitBtnClick(QObject* Sender);
    void FormClose(QObject* Sender, QCloseEvent* Action);

    // What the extraction run needs of the window.
    void SetStatusText(const UnicodeString& Text);
    void SetProgress(int Value);
    int Progress() const;
    void ProcessMessages();
    bool AbortRequested() const { return abortRequested; }

    // The controls, for tests and for the report's owner.
    const Ui::MainForm& Controls() const { return ui; }
    QLabel* StatusPanel(int Index) const { return Index == 0 ? statusPanel0 : statusPanel1; }
    QFileDialog* MD5OpenDialog() const { return openDialog; }

protected:
    void closeEvent(QCloseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void ExtractHashes(const UnicodeString& FileName, UnicodeString& MD5Hash, UnicodeString& SHA1Hash);
    void ReturnToIdle(const UnicodeString& MD5Hash, const UnicodeString& SHA1Hash);
    void FileChosen(const QString& FileName);
    bool Running() const;
    // Runs a handler; an error escaping it goes to the standard error report.
    template <class Handler>
    void Guarded(Handler&& Body);

    Ui::MainForm ui;
    QLabel* statusPanel0 = nullptr;
    QLabel* statusPanel1 = nullptr;
    QFileDialog* openDialog = nullptr;
    bool abortRequested = false;
};

extern TMainForm* MainForm;

// The application's title: the executable's name without folder and without everything from its
// first dot, the first character in upper case and the rest in lower case.
QString ApplicationTitle(const QString& ExecutablePath);
// The message as the error report shows it: a full stop appended when the last character sorts
// above the full stop.
QString ErrorReportText(const QString& Message);
// The standard error report: a modal error box with the error's message, captioned with the
// application's title. Out of memory reads "Out of memory"; an error of no known kind has an
// empty message.
void ShowException(const std::exception_ptr& Error, QWidget* Owner);

// The entry's steps after the application object exists: creates the window and runs the loop.
// An error escaping them is reported; the result is then 1, otherwise 0.
template <class Steps>
int RunEntry(Steps&& Body)
{
    try {
        Body();
        return 0;
    } catch (...) {
        ShowException(std::current_exception(), nullptr);
        return 1;
    }
}
