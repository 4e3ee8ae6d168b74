/*
 * Builds the debugger window and keeps its panes in step with the emulated machine. Update is the
 * hub: it reads the shared Cpu, Mem, Machine and Run state and refills the registers, code, stack,
 * memory and messages, while the command and label handlers change that state and then refresh.
 * The code list is driven by Run.DebugCursor, the address of its top instruction, and by two
 * flags, CodeViewMoved and CodeListStale, which decide whether lines are disassembled again or
 * just the PC mark moves. Breakpoint edits meet in BreakpointsChanged, which repaints and saves.
 * FormCreate must finish before other methods run, since it creates the widgets they use.
 */
#include "debugwnd.h"

#include "breakpointfile.h"
#include "breakpointswnd.h"
#include "conditiondlg.h"
#include "conventions.h"
#include "databreakdlg.h"
#include "disasm.h"
#include "gotodlg.h"
#include "host.h"
#include "logwnd.h"
#include "machine.h"
#include "machineedit.h"
#include "mapview.h"
#include "memory.h"
#include "memorypanel.h"
#include "newvaluedlg.h"
#include "palview.h"
#include "runcontrol.h"
#include "spriteview.h"
#include "symbols.h"
#include "tileview.h"
#include "tracelog.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <string>
#include <type_traits>

namespace kstx {

namespace {

// At 96 dpi a line is 14 pixels high, so 15 lines take 210 of the list's 217 pixels.
constexpr int kCodeLines = 15;  // label lines included
// Sixteen words, that is 32 bytes upward from SP.
constexpr int kStackLines = 16;
constexpr int kPcLineTarget = 10;  // a refresh that relists puts the PC on this line

// The style hint and fixed pitch steer Qt to another monospaced face where this family is not
// installed, so the columns of hex digits stay aligned.
QFont FixedFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(8);
    return font;
}

// A code line keeps its address (masked to 24 bits, as printed), its instruction text
// and whether it is the PC line as item data; its text is only for showing. A label
// line stands above its instruction and carries the instruction's address.
constexpr int kAddressRole = Qt::UserRole;
// Kept apart from the shown text so that MarkPcLine can rebuild a line with the other separator
// without disassembling again.
constexpr int kInstructionRole = Qt::UserRole + 1;
// Read by CodeDrawItem to pick the colours of the line.
constexpr int kPcLineRole = Qt::UserRole + 2;
// Set on label lines alone. On an instruction line the role is missing, and the empty QVariant
// reads as false.
constexpr int kLabelLineRole = Qt::UserRole + 3;

// The separator marks the PC: an instruction at 0150 reads "0150->nop" at the PC and "0150: nop"
// elsewhere. Both are two characters wide, so the text does not shift when the mark moves. A
// cursor scrolled below zero shows its low 24 bits, so -1 becomes FFFFFF.
void SetCodeLine(QListWidgetItem* item, int32_t address, const QString& instruction, bool atPc) {
    const int32_t shown = address & 0xFFFFFF;
    item->setText(QString::asprintf(atPc ? "%4.4X->%s" : "%4.4X: %s", shown, qPrintable(instruction)));
    item->setData(kAddressRole, shown);
    item->setData(kInstructionRole, instruction);
    item->setData(kPcLineRole, atPc);
}

// Leaves the instruction and PC roles unset, so a label above the PC line does not take the PC
// colours.
void SetLabelLine(QListWidgetItem* item, int32_t address, const char* label) {
    item->setText(QString::fromUtf8(label) + ':');
    item->setData(kAddressRole, address & 0xFFFFFF);
    item->setData(kLabelLineRole, true);
}

// Used for label lines that are not selected; a selected one takes its text colour from
// kLineColours. QColor ignores the alpha byte of a QRgb, so leaving it zero still paints opaque.
constexpr QRgb kLabelText = 0x000080;

// DebugCursor is deliberately not wrapped to 16 bits; the arithmetic still must not overflow.
int32_t AddWrapping(int32_t base, int32_t delta) {
    // Unsigned addition wraps modulo 2^32, where signed overflow would be undefined. For example 0
    // + (-1) gives -1, and 7FFFFFFF + 1 gives the lowest int32_t.
    return static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(delta));
}

// The names stand in the order of the mode numbers, and the mask has to leave a value from 0 to 3
// because the table has four entries.
const char* LcdModeName(int mode) {
    static const char* const kNames[4] = {"HBLANK", "VBLANK", "OAM SRCH", "TRANSFER"};
    return kNames[mode & kStatMode];
}

const char* NextLcdModeName() {
    switch (Machine.LcdMode & kStatMode) {
        case kModeHBlank: return Machine.LY >= 143 ? "VBLANK" : "OAM SRCH";
        case kModeVBlank: return "OAM SRCH";
        case kModeOamSearch: return "TRANSFER";
        default: return "HBLANK";
    }
}

// The table below is indexed with bools, which convert to 0 or 1. An unselected breakpoint line at
// the PC is [0][1][1]: white text on 808000.
struct LineColours {
    QRgb background;
    QRgb text;
};

// Indexed [selected][breakpoint][PC line].
constexpr LineColours kLineColours[2][2][2] = {
    {{{0xFFFFFF, 0x000000}, {0x008000, 0xFFFFFF}},   // not selected, no breakpoint
     {{0x800000, 0xFFFFFF}, {0x808000, 0xFFFFFF}}},  // not selected, breakpoint
    {{{0x000080, 0xFFFFFF}, {0x008080, 0xFFFFFF}},   // selected, no breakpoint
     {{0x800080, 0xFFFFFF}, {0x808080, 0xFFFFFF}}},  // selected, breakpoint
};

// Hands the drawing of every code line to the window's CodeDrawItem.
class CodeLineDelegate : public QStyledItemDelegate {
public:
    // The window is passed as the QObject parent and so deletes the delegate; a list widget does
    // not take ownership of one.
    CodeLineDelegate(TDebugWnd* window, int lineHeight)
        : QStyledItemDelegate(window), window_(window), lineHeight_(lineHeight) {}

