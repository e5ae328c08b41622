// Unit TorvelAngleUnit: the main window. It holds the eight numeric fields,
// pushes their values into the calculator as they are left, resets them,
// opens help, and runs the scan into a new results window.
#pragma once

#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QToolButton;
class TEditNum;
class THelpViewer;
namespace Ui {
class TTorvelAngleForm;
}

class TTorvelAngleForm : public QWidget {
    Q_OBJECT
public:
    // Constructs the window and then runs FormCreate, as the program does.
    static TTorvelAngleForm* Create(QWidget* AOwner = nullptr);

    explicit TTorvelAngleForm(QWidget* AOwner = nullptr);
    ~TTorvelAngleForm() override;

    // The controls, built from TorvelAngleUnit.ui.
    QFrame* inputPanel = nullptr;
    QLabel* lblCopyright = nullptr;
    QToolButton* btnHelp = nullptr;
    QToolButton* btnClear = nullptr;
    QToolButton* btnRun = nullptr;
    QToolButton* btnExit = nullptr;
    // The design's own names, kept: Panel1 frames the stability measure
    // weighting factors, Panel2 the range to be tested.
    QFrame* Panel1 = nullptr;
    QLabel* Angle = nullptr;
    TEditNum* ebMeasureAngle = nullptr;
    TEditNum* ebMeasureLinks = nullptr;
    TEditNum* ebMeasureTime = nullptr;
    TEditNum* ebMeasureCycles = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    TEditNum* ebStartLoops = nullptr;
    TEditNum* ebFinishLoops = nullptr;
    TEditNum* ebRevTestCnt = nullptr;
    TEditNum* ebThresholdCollAngle = nullptr;

    void FormCreate();
    void btnHelpClick();
    void btnClearOnClick();
    void btnRunClick();
    void exitApplication();

    void ebStartLoopsExit(TEditNum* Sender);
    void ebFinishLoopsExit(TEditNum* Sender);
    void ebRevTestCntExit(TEditNum* Sender);
    void ebThresholdCollAngleExit(TEditNum* Sender);
    void ebMeasureLinksExit(TEditNum* Sender);
    void ebMeasureAngleExit(TEditNum* Sender);
    void ebMeasureTimeExit(TEditNum* Sender);
    void ebMeasureCyclesExit(TEditNum* Sender);

    void LoadDefaults();
    void ResetInputs();

    // F1: the topic of the focused control's help context, if it has one.
    void ShowHelpForFocus();
    // The help window (created on first use) and the help file it reads.
    THelpViewer* HelpViewer();
    QString HelpFile() const { return FHelpFile; }

protected:
    // Runs once the stored layout has been applied.
    void Loaded();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The constructor's steps after the stored layout is applied.
    void BindControls();
    void ConnectHandlers();
    void ApplyWindowLook();

    std::unique_ptr<Ui::TTorvelAngleForm> FUi;
    THelpViewer* FHelpViewer = nullptr;
    QString FHelpFile;
};

// The main window, set by the program block.
extern TTorvelAngleForm* TorvelAngleForm;
