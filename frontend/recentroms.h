// The ROM images loaded last, the latest first, as the menu lists them and the settings
// keep them.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace kstx {

constexpr int kMaxRecentRoms = 10;

// `list` with `path` (made absolute) moved or added to the front, at most ten entries.
QStringList WithRecentRom(const QStringList& list, const QString& path);

// The "RecentROMs" group. Entries that are empty, repeated or beyond the tenth are left
// out, so a damaged list still gives what it can.
QStringList ReadRecentRoms(QSettings& settings);
void WriteRecentRoms(QSettings& settings, const QStringList& list);

// The menu caption of entry `index` (0 for the latest): an access digit, 1 to 9 and 0
// for the tenth, then the file name; ampersands in it are shown as they are.
QString RecentRomCaption(int index, const QString& path);

}  // namespace kstx
