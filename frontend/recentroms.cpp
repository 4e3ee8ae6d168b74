/*
 * Keeps a list of ROM paths, latest first and without repeats, and carries it between QSettings
 * and the menu. Reading filters what the settings hold; writing stores the given list unchanged.
 * Both keep the order, so index 0 stays the latest ROM.
 */
#include "recentroms.h"

#include <QFileInfo>

#include <algorithm>

namespace kstx {

namespace {

constexpr char kGroup[] = "RecentROMs";
constexpr char kPathKey[] = "Path";

}  // namespace

QStringList WithRecentRom(const QStringList& list, const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList result{absolute};
    // An old entry equal to the new path is skipped, which turns a repeat into a move; in a full
    // list without one, the tenth entry falls out.
    for (const QString& entry : list)
        if (entry != absolute && result.size() < kMaxRecentRoms) result.append(entry);
    return result;
}

QStringList ReadRecentRoms(QSettings& settings) {
    QStringList list;
    // No more entries than are ever written, whatever size a damaged file claims.
    const int size = std::min(settings.beginReadArray(kGroup), kMaxRecentRoms);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        const QVariant value = settings.value(kPathKey);
        // Only plain text: a damaged entry may hold a list or another kind of value.
        if (value.typeId() != QMetaType::QString) continue;
        const QString path = value.toString();
        if (!path.isEmpty() && QFileInfo(path).isAbsolute() && !list.contains(path))
            list.append(path);
    }
    settings.endArray();
    return list;
}

void WriteRecentRoms(QSettings& settings, const QStringList& list) {
    // Entries of a longer earlier list would otherwise stay behind in the group.
    settings.remove(kGroup);
    settings.beginWriteArray(kGroup, static_cast<int>(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(kPathKey, list[i]);
    }
    settings.endArray();
}

QString RecentRomCaption(int index, const QString& path) {
    QString name = QFileInfo(path).fileName();
    name.replace('&', "&&");
    // Index 0 gives 1, index 9 gives 10 % 10 = 0. The name goes in last, so a percent sign in it
    // is not taken for a marker.
    return QString("&%1 %2").arg((index + 1) % 10).arg(name);
}

}  // namespace kstx
