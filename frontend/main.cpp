// kstx: the emulator's window program.
#include "program.h"
#include "startup.h"

#include <QApplication>

// Answers information options, then chooses the platform, both before QApplication is constructed;
// RunKestrix does the rest.
int main(int argc, char** argv) {
    if (const auto status = kstx::AnswerInfoOption(argc, argv)) return *status;
    kstx::ChoosePlatform();
    QApplication app(argc, argv);
    return kstx::RunKestrix(app);
}
