/*
 * Shows a stretch of memory as lists side by side, for addresses, single byte columns and
 * characters, and lets the user move through it, search it and edit it. cursor_ is the shared
 * state: navigation changes it, and Refresh then rebuilds every list from it. Rebuilding loses the
 * selection, so code that wants to keep it notes the row first and selects it again afterwards.
 * Keys pressed in a byte column come through the event filter before the list handles them.
 */
#include "memorypanel.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

#include "gotodlg.h"
#include "host.h"
#include "machine.h"
#include "machineedit.h"
#include "memory.h"
#include "newvaluedlg.h"
#include "searchdlg.h"

namespace kstx {

namespace {

// Sets both the height of the lists and that of their items, so kMemRows rows fill a list exactly
// and nothing needs to scroll inside it.
constexpr int kRowHeight = 14;
constexpr int kListTop = 2;
constexpr int kAddrLeft = 4;
constexpr int kAddrWidth = 46;
constexpr int kColumnLeft = 54;
constexpr int kColumnWidth = 19;
// Follows the number of byte columns, but kPanelSize is fixed: a change of kMemColumns or kMemRows
// needs a new panel size too.
constexpr int kTextLeft = kColumnLeft + kMemColumns * kColumnWidth + 8;
constexpr int kTextWidth = 98;
constexpr QSize kPanelSize(317, 89);

QFont ListFont() {
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(8);
    return font;
}

// Draws a row's text alone, without the style's item margins, which would leave no
// room for two digits in a byte column 19 pixels wide.
class PlainRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) painter->fillRect(option.rect, option.palette.highlight());
        painter->setPen(selected ? option.palette.highlightedText().color()
                                 : option.palette.text().color());
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data().toString());
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kRowHeight};
    }
};

// Found gives an empty text; the caller asks only after a search that did not succeed.
std::string SearchMessageText(SearchStatus status) {
    switch (status) {
    case SearchStatus::NotFound:
        return "No matches found";
    case SearchStatus::NotANumber:
        return "The search value is not a hexadecimal number.";
    case SearchStatus::TextTooLong:
        return "The search text is longer than " + std::to_string(kMaxSearchText) + " characters.";
    case SearchStatus::Found:
        break;
    }
    return {};
}

}  // namespace

// The go-to and new-value dialogs are passed in and may be null, which their handlers check before
// use. The search dialog is the panel's own.
MemoryPanel::MemoryPanel(TGoToDlg* goToDlg, TNewValueDlg* newValueDlg, QWidget* parent)
    : QWidget(parent), goToDlg_(goToDlg), newValueDlg_(newValueDlg),
      searchDlg_(std::make_unique<TSearchDlg>(this)) {
    setObjectName("MemoryPanel");
    setFixedSize(kPanelSize);

    // The sunken white frame behind the lists.
    Memory = new QFrame(this);
    Memory->setObjectName("Memory");
    Memory->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Memory->setAutoFillBackground(true);
    Memory->setBackgroundRole(QPalette::Base);
    Memory->setGeometry(rect());

    MemAddr = CreateList("MemAddr", kAddrLeft, kAddrWidth, false);
    for (int c = 0; c < kMemColumns; ++c) {
        MemCol[c] = CreateList(qPrintable(QString("MemCol%1").arg(c)),
                               kColumnLeft + c * kColumnWidth, kColumnWidth, true);
        // The handlers below capture `list` and `c` by value, as they run long after the loop has
        // ended.
        QListWidget* list = MemCol[c];
        list->installEventFilter(this);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QListWidget::customContextMenuRequested, this,
                [this, list](const QPoint& pos) { MemoryPopupMenu->exec(list->mapToGlobal(pos)); });
        // This fires for a cleared selection as well as for a new one; MemColClick tells them
        // apart.
        connect(list, &QListWidget::itemSelectionChanged, this, [this, c] { MemColClick(c); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, c] { MemColDblClick(c); });
    }
    MemText = CreateList("MemText", kTextLeft, kTextWidth, false);

    MemoryPopupMenu = new QMenu(this);
    MemoryPopupMenu->setObjectName("MemoryPopupMenu");
    MemGoTo = MemoryPopupMenu->addAction(tr("Go to &address..."), this, &MemoryPanel::MemGotoClick);
    MemGoTo->setObjectName("MemGoTo");
    MemGoTo->setShortcut(Qt::Key_G);
    Setdatabreakpoint1 =
        MemoryPopupMenu->addAction(tr("Set data &breakpoint..."), this, &MemoryPanel::Setdatabreakpoint1Click);
    Setdatabreakpoint1->setObjectName("Setdatabreakpoint1");
    Searchforvalue1 =
        MemoryPopupMenu->addAction(tr("&Search for value..."), this, &MemoryPanel::Searchforvalue1Click);
    Searchforvalue1->setObjectName("Searchforvalue1");
    Searchforvalue1->setShortcut(Qt::Key_S);
    // G and S in a column reach the key handler; the shortcuts only act inside the
    // open menu, so each key opens its dialog once.
    for (QAction* action : MemoryPopupMenu->actions()) action->setShortcutContext(Qt::WidgetShortcut);
}

