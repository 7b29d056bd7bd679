// Prints the text of the X clipboard, so a script can read what the window copied.
#include <cstdio>

#include <QClipboard>
#include <QGuiApplication>

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
    const bool written = std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout) ==
                             static_cast<size_t>(text.size()) &&
                         std::fputc('\n', stdout) != EOF;
    return written ? 0 : 1;
}
