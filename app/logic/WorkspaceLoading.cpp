// Adding files: the loaders of the workspace and the depth decisions they take.

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "app/logic/ContourOutput.h"
#include "app/logic/DepthPreparation.h"
#include "app/logic/Dialogs.h"
#include "app/logic/FilePaths.h"
#include "app/logic/Workspace.h"
#include "formats/GPXFile.h"
#include "formats/HTConvert.h"
#include "formats/KMLFile.h"
#include "mapview/GPXDraw.h"
#include "model/GPX.h"
#include "platform/LocalFiles.h"
#include "platform/NumberText.h"
#include "platform/SafeFile.h"

namespace {
// "1 waypoint", "3 waypoints": the words for one and for more. Empty for none.
std::string CountOf(int count, const std::string& one, const std::string& more) {
  if (count == 0) return {};
  return numtext::FormatInt(count) + " " + (count == 1 ? one : more);
}

std::string CountOf(int count, const std::string& noun) { return CountOf(count, noun, noun + "s"); }

// The loaded document is the loader's own: its tracks move over whole, as
// copying a survey's million points would double the memory it needs.
void AppendTracks(TGPXtrkList& target, TGPXtrkList& loaded) {
  target.filled = loaded.filled;
  for (std::unique_ptr<TGPXtrk>& track : loaded.Clear()) target.Add(std::move(track));
}

// A line of a reader's report as the dialog and the log show it. A file can put
// a text of any length into one (a 100 MB value it quotes), and no dialog shows
// that; the cut keeps whole UTF-8 characters.
std::string ShownLine(const std::string& line) {
  constexpr std::size_t kMaxShown = 1000;
  if (line.size() <= kMaxShown) return line;
  std::size_t cut = kMaxShown;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut) + "...";
}

}  // namespace

// What sets the kinds of files apart; everything else about loading one is the
// same for all (LoadFile).
struct TWorkspace::TFileKind {
  // What a reader made of a file.
  struct TRead {
    TRead() = default;
    explicit TRead(TReadResult result) : Result(std::move(result)) {}
    TReadResult Result;
    std::string TrackName;    // the name the file gives its data
    bool Unreadable = false;  // not even opened: nothing is asked for it
  };
  std::string_view Extension;  // lower case
  std::string_view LogName;    // the log lines' prefix; empty: the kind logs nothing of its own
  // Reads the file into `T`.
  TRead (*Read)(TGPX& T, const std::string& FileName);
  // The reader's lines name the file: a refusal shows them without a heading.
  bool LinesNameTheFile;
  // A refused file still goes on to the depth prompts, which add to nothing.
  bool KeepsRefused;
  // What a file without track points holds instead, for the message; null: the
  // kind never reports it.
  std::vector<std::string> (*Skipped)(const TGPX& T, const TReadResult& result);
  // Prepares the depths and stamps the segments; true when the data is one to interpolate.
  bool (TWorkspace::*PrepareDepths)(TGPX& T, const std::string& FileName, const std::string& trackName,
                                   const TLoadOptions& options);
  // Says what the file holds that the program does not read.
  void (*Warn)(TDialogs& dialogs, const TWorkspace::TLog& log, const std::string& FileName,
               const TReadResult& result);

  // The readers.
  static TRead ReadHT(TGPX& T, const std::string& FileName);
  static TRead ReadGPX(TGPX& T, const std::string& FileName);
  static TRead ReadKML(TGPX& T, const std::string& FileName);
};

TWorkspace::TFileKind::TRead TWorkspace::TFileKind::ReadHT(TGPX& T, const std::string& FileName) {
  THTConvert converter(&T, "", FileName);
  TRead read;
  try {
    read.Result = converter.ReadHT();
  } catch (const EFileError& e) {
    // A file that cannot be read adds nothing; the other files still load.
    read.Result.Lines = {e.what()};
    read.Unreadable = true;
  }
  read.TrackName = converter.sTrackName;
  return read;
}

