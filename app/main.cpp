// The entry: the application object, the main window, the message loop.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "app/MainUnit.h"

namespace {

// Qt aborts when it finds no display; say so in one line instead.
bool DisplayAvailable()
{
    constexpr std::array kNames = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    return std::ranges::any_of(kNames, [](const char* Name) {
        const char* value = std::getenv(Name);
        return value != nullptr && *value != '\0';
    });
}

}  // namespace

int main(int argc, char* argv[])
{
    if (!DisplayAvailable()) {
        // Nothing more to do if even this line cannot be written.
        (void)std::fputs("quarnel: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n",
                         stderr);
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
