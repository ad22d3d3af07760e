// The main window's controls, their layout and the wiring of their events.
// Sizes come from a layout drawn in twips (15 to a pixel at 96 dpi), kept
// here as twips so that the numbers match the drawing.

#include "window/form1.h"

#include "platform/stop_signals.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>

namespace orvellis {
namespace {

int Px(int twips) { return Form1::TwipsToPixels(twips); }

void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

QFont WindowFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    return font;
}

QFont ButtonFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setBold(true);
    return font;
}

void PaintWhite(QWidget* w) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

int ButtonOf(Qt::MouseButtons buttons) {
    int value = 0;
    if (buttons & Qt::LeftButton) value |= 1;
    if (buttons & Qt::RightButton) value |= 2;
    if (buttons & Qt::MiddleButton) value |= 4;
    return value;
}

int ShiftOf(Qt::KeyboardModifiers modifiers) {
    int value = 0;
    if (modifiers & Qt::ShiftModifier) value |= 1;
    if (modifiers & Qt::ControlModifier) value |= 2;
    if (modifiers & Qt::AltModifier) value |= 4;
    return value;
}

// Key codes as the handlers know them (Delete is 46).
int KeyCodeOf(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        default:
            if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
            if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;
            return qtKey & 0xFFFF;
    }
}

}  // namespace

