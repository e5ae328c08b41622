#include "TorvelAngleUnit.h"

#include "ui_TorvelAngleUnit.h"

#include "AccessibleRoles.h"
#include "Application.h"
#include "ButtonKeys.h"
#include "DesignScale.h"
#include "EditNumber.h"
#include "ExecutablePath.h"
#include "HelpTopicMap.h"
#include "HelpViewer.h"
#include "Output.h"
#include "Pictures.h"
#include "ResultTable.h"
#include "RunSettings.h"
#include "TorvelAngleCalc.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

#include <utility>
#include <vector>

TTorvelAngleForm* TorvelAngleForm = nullptr;

namespace {

// Every calculator the program creates lives until the program ends; they are
// kept here so that they are still released at exit.
TTorvelCalc* NewCalculator()
{
    static std::vector<std::unique_ptr<TTorvelCalc>> calculators;
    calculators.push_back(std::make_unique<TTorvelCalc>());
    return calculators.back().get();
}

// "Tahoma" at 13 pixels of the 120 dpi design, given in points so that it
// keeps its size in inches on every screen.
constexpr double WindowFontPoints = 13 * 72.0 / DesignDpi;

}  // namespace

TTorvelAngleForm* TTorvelAngleForm::Create(QWidget* AOwner)
{
    auto* form = new TTorvelAngleForm(AOwner);
    form->FormCreate();
    return form;
}

TTorvelAngleForm::TTorvelAngleForm(QWidget* AOwner) : QWidget(AOwner, Qt::Window)
{
    // The calculator comes first: everything after this writes into it.
    Calc = NewCalculator();

    // The stored layout: every control, and each numeric field's properties in
    // the stored order, bounds before the default.
    InstallAccessibility();
    FUi = std::make_unique<Ui::TTorvelAngleForm>();
    FUi->setupUi(this);
    BindControls();
    ConnectHandlers();
    ApplyWindowLook();

    Loaded();

    // Each field completes its own loading: it shows its default and
    // composes its hint.
    for (TEditNum* field : {ebMeasureAngle, ebMeasureLinks, ebMeasureTime, ebMeasureCycles,
                            ebStartLoops, ebFinishLoops, ebRevTestCnt, ebThresholdCollAngle})
        field->Loaded();

    ResetInputs();

    // The first control of the focus order has the focus when the window
    // first becomes active.
    btnHelp->setFocus();
}

void TTorvelAngleForm::BindControls()
{
    inputPanel = FUi->inputPanel;
    lblCopyright = FUi->lblCopyright;
    btnHelp = FUi->btnHelp;
    btnClear = FUi->btnClear;
    btnRun = FUi->btnRun;
    btnExit = FUi->btnExit;
    Panel1 = FUi->Panel1;
    Angle = FUi->Angle;
    ebMeasureAngle = FUi->ebMeasureAngle;
    ebMeasureLinks = FUi->ebMeasureLinks;
    ebMeasureTime = FUi->ebMeasureTime;
    ebMeasureCycles = FUi->ebMeasureCycles;
    Label2 = FUi->Label2;
    Label3 = FUi->Label3;
    Label4 = FUi->Label4;
    Label5 = FUi->Label5;
    Panel2 = FUi->Panel2;
    Label1 = FUi->Label1;
    Label6 = FUi->Label6;
    Label7 = FUi->Label7;
    Label8 = FUi->Label8;
    Label9 = FUi->Label9;
    ebStartLoops = FUi->ebStartLoops;
    ebFinishLoops = FUi->ebFinishLoops;
    ebRevTestCnt = FUi->ebRevTestCnt;
    ebThresholdCollAngle = FUi->ebThresholdCollAngle;
}