    // The base class is not called, so the style's own selection and focus drawing never mixes
    // with the colours chosen by CodeDrawItem. The model row equals the list line.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        window_->CodeDrawItem(painter, index.row(), option.rect,
                              option.state.testFlag(QStyle::State_Selected));
    }

    // The height does not depend on the item, which the list's uniform item sizes setting
    // requires.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), lineHeight_);
    }

private:
    // Borrowed; the window is also the parent and outlives the delegate.
    TDebugWnd* window_;
    int lineHeight_;
};

// Where each register label stands in the Registers group: two columns, rows 12 pixels
// apart, blank rows between the groups.
struct LabelPlace {
    // A pointer to member lets one table both create the labels and fill in the window's fields.
    QLabel* TDebugWnd::*label;
    // Becomes the Qt object name, not the text shown; UpdateRegisters supplies that.
    const char* name;
    int column;
    // Counted in rows of 12 pixels from y = 18, so row 16 starts at 210 and still fits in the
    // group's 229.
    int row;
    // Null makes the label display-only: no hand cursor and no event filter.
    void (TDebugWnd::*click)();
};

// The right column has to stay after the left. Left labels are 169 pixels wide and reach under the
// right ones, and Qt stacks later siblings on top; with the order reversed, a click on IME would
// land on AF.
const LabelPlace kLabelPlaces[] = {
    {&TDebugWnd::AF, "AF", 0, 0, &TDebugWnd::AFClick},
    {&TDebugWnd::BC, "BC", 0, 1, &TDebugWnd::BCClick},
    {&TDebugWnd::DE, "DE", 0, 2, &TDebugWnd::DEClick},
    {&TDebugWnd::HL, "HL", 0, 3, &TDebugWnd::HLClick},
    {&TDebugWnd::SP, "SP", 0, 4, &TDebugWnd::SPClick},
    {&TDebugWnd::PC, "PC", 0, 6, &TDebugWnd::PCClick},
    {&TDebugWnd::VBlank, "VBlank", 0, 8, &TDebugWnd::VBlankClick},
    {&TDebugWnd::LCDC, "LCDC", 0, 9, &TDebugWnd::LCDCClick},
    {&TDebugWnd::Timer, "Timer", 0, 10, &TDebugWnd::TimerClick},
    {&TDebugWnd::Serial, "Serial", 0, 11, &TDebugWnd::SerialClick},
    {&TDebugWnd::Button, "Button", 0, 12, &TDebugWnd::ButtonClick},
    {&TDebugWnd::LY, "LY", 0, 14, &TDebugWnd::LYClick},
    {&TDebugWnd::LCDMode, "LCDMode", 0, 15, nullptr},
    {&TDebugWnd::LCDClk, "LCDClk", 0, 16, nullptr},
    {&TDebugWnd::IME, "IME", 1, 0, &TDebugWnd::IMEClick},
    {&TDebugWnd::ROMPg, "ROMPg", 1, 2, &TDebugWnd::ROMPgClick},
    {&TDebugWnd::RAMPg, "RAMPg", 1, 3, &TDebugWnd::RAMPgClick},
    {&TDebugWnd::RAMEnable, "RAMEnable", 1, 4, &TDebugWnd::RAMEnableClick},
    {&TDebugWnd::CPU, "CPU", 1, 6, &TDebugWnd::CPUClick},
    {&TDebugWnd::LYC, "LYC", 1, 14, &TDebugWnd::LYCClick},
};

// The interrupt-enable labels, one per bit of IE.
struct InterruptLabel {
    // Points at a label already created from kLabelPlaces; this table just adds the text format.
    QLabel* TDebugWnd::*label;
    // Must hold exactly one %s, which receives ENABLED or DISABLED. The padding brings each prefix
    // to 11 characters, so the states line up.
    const char* format;
};

// The index is the bit number tested in IE, so the order is fixed: VBlank is bit 0, LCDC 1, Timer
// 2, Serial 3 and Button 4.
const InterruptLabel kInterruptLabels[5] = {
    {&TDebugWnd::VBlank, "VBLANK INT=%s"}, {&TDebugWnd::LCDC, "LCDC INT=  %s"},
    {&TDebugWnd::Timer, "TIMER INT= %s"},  {&TDebugWnd::Serial, "SERIAL INT=%s"},
    {&TDebugWnd::Button, "BUTTON INT=%s"},
};

}  // namespace

// The listed hints leave out the maximize button, in keeping with the fixed size that FormCreate
// sets.
TDebugWnd::TDebugWnd(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    FormCreate();
}

// Defined here, where the dialog and viewer headers are included, because deleting those objects
// needs their complete types. Members go before the QWidget base, and a deleted dialog leaves its
// parent's child list, so Qt does not delete it a second time.
TDebugWnd::~TDebugWnd() = default;

