// Remappable controls: the map and its settings, the controls dialog, the main window
// using the map, and fast-forward while its key is held.
#include "frontend_fixture.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "frontend/buttonmap.h"
#include "frontend/controls.h"
#include "frontend/controlsdlg.h"
#include "frontend/gamepad.h"
#include "modal_helper.h"

namespace kstx::test {
namespace {

constexpr int kRight = 0x01, kLeft = 0x02, kUp = 0x04, kDown = 0x08;
constexpr int kA = 0x10, kB = 0x20, kSelect = 0x40, kStart = 0x80;

int Button(Control control) { return kControls[static_cast<int>(control)].consoleButton; }

TEST(ControlMapTest, DefaultsAreTheConsolesKeysAndTheGamepadsStandardButtons) {
    const ControlMap map;
    const struct {
        int key;
        const char* pad;
        int button;
    } cases[] = {
        {kVkLeft, "dpleft", kLeft}, {kVkRight, "dpright", kRight}, {kVkUp, "dpup", kUp},
        {kVkDown, "dpdown", kDown}, {kVkX, "a", kA},             {kVkZ, "b", kB},
        {kVkReturn, "start", kStart}, {kVkS, "back", kSelect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pad);
        ASSERT_TRUE(map.ForKey(c.key));
        EXPECT_EQ(Button(*map.ForKey(c.key)), c.button);
        ASSERT_TRUE(map.ForPadButton(PadButtonFromName(c.pad)));
        EXPECT_EQ(Button(*map.ForPadButton(PadButtonFromName(c.pad))), c.button);
        EXPECT_EQ(map.ConsoleButtonsForPad(1u << PadButtonFromName(c.pad)), c.button);
    }
    EXPECT_EQ(map.ForKey(kVkTab), Control::FastForward);
    EXPECT_EQ(map.ForPadButton(PadButtonFromName("rightshoulder")), Control::FastForward);
    EXPECT_FALSE(map.ForKey('Q'));
    EXPECT_FALSE(map.ForKey(kVkNone));
    // Both pads' A and B together, and a button nobody uses.
    EXPECT_EQ(map.ConsoleButtonsForPad((1u << PadButtonFromName("a")) |
                                       (1u << PadButtonFromName("b")) |
                                       (1u << PadButtonFromName("y"))),
              kA | kB);
    // No default key is a command key, and no two controls share a key or a button.
    for (const ControlInfo& info : kControls) {
        EXPECT_FALSE(IsCommandKey(map.Key(info.control))) << info.name;
        EXPECT_EQ(map.ForKey(map.Key(info.control)), info.control) << info.name;
        EXPECT_EQ(map.ForPadButton(map.PadButton(info.control)), info.control) << info.name;
    }
}

TEST(ControlMapTest, BindingSwapsWithTheControlThatHadItAndRefusesCommandKeys) {
    ControlMap map;
    EXPECT_TRUE(map.BindKey(Control::A, 'Q'));  // free: X is left to nobody
    EXPECT_EQ(map.ForKey('Q'), Control::A);
    EXPECT_FALSE(map.ForKey(kVkX));
    EXPECT_TRUE(map.BindKey(Control::B, 'Q'));  // A's: A takes B's old Z
    EXPECT_EQ(map.ForKey('Q'), Control::B);
    EXPECT_EQ(map.ForKey(kVkZ), Control::A);
    const std::initializer_list<int> refused = {kVkF10,    kVkF11,    kVkF12,    kVkEscape,
                                                kVkF1 + 1, kVkF1 + 3, kVkF1 + 5, kVkF1 + 6,
                                                8,         kVkNone,   500};
    for (const int key : refused) {
        SCOPED_TRACE(key);
        const ControlMap before = map;
        EXPECT_FALSE(map.BindKey(Control::Start, key));
        EXPECT_EQ(map, before);
    }
    const int west = PadButtonFromName("x");
    EXPECT_TRUE(map.BindPadButton(Control::A, PadButtonFromName("b")));
    EXPECT_EQ(map.ForPadButton(PadButtonFromName("b")), Control::A);
    EXPECT_EQ(map.ForPadButton(PadButtonFromName("a")), Control::B);
    EXPECT_TRUE(map.BindPadButton(Control::Select, west));
    EXPECT_FALSE(map.BindPadButton(Control::Select, -1));
    EXPECT_FALSE(map.BindPadButton(Control::Select, PadButtonCount()));
    EXPECT_EQ(map.PadButton(Control::Select), west);
}

TEST(ControlMapTest, KeyNamesRoundTrip) {
    const std::initializer_list<int> named = {'A',       'Z',    '0',    '9',    kVkF1,
                                              kVkF1 + 23, kVkReturn, kVkTab, 32,  16,
                                              17,        kVkLeft, kVkDown, 188, 222};
    for (const int key : named) {
        SCOPED_TRACE(key);
        const QString name = KeyName(key);
        ASSERT_FALSE(name.isEmpty());
        EXPECT_EQ(KeyFromName(name), key);
    }
    for (const char* name : {"", "a", "F25", "F0", "Enter?", "Keypad", "XX"})
        EXPECT_EQ(KeyFromName(name), kVkNone) << name;
    for (int button = 0; button < PadButtonCount(); ++button) {
        EXPECT_EQ(PadButtonFromName(PadButtonName(button)), button);
        EXPECT_FALSE(PadButtonLabel(button).isEmpty());
    }
    for (const char* name : {"", "A", "south", "dpad", "button9"})
        EXPECT_EQ(PadButtonFromName(name), -1) << name;
}

class ControlSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/KSTX.conf"; }
    QSettings settings() const { return QSettings(path(), QSettings::IniFormat); }
};

TEST_F(ControlSettingsTest, AChangedMapRoundTripsThroughTheSettingsByName) {
    ControlMap changed;
    changed.BindKey(Control::A, 'K');
    changed.BindKey(Control::FastForward, 32);
    changed.BindPadButton(Control::B, PadButtonFromName("y"));
    {
        QSettings out(path(), QSettings::IniFormat);
        changed.Write(out);
    }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = file.readAll();
    for (const char* line : {"[Keys]", "A=K", "B=Z", "FastForward=Space", "Start=Return",
                             "[Gamepad]", "B=y", "A=a", "Select=back"})
        EXPECT_TRUE(text.contains(line)) << line << " in\n" << text.toStdString();
    QSettings in(path(), QSettings::IniFormat);
    EXPECT_EQ(ControlMap::Read(in), changed);
}

TEST_F(ControlSettingsTest, ADamagedPartFallsBackToItsDefaultsAlone) {
    const ControlMap defaults;
    ControlMap customPad;
    customPad.BindPadButton(Control::A, PadButtonFromName("x"));
    ControlMap customKeys;
    customKeys.BindKey(Control::Up, 'W');
    const struct {
        const char* name;
        const char* keys;  // the [Keys] group's lines after "Up=W"
        bool keysKept;
    } cases[] = {
        {"whole", "Down=Down\nLeft=Left\nRight=Right\nA=X\nB=Z\nStart=Return\nSelect=S\nFastForward=Tab\n", true},
        {"one missing", "Down=Down\nLeft=Left\nRight=Right\nA=X\nB=Z\nStart=Return\nSelect=S\n", false},
        {"unknown name", "Down=Down\nLeft=Left\nRight=Right\nA=Ctrl+X\nB=Z\nStart=Return\nSelect=S\nFastForward=Tab\n", false},
        {"a command key", "Down=Down\nLeft=Left\nRight=Right\nA=F11\nB=Z\nStart=Return\nSelect=S\nFastForward=Tab\n", false},
        {"one key twice", "Down=Down\nLeft=Left\nRight=Right\nA=X\nB=X\nStart=Return\nSelect=S\nFastForward=Tab\n", false},
        {"a list", "Down=Down\nLeft=Left\nRight=Right\nA=X, Z\nB=Z\nStart=Return\nSelect=S\nFastForward=Tab\n", false},
        {"lower case", "Down=Down\nLeft=Left\nRight=Right\nA=x\nB=Z\nStart=Return\nSelect=S\nFastForward=Tab\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[Keys]\nUp=W\n") + c.keys +
                   "[Gamepad]\nUp=dpup\nDown=dpdown\nLeft=dpleft\nRight=dpright\nA=x\nB=b\n"
                   "Start=start\nSelect=back\nFastForward=rightshoulder\n");
        file.close();
        QSettings in(path(), QSettings::IniFormat);
        const ControlMap read = ControlMap::Read(in);
        for (const ControlInfo& info : kControls) {
            EXPECT_EQ(read.Key(info.control),
                      (c.keysKept ? customKeys : defaults).Key(info.control)) << info.name;
            EXPECT_EQ(read.PadButton(info.control), customPad.PadButton(info.control)) << info.name;
        }
    }
    // Nothing stored at all: the defaults.
    QFile::remove(path());
    QSettings empty(path(), QSettings::IniFormat);
    EXPECT_EQ(ControlMap::Read(empty), defaults);
}

