// The entry: the application object, the main window, the message loop.
#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "app/MainUnit.h"

namespace {

// Qt aborts when it finds no display; say so in one line instead.
bool DisplayAvailable()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (!DisplayAvailable()) {
        std::fputs("quarnel: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("quarnel"));
    return RunEntry([] {
        TMainForm form;
        MainForm = &form;
        form.show();
        QApplication::exec();
    });
}