TWorkspace::TFileKind::TRead TWorkspace::TFileKind::ReadGPX(TGPX& T, const std::string& FileName) {
  TGPXFile reader;
  reader.GPXd = &T;
  return TRead(reader.ImportGPXFile(FileName));
}

TWorkspace::TFileKind::TRead TWorkspace::TFileKind::ReadKML(TGPX& T, const std::string& FileName) {
  TKMLFile reader;
  reader.GPXd = &T;
  return TRead(reader.ImportKML(FileName));
}

namespace {
std::vector<std::string> SkippedInGPX(const TGPX& T, const TReadResult&) {
  int routePoints = 0;
  for (const TGPXrte& route : T.rte) routePoints += route.Count();
  return {CountOf(T.wpt.Count(), "waypoint"), CountOf(T.rte.Count(), "route"), CountOf(routePoints, "route point")};
}

std::vector<std::string> SkippedInKML(const TGPX& T, const TReadResult& result) {
  const TReadFindings& found = result.Findings;
  const int others = found.SkippedPlacemarks - found.SkippedMultiGeometryLines - found.SkippedPolygons;
  return {CountOf(T.wpt.Count(), "waypoint"),
          CountOf(found.SkippedMultiGeometryLines, "placemark with its lines inside a MultiGeometry",
                  "placemarks with their lines inside a MultiGeometry"),
          CountOf(found.SkippedPolygons, "polygon"),
          CountOf(others, "placemark without a point or a line", "placemarks without a point or a line")};
}

void WarnForeignDepth(TDialogs& dialogs, const TWorkspace::TLog& log, const std::string& FileName,
                      const TReadResult& result) {
  const std::string& foreignDepth = result.Findings.ForeignDepth;
  if (foreignDepth.empty()) return;
  const std::string text = FileName + ": the depth in <" + foreignDepth +
                           "> is not read; only h:depth gives a depth, so those segments count as shore lines";
  if (log) log(text);
  dialogs.MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}
}  // namespace

TWorkspace::TAddedFiles TWorkspace::AddFiles(const std::vector<std::string>& files, const TLoadOptions& options,
                                             const TMapArea& area, const std::function<void()>& afterEach) {
  RefuseWhileHeld("add the files");
  TAddedFiles added;
  LoadFiles(files, options, afterEach);
  added.Loaded = fFileLoaded;
  added.Interpolatable = fInterpolatable;
  if (!fFileLoaded) return added;  // nothing to show: the map stays as at start-up
  // The view shows everything loaded, fitted anew, and the area follows it.
  fSource.Bind(area);
  fSource.BuildShadowArray();
  added.Figures = UpdateMapInfo();
  return added;
}

void TWorkspace::LoadFiles(const std::vector<std::string>& files, const TLoadOptions& options,
                           const std::function<void()>& afterEach) {
  static constexpr TFileKind kKinds[] = {
      {".gpx", "LoadGPXFile", TFileKind::ReadGPX, false, false, SkippedInGPX, &TWorkspace::PrepareGPXDepths,
       WarnForeignDepth},
      {".kml", "", TFileKind::ReadKML, false, false, SkippedInKML, &TWorkspace::PrepareKMLDepths, nullptr},
      {".ht", "LoadHTFile", TFileKind::ReadHT, true, true, nullptr, &TWorkspace::PrepareHTDepths, nullptr},
  };
  for (const std::string& path : files) {
    const std::string ext = LowerExtension(path);
    const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                   [&](const TFileKind& k) { return k.Extension == ext; });
    try {
      if (kind != std::end(kKinds))
        LoadFile(*kind, path, options);
      else
        fDialogs.ShowError("File extension not supported: " + path);
    } catch (const EWorkspaceBusy&) {
      throw;  // a run started from afterEach: the files after this one are refused too
    } catch (const std::exception& e) {
      // One broken file ends only itself: what it appended stays, the rest load.
      const std::string text = "Cannot add " + path + ": " + ShownLine(e.what());
      Log(text);
      fDialogs.ShowError(text);
    }
    if (afterEach) afterEach();
  }
  fSource.ResetRadii();
}