void TTorvelAngleForm::ConnectHandlers()
{
    using FieldExit = void (TTorvelAngleForm::*)(TEditNum*);
    struct FieldRow {
        TEditNum* field;
        int helpContext;
        FieldExit onExit;
    };
    const FieldRow fields[] = {
        {ebStartLoops,         HelpTopicMap::IDH_FIRST_UNTWISTED_CHAIN_LENGTH,         &TTorvelAngleForm::ebStartLoopsExit},
        {ebFinishLoops,        HelpTopicMap::IDH_LAST_UNTWISTED_CHAIN_LENGTH,          &TTorvelAngleForm::ebFinishLoopsExit},
        {ebRevTestCnt,         HelpTopicMap::IDH_REVOLUTIONS_TEST_COUNT,               &TTorvelAngleForm::ebRevTestCntExit},
        {ebThresholdCollAngle, HelpTopicMap::IDH_THRESHOLD_COLLISION_ANGLE,            &TTorvelAngleForm::ebThresholdCollAngleExit},
        {ebMeasureLinks,       HelpTopicMap::IDH_LINKS_IN_UNTWISTED_CHAIN,             &TTorvelAngleForm::ebMeasureLinksExit},
        {ebMeasureAngle,       HelpTopicMap::IDH_COLLISION_ANGLE,                      &TTorvelAngleForm::ebMeasureAngleExit},
        {ebMeasureTime,        HelpTopicMap::IDH_ELAPSED_TIME_BETWEEN_CONTACT,         &TTorvelAngleForm::ebMeasureTimeExit},
        {ebMeasureCycles,      HelpTopicMap::IDH_TORVEL_REVOLUTIONS_BETWEEN_CONTACT,   &TTorvelAngleForm::ebMeasureCyclesExit},
    };
    for (const auto& [field, context, handler] : fields) {
        field->setHelpContext(context);
        connect(field, &TEditNum::OnExit, this,
                [this, h = handler](TEditNum* sender) { Guarded([&] { (this->*h)(sender); }); });
    }

    const std::pair<QToolButton*, void (TTorvelAngleForm::*)()> buttons[] = {
        {btnHelp,  &TTorvelAngleForm::btnHelpClick},
        {btnClear, &TTorvelAngleForm::btnClearOnClick},
        {btnRun,   &TTorvelAngleForm::btnRunClick},
        {btnExit,  &TTorvelAngleForm::exitApplication},
    };
    for (const auto& [button, handler] : buttons) {
        connect(button, &QToolButton::clicked, this,
                [this, h = handler] { Guarded([&] { (this->*h)(); }); });
        PressOnEnter(button);
    }

    // F1 asks for help on whatever has the focus.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, [this] { Guarded([&] { ShowHelpForFocus(); }); });
}

// Fixed size, no minimise or maximise box, the design scaled to the screen,
// centred on the desktop.
void TTorvelAngleForm::ApplyWindowLook()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(WindowFontPoints);
    setFont(font);
    ApplyPictures(this);
    ScaleDesignGeometry(this, DesignScale(this));
    FitLabelsToText(this);
    setFixedSize(size());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TTorvelAngleForm::~TTorvelAngleForm() = default;

void TTorvelAngleForm::Loaded()
{
    LoadDefaults();
}

void TTorvelAngleForm::FormCreate()
{
    SetHintTiming(500, 10000);
    // Found also when the program's path is longer than the system's path limit.
    FHelpFile = ExecutableDirectory() + u'/' + QStringLiteral("TorvelAngleHelp.chm");
    if (FHelpViewer)
        FHelpViewer->SetHelpFile(FHelpFile);
}

THelpViewer* TTorvelAngleForm::HelpViewer()
{
    if (!FHelpViewer) {
        FHelpViewer = new THelpViewer(this);
        ScaleQtDesignedWindow(FHelpViewer);
        FHelpViewer->SetHelpFile(FHelpFile);
    }
    return FHelpViewer;
}

void TTorvelAngleForm::ShowHelpForFocus()
{
    HelpViewer()->ShowHelpFor(QApplication::focusWidget());
}

void TTorvelAngleForm::btnHelpClick()
{
    HelpViewer()->ShowContents();
}

void TTorvelAngleForm::btnClearOnClick()
{
    ResetInputs();
    // As when a field is entered from the keyboard, its whole text is
    // selected, so typing replaces the default.
    ebStartLoops->setFocus(Qt::OtherFocusReason);
    ebStartLoops->selectAll();
}

void TTorvelAngleForm::exitApplication()
{
    close();
}

void TTorvelAngleForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ShowFocusFromTheStart(this);
}

void TTorvelAngleForm::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program, whatever else is open.
    QWidget::closeEvent(event);
    if (event->isAccepted() && this == TorvelAngleForm)
        QCoreApplication::quit();
}