// The order of creation matters. The dialogs come before MemPanel and the breakpoints window,
// which are handed pointers to them; Code comes before CreateMenus, which connects to its context
// menu signal; and the menu bar must exist before the layout takes it.
void TDebugWnd::FormCreate() {
    setObjectName("DebugWnd");
    setWindowTitle(tr("Debugger"));
    // A hidden or forgotten debugger must not keep the program alive.
    setAttribute(Qt::WA_QuitOnClose, false);

    // The dialogs are this window's, so they open above it; the viewers are parentless
    // so that they stay open while this window is hidden. All owned by this window.
    goToDlg_ = std::make_unique<TGoToDlg>(this);
    newValueDlg_ = std::make_unique<TNewValueDlg>(this);
    dataBreakDlg_ = std::make_unique<TDataBreakDlg>(this);
    conditionDlg_ = std::make_unique<TConditionDlg>(this);
    logRangesDlg_ = std::make_unique<TLogRangesDlg>(this);
    palView_ = std::make_unique<TPalView>();
    tileWnd_ = std::make_unique<TTileWnd>();
    mapWnd_ = std::make_unique<TMapWnd>();
    spriteWnd_ = std::make_unique<TSpriteWnd>();
    // The callback leads into the same path as the menu commands, so changes it reports are
    // repainted and saved too.
    breakpointsWnd_ = std::make_unique<TBreakpointsWnd>(conditionDlg_.get(), [this] { BreakpointsChanged(); });
    logWnd_ = std::make_unique<TLogWnd>();
    // Just the path is settled here. UpdateLogFile creates the folder and opens the file when a
    // log switch is turned on.
    logFile_ = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/kestrix/trace.log";

    auto* body = new QWidget(this);
    // The groups are placed by absolute coordinates inside this area; the lowest one ends at 388 +
    // 78 = 466.
    body->setFixedSize(531, 470);

    GroupBox1 = new QGroupBox(tr("Code"), body);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(6, 4, 333, 241);
    Code = new QListWidget(GroupBox1);
    Code->setObjectName("Code");
    Code->setGeometry(8, 17, 317, 217);
    Code->setFont(FixedFont());
    Code->setSelectionMode(QAbstractItemView::SingleSelection);
    Code->setUniformItemSizes(true);
    // The list holds no more than the lines of one listing, so its scroll bars would have nothing
    // useful to move. Moving through memory means changing Run.DebugCursor and listing again, as
    // ScrollCode does.
    Code->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Code->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scales with the screen: at 96 dpi 10 * 96 / 96 + 4 = 14 pixels. Multiplying before dividing
    // keeps the integer result from being cut to whole multiples of 10.
    Code->setItemDelegate(new CodeLineDelegate(this, 10 * logicalDpiY() / 96 + 4));
    Code->setContextMenuPolicy(Qt::CustomContextMenu);
    // The window sees key presses before the list does, which lets CodeKeyDown scroll first and
    // then leave the selection to the list.
    Code->installEventFilter(this);

    GroupBox2 = new QGroupBox(tr("Registers"), body);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(344, 4, 181, 229);
    CreateRegisterLabels();

    GroupBox3 = new QGroupBox(tr("Stack"), body);
    GroupBox3->setObjectName("GroupBox3");
    GroupBox3->setGeometry(344, 241, 181, 125);
    Stack = new QListWidget(GroupBox3);
    Stack->setObjectName("Stack");
    Stack->setGeometry(8, 17, 165, 101);
    Stack->setFont(FixedFont());
    Stack->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    GroupBox4 = new QGroupBox(tr("Memory"), body);
    GroupBox4->setObjectName("GroupBox4");
    GroupBox4->setGeometry(6, 253, 333, 113);
    MemPanel = new MemoryPanel(goToDlg_.get(), newValueDlg_.get(), GroupBox4);
    MemPanel->move(8, 17);
    // Takes the same route as the menu command; the address is offered as four hex digits, so 40
    // becomes "0040".
    MemPanel->dataBreakpointAt = [this](uint16_t address) {
        AskDataBreakpoint(QString::asprintf("%04X", address));
    };

    // This member hides the free function of the same name inside the class, which is why
    // UpdateStopAndMessages calls kstx::StopReason().
    StopReason = new QLabel(body);
    StopReason->setObjectName("StopReason");
    StopReason->setGeometry(10, 370, 515, 16);
    GroupBox5 = new QGroupBox(tr("Messages"), body);
    GroupBox5->setObjectName("GroupBox5");
    GroupBox5->setGeometry(6, 388, 519, 78);
    Messages = new QListWidget(GroupBox5);
    Messages->setObjectName("Messages");
    Messages->setGeometry(8, 17, 503, 54);
    Messages->setFont(FixedFont());

    CreateMenus();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(body);
    // Has to come last: the size hint is derived from the layout, which by now holds the menu bar
    // as well as the body.
    setFixedSize(sizeHint());
}

// Positions follow from the table. PC, in column 0 and row 6, lands at x = 8, y = 18 + 6 * 12 = 90
// with a width of 181 - 8 - 4 = 169; a right-column label starts at 80 and is 97 wide.
void TDebugWnd::CreateRegisterLabels() {
    constexpr int kLeft = 8, kRight = 80, kTop = 18, kRowHeight = 12;
    for (const LabelPlace& place : kLabelPlaces) {
        auto* label = new QLabel(GroupBox2);
        label->setObjectName(QString::fromLatin1(place.name));
        label->setFont(FixedFont());
        label->setGeometry(place.column ? kRight : kLeft, kTop + place.row * kRowHeight,
                           place.column ? 181 - kRight - 4 : 181 - kLeft - 4, kRowHeight + 1);
        this->*place.label = label;
        if (place.click) {
            label->setCursor(Qt::PointingHandCursor);
            label->installEventFilter(this);
            // QLabel has no clicked signal, so eventFilter looks up the label in this list and
            // calls the paired handler.
            labelClicks_.emplace_back(label, place.click);
        }
    }
}