int Form1::TwipsToPixels(int twips) {
    constexpr int kTwipsPerPixel = 15;
    return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

Form1::Form1(const WindowServices& services, QWidget* parent) : QWidget(parent), s_(services) {
    setObjectName(QStringLiteral("Form1"));
    BuildControls();
    WireEvents();
}

Form1::~Form1() {
    // The list dies with the window's children, after this object's own
    // part is gone: its last signals must not reach our handlers.
    ListView1->model()->disconnect(this);
    ListView1->disconnect(this);
}

void Form1::BuildControls() {
    setWindowTitle(QStringLiteral("Form1"));
    setFont(WindowFont());
    PaintWhite(this);
    setFixedSize(Px(8040), Px(8030));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    ListView1 = new QtListControl(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    Place(ListView1, 120, 120, 7800, 2535);
    ListView1->setFont(WindowFont());
    ListView1->setToolTip(QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window "
        "to reveal full names."));
    // However the list changes (files, folders, drops, samples, removals),
    // the renderer hears of its first entry once it has settled.
    expectTimer_ = new QTimer(this);
    expectTimer_->setSingleShot(true);
    expectTimer_->setInterval(300);
    connect(expectTimer_, &QTimer::timeout, this, [this] { ExpectFirstEntry(); });
    QAbstractItemModel* entries = ListView1->model();
    const auto changed = [this] { expectTimer_->start(); };
    connect(entries, &QAbstractItemModel::rowsInserted, this, changed);
    connect(entries, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(entries, &QAbstractItemModel::modelReset, this, changed);
    connect(entries, &QAbstractItemModel::dataChanged, this, changed);

    Frame1 = new QGroupBox(QStringLiteral("Delay Between Slides (In Seconds)"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Place(Frame1, 120, 3700, 7800, 765);
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    // No delay needs more; thousands of characters only make every check
    // and every save of the box slower.
    Text1->setMaxLength(64);
    Place(Text1, 240, 300, 7335, 330);
    Text1->setFont(WindowFont());

    ProgressBar1 = new QtProgressControl(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Place(ProgressBar1, 120, 6990, 7800, 405);
    ProgressBar1->SetText(QStringLiteral("Progress Bar"));

    BuildButtons();
    BuildSaveOption();
    BuildRunRow();
    {
        QPalette palette = ProgressBar1->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::Text, palette.color(QPalette::ButtonText));
        ProgressBar1->setPalette(palette);
    }

    // Keyboard order of the drawing; the bar and the frames take no focus.
    QWidget* order[] = {ListView1, Text1,   PushButton1, PushButton3, PushButton2,   PushButton4, PushButton5,
                        Option2,   Option1, Text2,       PushButton7, OptionsButton, StopButton};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void Form1::BuildButtons() {
    auto makeButton = [this](const char* name, const char* caption, int l, int t, int w, int h) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        Place(button, l, t, w, h);
        button->setFont(ButtonFont());
        PaintWhite(button);
        return button;
    };
    PushButton1 = makeButton("PushButton1", "Add PowerPoint File(s)", 120, 2750, 3840, 405);
    PushButton3 = makeButton("PushButton3", "Add All File(s) In Folder", 4080, 2750, 3840, 405);
    PushButton2 = makeButton("PushButton2", "Start Converting", 120, 6470, 7800, 405);
    PushButton4 = makeButton("PushButton4", "Clear List", 120, 3260, 3840, 405);
    PushButton5 = makeButton("PushButton5", "Load Sample/Example Files", 4080, 3260, 3840, 405);
}

void Form1::BuildSaveOption() {
    Frame3 = new QGroupBox(QStringLiteral("Save Option"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Place(Frame3, 120, 4530, 7800, 1815);
    Frame4 = new QGroupBox(Frame3);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    Place(Frame4, 480, 510, 6840, 810);
    Text2 = new QLineEdit(Frame4);
    Text2->setObjectName(QStringLiteral("Text2"));
    Place(Text2, 240, 300, 5670, 345);
    PushButton7 = new QPushButton(QStringLiteral("..."), Frame4);
    PushButton7->setObjectName(QStringLiteral("PushButton7"));
    Place(PushButton7, 6000, 300, 600, 345);
    PushButton7->setFont(ButtonFont());
    PaintWhite(PushButton7);
    Option1 = new QRadioButton(QStringLiteral("Save results to this folder:"), Frame3);
    Option1->setObjectName(QStringLiteral("Option1"));
    Place(Option1, 240, 300, 3615, 255);
    Option2 = new QRadioButton(QStringLiteral("Save results in folder of original file"), Frame3);
    Option2->setObjectName(QStringLiteral("Option2"));
    Place(Option2, 240, 1410, 3615, 255);
    Option1->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Frame3), static_cast<QWidget*>(Frame4),
                       static_cast<QWidget*>(Option1), static_cast<QWidget*>(Option2)})
        PaintWhite(w);
    // A plain white frame with its caption set into the top line; the
    // widget style's own group box paints a grey panel behind white
    // controls.
    for (QGroupBox* frame : {Frame1, Frame3, Frame4}) {
        frame->setStyleSheet(QStringLiteral(
            "QGroupBox { background-color: white; border: 1px solid #b4b4b4; border-radius: 2px; font-weight: bold;"
            " margin-top: 7px; }"
            "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; background-color: white; }"));
    }
}

void Form1::WireEvents() {
    connect(PushButton1, &QPushButton::clicked, this, [this] { Handle([this] { PushButton1_Click(); }); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { Handle([this] { PushButton2_Click(); }); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { Handle([this] { PushButton3_Click(); }); });
    connect(PushButton4, &QPushButton::clicked, this, [this] { Handle([this] { PushButton4_Click(); }); });
    connect(PushButton5, &QPushButton::clicked, this, [this] { Handle([this] { PushButton5_Click(); }); });
    connect(PushButton7, &QPushButton::clicked, this, [this] { Handle([this] { PushButton7_Click(); }); });
    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    connect(Text2, &QLineEdit::textChanged, this, [this] { Text2_Change(); });
    // An option button's click event also comes when code selects it.
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) Option1_Click();
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) Option2_Click();
    });

    // Moves must arrive without a button held, for the pointer families.
    for (QWidget* w :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Frame3),
          static_cast<QWidget*>(Frame4), static_cast<QWidget*>(Option1), static_cast<QWidget*>(Option2),
          static_cast<QWidget*>(Text1), static_cast<QWidget*>(Text2), static_cast<QWidget*>(PushButton1),
          static_cast<QWidget*>(PushButton2), static_cast<QWidget*>(PushButton3), static_cast<QWidget*>(PushButton4),
          static_cast<QWidget*>(PushButton5), static_cast<QWidget*>(PushButton7), ListView1->viewport()}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    ListView1->setMouseTracking(true);
    ListView1->installEventFilter(this);
    WireEntryDrag();
}

void Form1::Handle(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const StopRequested& stop) {
        QCoreApplication::exit(stop.ExitStatus());
    }
}

