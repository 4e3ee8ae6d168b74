// Runs a cartridge for a moment, stops it in the debugger and saves a picture of the
// debugger window. Drives the core only through its exported functions, as the
// program does. Built on demand by tools/shoot-debugger.sh.
#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "kstx/kstxcore.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: shoot-debugger ROM OUT.png [RUN-CALLS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 32;  // 32 calls = 1 s of emulated time
    QApplication app(argc, argv);
    QWidget mainWindow;  // stands in for the front end's window: the LCD canvas goes here
    mainWindow.resize(360, 320);
    KSTX_Init(reinterpret_cast<intptr_t>(&mainWindow));
    KSTX_DisableSound();
    KSTX_SetSpeedRestrict(0);
    KSTX_LoadROM(argv[1]);
    for (int i = 0; i < runs; ++i) KSTX_Run();
    KSTX_EnterDebug();
    app.processEvents();

    QWidget* debugger = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "DebugWnd") debugger = w;
    if (!debugger || !debugger->isVisible()) {
        std::fprintf(stderr, "shoot-debugger: the debugger window did not open\n");
        return 1;
    }
    const bool saved = debugger->grab().save(QString::fromLocal8Bit(argv[2]));
    KSTX_Close();
    if (!saved) {
        std::fprintf(stderr, "shoot-debugger: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