void TDebugWnd::CreateMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    // Creates one menu item. The object name is separate from the translated caption, and a null
    // slot gives a greyed item.
    auto item = [this](QMenu* menu, const char* name, const QString& caption,
                       const QKeySequence& shortcut, void (TDebugWnd::*slot)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        else
            action->setEnabled(false);
        return action;
    };

    QMenu* debug = MainMenu1->addMenu(tr("&Debug"));
    Run1 = item(debug, "Run1", tr("&Run"), Qt::Key_F5, &TDebugWnd::Run1Click);
    Step1 = item(debug, "Step1", tr("&Step"), Qt::Key_F7, &TDebugWnd::Step1Click);
    Stepover1 = item(debug, "Stepover1", tr("Step &over"), Qt::Key_F8, &TDebugWnd::Stepover1Click);
    Stepout1 = item(debug, "Stepout1", tr("Step o&ut"), QKeySequence(Qt::SHIFT | Qt::Key_F8),
                    &TDebugWnd::Stepout1Click);
    Runtocursor1 = item(debug, "Runtocursor1", tr("Run to &cursor"), Qt::Key_F4,
                        &TDebugWnd::Runtocursor1Click);
    Break1 = item(debug, "Break1", tr("&Break"), Qt::Key_F11, &TDebugWnd::Break1Click);
    debug->addSeparator();
    LdBB1 = item(debug, "LdBB1", tr("Stop at ld &b,b"), {}, &TDebugWnd::LdBB1Click);
    LdDD1 = item(debug, "LdDD1", tr("&Messages from ld d,d"), {}, &TDebugWnd::LdDD1Click);

    QMenu* view = MainMenu1->addMenu(tr("&View"));
    Palettes1 = item(view, "Palettes1", tr("&Palettes"), {}, &TDebugWnd::Palettes1Click);
    Tiles1 = item(view, "Tiles1", tr("&Tiles"), {}, &TDebugWnd::Tiles1Click);
    Map1 = item(view, "Map1", tr("&Map"), {}, &TDebugWnd::Map1Click);
    Sprite1 = item(view, "Sprite1", tr("&Sprite"), {}, &TDebugWnd::Sprite1Click);

    QMenu* breakpoints = MainMenu1->addMenu(tr("&Breakpoints"));
    Setbreakpoint1 = item(breakpoints, "Setbreakpoint1", tr("Set &breakpoint at selection"),
                          Qt::Key_F2, &TDebugWnd::Setbreakpoint1Click);
    Setcondition1 = item(breakpoints, "Setcondition1", tr("Set breakpoint &condition..."),
                         QKeySequence(Qt::SHIFT | Qt::Key_F2), &TDebugWnd::Setcondition1Click);
    Setdatabreakpoint1 = item(breakpoints, "Setdatabreakpoint1", tr("Set &data breakpoint..."), {},
                              &TDebugWnd::Setdatabreakpoint1Click);
    Listbreakpoints1 = item(breakpoints, "Listbreakpoints1", tr("&List breakpoints..."), {},
                            &TDebugWnd::Listbreakpoints1Click);
    Clearallbreakpoints1 = item(breakpoints, "Clearallbreakpoints1", tr("Clear &all breakpoints"),
                                {}, &TDebugWnd::Clearallbreakpoints1Click);

    QMenu* log = MainMenu1->addMenu(tr("&Log"));
    Viewlog1 = item(log, "Viewlog1", tr("&View log..."), {}, &TDebugWnd::Viewlog1Click);
    Editloggedaddresses1 = item(log, "Editloggedaddresses1", tr("&Edit logged addresses..."), {},
                                &TDebugWnd::Editloggedaddresses1Click);
    Loglinkportsend1 = item(log, "Loglinkportsend1", tr("Log link port &send"), {},
                            &TDebugWnd::Loglinkportsend1Click);
    Loglinkportreceive1 = item(log, "Loglinkportreceive1", tr("Log link port &receive"), {},
                               &TDebugWnd::Loglinkportreceive1Click);
    Clearall1 = item(log, "Clearall1", tr("&Clear all"), {}, &TDebugWnd::Clearall1Click);
    Enablelogging1 = item(log, "Enablelogging1", tr("Enable &logging"), {}, &TDebugWnd::Enablelogging1Click);
    // Qt flips a checkable action before it emits triggered, so the handlers read the new state
    // from isChecked().
    for (QAction* toggle : {LdBB1, LdDD1, Loglinkportsend1, Loglinkportreceive1, Enablelogging1})
        toggle->setCheckable(true);

    // The popup's shortcuts are shown in it and act only while it is open: F2 belongs to
    // the menu bar and G to the code list's own key handling, so neither fires twice.
    CodePopupMenu1 = new QMenu(this);
    CodePopupMenu1->setObjectName("CodePopupMenu1");
    Gotoaddress1 = item(CodePopupMenu1, "Gotoaddress1", tr("&Go to address..."), Qt::Key_G,
                        &TDebugWnd::Gotoaddress1Click);
    GotoPC1 = item(CodePopupMenu1, "GotoPC1", tr("Go to &PC"), {}, &TDebugWnd::GotoPC1Click);
    // Shares its handler with the menu bar's item; both act on the selected line.
    Setbreakpoint2 = item(CodePopupMenu1, "Setbreakpoint2", tr("Set &breakpoint"), Qt::Key_F2,
                          &TDebugWnd::Setbreakpoint1Click);
    Setcondition2 = item(CodePopupMenu1, "Setcondition2", tr("Set &condition..."),
                         QKeySequence(Qt::SHIFT | Qt::Key_F2), &TDebugWnd::Setcondition1Click);
    SetPC1 = item(CodePopupMenu1, "SetPC1", tr("&Set PC to selection"), {}, &TDebugWnd::SetPC1Click);
    for (QAction* action : CodePopupMenu1->actions()) action->setShortcutContext(Qt::WidgetShortcut);
    // For a scroll area such as this list, Qt reports the position in viewport coordinates, so it
    // must be mapped from the viewport and not from the widget.
    connect(Code, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        CodePopupMenu1->exec(Code->viewport()->mapToGlobal(pos));
    });
}

// --- refresh ------------------------------------------------------------------------

void TDebugWnd::Update() {
    // With no ROM loaded the panes keep what they last showed and the Run flags stay as they are.
    if (!Machine.RomLoaded) return;
    if (!Run.Running) Run.StepOverActive = 0;  // any stop ends a pending step over
    UpdateRegisters();
    UpdateCodeList();
    UpdateStack();
    MemPanel->Refresh();
    UpdateStopAndMessages();
    // Hidden viewers are skipped to save work; the menu commands that open them refresh them.
    if (palView_->isVisible()) palView_->Refresh();
    if (tileWnd_->isVisible()) tileWnd_->Refresh();  // the map viewer is refreshed only on demand
    if (spriteWnd_->isVisible()) spriteWnd_->Refresh();
    if (breakpointsWnd_->isVisible()) breakpointsWnd_->Refresh();  // the hit counts
    // Cleared last because UpdateCodeList above still has to read it.
    Run.CodeListStale = 0;
}

