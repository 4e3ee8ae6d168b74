// The pictures of the "Take screenshot" submenu, and where they are saved: PNG files in
// a "Kestrix" folder of the user's pictures folder, named after the game and the time.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

namespace kstx {

// The picture in 8-bit grey levels.
QImage GrayscalePicture(const QImage& picture);

// The console: the skin at `scale` (1 or 2) with the screen `lcd` (160 x 144) in it and
// the power light when lit; transparent outside the console's outline.
QImage ConsolePicture(const QImage& lcd, int scale, bool powerLight);

// <the user's pictures folder>/Kestrix
QString ScreenshotFolder();

// "<game> yyyy-MM-dd hh-mm-ss.png", the game being the ROM file's name without its
// extension ("Kestrix" without a ROM image).
QString ScreenshotFileName(const QString& romPath, const QDateTime& when);

// Writes `picture` into `folder` (made when missing) as `name`, or as "<name> (2)" and so
// on when that file exists: an earlier picture is never overwritten. The path written,
// or empty with `error` saying why.
QString SaveScreenshotPng(const QImage& picture, const QString& folder, const QString& name,
                          QString& error);

}  // namespace kstx
