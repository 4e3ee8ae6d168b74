// The main window's state images and rewind: ten slots per game beside the ROM image,
// F2 and F4 to save into and load from the current one, F6 and F7 to choose it, the
// two slot submenus with each slot's time and thumbnail, and rewind while Backspace is
// held.
#include "corelink.h"
#include "emuwnd.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QThread>

#include <algorithm>
#include <vector>

namespace kstx {

namespace {

constexpr int kStateSlots = 10;
// Rewind steps back one frame-loop call (1/32 s or 1/16 s) at a time, at the pace play
// went on.
constexpr qint64 kRewindStepMs = 31;

// The thumbnail's 15-bit pixels as a picture for the menu.
QImage ThumbnailImage(const std::vector<uint16_t>& pixels) {
    QImage image(KSTX_THUMBNAIL_WIDTH, KSTX_THUMBNAIL_HEIGHT, QImage::Format_RGB32);
    for (int y = 0; y < KSTX_THUMBNAIL_HEIGHT; ++y)
        for (int x = 0; x < KSTX_THUMBNAIL_WIDTH; ++x) {
            const uint16_t p = pixels[y * KSTX_THUMBNAIL_WIDTH + x];
            const auto channel = [p](int shift) { return ((p >> shift) & 0x1F) * 255 / 31; };
            image.setPixel(x, y, qRgb(channel(10), channel(5), channel(0)));
        }
    return image;
}

}  // namespace

QString TEmuWnd::StateSlotPath(int slot) const {
    const QFileInfo rom(LastRomPath);
    return rom.path() + "/" + rom.completeBaseName() + ".ss" + QString::number(slot);
}

void TEmuWnd::BuildStateMenus() {
    const struct {
        QMenu** menu;
        QAction** item;
        const char* name;
        const char* caption;
        bool load;
    } menus[] = {
        {&LoadStateSlots, &Loadstateimage1, "Loadstateimage1", "&Load state image", true},
        {&SaveStateSlots, &Savestateimage1, "Savestateimage1", "&Save state image", false},
    };
    for (const auto& m : menus) {
        QMenu* menu = new QMenu(m.caption, PopupMenu1);
        menu->setObjectName(QString(m.name) + "Slots");
        *m.menu = menu;
        *m.item = menu->menuAction();
        (*m.item)->setObjectName(m.name);
        (*m.item)->setEnabled(false);  // until a game is loaded
        PopupMenu1->addMenu(menu);
        menu->setToolTipsVisible(true);
        menu->setToolTip(m.load ? "F4 loads the current slot; F6 and F7 choose it"
                                : "F2 saves into the current slot; F6 and F7 choose it");
        connect(menu, &QMenu::aboutToShow, this, [this, menu, load = m.load] { FillStateSlotMenu(menu, load); });
    }
}

void TEmuWnd::FillStateSlotMenu(QMenu* menu, bool load) {
    menu->clear();
    std::vector<uint16_t> thumbnail(KSTX_THUMBNAIL_WIDTH * KSTX_THUMBNAIL_HEIGHT);
    for (int slot = 0; slot < kStateSlots; ++slot) {
        int64_t savedAt = 0;
        const QByteArray path = QFile::encodeName(StateSlotPath(slot));
        const bool saved = Core().StateInfo(path.constData(), &savedAt, thumbnail.data()) != 0;
        QString caption = QString("Slot &%1").arg(slot);
        if (saved)
            caption += "   " + QDateTime::fromSecsSinceEpoch(savedAt).toString("yyyy-MM-dd hh:mm:ss");
        else
            caption += QFileInfo::exists(StateSlotPath(slot)) ? "   (cannot be loaded)" : "   (empty)";
        QAction* item = menu->addAction(caption);
        item->setObjectName(QString(load ? "LoadStateSlot%1" : "SaveStateSlot%1").arg(slot));
        item->setCheckable(true);
        item->setChecked(slot == CurrentStateSlot);
        if (saved) item->setIcon(QIcon(QPixmap::fromImage(ThumbnailImage(thumbnail))));
        // A slot that holds nothing loadable cannot be loaded; any slot takes a save.
        item->setEnabled(!load || saved);
        connect(item, &QAction::triggered, this, [this, slot, load] {
            if (load) LoadStateSlot(slot);
            else SaveStateSlot(slot);
        });
    }
}

void TEmuWnd::SaveStateSlot(int slot) {
    if (!PowerOn) return;
    CurrentStateSlot = slot;
    bool saved;
    {
        IdleHold inCore(*this);  // a failure is told in a message box
        saved = Core().SaveState(QFile::encodeName(StateSlotPath(slot)).constData()) != 0;
    }
    if (saved) ShowNotice(QString("State saved in slot %1").arg(slot));
}

void TEmuWnd::LoadStateSlot(int slot) {
    if (!PowerOn) return;
    CurrentStateSlot = slot;
    bool loaded;
    {
        IdleHold inCore(*this);
        loaded = Core().LoadState(QFile::encodeName(StateSlotPath(slot)).constData()) != 0;
    }
    if (loaded) ShowNotice(QString("State loaded from slot %1").arg(slot));
}

void TEmuWnd::ChooseStateSlot(int slot) {
    CurrentStateSlot = (slot + kStateSlots) % kStateSlots;
    const QFileInfo file(StateSlotPath(CurrentStateSlot));
    ShowNotice(QString("State slot %1").arg(CurrentStateSlot) +
               (PowerOn && file.exists() ? " (saved " + file.lastModified().toString("yyyy-MM-dd hh:mm:ss") + ")"
                                         : QString(" (empty)")));
}

void TEmuWnd::SetRewinding(bool on) {
    if (on == Rewinding || (on && !PowerOn)) return;
    Rewinding = on;
    if (on) {
        SoundBeforeRewind = Enablesound1->isChecked();
        if (SoundBeforeRewind) Core().DisableSound();
        RewindClock.invalidate();
        ShowNotice("Rewinding");
        return;
    }
    if (SoundBeforeRewind && Enablesound1->isChecked() && !FastForwarding) {
        IdleHold inCore(*this);
        Enablesound1->setChecked(Core().EnableSound() != 0);
    }
}

void TEmuWnd::RewindPass() {
    const qint64 stepMs = kRewindStepMs * LastRewindRuns;
    if (RewindClock.isValid() && RewindClock.elapsed() < stepMs)
        QThread::msleep(static_cast<unsigned long>(stepMs - RewindClock.elapsed()));
    RewindClock.start();
    IdleHold inCore(*this);
    // At the oldest state the picture stands still until let go.
    LastRewindRuns = std::max(Core().RewindStep(), 1);
}

}  // namespace kstx