// The message list is refilled just when the change counter differs from the one last shown.
// Refilling on each refresh would throw away the user's scroll position and selection.
void TDebugWnd::UpdateStopAndMessages() {
    const std::string& reason = kstx::StopReason();
    StopReason->setText(reason.empty() ? QString() : tr("Stopped: %1").arg(QString::fromStdString(reason)));
    if (messagesShown_ == DebugMessagesChanges()) return;
    messagesShown_ = DebugMessagesChanges();
    Messages->clear();
    for (const std::string& text : DebugMessages()) Messages->addItem(QString::fromStdString(text));
    Messages->scrollToBottom();
}

void TDebugWnd::UpdateRegisters() {
    // setText merely schedules a paint; repaint draws at once, without waiting for the event loop.
    auto show = [](QLabel* label, const QString& text) {
        label->setText(text);
        label->repaint();
    };
    show(AF, QString::asprintf("AF=%4.4X", AfValue()));
    show(BC, QString::asprintf("BC=%4.4X", Cpu.BC));
    show(DE, QString::asprintf("DE=%4.4X", Cpu.DE));
    show(HL, QString::asprintf("HL=%4.4X", Cpu.HL));
    show(SP, QString::asprintf("SP=%4.4X", Cpu.SP));
    show(PC, QString::asprintf("PC=%4.4X", Cpu.PC));
    show(IME, QString::asprintf("IME=%X", Cpu.IME));
    show(ROMPg, QString::asprintf("ROM PG=%3.3X", Mem.RomBank));
    show(RAMPg, QString::asprintf("RAM PG=%X", RamPage()));
    // Just the lowest bit is shown, and RAMEnableClick offers the same bit for editing.
    show(RAMEnable, QString::asprintf("RAM ENABLE=%X", Mem.RamEnabled & 1));
    // A factor of 1 reads SLOW, and whatever else it holds reads FAST.
    show(CPU, QString::asprintf("CPU SPEED=%s", Machine.SpeedFactor == 1 ? "SLOW" : "FAST"));
    for (int bit = 0; bit < 5; ++bit)
        show(this->*kInterruptLabels[bit].label,
             QString::asprintf(kInterruptLabels[bit].format,
                               Io(kIE) & (1 << bit) ? "ENABLED" : "DISABLED"));
    show(LY, QString::asprintf("LY=%2.2X", Machine.LY));
    show(LYC, QString::asprintf("LYC=%2.2X", Io(kLYC)));
    show(LCDMode, QString::asprintf("LCD MODE=%s", LcdModeName(Machine.LcdMode)));
    // The count is decimal, unlike the hex values above it.
    show(LCDClk, QString::asprintf("%4.4d CLK UNTIL %s", Cpu.LcdCountdown, NextLcdModeName()));
}

void TDebugWnd::UpdateCodeList() {
    bool relist = true;
    if (Code->count() > 0 && !Run.CodeViewMoved) {
        int pcLine = -1;
        // Label lines are skipped because they carry the address of the instruction below, and the
        // mark belongs on the instruction.
        for (int i = 0; i < Code->count() && pcLine < 0; ++i)
            if (!IsLabelLine(i) && LineAddress(i) == Cpu.PC) pcLine = i;
        if (pcLine > kPcLineTarget) {
            Run.DebugCursor = LineAddress(pcLine - kPcLineTarget);
        } else if (pcLine >= 0) {
            Run.DebugCursor = LineAddress(0);
            if (!Run.CodeListStale) {
                // The lines stay as they were listed; only the mark moves.
                relist = false;
                MarkPcLine(pcLine);
            }
        }
    }
    // The request counts for one refresh. Left set, it would stop the list from following the PC
    // at the next step.
    Run.CodeViewMoved = 0;
    if (relist) ListCode();
    RepaintCode();
}

// Fills exactly kCodeLines lines from DebugCursor on. When 14 lines are used, a label for the next
// instruction is left out and the instruction takes the last line.
void TDebugWnd::ListCode() {
    Code->clear();
    int pcLine = -1;
    int32_t offset = 0;
    while (Code->count() < kCodeLines) {
        // Two forms of one address: this one may run past FFFF and is shown and compared, while
        // the 16-bit one is used for reading. After a one-byte instruction at FFFF, the next line
        // shows 10000 and is read from 0000.
        const int32_t address = AddWrapping(Run.DebugCursor, offset);
        const auto at = static_cast<uint16_t>(address);
        // A label takes a line of its own above its instruction, while the instruction
        // still fits below it.
        if (const char* label = GameLabelAt(at); label && Code->count() < kCodeLines - 1)
            SetLabelLine(new QListWidgetItem(Code), address, label);
        std::string text;
        const int length = Disassemble(at, text, GameLabelAt);
        // Remembered for Page Down and Down, which advance by the length of the top instruction so
        // that the next listing starts on an instruction boundary.
        if (offset == 0) Run.FirstLineLength = length;
        const bool atPc = address == Cpu.PC;
        // Taken before the item is added, while count() is still the index the new line will get.
        if (atPc) pcLine = Code->count();
        auto* item = new QListWidgetItem(Code);
        SetCodeLine(item, address, QString::fromStdString(text), atPc);
        offset += length;
    }
    // Still -1 when the PC is not in the listing, which clears the selection.
    SelectLine(pcLine);
}

// Rebuilds the text from the item data and reads no memory, so it is right just while the listed
// instructions still match memory. UpdateCodeList therefore avoids it when CodeListStale is set.
void TDebugWnd::MarkPcLine(int pcLine) {
    for (int i = 0; i < Code->count(); ++i) {
        QListWidgetItem* item = Code->item(i);
        if (IsLabelLine(i)) continue;
        SetCodeLine(item, item->data(kAddressRole).toInt(), item->data(kInstructionRole).toString(),
                    i == pcLine);
    }
    SelectLine(pcLine);
}

