#pragma once

// What the commands of both windows can act on, answered in one place from the
// workspace's state (nothing loaded or loaded, with depth to interpolate or
// not, a run going on, a trace going on, an interpolated map, traced contours)
// and from whether a command of the main window is in progress. The windows
// set every button from it, so no command looks as if it could act on
// nothing, nor on what a run, a trace or a command is using.
struct TCommandStates {
  bool Loaded = false;          // tracks were loaded; false: nothing loaded
  bool Interpolatable = false;  // among them a depth recording, or lines given a depth
  bool Running = false;         // an interpolation runs
  bool Tracing = false;         // "ISO Map" traces
  bool Interpolated = false;    // an interpolated map exists
  bool Traced = false;          // contours were traced
  bool InCommand = false;       // a command of the main window is in progress (a load pumps messages)

  bool Busy() const { return Running || Tracing; }

  // "Add Files..." and "Start over".
  bool CanChangeData() const { return !Busy(); }
  // "Save Project...", "Fit to Screen", "Zoom Area", "Zoom In", "Zoom Out".
  bool CanUseSourceMap() const { return Loaded && !Busy(); }
  bool CanInterpolate() const { return Loaded && Interpolatable && !Busy(); }
  // "Save Image..." of the Interpolated Map, and "ISO Map".
  bool CanUseInterpolatedMap() const { return Interpolated && !Busy(); }
  // "Save Image..." and "Save Tracks..." of the ISO Contour page, "Create
  // HT-File" and the HT Contour view buttons.
  bool CanUseContours() const { return Traced && !Busy(); }
  // The project window's deletions: they touch nothing a run, a trace or a
  // load between its files reads.
  bool CanEditData() const { return Loaded; }
  // The project window's "Add Files..." and "Save Project...": the main
  // window's commands, which the project window runs even while one of the
  // main window's is in progress, so they wait for it here.
  bool CanAddFromProject() const { return CanChangeData() && !InCommand; }
  bool CanSaveFromProject() const { return CanUseSourceMap() && !InCommand; }

  bool operator==(const TCommandStates&) const = default;
};
