// The end of the main road: "ISO Map" and the contour pages ("Create HT-File",
// "Save Image...", "Save Tracks..."), and "Save Project..." of the Source Tracks
// page. The handlers hold off what cannot act and show what the workspace did.

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "app/CommandScope.h"
#include "app/StandInControls.h"
#include "app/Unit1.h"
#include "gridding/MovingSquares.h"
#include "platform/NumberText.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The tracer's way into the window: the progress bar, the message pump, and the
// pictures shown anew after the workspace drew a level.
class TIsoMapWindow : public TIsoMapHost {
public:
  TIsoMapWindow(QProgressBar& bar, std::function<void()> started, std::function<void()> pump,
                std::function<void()> show)
      : fBar(bar), fStarted(std::move(started)), fPump(std::move(pump)), fShow(std::move(show)) {}

  // Comes once, when the trace begins. A progress bar whose maximum is 0 turns
  // into a busy indicator.
  void SetIsoProgressMax(int maximum) override {
    fBar.setMaximum(std::max(1, maximum));
    fStarted();
  }
  // The last levels lie above the rounded maximum; out of range Qt would ignore them.
  void SetIsoProgress(int position) override { fBar.setValue(std::clamp(position, 0, fBar.maximum())); }
  void ProcessMessages() override { fPump(); }
  void UpdateIsoImage() override { fShow(); }

private:
  QProgressBar& fBar;
  std::function<void()> fStarted;
  std::function<void()> fPump;
  std::function<void()> fShow;
};
}  // namespace

// Tracing pumps messages once per level and the window stays usable: from the
// trace's start every command that would change the data, the views or the mask
// is off (the command states say so), until the trace ends; what reaches a
// handler anyway is refused with a word in the status bar. The pages can still
// be looked at.
class TForm1::TTraceScope {
public:
  explicit TTraceScope(TForm1& form) : fForm(form) { form.pbIsoMap->setValue(0); }
  // The trace has begun (a step refused before shows no progress).
  void Started() {
    fForm.pbIsoMap->show();
    fForm.ShowCommandStates();
  }
  ~TTraceScope() { fForm.pbIsoMap->hide(); }
  TTraceScope(const TTraceScope&) = delete;
  TTraceScope& operator=(const TTraceScope&) = delete;

private:
  TForm1& fForm;
  TWaitCursor fHourglass;
};

// ---- "ISO Map" --------------------------------------------------------------------

void TForm1::btnIsoMapClick() {
  RunCommand([this] {
    TWorkspace::TContourAnswer answer;
    {
      TTraceScope tracing(*this);
      TIsoMapWindow host(
          *pbIsoMap, [&tracing] { tracing.Started(); }, [this] { ProcessMessages(); }, [this] { UpdateIsoImage(); });
      answer = Workspace().TraceContours(edtIsoStep->text().toStdString(), MapArea(TMapKind::Contour), &host);
    }
    if (!answer.Traced) return;
    lblNumIsoTracks->setText(Q("# Tracks: " + numtext::FormatInt(answer.Tracks)));
    lblGeneratedPoints->setText(Q("# Points: " + numtext::FormatInt(answer.Points)));
    UpdateIsoImage();
    // The cleared view pans again: its cursor and button show it.
    ShowMode(TMapKind::Contour, answer.ContourMode);
  });
}

void TForm1::UpdateIsoImage() {
  ShowPicture(TPicture::IsoMap);
  ShowPicture(TPicture::Contour);
}

// ---- "Create HT-File" -----------------------------------------------------------------

void TForm1::btnCreateHTClick() {
  RunCommand([this] {
    const TWaitCursor hourglass;
    const TDisabledWidgets button{btnCreateHT};
    Workspace().CreateHTFiles(edtTrackName->text().toStdString(),
                              [this](const std::string& state) { lblHTState->setText(Q(state)); });
  });
}

// ---- the ISO Contour page's saves ---------------------------------------------------------

void TForm1::btnIsoSaveBMPClick() {
  RunCommand([this] { Workspace().SavePicture(TPicture::IsoMap); });
}

void TForm1::btnIsoSaveGPXClick() {
  RunCommand([this] { Workspace().SaveContourTracks(); });
}

// ---- "Save Project..." ----------------------------------------------------------------------

void TForm1::btnTrkSaveGPXClick() {
  RunCommand([this] { Workspace().SaveProject(); });
}
