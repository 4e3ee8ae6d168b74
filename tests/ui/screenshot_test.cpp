// Screenshots: PNG files in the pictures folder named after the game and the time, and
// the clipboard; of a known frame drawn by the real core, in every view.
#include "frontend_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "../core/tiny_rom.h"
#include "frontend/screenshot.h"
#include "frontend/skin.h"
#include "platform/qthost.h"

namespace kstx::test {
namespace {

// Draws a known frame and stays on it: the first eight lines black on the left half and
// light grey on the right, white everywhere else.
std::vector<uint8_t> KnownFrameRom() {
    // The jump at 0100 leads to the program at 0150. HL is set once for both tiles: sixteen writes
    // fill 8010 to 801F, so tile 2 follows at 8020. Ten map entries of each tile, 8 pixels wide,
    // make 80 black and then 80 grey pixels. The rest of the map is never written and has to show
    // colour 0, which E4 in BGP makes white.
    return TinyRom()
        .Place(0x0100, {0xC3, 0x50, 0x01})  // JP 0150
        .Place(0x0150, {
                           0xAF, 0xE0, 0x40,              // LCD off
                           0x21, 0x10, 0x80,              // HL = tile 1
                           0x0E, 0x10, 0x3E, 0xFF,        // 16 x FF: colour 3
                           0x22, 0x0D, 0x20, 0xFC,        //
                           0x0E, 0x08,                    // tile 2: 8 x (FF, 00): colour 1
                           0x3E, 0xFF, 0x22, 0xAF, 0x22,  //
                           0x0D, 0x20, 0xF8,              //
                           0x21, 0x00, 0x98,              // map row 0
                           0x0E, 0x0A, 0x3E, 0x01,        // ten tiles 1
                           0x22, 0x0D, 0x20, 0xFC,        //
                           0x0E, 0x0A, 0x3E, 0x02,        // ten tiles 2
                           0x22, 0x0D, 0x20, 0xFC,        //
                           0x3E, 0xE4, 0xE0, 0x47,        // BGP: colour n is shade n
                           0x3E, 0x91, 0xE0, 0x40,        // LCD and background on
                           0x18, 0xFE,                    // stay
                       })
        .Image();
}

constexpr QRgb kBlack = qRgb(0, 0, 0);
// 21 * 255 / 31 is 172.7, rounded to 173.
constexpr QRgb kLightGrey = qRgb(173, 173, 173);  // shade 1: 21 of 31 in each channel
constexpr QRgb kWhite = qRgb(255, 255, 255);

// Takes unscaled screen coordinates, x from 0 to 159 and y from 0 to 143. The edge at x = 80 is
// ten tiles of 8 pixels, and the band is one map row high.
QRgb KnownFramePixel(int x, int y) {
    if (y >= 8) return kWhite;
    return x < 80 ? kBlack : kLightGrey;
}

// Every pixel of `picture` inside `area` (the screen at `scale`) against the known frame.
void ExpectKnownFrame(const QImage& picture, QPoint origin = {0, 0}, int scale = 1) {
    // Mismatches are counted and checked once at the end, so a wrong picture gives one message
    // rather than up to 23040 at scale 1.
    int wrong = 0;
    // The division maps each block of scale x scale picture pixels to one screen pixel: at scale
    // 2, columns 158 and 159 are both screen column 79, still black. The picture must be large
    // enough for origin plus screen, so callers check its size first.
    for (int y = 0; y < 144 * scale; ++y)
        for (int x = 0; x < 160 * scale; ++x)
            if (picture.pixel(origin.x() + x, origin.y() + y) != KnownFramePixel(x / scale, y / scale))
                ++wrong;
    EXPECT_EQ(wrong, 0) << "pixels that differ from the known frame";
}

// SetUp leaves a window with the known frame already drawn and the pictures folder redirected to a
// temporary one. Tests then trigger menu actions and look at the files, the clipboard, the notice
// and the collected errors.
class ScreenshotTest : public FrontendTest {
protected:
    QtHost host;
    QTemporaryDir pictures;
    std::unique_ptr<TempRomFile> rom;
    std::vector<QString> errors;

    void SetUp() override {
        FrontendTest::SetUp();
        // The real core behind the window, drawing through the Qt host.
        SetCoreLink(nullptr);
        // A message from the core fails the test at once, while errors shown by the window are
        // collected below, since one test expects exactly one.
        host.SetMessageHook([](MsgOwner, const std::string&, const std::string& text, MsgIcon) {
            ADD_FAILURE() << "unexpected message " << text;
        });
        host.SetSettingsFile(settingsDir.path() + "/Palorn.conf");
        SetHost(&host);
        Hooks().showError = [this](QWidget*, const QString&, const QString& text) {
            errors.push_back(text);
        };
        // The user's pictures folder, as the desktop names it.
        QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(("XDG_PICTURES_DIR=\"" + pictures.path() + "\"\n").toUtf8());
        // Closing flushes the buffered text, which must be on disk before the folder is looked up
        // on the next line.
        dirs.close();
        // Checked before any picture is taken: a fatal failure in SetUp skips the test body, so
        // nothing is written to some other pictures folder.
        ASSERT_EQ(ScreenshotFolder(), pictures.path() + "/Kestrix");

        // The file name matters: SaveAndLoad expects "Known Frame" at the start of every picture's
        // name.
        rom = std::make_unique<TempRomFile>(KnownFrameRom(), "Known Frame.gb");
        romChoice = {QString::fromStdString(rom->Path())};
        Open();
        wnd->Enablesound1->trigger();
        wnd->Runatmaximumpossiblespeed1->trigger();
        wnd->LoadROM1->trigger();
        ASSERT_TRUE(Machine.RomLoaded);
        RunFrames();
    }