// Defined here, where TSearchDlg is a complete type, as deleting the dialog requires.
MemoryPanel::~MemoryPanel() = default;

// Makes one column of the panel. `takesFocus` separates the byte columns, which can be selected
// and typed in, from the lists that only display.
QListWidget* MemoryPanel::CreateList(const char* name, int x, int width, bool takesFocus) {
    auto* list = new QListWidget(this);
    list->setObjectName(name);
    list->setGeometry(x, kListTop, width, kMemRows * kRowHeight);
    list->setFont(ListFont());
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    list->setSpacing(0);
    list->setItemDelegate(new PlainRowDelegate(list));
    if (takesFocus) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    } else {
        // The address and character lists only show; the byte columns take the focus.
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFocusPolicy(Qt::NoFocus);
        // Clicks pass through these lists, so they cannot take the selection from a byte column.
        list->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return list;
}

void MemoryPanel::Refresh() {
    if (!Machine.RomLoaded) return;
    MemAddr->clear();
    MemText->clear();
    for (QListWidget* column : MemCol) column->clear();
    auto add = [](QListWidget* list, const std::string& text) {
        // Giving the list as parent appends the item and makes the list its owner. Latin-1 maps
        // each byte to one character.
        auto* item = new QListWidgetItem(QString::fromLatin1(text.c_str()), list);
        item->setSizeHint(QSize(list->width(), kRowHeight));
    };
    for (int row = 0; row < kMemRows; ++row) {
        const MemoryRowText texts = MemoryRowAt(cursor_, row);
        add(MemAddr, texts.address);
        for (int c = 0; c < kMemColumns; ++c) add(MemCol[c], texts.bytes[c]);
        add(MemText, texts.text);
    }
    // Lay the rows out now: a list lays out its new items only when events are next
    // handled, and would paint nothing until then.
    for (QListWidget* list : {MemAddr, MemText}) {
        list->doItemsLayout();
        list->repaint();
    }
    for (QListWidget* column : MemCol) {
        column->doItemsLayout();
        column->repaint();
    }
}

// Gives -1 when nothing is selected. It asks for selected items and not for the current row,
// because clearSelection leaves the current row in place.
int MemoryPanel::SelectedRow(int column) const {
    const QList<QListWidgetItem*> selected = MemCol[column]->selectedItems();
    return selected.isEmpty() ? -1 : MemCol[column]->row(selected.first());
}

// Making a row current also selects it, which runs MemColClick and clears the other columns. Row
// -1 selects nothing.
void MemoryPanel::SelectCell(int column, int row) { MemCol[column]->setCurrentRow(row); }

void MemoryPanel::MemColClick(int column) {
    // At most one byte is selected in the whole panel.
    if (SelectedRow(column) < 0) return;
    for (int c = 0; c < kMemColumns; ++c)
        if (c != column) MemCol[c]->clearSelection();
}

void MemoryPanel::MemColDblClick(int column) { EditByte(column); }

// Moves the view by `delta` bytes and puts the selection back on the same place in the panel,
// which now shows another address. A row of -1 stays without a selection.
void MemoryPanel::ScrollAndSelect(int column, int row, int32_t delta) {
    cursor_ = MoveMemoryCursor(cursor_, delta);
    Refresh();
    SelectCell(column, row);
}

