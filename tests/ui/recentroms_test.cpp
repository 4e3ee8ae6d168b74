// The recent ROMs menu and its settings, and ROM files dropped on the console.
#include "frontend_fixture.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "frontend/program.h"
#include "frontend/recentroms.h"
#include "frontend/skin.h"

namespace kstx::test {
namespace {

// Twelve additions overflow the limit of ten: game0 and game1, the oldest, fall off the end.
// Adding game5 again moves it to the front, so the length stays at ten and nothing else is lost.
TEST(RecentRomListTest, LatestFirstWithoutRepeatsAtMostTen) {
    QStringList list;
    for (int i = 0; i < 12; ++i) list = WithRecentRom(list, QString("/roms/game%1.gb").arg(i));
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), "/roms/game11.gb");
    EXPECT_EQ(list.last(), "/roms/game2.gb");
    list = WithRecentRom(list, "/roms/game5.gb");
    EXPECT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), "/roms/game5.gb");
    EXPECT_EQ(list.count("/roms/game5.gb"), 1);
    // A relative path is remembered as the file it names.
    EXPECT_EQ(WithRecentRom({}, "x.gb").first(), QDir::current().absoluteFilePath("x.gb"));

    // The position counts from 0 but the access keys run from 1 to 9 and then 0, so entry 9 gets
    // "&0". An ampersand in the file name is doubled, or the menu would take it as an access key
    // mark.
    EXPECT_EQ(RecentRomCaption(0, "/roms/Tom & Jerry.gb"), "&1 Tom && Jerry.gb");
    EXPECT_EQ(RecentRomCaption(9, "/roms/last.gbc"), "&0 last.gbc");
}

TEST(RecentRomListTest, ADamagedListGivesWhatItCan) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/KSTX.conf";
    // The stored size cannot be relied on: the huge one must not cost two thousand million steps,
    // and a negative one gives an empty list. Unusable entries are skipped without ending the
    // reading. In the long case entry 2 repeats, 3 is relative, 4 is empty, 5 is read as a list
    // because of its comma and 6 is absent, which leaves 1 and 7.
    const struct {
        const char* name;
        const char* contents;
        QStringList expected;
    } cases[] = {
        {"good", "[RecentROMs]\n1\\Path=/a.gb\n2\\Path=/b.gbc\nsize=2\n", {"/a.gb", "/b.gbc"}},
        {"nothing", "", {}},
        {"a huge size", "[RecentROMs]\n1\\Path=/a.gb\nsize=2147483647\n", {"/a.gb"}},
        {"a negative size", "[RecentROMs]\n1\\Path=/a.gb\nsize=-3\n", {}},
        {"gaps, repeats, relative and empty paths, a list",
         "[RecentROMs]\n1\\Path=/a.gb\n2\\Path=/a.gb\n3\\Path=rel.gb\n4\\Path=\n"
         "5\\Path=/x.gb, /y.gb\n7\\Path=/c.gb\nsize=7\n",
         {"/a.gb", "/c.gb"}},
        {"a value of another type", "[RecentROMs]\n1\\Path=@Point(1 2)\n2\\Path=/b.gb\nsize=2\n",
         {"/b.gb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        // The file must be closed before QSettings opens it, so that the written text is on disk.
        file.close();
        QSettings settings(path, QSettings::IniFormat);
        EXPECT_EQ(ReadRecentRoms(settings), c.expected);
    }
}

class RecentRomsTest : public FrontendTest {
protected:
    QTemporaryDir roms;

    // The contents are plain zeros because these tests decide through core.loadResult whether an
    // image is accepted. The file does have to exist, since a missing one is dropped from the menu
    // before the core is asked.
    QString MakeRom(const QString& name) {
        const QString path = roms.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(0x8000, '\0'));
        return path;
    }

    // The separator is included as an empty text and the clear command follows it, so two ROMs
    // give four captions.
    QStringList Captions() const {
        QStringList captions;
        for (const QAction* item : wnd->RecentROMs1->actions()) captions << item->text();
        return captions;
    }

    // ROM entries come first in the menu, so their index equals their place in RecentRoms(). Look
    // the entry up anew after each load, because loading reorders the list.
    QAction* Entry(int index) const { return wnd->RecentROMs1->actions().at(index); }
};

