#pragma once

// What the commands of both windows can act on, answered in one place from the
// workspace's state: nothing loaded or loaded (with depth to interpolate or
// not), a run going on, a trace going on, an interpolated map, traced contours.
// The windows set every button from it, so no command looks as if it could act
// on nothing, nor on what a run or a trace is using.
struct TCommandStates {
  bool Loaded = false;          // tracks were loaded; false: nothing loaded
  bool Interpolatable = false;  // among them a depth recording, or lines given a depth
  bool Running = false;         // an interpolation runs
  bool Tracing = false;         // "ISO Map" traces
  bool Interpolated = false;    // an interpolated map exists
  bool Traced = false;          // contours were traced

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
  // The project window's deletions: they touch nothing a run or a trace reads.
  bool CanEditData() const { return Loaded; }

  bool operator==(const TCommandStates&) const = default;
};
