// The GPX reader's one road: a file or bytes, their plain runs of points
// scanned, the rest through the object model and the walk; only a file read
// whole reaches GPXd.

#include <malloc.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "formats/GPXFile.h"
#include "formats/GPXFileImport.h"
#include "formats/GPXFileScan.h"
#include "formats/GPXFileTime.h"
#include "lib/verAziruzi/XpDOMObjModel.h"
#include "lib/verAziruzi/XpDOMWriter.h"
#include "lib/verAziruzi/XpExcept.h"
#include "lib/verAziruzi/XpInet.h"
#include "platform/LocalFiles.h"

// A document to read: a file named as the object model takes names, or bytes.
struct TGPXFile::TInput {
  std::string name;
  std::string_view bytes;
  bool file = false;
};

namespace {

std::string U8(const WideString& text) { return XpWideToUtf8(text); }

// The last node a relative path selects below node; the tree holds it.
const TXpNode* LastByPath(const TXpNode* node, std::u16string_view path) {
  // A selection only reads the tree.
  return const_cast<TXpNode*>(node)->SelectNodes(WideString(path))->Last();
}

class TFileBytes : public TByteSource {
public:
  explicit TFileBytes(const localfiles::TReadableFile& file) : fFile(file) {}
  std::uint64_t Size() const override { return fFile.Size(); }
  std::size_t Read(std::uint64_t offset, char* to, std::size_t size) const override {
    return fFile.ReadAt(offset, to, size);
  }

private:
  const localfiles::TReadableFile& fFile;
};

// Where the object model finds a name: the local file's path and the address
// its error lines give; none for a network location, which the model refuses
// in its own words.
struct TLocalFile {
  std::string path;
  WideString url;
};
std::optional<TLocalFile> LocalFile(const std::string& name) {
  try {
    const std::unique_ptr<TXpDirContext> context = TXpDirContext::Make(nullptr, XpUtf8ToWide(name));
    if (context->ContextType() == xpdcLocal) return TLocalFile{U8(context->URL()), context->URL()};
  } catch (const std::exception&) {
    // the model reports it
  }
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared with the KML reader

void TGPXFile::SetUpModel(TXpObjModel& model) {
  // Files of any origin: their entities read nothing beyond the file's own
  // folder, and bytes of no folder read no external entity at all.
  model.EntitiesFromDocumentFolderOnly = true;
  model.SetIgnoreCase(true);
  model.SetLineBreakMode(lbmDefault);
}

bool TGPXFile::LoadDocument(TXpObjModel& model, const std::string& FileName, std::string_view context) {
  try {
    if (model.LoadDataSource(XpUtf8ToWide(FileName))) return true;
  } catch (const std::exception& error) {
    AddLog(std::string(error.what()) + std::string(context) + "0).");
    return false;
  }
  LogNotLoaded(model.Errors());
  return false;
}

TReadResult TGPXFile::ResultSince(std::size_t logBefore, bool loaded, TReadFindings findings) const {
  TReadResult result;
  result.Loaded = loaded;
  result.Lines.assign(mLog.begin() + static_cast<std::ptrdiff_t>(std::min(logBefore, mLog.size())), mLog.end());
  result.Findings = std::move(findings);
  return result;
}

void TGPXFile::LogNotLoaded(const std::vector<WideString>& errors) {
  std::string text;
  for (const WideString& line : errors) text += U8(line) + "\n";
  AddLog(std::string(XpTrimXmlWhitespace(text)));
  AddLog("File not loaded");
}

std::string TGPXFile::GetLastNodeText(const TXpNode* Node, std::u16string_view Path) {
  const TXpNode* found = LastByPath(Node, Path);
  return found ? U8(found->Text()) : std::string();
}

std::string TGPXFile::GetExtensionNodeContent(const TXpNode* Node, std::u16string_view Name) {
  const TXpNode* last = LastByPath(Node, Name);
  if (!last) return {};
  WideString markup;
  for (const TXpNode* child : last->ChildNodes()->Nodes()) XpAppendNode(child, markup);
  return std::string(XpTrimXmlWhitespace(U8(markup)));
}

TDateTime TGPXFile::ISO8601ToDateTime(std::string_view Value) { return gpxtime::ISO8601ToDateTime(Value); }

// ---------------------------------------------------------------------------
// The road

TReadResult TGPXFile::ImportGPXFile(const std::string& FileName) { return Read({FileName, {}, true}); }

TReadResult TGPXFile::ImportGPXString(std::string_view GPXString) { return Read({{}, GPXString, false}); }

TReadResult TGPXFile::Read(const TInput& input) {
  const std::size_t logBefore = mLog.size();
  const auto loadAndWalk = [&](const std::function<bool(TXpObjModel&)>& load, TGPXSegmentScan* scan) {
    TXpObjModel model;
    SetUpModel(model);
    TGPXImport reader(*this);
    if (scan) reader.UseScan(*scan);
    model.OnElementLoaded = [&reader](TXpElement* element) { reader.ElementLoaded(element); };
    if (!load(model)) return ResultSince(logBefore, false, {});
    const bool loaded = ImportGPX(model, reader);
    return ResultSince(logBefore, loaded, loaded ? reader.Findings() : TReadFindings());
  };

  // The scan, of a local regular file or the bytes; whatever it does not
  // take goes on to the object model, which also refuses what is no file.
  // Its points and threads are gone before the model reads the document
  // itself, so that a read it did not report costs no more memory than the
  // model's own.
  const auto readThroughScan = [&]() -> std::optional<TReadResult> {
    const std::optional<TLocalFile> local = input.file ? LocalFile(input.name) : std::nullopt;
    std::optional<localfiles::TReadableFile> file;
    std::unique_ptr<TByteSource> source;
    if (input.file && local) {
      file.emplace(local->path);
      if (file->IsOpen()) source = std::make_unique<TFileBytes>(*file);
    } else if (!input.file) {
      source = std::make_unique<TMemoryBytes>(input.bytes);
    }
    std::optional<TGPXSegmentScan> started;
    if (!source || !started.emplace().Start(*source)) return std::nullopt;
    TGPXSegmentScan& scan = *started;
    // What the object model made of the outline. A fault of the outline (the
    // parser's, or a byte the character filter could not decode, both raised
    // where reading reached them) stands on the line it has in the document,
    // and at its column unless a run on that line moved it, which the scan
    // knows how far; so the model's report of it is the document's. Where
    // the scan cannot tell, only the model's own read of the document gives
    // the report.
    enum class TOutline { kLoaded, kFaultReported, kDocumentToRead };
    TOutline outcome = TOutline::kDocumentToRead;
    TReadResult result = loadAndWalk(
        [&](TXpObjModel& model) {
          const std::unique_ptr<TXpStream> outline = scan.Outline();
          model.RaiseErrors = true;
          try {
            if (model.LoadStream(*outline)) outcome = TOutline::kLoaded;
          } catch (const EXpFilterError& error) {
            int line = error.Line(), column = error.LinePos();
            if (model.Errors().size() == 1 && scan.PlaceInDocument(line, column)) {
              // The outline has no name: the parser's faults name the file.
              const bool parserFault = dynamic_cast<const EXpParserError*>(&error) != nullptr;
              const WideString url = parserFault && input.file ? local->url : XpErrorDocument(error);
              const WideString placed = XpFormatMessage(xpmErrorLine, {url, line, column, error.Message()});
              LogNotLoaded(input.file || !scan.PositionsKept() ? std::vector<WideString>{placed} : model.Errors());
              outcome = TOutline::kFaultReported;
            }
          } catch (...) {
            // anything else: the model's own read reports it
          }
          return outcome == TOutline::kLoaded;
        },
        &scan);
    if (outcome != TOutline::kDocumentToRead) return result;
    mLog.resize(logBefore);
    started.reset();
    // The allocator keeps what the scan's threads freed for those threads;
    // given back, it serves the model's read.
    malloc_trim(0);
    return std::nullopt;
  };
  if (ScanPlainSegments)
    if (std::optional<TReadResult> result = readThroughScan()) return *std::move(result);
  if (input.file)
    return loadAndWalk([&](TXpObjModel& model) { return LoadDocument(model, input.name, " (LoadDataSource"); }, nullptr);
  return loadAndWalk(
      [&](TXpObjModel& model) {
        bool parsed = false;
        try {
          parsed = model.LoadMemory(input.bytes.data(), static_cast<int>(input.bytes.size()));
        } catch (const std::exception& error) {
          AddLog(std::string(error.what()) + " (0).");
          return false;
        }
        if (!parsed) LogNotLoaded(model.Errors());
        return parsed;
      },
      nullptr);
}

bool TGPXFile::ImportGPX(TXpObjModel& model, TGPXImport& reader) {
  const TXpNode* root = TGPXImport::FindRoot(model.Document());
  if (!root) {
    LogNotLoaded(model.Errors());
    return false;
  }
  try {
    reader.Walk(root);
  } catch (const EGPXReadError& error) {
    AddLog(error.what());
    AddLog("File not loaded");
    return false;
  }
  model.ClearDocument();  // the tree goes before the points join GPXd
  Loaded = true;
  if (!GPXd) return true;
  reader.MoveInto(*GPXd);
  const TGPX& doc = *GPXd;
  int routePoints = 0, trackPoints = 0, segments = 0;
  for (const TGPXrte& route : doc.rte) routePoints += route.Count();
  for (const TGPXtrk& track : doc.trk) {
    segments += track.Count();
    for (const TGPXtrkseg& segment : track) trackPoints += segment.Count();
  }
  AddLog(std::to_string(doc.wpt.Count()) + " waypoints");
  AddLog(std::to_string(doc.rte.Count()) + " routes (" + std::to_string(routePoints) + " points))");
  AddLog(std::to_string(doc.trk.Count()) + " tracks (" + std::to_string(trackPoints) + " points in " +
         std::to_string(segments) + " track segments)");
  return true;
}
