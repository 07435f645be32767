// The main window as a frame: creation and destruction, the handler guard, the
// debug log, keys, "Start over" and closing.

#include "app/Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <exception>
#include <initializer_list>
#include <thread>

#include "app/QtDialogs.h"
#include "app/QtDispatcher.h"
#include "app/StandInControls.h"
#include "app/logic/WindowNumbers.h"
#include "mapview/GPXDraw.h"
#include "platform/NumberText.h"

TForm1* Form1 = nullptr;

void InitApplication() {
  QApplication::setApplicationName(QStringLiteral("Shoalwright"));
  qApp->installEventFilter(new TToolTipWrapper(qApp));
  SetDecimalSeparatorSource([] { return QLocale().decimalPoint().toStdString(); });
}

namespace {
constexpr int kClientWidth = 1004;
constexpr int kClientHeight = 677;
constexpr int kMinWidth = 850;
constexpr int kMinHeight = 600;
// Room for the title bar and borders that the window manager adds, which are
// unknown before the window is first shown.
constexpr QMargins kFrameAllowance(8, 40, 8, 8);
}  // namespace

TForm1::TForm1() : TForm1(TOptions{}) {}

TForm1::TForm1(TOptions options)
    : QMainWindow(nullptr),
      fCpuCount(options.cpuCount),
      fMakeInterpolator(std::move(options.makeInterpolator)),
      fStartBand(std::move(options.startBand)) {
  Form1 = this;
  if (options.dialogs) {
    fDialogs = options.dialogs;
  } else {
    fOwnDialogs = std::make_unique<TQtDialogs>(this);
    fDialogs = fOwnDialogs.get();
  }
  fDispatcher = std::make_unique<TQtDispatcher>();
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("Quarnel: Tiderune 2D"));
  CreateControls();
  PlaceOnScreen();
  qApp->installEventFilter(this);  // key preview: the window sees every key first
  RunCommand([this] { FormCreate(); }, TWhenBusy::Run);
  connect(pcMain, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
}

void TForm1::PlaceOnScreen() {
  // Within the screen's available area, also on a small or scaled screen.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, kClientWidth, kClientHeight);
  const QRect client = PlaceWithin(available, {kClientWidth, kClientHeight}, {kMinWidth, kMinHeight}, kFrameAllowance);
  fMinimumSize = QSize(kMinWidth, kMinHeight).boundedTo(client.size());
  setMinimumSize(fMinimumSize);
  resize(client.size());
  move(client.topLeft() - QPoint(kFrameAllowance.left(), kFrameAllowance.top()));
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!fShownOnce) {
    fShownOnce = true;
    if (pcMain->currentWidget() == TabSheet1) TabSheet1Show();
  }
}