void TDebugWnd::UpdateStack() {
    Stack->clear();
    for (int i = 0; i < kStackLines; ++i) {
        // The printed address is not wrapped (SP = FFFE shows "10000" next); reads are.
        const int address = Cpu.SP + 2 * i;
        // The low byte comes first: bytes 34 12 at SP show as 1234. Each byte's address is wrapped
        // on its own, so with SP = FFFF the high byte is read from 0000.
        const int word = DebugRead(static_cast<uint16_t>(address)) |
                         DebugRead(static_cast<uint16_t>(address + 1)) << 8;
        Stack->addItem(QString::asprintf("%4.4X: %4.4X", address, word));
    }
    Stack->repaint();
}

// The breakpoint state is looked up while painting and not stored in the item, so toggling a
// breakpoint needs a repaint but no new listing.
void TDebugWnd::CodeDrawItem(QPainter* painter, int index, const QRect& rect, bool selected) {
    if (!Machine.RomLoaded || index < 0 || index >= Code->count()) return;
    const QListWidgetItem* item = Code->item(index);
    const bool label = IsLabelLine(index);
    // Cut to 16 bits to match the byte that was disassembled: a line shown as 10000 is marked when
    // 0000 has a breakpoint. Label lines are never marked, though they share the address.
    const bool breakpoint = !label && BreakpointEnabled(static_cast<uint16_t>(LineAddress(index)));
    const LineColours& colours = kLineColours[selected][breakpoint][item->data(kPcLineRole).toBool()];
    painter->save();
    painter->fillRect(rect, QColor(colours.background));
    painter->setPen(QColor(label && !selected ? kLabelText : colours.text));
    painter->setFont(Code->font());
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item->text());
    // Undoes the pen and font set above, as the view goes on using the same painter for other
    // lines.
    painter->restore();
}

// --- code list helpers ----------------------------------------------------------------

int TDebugWnd::LineAddress(int line) const { return Code->item(line)->data(kAddressRole).toInt(); }

bool TDebugWnd::IsLabelLine(int line) const { return Code->item(line)->data(kLabelLineRole).toBool(); }

// Returns -1 when nothing is selected. It asks for the selection and not the current row, because
// a list can have a current row that is not selected; single selection makes the first entry the
// sole one.
int TDebugWnd::SelectedLine() const {
    const QList<QListWidgetItem*> selected = Code->selectedItems();
    return selected.isEmpty() ? -1 : Code->row(selected.first());
}

// A line outside the list, -1 included, removes the selection.
void TDebugWnd::SelectLine(int line) {
    if (line >= 0 && line < Code->count()) {
        Code->setCurrentRow(line);
    } else {
        Code->setCurrentRow(-1);
        Code->clearSelection();
    }
}

// The list paints on its viewport, so that is the widget to repaint; the drawing is done before
// this returns.
void TDebugWnd::RepaintCode() { Code->viewport()->repaint(); }

// CodeViewMoved must be set before Update, or a PC line still in view would pull the cursor back.
// The new listing selects the PC line or nothing, so a caller that wants another line selected
// must choose it afterwards.
void TDebugWnd::ScrollCode(int bytes) {
    Run.DebugCursor = AddWrapping(Run.DebugCursor, bytes);
    Run.CodeViewMoved = 1;
    Update();
}

// Returns true when the list must not see the key. The scrolling keys return false after their
// work, so the list also applies its own movement.
bool TDebugWnd::CodeKeyDown(QKeyEvent* event) {
    if (!Machine.RomLoaded) return false;
    switch (event->key()) {
        case Qt::Key_PageUp:
            ScrollCode(-1);  // one byte: the listing may start inside an instruction
            break;
        case Qt::Key_PageDown:
            ScrollCode(Run.FirstLineLength);
            break;
        case Qt::Key_Up:
            if (SelectedLine() == 0) {
                ScrollCode(-1);
                SelectLine(0);
            }
            break;
        case Qt::Key_Down:
            if (SelectedLine() == kCodeLines - 1) {
                ScrollCode(Run.FirstLineLength);
                SelectLine(kCodeLines - 1);
            }
            break;
        case Qt::Key_G:
            // G with Ctrl, Alt or Meta is left for others; Shift+G still opens the dialog.
            if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                return false;
            Gotoaddress1Click();
            // Consumed, since the list would otherwise take the letter as the start of a keyboard
            // search.
            return true;
        default:
            break;
    }
    return false;  // the list still moves its selection as usual
}

