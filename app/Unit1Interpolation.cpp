// "Interpolate" and "Save Image..." of the Interpolated Map page: the window's
// side of a run (what it holds off and shows) and of its end.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/CommandScope.h"
#include "app/StandInControls.h"
#include "app/Unit1.h"

TForm1::TRunScope::TRunScope(TForm1& form)
    : fForm(form), fTimerWasOn(form.Timer1->isActive()), fOff{&form} {
  form.Timer1->stop();
  form.pbInterpolate->setValue(0);
  form.pbInterpolate->show();
}

TForm1::TRunScope::~TRunScope() {
  fForm.pbInterpolate->hide();
  if (fTimerWasOn) fForm.Timer1->start();
}

void TForm1::btnInterpolateClick() {
  RunCommand([this] {
    // The run uses these: their fields show them, also when they showed none.
    for (TUpDown* used : {udInterpolationWidth, udDontCareRadius, udSmoothingRuns}) used->ShowPosition();
    const TRunRequest request{udInterpolationWidth->Position(), udDontCareRadius->Position(),
                              udSmoothingRuns->Position(), tbInterpolatorStyle->value(), tbInterpolateThrds->value()};
    TInterpolationJob::TCallbacks callbacks;
    callbacks.Log = [this](const std::string& line) { Log(line); };
    callbacks.RunningChanged = [this](int running) { tbInterpolateThrds->SetSelEnd(running); };
    callbacks.Finished = [this] { InterpolationFinished(); };
    callbacks.Progress = this;

    // Held from before the preparation, which takes its time on a large map,
    // until the last band has ended; put back at once when no run starts.
    auto scope = std::make_unique<TRunScope>(*this);
    const TWorkspace::TRunStart start = Workspace().Interpolate(request, std::move(callbacks));
    if (!start.Started) return;
    fRunScope = std::move(scope);

    ShowPicture(TPicture::ShoreLine);
    ShowMapInfo(start.Figures);
    ShowRadiusLabels(start.Labels);
    pbInterpolate->setMaximum(start.Columns - 1);
    setFixedSize(size());  // until "Start over"
  });
}

void TForm1::InterpolationFinished() {
  RunCommand(
      [this] {
        const std::unique_ptr<TRunScope> scope = std::move(fRunScope);
        const TWorkspace::TRunOutcome outcome = Workspace().CompleteInterpolation();
        if (!outcome.Completed) return;  // stopped: no map
        ShowPicture(TPicture::Interpolated);
      },
      TWhenBusy::Run);
}

void TForm1::StepProgress() { pbInterpolate->setValue(pbInterpolate->value() + 1); }

void TForm1::btnInterpolSaveBMPClick() {
  RunCommand([this] { Workspace().SavePicture(TPicture::Interpolated); });
}