TForm1::~TForm1() {
  qApp->removeEventFilter(this);
  // Workers still running read the grids, the mask and the interpolator: hand
  // out no more bands and wait for those alive, pumping their calls meanwhile.
  fCloseWhenDone = false;
  if (Interpolating()) {
    fWorkspace->StopInterpolation();
    fDispatcher->PumpUntil([this] { return !Interpolating(); }, std::chrono::hours(1));
  }
  FormDestroy();
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate() {
  ShowStartLabels();
  tbInterpolateThrdsChange();
  tbInterpolatorStyleChange();
  pcMain->setCurrentIndex(static_cast<int>(TPage::SourceTracks));
  fShownPage = TabSheet1;
  pcMain->setTabVisible(static_cast<int>(TPage::ShoreLine), false);
  pcMain->setTabVisible(static_cast<int>(TPage::Debug), false);
  TWorkspaceSetup setup;
  for (const TPicture picture :
       {TPicture::Source, TPicture::ShoreLine, TPicture::Interpolated, TPicture::IsoMap, TPicture::Contour})
    setup.Pictures[static_cast<std::size_t>(picture)] = &ImageOf(picture)->Picture();
  setup.WindowThread = fDispatcher.get();
  setup.MakeInterpolator = std::move(fMakeInterpolator);
  setup.StartBand = std::move(fStartBand);
  fWorkspace = std::make_unique<TWorkspace>(*fDialogs, [this](const std::string& line) { Log(line); },
                                            std::move(setup));

  const unsigned n = GetCPUCount();
  tbInterpolateThrds->setMaximum(static_cast<int>(n));
  Log(numtext::FormatInt(tbInterpolateThrds->maximum()) + " CPUs found");
  tbInterpolateThrds->setValue(tbInterpolateThrds->maximum());
  tbInterpolateThrdsChange();
}

void TForm1::FormDestroy() {
  fRunScope.reset();
  fWorkspace.reset();
}

TImage* TForm1::ImageOf(TPicture picture) const {
  switch (picture) {
    case TPicture::Source:
      return GPXImage;
    case TPicture::ShoreLine:
      return ShoreLine;
    case TPicture::Interpolated:
      return InterpolatedImage;
    case TPicture::IsoMap:
      return IsoMap;
    case TPicture::Contour:
      return IsoImage;
  }
  return GPXImage;
}

void TForm1::ShowPicture(TPicture picture) { ImageOf(picture)->Changed(); }

unsigned TForm1::GetCPUCount() const {
  if (fCpuCount > 0) return fCpuCount;
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

void TForm1::ProcessMessages() { fDispatcher->Pump(); }

void TForm1::Log(const std::string& line) { memDebug->appendPlainText(QString::fromStdString(line)); }

std::vector<std::string> TForm1::LogLines() const {
  std::vector<std::string> lines;
  const QString text = memDebug->toPlainText();
  if (text.isEmpty()) return lines;
  for (const QString& l : text.split(QLatin1Char('\n'))) lines.push_back(l.toStdString());
  return lines;
}

void TForm1::ShowCommandStates() {
  if (!fWorkspace) return;
  TCommandStates states = fWorkspace->CommandStates();
  states.InCommand = fBusy;
  const auto set = [](std::initializer_list<QPushButton*> buttons, bool on) {
    for (QPushButton* button : buttons) button->setEnabled(on);
  };
  set({btnAddFiles, btnStartOver}, states.CanChangeData());
  set({btnTrkSaveGPX, btnTrkFit, btnTrkZoom, btnTrkZoomIn, btnTrkZoomOut}, states.CanUseSourceMap());
  set({btnInterpolate}, states.CanInterpolate());
  set({btnInterpolSaveBMP, btnIsoMap}, states.CanUseInterpolatedMap());
  set({btnIsoSaveBMP, btnIsoSaveGPX, btnCreateHT, btnHtFit, btnHtZoom}, states.CanUseContours());
  if (Form2) Form2->ShowCommandStates(states);
}

void TForm1::SetStatus(TStatusPanel panel, const std::string& text) {
  sbMain->SetPanelText(static_cast<int>(panel), QString::fromStdString(text));
}

void TForm1::ShowPage(TPage page) { pcMain->setCurrentIndex(static_cast<int>(page)); }

void TForm1::ShowStartLabels() {
  SetStatus(TStatusPanel::Min, "0m");
  SetStatus(TStatusPanel::Max, "0m");
  SetStatus(TStatusPanel::Coord, "");
  for (QLabel* l : {lblMaxDepth, lblMaxDepth1, lblMapSize, lblMapSize1, lblImageSize, lblImageSize1, lblResolution,
                    lblResolution1, lblHTState, lblGeneratedPoints, lblWritePoints, lblNumIsoTracks})
    l->clear();
  // The radii's metres belong to a view with data.
  lblInterpolationWidth->setText(QStringLiteral("px"));
  lblDontCareRadius->setText(QStringLiteral("px"));
}

void TForm1::ShowException(const std::string& message) {
  // As the framework's own exception dialog: the error icon and an OK button.
  Log("Error: " + message);
  fDialogs->MessageDlg(message, TMsgDlgType::mtError, mbOK);
}

std::string TForm1::BusyReason() const {
  if (Tracing()) return "Please wait: \"ISO Map\" is tracing the contours.";
  if (Interpolating()) return "Please wait: the interpolation is running.";
  return "Please wait: the current command has not finished yet.";
}

void TForm1::RunCommand(const std::function<void()>& body, TWhenBusy whenBusy) {
  if (Busy() && whenBusy != TWhenBusy::Run) {
    if (whenBusy == TWhenBusy::Refuse) {
      if (!fCoveredStatus) fCoveredStatus = sbMain->PanelText(static_cast<int>(TStatusPanel::Status)).toStdString();
      fWaitStatus = BusyReason();
      SetStatus(TStatusPanel::Status, fWaitStatus);
    }
    return;
  }
  const bool wasBusy = fBusy;
  fBusy = true;
  ShowCommandStates();
  try {
    body();
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("Unknown error");
  }
  fBusy = wasBusy;
  ShowCommandStates();
  if (fCoveredStatus && !Busy()) {
    // The wait is over: the status bar says again what it said before, unless
    // something else has been said since.
    if (sbMain->PanelText(static_cast<int>(TStatusPanel::Status)).toStdString() == fWaitStatus)
      SetStatus(TStatusPanel::Status, *fCoveredStatus);
    fCoveredStatus.reset();
  }
  if (fCloseWhenDone && !Busy()) {
    fCloseWhenDone = false;
    QTimer::singleShot(0, this, [this] { close(); });
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    // A key that travels up the widget tree is seen once per widget; the
    // handler does the same each time.
    FormKeyDown(static_cast<QKeyEvent*>(event)->key());
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormKeyDown(int key) {
  RunCommand(
      [&] {
        if (key == Qt::Key_F11) {
          pcMain->setTabVisible(static_cast<int>(TPage::ShoreLine), true);
          pcMain->setTabVisible(static_cast<int>(TPage::Debug), true);
        }
        ShoreLine->setVisible(true);
        memDebug->setEnabled(true);
      },
      TWhenBusy::Run);
}

void TForm1::memDebugDblClick() { memDebug->clear(); }

void TForm1::BitBtn1Click() {
  RunCommand(
      [this] {
        if (fProjectWindow) {
          fProjectWindow->show();
          fProjectWindow->raise();
        }
      },
      TWhenBusy::Run);
}

void TForm1::btnStartOverClick() {
  RunCommand([this] {
    // The unlinked data stays alive until the tree no longer shows it.
    const TWorkspace::TUnlinkedData unlinked = fWorkspace->StartOver();
    // As at start-up: the cleared views pan again and show nothing, the labels
    // and the status say what they said then, and the buttons follow the states.
    for (const TMapKind map : {TMapKind::Source, TMapKind::Contour}) {
      ShowMode(map, fWorkspace->MouseMode(map));
      ShowMap(map);
    }
    for (const TPicture picture : {TPicture::Interpolated, TPicture::IsoMap, TPicture::ShoreLine}) ShowPicture(picture);
    ShowStartLabels();
    ShowPageStatus();
    pbInterpolate->hide();
    pbIsoMap->hide();
    if (Form2) Form2->RefreshTV();
    setMinimumSize(fMinimumSize);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  });
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (Busy()) {
    // The work in progress reads what closing would free: a run hands out no
    // more bands, a trace or a command goes on to its end; the window closes
    // then, and says so meanwhile.
    fCloseWhenDone = true;
    event->ignore();
    std::string status;
    if (Interpolating()) {
      fWorkspace->StopInterpolation();
      Log("Closing after the running bands have ended");
      status = "Closing once the running interpolation bands have ended...";
    } else if (Tracing()) {
      // The trace stops before its next level; the window closes then.
      fWorkspace->StopTracing();
      Log("Closing after the level being traced");
      status = "Closing once \"ISO Map\" has stopped tracing...";
    } else {
      status = "Closing once the current command has finished...";
    }
    SetStatus(TStatusPanel::Status, status);
    return;
  }
  if (fProjectWindow) fProjectWindow->close();
  QMainWindow::closeEvent(event);
}