// --- Input transfer --------------------------------------------------------

void TTorvelAngleForm::LoadDefaults()
{
    for (TEditNum* field : {ebStartLoops, ebFinishLoops, ebRevTestCnt, ebThresholdCollAngle,
                            ebMeasureAngle, ebMeasureLinks, ebMeasureTime, ebMeasureCycles})
        field->SetToDefault();
    Calc->SetRevTestCount(ebRevTestCnt->AsInteger());
    Calc->SetStartLoops(ebStartLoops->AsInteger());
    Calc->SetFinishLoops(ebFinishLoops->AsInteger());
    Calc->SetAngleThreshold(ebThresholdCollAngle->AsFloat());
    Calc->SetMeasureLimit(torvel::FixedMeasureLimit);
    Calc->SetBestCapacity(torvel::FixedBestCapacity);
    Calc->SetContactTolerance(torvel::FixedContactTolerance);
    Calc->SetLinksWeight(ebMeasureLinks->AsInteger());
    Calc->SetAngleWeight(ebMeasureAngle->AsInteger());
    Calc->SetCyclesWeight(ebMeasureCycles->AsInteger());
    Calc->SetTimeWeight(ebMeasureTime->AsInteger());
}

void TTorvelAngleForm::ResetInputs()
{
    for (TEditNum* field : {ebStartLoops, ebFinishLoops, ebRevTestCnt, ebThresholdCollAngle,
                            ebMeasureAngle, ebMeasureLinks, ebMeasureTime, ebMeasureCycles})
        field->ClearValue();
    LoadDefaults();
}

void TTorvelAngleForm::ebStartLoopsExit(TEditNum* Sender)
{
    Calc->SetStartLoops(Sender->AsInteger());
}

void TTorvelAngleForm::ebFinishLoopsExit(TEditNum* Sender)
{
    Calc->SetFinishLoops(Sender->AsInteger());
}

void TTorvelAngleForm::ebRevTestCntExit(TEditNum* Sender)
{
    Calc->SetRevTestCount(Sender->AsInteger());
}

void TTorvelAngleForm::ebThresholdCollAngleExit(TEditNum* Sender)
{
    Calc->SetAngleThreshold(Sender->AsFloat());
}

void TTorvelAngleForm::ebMeasureLinksExit(TEditNum* Sender)
{
    Calc->SetLinksWeight(Sender->AsInteger());
}

void TTorvelAngleForm::ebMeasureAngleExit(TEditNum* Sender)
{
    Calc->SetAngleWeight(Sender->AsInteger());
}

void TTorvelAngleForm::ebMeasureTimeExit(TEditNum* Sender)
{
    Calc->SetTimeWeight(Sender->AsInteger());
}

void TTorvelAngleForm::ebMeasureCyclesExit(TEditNum* Sender)
{
    Calc->SetCyclesWeight(Sender->AsInteger());
}

// --- Run -------------------------------------------------------------------

void TTorvelAngleForm::btnRunClick()
{
    // The new window stays hidden until its table is complete, so it is drawn
    // once, when it is shown.
    OutputForm = new TOutputForm(this);
    // The window keeps what the table came from, whatever the fields say later.
    OutputForm->SetRunSettings(RunSettingsOf(*Calc));
    auto list = std::make_unique<TBestList>();
    Calc->FBestList = list.get();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Calc->Calculate();
    } catch (...) {
        QGuiApplication::restoreOverrideCursor();
        // A scan that failed shows nothing: its window and list go.
        Calc->FBestList = nullptr;
        delete OutputForm;
        OutputForm = nullptr;
        throw;
    }
    QGuiApplication::restoreOverrideCursor();

    const TableRows rows = ResultTableRows(*list);
    TStringGrid* grid = OutputForm->gridOut;
    grid->SetColCount(ResultColumnCount);
    grid->SetRowCount(list->Count() + 1);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        for (int col = 0; col < ResultColumnCount; ++col)
            grid->SetCells(col, row, QString::fromStdString(rows[row][col]));

    OutputForm->show();
    OutputForm->raise();
    OutputForm->activateWindow();

    Calc->FBestList = nullptr;
}