bool TDebugWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Code && event->type() == QEvent::KeyPress)
        return CodeKeyDown(static_cast<QKeyEvent*>(event));
    // The type test has to come first, as it makes the cast to QMouseEvent valid. The labels react
    // to the release of the left button, not to the press.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (const auto& [label, click] : labelClicks_) {
            if (label == watched) {
                (this->*click)();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TDebugWnd::closeEvent(QCloseEvent* event) {
    // Closing gives the same command as Run before the window goes.
    RunCommand();
    event->accept();
}

// --- commands ---------------------------------------------------------------------------

void TDebugWnd::Run1Click() { RunCommand(); }

void TDebugWnd::Step1Click() { StepCommand(); }

void TDebugWnd::Stepover1Click() {
    if (Machine.RomLoaded) StepOverCommand();
}

void TDebugWnd::Stepout1Click() {
    if (Machine.RomLoaded) StepOutCommand();
}

void TDebugWnd::LdBB1Click() { SetLdBBStops(LdBB1->isChecked()); }

void TDebugWnd::LdDD1Click() { SetLdDDMessages(LdDD1->isChecked()); }

void TDebugWnd::Runtocursor1Click() {
    const int line = SelectedLine();
    // A label line serves as well as its instruction, since both hold the same address. The cast
    // turns a line shown as 10000 into 0000.
    if (Machine.RomLoaded && line >= 0)
        RunToCursorCommand(static_cast<uint16_t>(LineAddress(line)));
}

void TDebugWnd::Break1Click() {
    if (Machine.RomLoaded) BreakCommand();
}

void TDebugWnd::Setbreakpoint1Click() {
    const int line = SelectedLine();
    if (!Machine.RomLoaded || line < 0) return;
    // False means that the list is full. Removing a breakpoint goes through the same call, because
    // it toggles.
    if (!ToggleBreakpoint(static_cast<uint16_t>(LineAddress(line)))) {
        CurrentHost().MessageBox(
            MsgOwner::DebuggerWindow, "Breakpoints",
            "The breakpoint list is full: at most 256 breakpoints can be set. Clear one before "
            "setting another.",
            MsgIcon::Warning);
    }
    BreakpointsChanged();
}

void TDebugWnd::Setcondition1Click() {
    const int line = SelectedLine();
    if (!Machine.RomLoaded || line < 0) return;
    // False from the dialog means there is nothing to repaint or save.
    if (conditionDlg_->Ask(static_cast<uint16_t>(LineAddress(line)))) BreakpointsChanged();
}

// Offers the address text left in the dialog from its last use.
void TDebugWnd::Setdatabreakpoint1Click() { AskDataBreakpoint(dataBreakDlg_->Address->text()); }

// Shared by the menu and the memory panel. Cancelling or a full list returns before
// BreakpointsChanged, so nothing is saved when nothing was added.
void TDebugWnd::AskDataBreakpoint(const QString& address) {
    if (!dataBreakDlg_->Ask(address)) return;
    if (!AddDataBreakpoint(dataBreakDlg_->Result())) {
        CurrentHost().MessageBox(MsgOwner::DebuggerWindow, "Breakpoints",
                                 "The data breakpoint list is full: at most " +
                                     std::to_string(kMaxDataBreakpoints) +
                                     " data breakpoints can be set. Remove one before setting another.",
                                 MsgIcon::Warning);
        return;
    }
    BreakpointsChanged();
}

void TDebugWnd::Listbreakpoints1Click() {
    // Needed before showing, because Update and BreakpointsChanged skip this window while it is
    // hidden.
    breakpointsWnd_->Refresh();
    breakpointsWnd_->show();
    breakpointsWnd_->raise();
}

void TDebugWnd::Clearallbreakpoints1Click() {
    ClearAllBreakpoints();
    BreakpointsChanged();
}

// Follows each change to the breakpoints. An empty string from the save means success and forgets
// the earlier failure, so a later one is reported again.
void TDebugWnd::BreakpointsChanged() {
    RepaintCode();
    if (breakpointsWnd_->isVisible()) breakpointsWnd_->Refresh();
    const std::string failure = SaveGameBreakpoints();
    if (failure.empty()) {
        breakpointFileFailedFor_.clear();
        return;
    }
    // Without this test, each further toggle would bring up the same message while the file cannot
    // be written. Another game has another path and gets its own message.
    if (breakpointFileFailedFor_ == Mem.RomPath) return;  // told once for this game
    breakpointFileFailedFor_ = Mem.RomPath;
    CurrentHost().MessageBox(MsgOwner::DebuggerWindow, "Breakpoints",
                             "The breakpoints of this game cannot be kept in \"" +
                                 BreakpointPathFor(Mem.RomPath) + "\" (" + failure +
                                 "); they stay set until the game is closed.",
                             MsgIcon::Warning);
}

// --- the Log menu -------------------------------------------------------------------------

bool TDebugWnd::UpdateLogFile() {
    // Brings the file in line with the three switches: open while at least one is ticked, closed
    // when none is. Returns false just when opening fails, so closing or finding the file already
    // open counts as success.
    const bool wanted =
        Enablelogging1->isChecked() || Loglinkportsend1->isChecked() || Loglinkportreceive1->isChecked();
    if (!wanted) {
        CloseLog();
        return true;
    }
    if (LogOpen() && LogPath() == logFile_.toStdString()) return true;
    // OpenLog is given a path whose folder may not exist yet, for instance on first use.
    QDir().mkpath(QFileInfo(logFile_).absolutePath());
    const std::string failure = OpenLog(logFile_.toStdString(), false);
    if (failure.empty()) return true;
    CurrentHost().MessageBox(MsgOwner::DebuggerWindow, "Log",
                             "The log file \"" + logFile_.toStdString() + "\" cannot be opened (" + failure + ")",
                             MsgIcon::Warning);
    return false;
}

// Each switch opens the log before it starts (so the trace begins with the instruction
// at the PC) and closes it when it was the last one on.
void TDebugWnd::Enablelogging1Click() {
    // A failed opening unticks the item again. setChecked emits toggled but not triggered, so this
    // handler is not entered a second time.
    if (Enablelogging1->isChecked() && !UpdateLogFile()) Enablelogging1->setChecked(false);
    SetTraceEnabled(Enablelogging1->isChecked());
    // When switching off, this closes the file after the trace has stopped, unless a link port
    // switch still needs it.
    UpdateLogFile();
}

void TDebugWnd::Loglinkportsend1Click() {
    if (Loglinkportsend1->isChecked() && !UpdateLogFile()) Loglinkportsend1->setChecked(false);
    SetLinkSendLogged(Loglinkportsend1->isChecked());
    // With receive logging still ticked the file stays open; otherwise unticking send closes it
    // here.
    UpdateLogFile();
}

void TDebugWnd::Loglinkportreceive1Click() {
    if (Loglinkportreceive1->isChecked() && !UpdateLogFile()) Loglinkportreceive1->setChecked(false);
    SetLinkReceiveLogged(Loglinkportreceive1->isChecked());
    UpdateLogFile();
}

void TDebugWnd::Clearall1Click() {
    std::string failure;
    // An open log is emptied through its writer. A closed one, perhaps left from an earlier
    // session, is truncated on disk, and a file that does not exist is not an error.
    if (LogOpen()) {
        failure = ClearLog();
    } else if (QFile file(logFile_); file.exists() && !file.resize(0)) {
        failure = file.errorString().toStdString();
    }
    if (!failure.empty())
        CurrentHost().MessageBox(MsgOwner::DebuggerWindow, "Log",
                                 "The log file \"" + logFile_.toStdString() + "\" cannot be emptied (" + failure + ")",
                                 MsgIcon::Warning);
    // The viewer would otherwise go on showing the lines that were just removed.
    if (logWnd_->isVisible()) logWnd_->Refresh();
}

void TDebugWnd::Viewlog1Click() {
    // Set before Refresh, which reads the log for display, and needed whether or not logging is
    // on: an earlier file can be viewed too.
    logWnd_->SetPath(logFile_);
    logWnd_->Refresh();
    logWnd_->show();
    logWnd_->raise();
}

void TDebugWnd::Editloggedaddresses1Click() { logRangesDlg_->Ask(); }

void TDebugWnd::Gotoaddress1Click() {
    if (!Machine.RomLoaded) return;
    if (!goToDlg_->Ask(QString())) return;
    goToDlg_->AddressValue(Run.DebugCursor);  // left as it was when the text holds none
    // Makes the typed address the top line even when the PC line is in view.
    Run.CodeViewMoved = 1;
    Update();
}

void TDebugWnd::GotoPC1Click() {
    Run.DebugCursor = Cpu.PC;
    Update();
}

void TDebugWnd::SetPC1Click() {
    const int line = SelectedLine();
    if (!Machine.RomLoaded || line < 0) return;
    SetRegisterPair(RegisterPair::PC, LineAddress(line));
    Update();
}

void TDebugWnd::Palettes1Click() {
    palView_->Refresh();
    palView_->show();
    palView_->raise();
}

void TDebugWnd::Tiles1Click() {
    tileWnd_->show();
    tileWnd_->raise();
    tileWnd_->Refresh();
}

void TDebugWnd::Map1Click() {
    mapWnd_->show();
    mapWnd_->raise();
    // Choosing the command again brings an open map up to date, which Update does not do.
    mapWnd_->Refresh();
}

void TDebugWnd::Sprite1Click() {
    spriteWnd_->show();
    spriteWnd_->raise();
    spriteWnd_->Refresh();
}

// --- label edits ------------------------------------------------------------------------

bool TDebugWnd::AskNewValue(const QString& current, int32_t& value) {
    // The value is read just after the dialog was accepted. On false the caller must not use it,
    // as nothing may have been written.
    return newValueDlg_->Ask(current) && newValueDlg_->Value(value);
}

// Offers `current` in the new-value dialog and applies the typed value with `apply`;
// the window is refreshed unless the edit was refused (`apply` returned false).
template <class Apply>
void TDebugWnd::EditValue(const QString& current, Apply apply) {
    // Left uninitialised on purpose of the check below: it is read just after AskNewValue returned
    // true.
    int32_t value;
    if (!AskNewValue(current, value)) return;
    // Setters come in two kinds, void and bool. The branch that does not fit is discarded at
    // compile time; with a plain if, negating a void result would not compile.
    if constexpr (std::is_void_v<std::invoke_result_t<Apply, int32_t>>)
        apply(value);
    else if (!apply(value))
        return;
    Update();
}

void TDebugWnd::EditPair(RegisterPair pair) {
    // The current value is offered in the same four-digit hex form that the register label shows.
    EditValue(QString::asprintf("%4.4X", RegisterPairValue(pair)),
              [pair](int32_t value) { SetRegisterPair(pair, value); });
}

// Goes through its own pair of functions, AfValue and SetAf, instead of RegisterPair.
void TDebugWnd::AFClick() { EditValue(QString::asprintf("%4.4X", AfValue()), SetAf); }

void TDebugWnd::BCClick() { EditPair(RegisterPair::BC); }
void TDebugWnd::DEClick() { EditPair(RegisterPair::DE); }
void TDebugWnd::HLClick() { EditPair(RegisterPair::HL); }
void TDebugWnd::SPClick() { EditPair(RegisterPair::SP); }
void TDebugWnd::PCClick() { EditPair(RegisterPair::PC); }

void TDebugWnd::IMEClick() { EditValue(QString::asprintf("%X", Cpu.IME), SetIme); }

void TDebugWnd::ROMPgClick() { EditValue(QString::asprintf("%3.3X", Mem.RomBank), SetRomBank); }

void TDebugWnd::RAMPgClick() { EditValue(QString::asprintf("%X", RamPage()), SetRamBank); }

void TDebugWnd::RAMEnableClick() {
    EditValue(QString::asprintf("%X", Mem.RamEnabled & 1), SetRamEnabled);
}

void TDebugWnd::CPUClick() {
    // A switch between two states, so a click acts at once without asking for a value.
    ToggleCpuSpeed();
    Update();
}

void TDebugWnd::FlipInterruptEnable(int interrupt) {
    // The refresh that follows reads IE again, so the label shows the state the machine really
    // holds.
    ToggleInterruptEnable(interrupt);
    Update();
}

void TDebugWnd::VBlankClick() { FlipInterruptEnable(kIntVBlank); }
void TDebugWnd::LCDCClick() { FlipInterruptEnable(kIntLcdc); }
void TDebugWnd::TimerClick() { FlipInterruptEnable(kIntTimer); }
void TDebugWnd::SerialClick() { FlipInterruptEnable(kIntSerial); }
void TDebugWnd::ButtonClick() { FlipInterruptEnable(kIntButton); }

void TDebugWnd::LYClick() { EditValue(QString::asprintf("%2.2X", Machine.LY), SetLy); }

void TDebugWnd::LYCClick() { EditValue(QString::asprintf("%2.2X", Io(kLYC)), SetLyc); }

}  // namespace kstx