    void TearDown() override {
        // The window goes while its host is still set. The host pointer is then cleared because
        // the host is a member and dies with the fixture.
        wnd.reset();
        SetHost(nullptr);
        FrontendTest::TearDown();
    }

    // Calls the idle handler directly instead of waiting for the event loop. Tests call it again
    // after changing the view, so that the picture is taken with the new view in use.
    void RunFrames() {
        for (int pass = 0; pass < 16; ++pass) {
            bool done = false;
            wnd->AppIdle(done);
        }
    }

    // A folder that does not exist yet gives an empty list, so this also works before the first
    // picture.
    QStringList SavedFiles() const {
        return QDir(pictures.path() + "/Kestrix").entryList({"*.png"}, QDir::Files, QDir::Name);
    }

    // Takes one picture to a file and loads it back.
    QImage SaveAndLoad(QAction* item) {
        // The new file is found by comparing the listings before and after. Overwriting an old
        // picture adds no name and therefore fails as "got 0".
        const QStringList before = SavedFiles();
        item->trigger();
        QStringList added = SavedFiles();
        for (const QString& name : before) added.removeAll(name);
        if (added.size() != 1) {
            ADD_FAILURE() << "expected one new file, got " << added.size();
            // ASSERT macros cannot be used in a function that returns a value. The null image has
            // size 0 x 0, so the callers' size checks stop the test.
            return QImage();
        }
        // The optional number, as in " (2)", is needed because several pictures can be taken
        // within the same second.
        static const QRegularExpression kName(
            R"(^Known Frame \d{4}-\d\d-\d\d \d\d-\d\d-\d\d( \(\d+\))?\.png$)");
        EXPECT_TRUE(kName.match(added[0]).hasMatch()) << added[0].toStdString();
        const QString path = pictures.path() + "/Kestrix/" + added[0];
        EXPECT_TRUE(wnd->Notice->isVisible());
        EXPECT_TRUE(wnd->Notice->text().contains(path)) << wnd->Notice->text().toStdString();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // The signature is checked on its own because QImage can recognise a format by content and
        // might load another one under a .png name.
        EXPECT_TRUE(file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) << "a PNG file";
        return QImage(path);
    }
};

TEST_F(ScreenshotTest, ScreenFilesHoldTheKnownFrameInEveryView) {
    const struct {
        const char* name;
        std::function<void(TEmuWnd&)> enter;
    } views[] = {
        {"skin 1x", [](TEmuWnd&) {}},
        {"skin 2x", [](TEmuWnd& w) { w.Large2xview1->trigger(); }},
        {"skinless 3x", [](TEmuWnd& w) {
             w.Showskin1->trigger();
             w.resize(480, 432);
         }},
        {"full screen", [](TEmuWnd& w) { w.Fullscreenview1->trigger(); }},
    };
    // The views are entered one after another in the same window, so each starts from the state
    // the last one left: full screen is entered with the skin already hidden. The order of the
    // table matters.
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        view.enter(*wnd);
        RunFrames();
        const QImage colours = SaveAndLoad(wnd->LCDonlytruecolors1);
        ASSERT_EQ(colours.size(), QSize(160, 144));
        ExpectKnownFrame(colours);
        const QImage grey = SaveAndLoad(wnd->LCDonlygrayscale1);
        ASSERT_EQ(grey.size(), QSize(160, 144));
        EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
        // One sample from each area: the first pixel, the last pixel of the grey band, and the
        // white below. Equal channels keep their value in qGray, so 173 stays 173.
        EXPECT_EQ(qGray(grey.pixel(0, 0)), 0);
        EXPECT_EQ(qGray(grey.pixel(159, 7)), 173);
        EXPECT_EQ(qGray(grey.pixel(80, 100)), 255);
    }
    // Four views with one colour and one grey file each.
    EXPECT_EQ(SavedFiles().size(), 8) << "no picture overwrote another";
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScreenshotTest, CalculatorImageIsTheConsoleWithTheScreenInIt) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        (scale == 1 ? wnd->Normal1xview1 : wnd->Large2xview1)->trigger();
        RunFrames();
        const QImage console = SaveAndLoad(wnd->Calculatorimage1);
        ASSERT_EQ(console.size(), QSize(288, 507) * scale);
        // At scale 2 the screen starts at (128, 108) and covers 320 x 288 pixels of the 576 x 1014
        // picture.
        ExpectKnownFrame(console, QPoint(64, 54) * scale, scale);
        // Outside the console's outline the picture is transparent; the skin elsewhere.
        EXPECT_EQ(qAlpha(console.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(console.pixel(287 * scale, 500 * scale)), 0);
        const QImage skin = SkinPicture("skin", scale).toImage();
        // All three points lie below the screen, which ends at row 197 at scale 1, so the running
        // game cannot change them.
        for (const QPoint skinPixel : {QPoint(140, 260), QPoint(60, 330), QPoint(250, 450)}) {
            const QPoint p = skinPixel * scale;
            // The OR sets the expected alpha to 255, so the console must be opaque here as well as
            // match the skin's colours.
            EXPECT_EQ(console.pixel(p), skin.pixel(p) | 0xFF000000u);
        }
        // The power light is lit: the game is loaded.
        const QImage light = SkinPicture("batt", scale).toImage();
        // The light's picture sits at (24, 88), and its pixel (6, 6) is compared: (30, 94) in the
        // console at scale 1, (60, 188) at scale 2.
        const QPoint lightCentre = QPoint(24 + 6, 88 + 6) * scale;
        EXPECT_EQ(console.pixel(lightCentre), light.pixel(QPoint(6, 6) * scale) | 0xFF000000u);
    }
}