void TWorkspace::LoadFile(const TFileKind& kind, const std::string& FileName, const TLoadOptions& options) {
  RefuseWhileHeld("add the files");
  // A name that no longer exists is skipped without a word. Whatever else is no
  // regular file (a named pipe, a folder, a device) is refused before a reader
  // could open it and wait, in the words the readers have for it.
  std::error_code ec;
  if (!std::filesystem::exists(FileName, ec)) return;
  if (!localfiles::IsRegularFile(FileName)) {
    TReadResult refusal;
    refusal.Lines = {localfiles::OpenFailure(EINVAL)};
    ShowRefusal(FileName, refusal, true);
    return;
  }
  const std::string logName(kind.LogName);
  if (!logName.empty()) Log(logName + ": Trying to open " + FileName);
  TGPX T;
  const TFileKind::TRead read = kind.Read(T, FileName);
  const TReadResult& result = read.Result;
  const std::string& trackName = read.TrackName;
  if (!result.Loaded) {
    ShowRefusal(FileName, result, !kind.LinesNameTheFile);
    // A file that cannot be read at all adds nothing; a refused one of a kind
    // that keeps refused files still has its data set asked for.
    if (!kind.KeepsRefused || read.Unreadable) return;
  }
  if (kind.Skipped && !HasTrackPoints(T)) {
    ReportNoTrackLines(FileName, kind.Skipped(T, result));
    return;
  }
  const bool interpolatable = (this->*kind.PrepareDepths)(T, FileName, trackName, options);
  if (kind.Warn) kind.Warn(fDialogs, fLog, FileName, result);
  WarnDepthsBeyondWater(FileName, T);
  // A refused file that went on to its prompts may still hold nothing: it adds nothing.
  if (!HasTrackPoints(T)) return;
  AppendTracks(fGPXdata->trk, T.trk);
  LoadedDataChanged(options);
  fFileLoaded = true;
  if (interpolatable) fInterpolatable = true;
}

void TWorkspace::LoadedDataChanged(const TLoadOptions& options) {
  LoadedDataEdited();
  fSource.SetExtrapolationRadius(options.ExtrapolationRadius);
  fSource.View().GPXd = fGPXdata.get();
}

void TWorkspace::LoadedDataEdited() {
  fMaxDepth = GetMaxDepth(*fGPXdata);
  fSource.View().MaxDepth = fMaxDepth;
}

bool TWorkspace::HasReadings(const std::string& logName, std::int32_t maxDepth) {
  Log(logName + ": GetMaxDepth is " + numtext::FormatInt(maxDepth));
  if (maxDepth == 0) return false;
  Log(logName + ": Track has valid depth readings");
  Log(logName + ": Removing all 0m readings");
  return true;
}

bool TWorkspace::PrepareHTDepths(TGPX& T, const std::string& FileName, const std::string& trackName,
                                 const TLoadOptions& options) {
  Log("LoadHTFile: Appending HT Track: " + trackName);
  // The whole file is one data set: one depth check, one prompt, one stamp.
  std::int32_t d = GetMaxDepth(T);
  if (HasReadings("LoadHTFile", d)) RemoveZeroDepth(T);
  const std::string name = FileNameOnly(FileName) + "Track: " + trackName;
  d = AskTypedDepths(d, options.AddDepth && d == 0, options.AddOffset, name,
                     [&](std::int32_t v) { SetDepth(T, v); }, [&](std::int32_t o) { AddDepth(T, o); });
  StampMaxDepth(T, d);
  return true;
}