TEST_F(RecentRomsTest, LoadedRomsAreListedLatestFirstAndKeptAcrossStarts) {
    const QString first = MakeRom("first.gb");
    const QString second = MakeRom("second.gbc");
    Open(ParseCommandLine(first));
    EXPECT_TRUE(wnd->RecentROMs1->menuAction()->isEnabled());
    // This is the file that the load command will pick, so it is set before the trigger.
    romChoice = {second};
    wnd->LoadROM1->trigger();
    EXPECT_EQ(Captions(), QStringList({"&1 second.gbc", "&2 first.gb", "", "C&lear list"}));

    // The second window starts without a ROM, so its list can come only from the saved settings.
    CloseWindow();
    Open();
    EXPECT_EQ(wnd->RecentRoms(), QStringList({second, first}));
    // Clearing the record here leaves just the load made through the menu to compare.
    core.calls.clear();
    Entry(1)->trigger();  // first.gb
    EXPECT_EQ(core.Commands(), std::vector<std::string>{CoreCall("LoadROM", first.toStdString())});
    EXPECT_EQ(wnd->RecentRoms(), QStringList({first, second}));
    EXPECT_TRUE(wnd->batt->isVisibleTo(wnd.get()));
}

TEST_F(RecentRomsTest, AGoneOrRefusedImageLeavesTheList) {
    const QString kept = MakeRom("kept.gb");
    const QString gone = MakeRom("gone.gb");
    const QString refused = MakeRom("refused.gb");
    Open();
    for (const QString& path : {kept, gone, refused}) {
        romChoice = {path};
        wnd->LoadROM1->trigger();
    }
    ASSERT_EQ(wnd->RecentRoms(), QStringList({refused, gone, kept}));

    QStringList errors;
    Hooks().showError = [&](QWidget*, const QString&, const QString& text) { errors << text; };
    // The file disappears while its entry is still listed. Choosing it must give one error that
    // names the path, drop the entry and never reach the core.
    QFile::remove(gone);
    core.calls.clear();
    Entry(1)->trigger();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(gone));
    EXPECT_TRUE(core.Commands().empty()) << "nothing loaded, the running game stays";
    EXPECT_EQ(wnd->RecentRoms(), QStringList({refused, kept}));

    core.loadResult = 0;  // the core refuses it (and says why itself)
    // With the gone entry removed, index 0 is still refused.gb. Here the file exists, so the core
    // is asked, and its refusal drops the entry.
    Entry(0)->trigger();
    EXPECT_EQ(wnd->RecentRoms(), QStringList({kept}));

    wnd->findChild<QAction*>("ClearRecentROMs1")->trigger();
    EXPECT_TRUE(wnd->RecentRoms().isEmpty());
    EXPECT_FALSE(wnd->RecentROMs1->menuAction()->isEnabled());
    // Opening again shows that the emptied list was saved too, not just cleared in the menu.
    CloseWindow();
    Open();
    EXPECT_TRUE(wnd->RecentRoms().isEmpty());
}

// Drops a list of URLs on the console; whether it was offered and taken.
struct DropResult {
    bool accepted;
};

// Follows the order of a real drag: the drop is sent only if the window accepted the enter event,
// so a refusal at either stage gives false. `data` outlives both events, which hold just a pointer
// to it.
DropResult Drop(QWidget& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(140, 260);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted()) return {false};
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return {drop.isAccepted()};
}

TEST_F(RecentRomsTest, ARomFileDroppedOnTheConsoleIsLoaded) {
    const QString gb = MakeRom("dropped.GB");
    const QString gbc = MakeRom("dropped.gbc");
    const QString text = MakeRom("notes.txt");
    Open();
    // With this option on, a load is followed by EnterDebug, so the cases below also check that a
    // dropped file takes that same path.
    wnd->Startindebugmode1->trigger();
    // The ending is compared without regard to case, and the first suitable file is taken even if
    // another kind comes before it. A web address is refused although it ends in .gb, since it
    // names no local file.
    const struct {
        const char* name;
        QList<QUrl> urls;
        QString loaded;  // empty: refused
    } cases[] = {
        {"a .GB file", {QUrl::fromLocalFile(gb)}, gb},
        {"a .gbc file after another file", {QUrl::fromLocalFile(text), QUrl::fromLocalFile(gbc)}, gbc},
        {"another kind of file", {QUrl::fromLocalFile(text)}, ""},
        {"a file on the web", {QUrl("https://example.org/game.gb")}, ""},
        {"no file at all", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.calls.clear();
        EXPECT_EQ(Drop(*wnd, c.urls).accepted, !c.loaded.isEmpty());
        // Stays empty for a refused drop, which must send no command to the core.
        std::vector<std::string> expected;
        if (!c.loaded.isEmpty())
            expected = {CoreCall("LoadROM", c.loaded.toStdString()), CoreCall("EnterDebug")};
        EXPECT_EQ(core.Commands(), expected);
    }
    // The last accepted drop was the second case; the three refusals after it leave that game in
    // place.
    EXPECT_EQ(wnd->RomPath(), gbc);
}

}  // namespace
}  // namespace kstx::test