TEST_F(ScreenshotTest, ClipboardItemsCarryTheSamePictures) {
    const struct {
        QAction* TEmuWnd::*toClipboard;
        QAction* TEmuWnd::*toFile;
    } cases[] = {
        {&TEmuWnd::LCDonlytruecolors2, &TEmuWnd::LCDonlytruecolors1},
        {&TEmuWnd::LCDonlygrayscale2, &TEmuWnd::LCDonlygrayscale1},
        {&TEmuWnd::Calculatorimage2, &TEmuWnd::Calculatorimage1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((wnd.get()->*c.toClipboard)->objectName().toStdString());
        // Without this, the picture of the previous case could pass for a new copy.
        QGuiApplication::clipboard()->clear();
        (wnd.get()->*c.toClipboard)->trigger();
        const QImage copied = QGuiApplication::clipboard()->image();
        // Must come before SaveAndLoad, whose own notice replaces this text with the file's path.
        EXPECT_TRUE(wnd->Notice->text().contains("clipboard"));
        const QImage saved = SaveAndLoad(wnd.get()->*c.toFile);
        ASSERT_EQ(copied.size(), saved.size());
        // Images of different formats never compare equal, and a loaded PNG may have another
        // format than the clipboard's image, so both are converted first.
        EXPECT_EQ(copied.convertToFormat(QImage::Format_ARGB32),
                  saved.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST_F(ScreenshotTest, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
    // A file where the Kestrix folder should be.
    QFile blocker(pictures.path() + "/Kestrix");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Triggered directly, since SaveAndLoad would count the missing file as a failure.
    wnd->LCDonlytruecolors1->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(pictures.path() + "/Kestrix")) << errors[0].toStdString();
    EXPECT_FALSE(wnd->Notice->isVisible());
    EXPECT_TRUE(QFileInfo(blocker).isFile());
}

TEST(ScreenshotNameTest, NamedAfterTheGameAndTheTimeNeverOverwritingAnother) {
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 30));
    EXPECT_EQ(ScreenshotFileName("/roms/Tetris DX.gbc", when), "Tetris DX 2026-03-07 09-05-30.png");
    // Only the last extension is dropped; the earlier dots belong to the name.
    EXPECT_EQ(ScreenshotFileName("/roms/v1.2.game.gb", when), "v1.2.game 2026-03-07 09-05-30.png");
    // With no game path the program's name takes its place.
    EXPECT_EQ(ScreenshotFileName("", when), "Kestrix 2026-03-07 09-05-30.png");

    QTemporaryDir folder;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QString error;
    const QString name = "Game 2026-03-07 09-05-30.png";
    // The folder K does not exist yet, so the first save also has to create it. The result is the
    // full path actually used.
    EXPECT_EQ(SaveScreenshotPng(picture, folder.path() + "/K", name, error),
              folder.path() + "/K/" + name);
    // The same name again gets a number before the extension, counting from 2; the third save
    // finds that taken too and moves on to 3.
    EXPECT_EQ(SaveScreenshotPng(picture, folder.path() + "/K", name, error),
              folder.path() + "/K/Game 2026-03-07 09-05-30 (2).png");
    EXPECT_EQ(SaveScreenshotPng(picture, folder.path() + "/K", name, error),
              folder.path() + "/K/Game 2026-03-07 09-05-30 (3).png");
    EXPECT_EQ(QImage(folder.path() + "/K/" + name).pixel(1, 1), qRgb(255, 0, 0));
}

}  // namespace
}  // namespace kstx::test