using ControlsWindowTest = FrontendTest;

void SendKey(QWidget& window, QEvent::Type type, int key, bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(&window, &event);
}

TEST_F(ControlsWindowTest, KeysChangedInTheDialogDriveTheConsoleAndAreStored) {
    Open();
    bool shown = false;
    whenModalAppears<TControlsDlg>([&](TControlsDlg* dialog) {
        shown = true;
        QPushButton* a = dialog->findChild<QPushButton*>("KeyA");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), "X");
        a->click();
        EXPECT_EQ(a->text(), "Press a key...");
        QTest::keyClick(dialog, Qt::Key_Q);
        EXPECT_EQ(a->text(), "Q");
        // B takes Q from A, and A gets B's Z.
        dialog->findChild<QPushButton*>("KeyB")->click();
        QTest::keyClick(dialog, Qt::Key_Q);
        EXPECT_EQ(a->text(), "Z");
        EXPECT_EQ(dialog->findChild<QPushButton*>("KeyB")->text(), "Q");
        // A command key is refused with a word why; Escape stops waiting.
        dialog->findChild<QPushButton*>("KeyStart")->click();
        QTest::keyClick(dialog, Qt::Key_F11);
        EXPECT_TRUE(dialog->Hint->text().contains("F11"));
        EXPECT_EQ(dialog->findChild<QPushButton*>("KeyStart")->text(), "Return");
        dialog->findChild<QPushButton*>("KeySelect")->click();
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible()) << "Escape while waiting keeps the dialog open";
        EXPECT_EQ(dialog->findChild<QPushButton*>("KeySelect")->text(), "S");
        dialog->accept();
    });
    wnd->Controls1->trigger();
    ASSERT_TRUE(shown);

    const struct {
        int key;
        int button;  // 0: nothing
    } cases[] = {{Qt::Key_Q, kB}, {Qt::Key_Z, kA}, {Qt::Key_X, 0}, {Qt::Key_Return, kStart}};
    auto expectKeys = [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            core.calls.clear();
            SendKey(*wnd, QEvent::KeyPress, c.key);
            SendKey(*wnd, QEvent::KeyRelease, c.key);
            std::vector<std::string> expected;
            if (c.button)
                expected = {CoreCall("KeyDown", c.button), CoreCall("KeyUp", c.button)};
            EXPECT_EQ(core.Commands(), expected);
        }
    };
    expectKeys();
    EXPECT_EQ(StoredSettings()->value("Keys/B").toString(), "Q");
    // The next start reads them back.
    CloseWindow();
    Open();
    expectKeys();
}