bool TWorkspace::PrepareGPXDepths(TGPX& T, const std::string& FileName, const std::string&,
                                  const TLoadOptions& options) {
  // Each segment is judged on its own: depth recording or shore line.
  for (TGPXtrk& track : T.trk) {
    Log("LoadGPXFile: Examining Track " + track.name);
    const std::string name = FileNameOnly(FileName) + "Track: " + track.name;
    for (TGPXtrkseg& segment : track) {
      const std::int32_t d = GetTrackSegMaxDepth(segment);
      if (HasReadings("LoadGPXFile", d)) RemoveTrackSegZeroDepth(segment);
      // An empty segment has nothing to give a depth to.
      segment.maxdepth = AskTypedDepths(
          d, options.AddDepth && d == 0 && segment.Count() > 0, options.AddOffset, name,
          [&](std::int32_t v) { SetTrackSegDepth(segment, v); }, [&](std::int32_t o) { AddTrackSegDepth(segment, o); });
    }
  }
  return true;
}

bool TWorkspace::PrepareKMLDepths(TGPX& T, const std::string& FileName, const std::string&,
                                  const TLoadOptions& options) {
  // The whole file is one data set without depth: one typed depth at most,
  // never an offset; only a typed depth makes it one to interpolate.
  const std::int32_t d = AskTypedDepths(
      0, options.AddDepth, false, FileNameOnly(FileName), [&](std::int32_t v) { SetDepth(T, v); },
      [&](std::int32_t o) { AddDepth(T, o); });
  StampMaxDepth(T, d);
  return options.AddDepth;
}

std::int32_t TWorkspace::AskTypedDepths(std::int32_t d, bool askDepth, bool askOffset, const std::string& name,
                                        const std::function<void(std::int32_t)>& setDepth,
                                        const std::function<void(std::int32_t)>& addDepth) {
  if (askDepth) {
    std::int32_t v =
        AskCentimetres(fDialogs, "Apply depth to dataset", name + " Depth [cm]:", kDeepestWater, DepthTooLargeText());
    if (v < 0) v = 0;
    setDepth(v);
    d = v;
  }
  if (askOffset) {
    // No offset takes the data deeper than any water; data already that deep
    // (reported by the load) may still be raised.
    const std::int32_t largest = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{kDeepestWater} - d));
    const std::int32_t o =
        AskCentimetres(fDialogs, "Add value to dataset", name + " Add Depth [cm]:", largest, OffsetTooLargeText(largest));
    addDepth(o);
    d = OffsetDepth(d, o);
  }
  return d;
}

void TWorkspace::WarnDepthsBeyondWater(const std::string& FileName, const TGPX& T) {
  const TDepthsBeyondWater found = FindDepthsBeyondWater(T);
  if (found.Count == 0) return;
  const std::string text = DepthsBeyondWaterText(FileName, found);
  Log(text);
  fDialogs.MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}

void TWorkspace::ShowRefusal(const std::string& FileName, const TReadResult& result, bool headed) {
  std::string text = headed ? FileName + " could not be read:" : std::string();
  // A parse that found no error (a file with another root) leaves an empty line
  // in the reader's log, and a quoted text may hold blank lines; the dialog
  // shows none of them.
  for (const std::string& entry : result.Lines) {
    const std::string shown = ShownLine(entry);
    for (std::size_t start = 0; start <= shown.size();) {
      std::size_t end = shown.find('\n', start);
      if (end == std::string::npos) end = shown.size();
      const std::string line = shown.substr(start, end - start);
      start = end + 1;
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      Log(line);
      text += (text.empty() ? "" : "\n") + line;
    }
  }
  fDialogs.ShowError(text);
}

void TWorkspace::ReportNoTrackLines(const std::string& FileName, const std::vector<std::string>& skipped) {
  std::string text = FileName + " holds no track lines";
  std::string counts;
  for (const std::string& part : skipped)
    if (!part.empty()) counts += (counts.empty() ? "" : ", ") + part;
  if (!counts.empty()) text += " (skipped: " + counts + ")";
  Log(text);
  fDialogs.ShowError(text);
}
