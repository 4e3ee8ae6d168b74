/*
 * Builds the pictures a screenshot can show, names them and writes them as PNG. The picture
 * functions return new images and leave their input alone. Saving reports a failure through an
 * empty path and an error text; on success the error text is not touched.
 */
#include "screenshot.h"

#include "skin.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

namespace kstx {

QImage GrayscalePicture(const QImage& picture) {
    return picture.convertToFormat(QImage::Format_Grayscale8);
}

QImage ConsolePicture(const QImage& lcd, int scale, bool powerLight) {
    QImage console(kSkinWidth * scale, kSkinHeight * scale, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels and nothing is painted outside the clip, so the image
    // has to be cleared first.
    console.fill(Qt::transparent);
    QPainter painter(&console);
    painter.setClipRegion(QRegion(SkinOutline(scale), Qt::WindingFill));
    painter.drawPixmap(0, 0, SkinPicture("skin", scale));
    // At scale 2 the screen lands at (128, 108) and measures 320 x 288, so a 160 x 144 picture is
    // doubled.
    const QRect screen(kScreenArea.topLeft() * scale, kScreenArea.size() * scale);
    // Pixel for pixel, as the window shows it.
    painter.drawImage(screen, lcd);
    if (powerLight)
        painter.drawPixmap(kPowerLightArea.topLeft() * scale, SkinPicture("batt", scale));
    return console;
}

QString ScreenshotFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/Kestrix";
}

QString ScreenshotFileName(const QString& romPath, const QDateTime& when) {
    // Only the last extension goes: maze.v2.gb gives maze.v2.
    const QString game = romPath.isEmpty() ? "Kestrix" : QFileInfo(romPath).completeBaseName();
    // No colons: file managers and other systems stumble over them.
    return game + when.toString(" yyyy-MM-dd hh-mm-ss") + ".png";
}

QString SaveScreenshotPng(const QImage& picture, const QString& folder, const QString& name,
                          QString& error) {
    if (!QDir().mkpath(folder)) {
        error = "The folder " + folder + " cannot be made.";
        return QString();
    }
    const QString stem = QFileInfo(name).completeBaseName();
    QString path = folder + "/" + name;
    for (int copy = 2; QFileInfo::exists(path); ++copy)
        path = QString("%1/%2 (%3).png").arg(folder, stem).arg(copy);
    // Written aside and renamed into place: a full disk leaves no broken picture.
    QSaveFile file(path);
    // The order counts: commit() gives the file its final name only after the whole picture went
    // in, and a failure before that leaves nothing under that name.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        const QString why = file.errorString();
        error = path + ": " + (why.isEmpty() ? QString("cannot be written") : why);
        return QString();
    }
    return path;
}

}  // namespace kstx