// True means the key is used up; false hands it on to the list. G and S with Ctrl or Alt held are
// left alone, while Shift makes no difference.
bool MemoryPanel::MemCol0KeyDown(int column, QKeyEvent* event) {
    if (!Machine.RomLoaded) return false;
    const int row = SelectedRow(column);
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    switch (event->key()) {
    case Qt::Key_G:
        if (!plain) return false;
        MemGotoClick();
        return true;
    case Qt::Key_S:
        if (!plain) return false;
        Searchforvalue1Click();
        return true;
    case Qt::Key_PageUp:
        ScrollAndSelect(column, row, -kMemPageBytes);
        return true;
    case Qt::Key_PageDown:
        ScrollAndSelect(column, row, kMemPageBytes);
        return true;
    case Qt::Key_Up:
        // Inside the panel the list moves the selection by itself. Only on the top row does the
        // memory scroll back by one row, with the selection staying at the top.
        if (row != 0) return false;
        ScrollAndSelect(column, 0, -kMemColumns);
        return true;
    case Qt::Key_Down:
        // The mirror case: on the last row the memory moves on by one row and the selection stays
        // at the bottom.
        if (row != kMemRows - 1) return false;
        ScrollAndSelect(column, kMemRows - 1, kMemColumns);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int target = column + (event->key() == Qt::Key_Left ? -1 : 1);
        // At the outer columns, or with nothing selected, the key does nothing but is still used
        // up: Left in column 0 gives target -1.
        if (row >= 0 && target >= 0 && target < kMemColumns) {
            SelectCell(target, row);
            MemCol[column]->clearSelection();
            // The focus must follow the selection, since the next key goes to the focused list and
            // is handled for that column.
            MemCol[target]->setFocus();
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EditByte(column);
        return true;
    default:
        return false;
    }
}

void MemoryPanel::EditByte(int column) {
    const int row = SelectedRow(column);
    if (!Machine.RomLoaded || row < 0 || !newValueDlg_) return;
    const uint16_t address = MemoryCellAddress(cursor_, row, column);
    int32_t value = 0;
    // Offers the present byte as two digits. Cancel or text that is no number writes nothing, and
    // of a larger number only the low byte is kept: 1FF writes FF.
    if (newValueDlg_->Ask(QString::asprintf("%2.2X", DebugRead(address))) &&
        newValueDlg_->Value(value))
        EditMemory(address, static_cast<uint8_t>(value));
    // Reads the memory again, so the panel shows what the cell really holds after the edit and not
    // what was typed.
    Refresh();
    SelectCell(column, row);
}

void MemoryPanel::MemGotoClick() {
    if (!Machine.RomLoaded || !goToDlg_) return;
    int32_t address = 0;
    // Cancel or unreadable text leaves cursor_ alone. Otherwise the address becomes the start of
    // the first row, and the refresh drops the selection.
    if (goToDlg_->Ask(QString()) && goToDlg_->AddressValue(address)) cursor_ = address;
    Refresh();
}

void MemoryPanel::Setdatabreakpoint1Click() {
    // The panel only reports an address; without a handler set in dataBreakpointAt the menu item
    // does nothing.
    if (!dataBreakpointAt) return;
    for (int column = 0; column < kMemColumns; ++column)
        if (const int row = SelectedRow(column); row >= 0) {
            dataBreakpointAt(MemoryCellAddress(cursor_, row, column));
            return;
        }
    dataBreakpointAt(MemoryCellAddress(cursor_, 0, 0));
}

void MemoryPanel::Searchforvalue1Click() {
    if (!Machine.RomLoaded || !searchDlg_->Ask()) return;
    const SearchResult result =
        SearchMemory(searchDlg_->Kind(), searchDlg_->Value->text().toLatin1().toStdString(), cursor_);
    // A failed search is reported and leaves the view and the selection as they were.
    if (result.status != SearchStatus::Found) {
        CurrentHost().MessageBox(MsgOwner::DebuggerWindow, "Search error", SearchMessageText(result.status),
                                 MsgIcon::None);
        return;
    }
    // The match becomes the first byte of the top row.
    cursor_ = result.address;
    Refresh();
}

bool MemoryPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress)
        for (int c = 0; c < kMemColumns; ++c)
            if (watched == MemCol[c]) return MemCol0KeyDown(c, static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

}  // namespace kstx
