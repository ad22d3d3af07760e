#pragma once

#include "common/error_trap.h"
#include "platform/controls_qt.h"
#include "window/conversion_run.h"
#include "window/samples.h"
#include "window/window_services.h"

#include <QCursor>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;

class QAction;
class QTimer;

namespace orvellis {

class PageServer;

// The main window. Controls keep the names our users' screenshots and the
// error reports refer to; each handled event goes to one handler named
// control_event.
class Form1 : public QWidget, public ConversionObserver {
    Q_OBJECT
public:
    explicit Form1(const WindowServices& services, QWidget* parent = nullptr);
    ~Form1() override;

    // Controls, in the order of the window definition.
    QtListControl* ListView1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QtProgressControl* ProgressBar1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* PushButton7 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    // Below the bar: the movie choices that have no control above, and a
    // way to end a run.
    QPushButton* OptionsButton = nullptr;
    QAction* WritePageChoice = nullptr;
    QAction* SlideTimesChoice = nullptr;
    QAction* ManualChoice = nullptr;
    QAction* TransitionsChoice = nullptr;
    QAction* SlideWidthChoice = nullptr;
    QPushButton* StopButton = nullptr;

    // Window pointer: 0 default, 11 hourglass (busy), 99 the custom hand.
    int MousePointer() const { return mousePointer_; }
    void SetMousePointer(int value);
    // The picture used for pointer 99 (empty: the platform's default pointer).
    void SetMouseIcon(const QCursor& cursor, bool present);
    // The list's own pointer: 1 arrow, 99 the drag picture.
    int ListMousePointer() const { return listMousePointer_; }
    void SetListMousePointer(int value);
    void SetListMouseIcon(const QCursor& cursor, bool present);

    // The layout is drawn in twips, 15 to a pixel at 96 dpi.
    static int TwipsToPixels(int twips);

    // Option buttons can both be off when the stored settings say so;
    // Qt's exclusive radio buttons would refuse that.
    static void SetOptionValue(QRadioButton* option, bool value);

    // Start-up and shutdown.
    void Form_Load();
    void Form_Unload();
    // Set when start-up decided the program must end before showing the window.
    bool EndRequested() const { return endRequested_; }

    // Handlers.
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton7_Click();
    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    void Text2_Change();
    void Text1_LostFocus();
    // The Options menu's items and "Stop" (Escape does the same).
    void Choice_Toggled(const QString& setting, bool on);
    void SlideWidthChoice_Click();
    void StopButton_Click();

    void ListView1_KeyDown(int keyCode, int shift);
    void ListView1_DblClick();
    void ListView1_MouseDown(int button, int shift, int x, int y);
    void ListView1_MouseMove(int button, int shift, int x, int y);
    void ListView1_MouseUp(int button, int shift, int x, int y);
    void ListView1_ItemClick();
    // Returns whether the drag may drop here (false: no-drop pointer).
    bool ListView1_OLEDragOver(const QMimeData* data);
    void ListView1_OLEDragDrop(const QMimeData* data);

    // Pointer families: buttons show the hand, other surfaces the default.
    void HandPointer_MouseMove();
    void ResetPointer_MouseMove();

    // Drag state of the entry drag.
    bool DragActive = false;
    QTreeWidgetItem* DraggedItem = nullptr;
    QTreeWidgetItem* HoverItem = nullptr;

    // The conversion run's own re-entry guard.
    bool ConversionRunning = false;
    QTimer* expectTimer_ = nullptr;

    // The output folder last chosen with "...", reloaded from the settings
    // at every browse.
    QString LastOutputFolder;

    // What the conversion run reads and shows.
    ConversionOptions CurrentOptions() const;
    // Tells the renderer the list's first entry, so that it can be drawn
    // while the user is still choosing; called a moment after the list
    // last changed.
    void ExpectFirstEntry();
    ProgressControl& Progress() override;
    void SetBusy(bool busy) override;
    void ShowMessage(const QString& text) override;
    void ShowSummary(const RunSummary& summary) override;
    void Notice(const QString& text) override;
    void ReportError(const QString& description, const QString& location, int label) override;

    const WindowServices& services() const { return s_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildButtons();
    void BuildSaveOption();
    // The row below the bar: the Options menu and Stop.
    void BuildRunRow();
    // Shows the stored choices in the Options menu as they are now.
    void ShowStoredChoices();
    void WireEvents();
    // Runs one handler. A stop of the program that reaches it (the window
    // closed or a signal came in the middle of long work) ends the event
    // loop with the stop's exit status; the work has unwound by then.
    void Handle(const std::function<void()>& handler);
    // The filter's parts: pointer moves, the list's own events, the delay box.
    bool FilterMouseMove(QObject* watched, QMouseEvent* event);
    bool FilterListViewport(QEvent* event);
    void FilterDelayFocusOut(QEvent* event);
    // The error trap of one handler, reporting in a box.
    ErrorTrap Trap(const char* location) const;
    SampleServices Samples() const;

    // Keeps the drag state clear of entries that leave the list.
    void WireEntryDrag();
    void ApplyPointer();

    WindowServices s_;
    int mousePointer_ = kPointerDefault;
    QCursor mouseIcon_;
    bool hasMouseIcon_ = false;
    int listMousePointer_ = kPointerDefault;
    QCursor listMouseIcon_;
    bool hasListMouseIcon_ = false;
    bool endRequested_ = false;
    bool inLostFocus_ = false;
    // "Stop" was pressed during the run in hand.
    bool stopRunAsked_ = false;
    // Serves the pages "Open page" opens; made at the first.
    PageServer* pages_ = nullptr;
};

}  // namespace orvellis