TEST_F(ControlsWindowTest, CancelKeepsTheOldKeysAndDefaultsRestoreTheConsoles) {
    Open();
    whenModalAppears<TControlsDlg>([](TControlsDlg* dialog) {
        dialog->findChild<QPushButton*>("KeyA")->click();
        QTest::keyClick(dialog, Qt::Key_K);
        dialog->reject();
    });
    wnd->Controls1->trigger();
    EXPECT_EQ(wnd->Controls(), ControlMap());
    EXPECT_FALSE(StoredSettings()->contains("Keys/A"));

    ControlMap changed;
    changed.BindKey(Control::A, 'K');
    {
        auto settings = StoredSettings();
        changed.Write(*settings);
    }
    CloseWindow();
    Open();
    ASSERT_EQ(wnd->Controls(), changed);
    whenModalAppears<TControlsDlg>([](TControlsDlg* dialog) {
        dialog->Defaults->click();
        EXPECT_EQ(dialog->findChild<QPushButton*>("KeyA")->text(), "X");
        dialog->accept();
    });
    wnd->Controls1->trigger();
    EXPECT_EQ(wnd->Controls(), ControlMap());
    EXPECT_EQ(StoredSettings()->value("Keys/A").toString(), "X");
}

TEST_F(ControlsWindowTest, FastForwardRunsUnrestrictedAndSilentWhileItsKeyIsHeld) {
    Open();
    const struct {
        const char* name;
        bool sound;
        bool maximumSpeed;
        std::vector<std::string> start;
        std::vector<std::string> stop;
    } cases[] = {
        {"sound on", true, false, {CoreCall("DisableSound"), CoreCall("SetSpeedRestrict", 0)},
         {CoreCall("SetSpeedRestrict", 1), CoreCall("EnableSound")}},
        {"sound off", false, false, {CoreCall("SetSpeedRestrict", 0)},
         {CoreCall("SetSpeedRestrict", 1)}},
        {"maximum speed chosen", false, true, {CoreCall("SetSpeedRestrict", 0)},
         {CoreCall("SetSpeedRestrict", 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wnd->Enablesound1->setChecked(c.sound);
        wnd->Runatmaximumpossiblespeed1->setChecked(c.maximumSpeed);
        core.calls.clear();
        SendKey(*wnd, QEvent::KeyPress, Qt::Key_Tab);
        EXPECT_TRUE(wnd->IsFastForwarding());
        // The keyboard's auto-repeat changes nothing.
        SendKey(*wnd, QEvent::KeyRelease, Qt::Key_Tab, true);
        SendKey(*wnd, QEvent::KeyPress, Qt::Key_Tab, true);
        EXPECT_EQ(core.Commands(), c.start);
        core.calls.clear();
        SendKey(*wnd, QEvent::KeyRelease, Qt::Key_Tab);
        EXPECT_FALSE(wnd->IsFastForwarding());
        EXPECT_EQ(core.Commands(), c.stop);
        EXPECT_EQ(wnd->Enablesound1->isChecked(), c.sound);
    }
    // The keyboard leaving the window ends it too.
    wnd->Enablesound1->setChecked(true);
    wnd->Runatmaximumpossiblespeed1->setChecked(false);
    SendKey(*wnd, QEvent::KeyPress, Qt::Key_Tab);
    core.soundResult = 0;  // the device went away meanwhile
    wnd->FormDeactivate();
    QEvent deactivate(QEvent::ActivationChange);
    QApplication::sendEvent(wnd.get(), &deactivate);
    EXPECT_FALSE(wnd->IsFastForwarding());
    EXPECT_EQ(core.calls.back(), CoreCall("EnableSound"));
    EXPECT_FALSE(wnd->Enablesound1->isChecked()) << "the menu says the sound stayed off";
}

}  // namespace
}  // namespace kstx::test