ErrorTrap Form1::Trap(const char* location) const {
    return ErrorTrap(QString::fromLatin1(location), ReportInBox(s_.dialogs));
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove) return FilterMouseMove(watched, static_cast<QMouseEvent*>(event));
    if (watched == ListView1->viewport()) return FilterListViewport(event);
    if (watched == ListView1 && type == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        ListView1_KeyDown(KeyCodeOf(e->key()), ShiftOf(e->modifiers()));
        return false;
    }
    if (watched == Text1 && type == QEvent::FocusOut) {
        FilterDelayFocusOut(event);
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

bool Form1::FilterMouseMove(QObject* watched, QMouseEvent* e) {
    if (watched == ListView1->viewport()) {
        const QPoint p = e->position().toPoint();
        ListView1_MouseMove(ButtonOf(e->buttons()), ShiftOf(e->modifiers()), p.x(), p.y());
        // With a button held the move belongs to the entry drag; the view's
        // own drag-selection and auto-scroll would fight it.
        return e->buttons() != Qt::NoButton;
    }
    if (watched == PushButton1 || watched == PushButton2 || watched == PushButton3 || watched == PushButton4 ||
        watched == PushButton5 || watched == PushButton7) {
        HandPointer_MouseMove();
    } else if (watched == this || watched == Frame1 || watched == Frame3 || watched == Frame4 || watched == Option1 ||
               watched == Option2 || watched == Text1 || watched == Text2) {
        // A move that a child ignored (a button, the progress bar) comes up
        // to its parents too; only a move over the surface itself is theirs.
        if (static_cast<QWidget*>(watched)->childAt(e->position().toPoint()) == nullptr) ResetPointer_MouseMove();
    }
    return false;
}

bool Form1::FilterListViewport(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = e->position().toPoint();
            ListView1_MouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers()), p.x(), p.y());
            // The entry click comes at the press, so pressing an entry and
            // moving at once drags that entry.
            const int hit = ListView1->HitTest(p);
            if (hit > 0) {
                ListView1->Select(hit);
                ListView1_ItemClick();
            }
            // The view never sees the press: a click on the empty area would
            // clear the selection that a double-click there removes.
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = e->position().toPoint();
            ListView1_MouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers()), p.x(), p.y());
            return true;
        }
        case QEvent::MouseButtonDblClick:
            ListView1_DblClick();
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (ListView1_OLEDragOver(e->mimeData())) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (!ListView1_OLEDragOver(e->mimeData())) {
                e->ignore();
                return true;
            }
            e->setDropAction(Qt::CopyAction);
            e->accept();
            // A folder dropped is scanned with events running meanwhile.
            const QMimeData* data = e->mimeData();
            Handle([this, data] { ListView1_OLEDragDrop(data); });
            return true;
        }
        default:
            return false;
    }
}

void Form1::FilterDelayFocusOut(QEvent* event) {
    // Switching to another window is not leaving the box; and a message box
    // shown by the handler takes the focus too, which must not call the
    // handler again.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (inLostFocus_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    inLostFocus_ = true;
    Text1_LostFocus();
    inLostFocus_ = false;
}

void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}

void Form1::SetOptionValue(QRadioButton* option, bool value) {
    if (value || !option->isChecked()) {
        option->setChecked(value);
        return;
    }
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

void Form1::SetMousePointer(int value) {
    mousePointer_ = value;
    ApplyPointer();
}

void Form1::SetMouseIcon(const QCursor& cursor, bool present) {
    mouseIcon_ = cursor;
    hasMouseIcon_ = present;
    ApplyPointer();
}

void Form1::SetListMousePointer(int value) {
    listMousePointer_ = value;
    if (value == kPointerCustom && hasListMouseIcon_)
        ListView1->viewport()->setCursor(listMouseIcon_);
    else if (value == kPointerArrow)
        ListView1->viewport()->setCursor(Qt::ArrowCursor);
    else
        ListView1->viewport()->unsetCursor();
}

void Form1::SetListMouseIcon(const QCursor& cursor, bool present) {
    listMouseIcon_ = cursor;
    hasListMouseIcon_ = present;
}

void Form1::ApplyPointer() {
    switch (mousePointer_) {
        case kPointerHourglass:
            setCursor(Qt::WaitCursor);
            break;
        case kPointerCustom:
            if (hasMouseIcon_)
                setCursor(mouseIcon_);
            else
                unsetCursor();
            break;
        default:
            unsetCursor();
            break;
    }
}

}  // namespace orvellis
