// kstx: the emulator's window program.
#include "program.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return kstx::RunKestrix(app);
}
