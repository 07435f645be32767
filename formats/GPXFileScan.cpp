// The quick scan of plain runs of points. It takes a run only when it is sure
// to read it as the object model and the walk would; at the first thing it
// does not know, it leaves the rest to them. It goes as far as the object
// model reads the outline, and no further.

#include "formats/GPXFileScan.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "lib/verAziruzi/XpPlainScan.h"

namespace {

using gpxpoint::SameAsLower;

constexpr std::size_t kPieceBytes = 1 << 20;       // the bytes of points one job reads
constexpr std::size_t kFirstRead = 16 << 10;       // what a job reads first
constexpr std::size_t kSlack = 64 << 10;           // read beyond them for the point that crosses the end
constexpr std::size_t kLongestItem = 64 << 20;     // a point or tag longer than this is left to the model
constexpr std::size_t kLexerWindow = 256 << 10;    // the bytes the lexer sees at once, once it went far
constexpr std::size_t kLongestPad = 4096;          // the most blanks that stand for a run's last line
constexpr std::size_t kFruitless = 1 << 20;        // the least bytes of tracks without a run that end the scan
constexpr int kExtensionLevels = 16;

// Bytes of the source from an offset on, in place or read into memory of
// their own.
class TWindow {
public:
  explicit TWindow(const TGPXByteSource& source) : fSource(source) {}

  // At least `size` bytes from `offset`, unless the document ends first.
  void Load(std::uint64_t offset, std::size_t size) {
    const std::uint64_t total = fSource.Size();
    fBase = std::min(offset, total);
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - fBase));
    if (const std::string_view whole = fSource.InPlace(); !whole.empty()) {
      fBytes = whole.substr(static_cast<std::size_t>(fBase), wanted);
      return;
    }
    fBuffer.resize(wanted);
    fBuffer.resize(fSource.Read(fBase, fBuffer.data(), wanted));
    fBytes = fBuffer;
    fCut = fBuffer.size() < wanted;
  }
  // The bytes another window holds, without a copy; they must stay while
  // this one shows them.
  void Borrow(const TWindow& other) {
    fBase = other.fBase;
    fBytes = other.fBytes;
    fCut = other.fCut;
  }
  // The bytes held from `offset` on, which must lie within them.
  std::string_view From(std::uint64_t offset) const { return fBytes.substr(static_cast<std::size_t>(offset - fBase)); }
  bool Holds(std::uint64_t offset) const { return offset >= fBase && offset <= End(); }
  std::uint64_t Base() const { return fBase; }
  std::uint64_t End() const { return fBase + fBytes.size(); }
  // No byte follows those held: the document ends, or was cut short.
  bool Last() const { return fCut || End() >= fSource.Size(); }
  std::size_t Held() const { return fBytes.size(); }

private:
  const TGPXByteSource& fSource;
  std::string fBuffer;
  std::string_view fBytes;
  std::uint64_t fBase = 0;
  bool fCut = false;
};

// A stretch of plain points of one segment.
struct TPiece {
  std::uint64_t begin = 0, end = 0;
  std::vector<std::unique_ptr<TGPXwpt>> points;
  gpxpoint::TSegmentDepth depth;
  TXpLineEnds lineEnds;

  // The bytes from end on to `to`, held in `window`, belong to it too.
  void Extend(const TWindow& window, std::uint64_t to) {
    lineEnds.Add(window.From(end).substr(0, static_cast<std::size_t>(to - end)));
    end = to;
  }
};

// Reads one point, from its '<' on, as the object model and the walk would
// read it; false for anything that is not plain.
class TPointScanner {
public:
  bool Read(TXpPlainReader& r, TPiece& piece) {
    std::string_view name;
    if (!r.Skip('<') || !r.Name(name, false) || !SameAsLower(name, "trkpt")) return false;
    gpxpoint::TPointTexts texts;
    while (r.MoreAttributes()) {
      std::string_view attribute, value;
      if (!r.Attribute(attribute, value, false)) return false;
      if (attribute != "lat" && attribute != "lon") return false;
      auto& slot = attribute == "lat" ? texts.lat : texts.lon;
      if (slot) return false;  // a repeat
      slot = value;
    }
    if (!texts.lat || !texts.lon) return false;
    bool empty = false;
    if (!r.TagEnd(empty)) return false;
    fHasDepth = fHasExtensions = false;
    fForeign = fLastForeign = {};
    fWantsForeign = piece.depth.WantsForeign();
    if (!empty && !Children(r, name, texts)) return false;
    if (fHasDepth) texts.depth = fDepth;
    if (fHasExtensions) texts.extensions = fLastMarkup;
    std::unique_ptr<TGPXwpt> point = gpxpoint::MakePoint(texts, nullptr);
    if (!point) return false;  // the walk reports it
    piece.depth.Add(*point, fHasDepth, fHasExtensions ? fLastForeign : std::string_view());
    piece.points.push_back(std::move(point));
    return true;
  }

  // What the plain reader tells of the elements below the extensions.
  bool Enter(std::string_view name, int level) {
    if (fWantsForeign && fForeign.empty() && gpxpoint::IsForeignDepth(name, level)) fForeign = name;
    return true;
  }
  bool Leave(std::string_view name, int level, std::string_view content) {
    if (!gpxpoint::IsOurDepth(name, level)) return true;
    // Our depth is read as text: an element inside it would join its text.
    if (content.find('<') != std::string_view::npos) return false;
    fHasDepth = true;
    fDepth.assign(content);
    return true;
  }

private:
  bool Children(TXpPlainReader& r, std::string_view name, gpxpoint::TPointTexts& texts) {
    for (;;) {
      r.SkipBlanks();
      if (!r.Skip('<')) return false;
      if (r.Skip('/')) return r.EndTag(name);
      std::string_view child;
      if (!r.Name(child, false)) return false;
      const int field = gpxpoint::FieldIndex(child);
      if (field < 0 || field == gpxpoint::kLink) return false;
      bool empty = false;
      if (!r.TagEnd(empty)) return false;
      if (field == gpxpoint::kExtensions) {
        fMarkup.clear();
        fForeign = {};
        if (!empty && !r.Content(child, 0, kExtensionLevels, fMarkup, *this)) return false;
        fHasExtensions = true;
        std::swap(fMarkup, fLastMarkup);
        fLastForeign = fForeign;
        continue;
      }
      if (empty) {
        texts.fields[field] = std::string_view();
        continue;
      }
      std::string_view raw;
      if (!r.Text(raw) || !r.Skip('<') || !r.Skip('/') || !r.EndTag(child)) return false;
      texts.fields[field] = TXpPlainReader::Normalized(raw, fFieldScratch[field]);
    }
  }

  bool fHasDepth = false, fHasExtensions = false, fWantsForeign = true;
  std::string fDepth, fMarkup, fLastMarkup;
  std::string_view fForeign, fLastForeign;
  std::string fFieldScratch[gpxpoint::kFieldCount];
};

// A job: the plain points from `from` (a point when exact, else the first
// "<trkpt" found from there) to the first item at or past `until`.
struct TJob {
  enum TState { kPending, kRunning, kDone, kCancelled };
  std::uint64_t from = 0, until = 0;
  bool exact = false;
  std::string segment;  // the name the segments' tags are written with
  TState state = kPending;
  // What it read.
  bool found = false;
  std::uint64_t start = 0, stop = 0;
  bool atPoint = false;  // stop is a point's start, at or past until
  std::vector<TPiece> pieces;
};

// The end of a segment and the start of the next one, each tag as plain as
// the scan's own segments; false when it is not that.
bool SegmentBreak(TXpPlainReader& r, std::string_view segment) {
  if (!r.Skip("</") || !r.EndTag(segment)) return false;
  r.SkipBlanks();
  if (!r.Skip('<') || !r.Skip(segment)) return false;
  r.SkipBlanks();
  return r.Skip('>');
}

// Reads a job, from the bytes `held` holds where it starts there (the
// lexer's, for the job it reads itself), else from its own reads, which grow
// from a few KiB: a run that ends soon costs no more than its bytes.
void Run(const TGPXByteSource& source, TJob& job, const TWindow* held) {
  TWindow window(source);
  std::size_t reach = kFirstRead;  // the size of the next read
  std::uint64_t pos = job.from;
  // Holds at least `need` bytes from pos, or as many as there are.
  const auto hold = [&](std::size_t need) {
    if (window.Holds(pos) && (window.End() - pos >= need || window.Last())) return;
    if (held && held->Holds(pos) && (held->End() - pos >= need || held->Last())) {
      window.Borrow(*held);
      return;
    }
    reach = std::min(std::max(reach * 2, need), kPieceBytes + kSlack);
    window.Load(pos, std::max(reach, need));
  };
  if (!job.exact) {
    for (std::size_t need = kFirstRead;; need *= 2) {
      hold(need);
      const std::string_view bytes = window.From(job.from).substr(0, static_cast<std::size_t>(job.until - job.from));
      if (const std::size_t at = bytes.find("<trkpt"); at != std::string_view::npos) {
        pos += at;
        break;
      }
      if (window.End() >= job.until || window.Last()) return;
    }
  }
  job.found = true;
  job.start = pos;
  TPointScanner scanner;
  TPiece piece;  // while one is open, it ends at pos
  bool open = false;
  const auto advance = [&](std::uint64_t to) {
    if (open) piece.Extend(window, to);
    pos = to;
  };
  const auto close = [&] {
    if (open && !piece.points.empty()) job.pieces.push_back(std::move(piece));
    piece = TPiece();
    open = false;
  };
  // Runs `read` on a reader from pos, with more bytes while it runs out of
  // them; answers whether it read, and moves pos past what it read.
  const auto attempt = [&](auto&& read) {
    for (std::size_t need = 0;;) {
      hold(need);
      const std::string_view bytes = window.From(pos);
      TXpPlainReader r(bytes.data(), bytes.data() + bytes.size());
      if (read(r)) {
        advance(pos + static_cast<std::uint64_t>(r.Position() - bytes.data()));
        return true;
      }
      if (!r.RanOut() || window.Last() || bytes.size() > kLongestItem) return false;
      need = std::max<std::size_t>(2 * bytes.size(), kFirstRead);
    }
  };
  constexpr std::size_t kLook = 16;  // enough to tell what follows the blanks
  for (;;) {
    for (;;) {
      hold(kLook);
      const std::string_view bytes = window.From(pos);
      std::size_t blanks = 0;
      while (blanks < bytes.size() && TXpPlainReader::IsBlank(bytes[blanks])) ++blanks;
      advance(pos + blanks);
      if (bytes.size() - blanks >= kLook || window.Last()) break;
    }
    const std::string_view next = window.From(pos).substr(0, 6);
    const bool point = next.size() == 6 && next[0] == '<' && SameAsLower(next.substr(1), "trkpt");
    if (pos >= job.until || !point) {
      job.atPoint = pos >= job.until && point;
      close();  // a piece ends where its segment does
      if (!point && attempt([&](TXpPlainReader& r) { return SegmentBreak(r, job.segment); })) continue;
      job.stop = pos;
      return;
    }
    if (!open) {
      open = true;
      piece.begin = piece.end = pos;
    }
    if (!attempt([&](TXpPlainReader& r) { return scanner.Read(r, piece); })) break;
  }
  job.stop = pos;
  close();
}

// The threads that read jobs ahead of the one the scan waits for.
class TJobPool {
public:
  TJobPool(const TGPXByteSource& source, int threads) : fSource(source) {
    for (int t = 1; t < threads; ++t) {
      try {
        fThreads.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // fewer hands
      }
    }
  }
  ~TJobPool() {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fStopping = true;
      for (const auto& job : fJobs)
        if (job->state == TJob::kPending) job->state = TJob::kCancelled;
    }
    fChanged.notify_all();
    for (std::thread& thread : fThreads) thread.join();
  }
  TJobPool(const TJobPool&) = delete;
  TJobPool& operator=(const TJobPool&) = delete;

  bool Threaded() const { return !fThreads.empty(); }
  std::size_t Ahead() const { return fThreads.empty() ? 1 : 2 * (fThreads.size() + 1); }

  // The guesses ahead of the reading, in the order they are wanted; changed
  // only through these.
  const std::deque<std::shared_ptr<TJob>>& Jobs() const { return fJobs; }
  void PushBack(std::shared_ptr<TJob> job) {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fJobs.push_back(std::move(job));
    }
    fChanged.notify_one();
  }
  // Takes the first guess off the list; unread, no thread reads it.
  void DropFront() {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fJobs.front()->state == TJob::kPending) fJobs.front()->state = TJob::kCancelled;
    fJobs.pop_front();
  }
  // Takes the first guess off the list once it is read: by this thread when
  // no other took it up yet.
  std::shared_ptr<TJob> TakeFront() {
    std::unique_lock<std::mutex> lock(fMutex);
    std::shared_ptr<TJob> job = fJobs.front();
    fJobs.pop_front();
    if (job->state == TJob::kPending) {
      job->state = TJob::kRunning;
      lock.unlock();
      RunCaught(fSource, *job, nullptr);
      return job;
    }
    fDone.wait(lock, [&] { return job->state == TJob::kDone; });
    return job;
  }

  // Reads a job on the caller's thread; `held`, bytes of the caller's own it
  // may read from.
  static void RunCaught(const TGPXByteSource& source, TJob& job, const TWindow* held) {
    try {
      Run(source, job, held);
    } catch (...) {
      // Not read: the object model meets those bytes, and reports them.
      job.found = false;
      job.pieces.clear();
    }
  }

private:
  void Work() {
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;) {
      std::shared_ptr<TJob> job;
      fChanged.wait(lock, [&] {
        if (fStopping) return true;
        for (const auto& each : fJobs)
          if (each->state == TJob::kPending) {
            job = each;
            return true;
          }
        return false;
      });
      if (!job) return;
      job->state = TJob::kRunning;
      lock.unlock();
      RunCaught(fSource, *job, nullptr);
      lock.lock();
      job->state = TJob::kDone;
      fDone.notify_all();
    }
  }

  const TGPXByteSource& fSource;
  std::mutex fMutex;
  std::condition_variable fChanged;  // a guess to read, or the end
  std::condition_variable fDone;     // a guess read
  std::deque<std::shared_ptr<TJob>> fJobs;
  std::vector<std::thread> fThreads;
  bool fStopping = false;
};

int ThreadsFor(std::uint64_t bytes) {
  constexpr std::uint64_t kBytesAThread = 4 << 20;  // below this a thread costs more than it saves
  // The lexer's thread mostly takes over what the others read. Past four
  // others the points' allocations only wait for each other on the system's
  // lock of the address space: no faster, just more processor time.
  constexpr unsigned kMostThreads = 5;
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min<std::uint64_t>({kMostThreads, hardware, 1 + bytes / kBytesAThread}));
}

}  // namespace

// ---------------------------------------------------------------------------
// The driver: the lexer through the markup, the jobs through the runs. It
// reads only as far as the outline is asked for: a fault the object model
// finds stops the scan there.

// A part of the outline: bytes of the document, or the text that stands for
// a run.
struct TGPXSegmentScan::TPart {
  std::uint64_t offset = 0, size = 0;
  std::string text;
  std::uint64_t Length() const { return text.empty() ? size : text.size(); }
};

class TGPXSegmentScan::TDriver {
public:
  TDriver(TGPXSegmentScan& scan, const TGPXByteSource& source) : fScan(scan), fSource(source), fWindow(source) {}

  // Lexes the document up to its root's start tag; false when the document
  // is not one to scan.
  bool Start() {
    LoadWindow(0);
    std::size_t start = 0;
    if (!XpScansAsAscii(fWindow.From(0), start)) return false;
    fPos = start;
    while (!fRootSeen)
      if (Step(false) == kNotToScan || fFinished) return false;
    return true;
  }

  // Reads on until the outline holds `wanted` bytes, or at least `needed`
  // with runs next, or all there are: runs are read only when the object
  // model has come to them.
  void Reach(std::uint64_t needed, std::uint64_t wanted) {
    while (!fFinished && Known() < wanted)
      if (Step(Known() < needed) == kBeforeRuns) return;
  }

  // The bytes of the outline known so far: the parts closed, then the
  // document's bytes from Copied() up to the lexer.
  std::uint64_t Known() const { return fClosed + (fPos - fCopied); }
  std::uint64_t Copied() const { return fCopied; }

private:
  struct TOpen {
    std::string name;
    bool track = false;       // a trk right below the root
    bool keepsBlanks = false;  // xml:space on it or above
    bool plainSegment = false;
  };
  enum TStep { kStepped, kBeforeRuns, kNotToScan };

  // One construct of the markup, or the runs that start here.
  TStep Step(bool mayReadRuns) {
    const std::uint64_t size = fSource.Size();
    if (fPos >= size) return Finish(size);
    if (!fWindow.Holds(fPos) || (fWindow.End() == fPos && !fWindow.Last())) LoadWindow(fPos);
    if (fWindow.End() == fPos) return Finish(size);  // cut short meanwhile
    if (InPlainSegment() && !fLexer.Inside()) {
      const std::string_view bytes = fWindow.From(fPos);
      std::size_t blanks = 0;
      while (blanks < bytes.size() && TXpPlainReader::IsBlank(bytes[blanks])) ++blanks;
      if (blanks == bytes.size() && !fWindow.Last()) {
        fPos += blanks;
        return kStepped;
      }
      const std::string_view next = bytes.substr(blanks, 7);
      if (next.size() == 7 && next[0] == '<' && SameAsLower(next.substr(1, 5), "trkpt") &&
          (TXpPlainReader::IsBlank(next[6]) || next[6] == '>' || next[6] == '/') && fPos + blanks != fNotPlainAt) {
        if (!mayReadRuns) return kBeforeRuns;
        const auto [stop, goesOn] = ReadJob(fPos + blanks, fPos + blanks == fRunGoesOn);
        fPos = stop;
        // Where the runs end at a point, that point is not plain.
        (goesOn ? fRunGoesOn : fNotPlainAt) = stop;
        return kStepped;
      }
    }
    const std::string_view bytes = fWindow.From(fWindow.Base());
    const auto at = static_cast<std::size_t>(fPos - fWindow.Base());
    const TXpMarkup markup = fLexer.Next(bytes, at, fWindow.Last());
    switch (markup.Kind) {
      case TXpMarkup::kMore: {
        const std::uint64_t left = fWindow.End() - fPos;
        if (left >= kLongestItem) return Refuse();
        LoadWindow(fPos, static_cast<std::size_t>(2 * left));
        return kStepped;
      }
      case TXpMarkup::kRefused:
        return Refuse();
      case TXpMarkup::kInstruction:
        // The document's own marker would stand for a run of ours.
        if (markup.Name == kMarker) return Refuse();
        break;
      case TXpMarkup::kStartTag:
      case TXpMarkup::kEmptyTag:
        // Only a gpx root is scanned, and only up to a second root.
        if (fOpen.empty() && (fRootSeen || !SameAsLower(markup.Name, "gpx"))) return Refuse();
        fRootSeen = true;
        if (markup.Kind == TXpMarkup::kStartTag) Open(markup, bytes.substr(at, markup.End - at));
        break;
      case TXpMarkup::kEndTag:
        if (fOpen.empty() || fOpen.back().name != markup.Name) return Refuse();
        fOpen.pop_back();
        break;
      default:
        break;
    }
    const std::uint64_t end = fWindow.Base() + markup.End;
    // Segments that are not plain are mostly written so throughout: the rest
    // is the model's, unlexed, once the lexing since the last run would cost
    // more than the runs so far saved.
    const bool inTrack = fOpen.size() >= 2 && fOpen[1].track;
    if (inTrack && (fFruitless += end - fPos) > std::max<std::uint64_t>(kFruitless, fRunBytes)) return Refuse();
    fPos = end;
    return kStepped;
  }

  void Open(const TXpMarkup& markup, std::string_view tag) {
    const std::size_t depth = fOpen.size();
    TOpen open;
    open.name = markup.Name;
    open.keepsBlanks = markup.KeepsBlanks || (depth > 0 && fOpen.back().keepsBlanks);
    open.track = depth == 1 && SameAsLower(markup.Name, "trk");
    if (depth == 2 && fOpen[1].track && !open.keepsBlanks && SameAsLower(markup.Name, "trkseg")) {
      // A start tag of its name alone, so that the jobs know its kin.
      std::string_view rest = tag.substr(1 + markup.Name.size());
      while (!rest.empty() && TXpPlainReader::IsBlank(rest.front())) rest.remove_prefix(1);
      open.plainSegment = rest == ">";
    }
    fOpen.push_back(std::move(open));
  }

  bool InPlainSegment() const { return fOpen.size() == 3 && fOpen[2].plainSegment; }

  // The bytes from `at` on, at least `least`: a few KiB at first, so that a
  // document refused at its start costs no more.
  void LoadWindow(std::uint64_t at, std::size_t least = 0) {
    fWindow.Load(at, std::max(fWindowBytes, least));
    fWindowBytes = std::min(2 * fWindowBytes, kLexerWindow);
  }

  // Reads the job of plain points that starts at the point at v and cuts its
  // runs into the outline; answers where the lexer goes on, and whether the
  // points go on there. The first jobs of a run are short, so that the
  // object model meets what stands before the run before the scan reads far
  // into it; once the run proves as long as a job, the threads guess ahead.
  std::pair<std::uint64_t, bool> ReadJob(std::uint64_t v, bool goesOn) {
    const std::string& segment = fOpen[2].name;
    const std::uint64_t size = fSource.Size();
    static const std::deque<std::shared_ptr<TJob>> kNoGuesses;
    const auto& guesses = fPool ? fPool->Jobs() : kNoGuesses;
    fJobBytes = goesOn ? std::min(2 * fJobBytes, kPieceBytes) : kFirstRead;
    if (!goesOn) fRunStart = v;
    while (!guesses.empty() && guesses.front()->until <= v) fPool->DropFront();
    std::shared_ptr<TJob> job;
    if (!guesses.empty() && guesses.front()->from <= v) {
      job = fPool->TakeFront();
      if (!job->found || job->start != v || job->segment != segment) job = MakeJob(v, job->until, true, segment);
    } else {
      job = MakeJob(v, guesses.empty() ? std::min(size, v + fJobBytes) : guesses.front()->from, true, segment);
    }
    // The job at a known start is read here, from the lexer's bytes where
    // it can: most runs end within them, and never meet another thread.
    if (job->exact) TJobPool::RunCaught(fSource, *job, &fWindow);
    for (TPiece& piece : job->pieces) Cut(std::move(piece));
    if (!job->atPoint) return {std::max(job->stop, v), false};
    if (job->stop - fRunStart < kPieceBytes) return {job->stop, true};
    if (!fPool) fPool.emplace(fSource, ThreadsFor(size));
    const auto& ahead = fPool->Jobs();
    while (fPool->Threaded() && ahead.size() + 1 < fPool->Ahead() &&
           (ahead.empty() ? job->until : ahead.back()->until) < size) {
      const std::uint64_t from = ahead.empty() ? job->until : ahead.back()->until;
      fPool->PushBack(MakeJob(from, std::min(size, from + kPieceBytes), false, segment));
    }
    return {job->stop, true};
  }

  static std::shared_ptr<TJob> MakeJob(std::uint64_t from, std::uint64_t until, bool exact, const std::string& segment) {
    auto job = std::make_shared<TJob>();
    job->from = from;
    job->until = std::max(until, from + 1);
    job->exact = exact;
    job->segment = segment;
    return job;
  }

  // A run read goes into the outline as the text that stands for it.
  void Cut(TPiece run) {
    std::string text = "<?" + std::string(kMarker) + " " + std::to_string(fScan.fRuns.size()) + "?>";
    const std::uint64_t length = run.end - run.begin;
    // The marker takes the place of the run's first line, blanks that of its
    // last one, so that what follows stands where it stood.
    const std::uint64_t lineEnds = run.lineEnds.Count();
    std::uint64_t pad = lineEnds > 0 ? run.lineEnds.AfterLast() : length >= text.size() ? length - text.size() : kLongestPad + 1;
    const bool kept = pad <= kLongestPad;
    if (!kept && length < kLongestPad) return;  // left to the model: too short to matter
    // Positions lost, the blanks are only there to fill the model's reading
    // ahead, so that it takes a run at a time.
    if (!kept) pad = kLongestPad;
    fScan.fPositionsKept = fScan.fPositionsKept && kept;
    fFruitless = 0;
    fRunBytes += length;
    text.append(static_cast<std::size_t>(lineEnds), '\n');
    text.append(static_cast<std::size_t>(pad), ' ');
    Close({fCopied, run.begin - fCopied, {}});
    Close({run.begin, 0, std::move(text)});
    fCopied = run.end;
    auto taken = std::make_unique<TRun>();
    taken->Points = std::move(run.points);
    taken->Depth = run.depth;
    fScan.fRuns.push_back(std::move(taken));
  }

  void Close(TPart part) {
    fClosed += part.Length();
    fScan.fParts.push_back(std::move(part));
  }

  // Before the root the document is not one to scan; after it, the rest of
  // the document goes into the outline as it stands.
  TStep Refuse() {
    if (!fRootSeen) return kNotToScan;
    return Finish(fSource.Size());
  }

  TStep Finish(std::uint64_t size) {
    if (!fFinished) {
      Close({fCopied, size - fCopied, {}});
      fCopied = fPos = size;
      fFinished = true;
    }
    return kStepped;
  }

  TGPXSegmentScan& fScan;
  const TGPXByteSource& fSource;
  TWindow fWindow;
  TXpPlainLexer fLexer;
  std::optional<TJobPool> fPool;  // once a run proves long
  std::size_t fWindowBytes = kFirstRead;
  std::vector<TOpen> fOpen;
  std::uint64_t fPos = 0;          // where the lexer is
  bool fRootSeen = false;
  bool fFinished = false;
  std::uint64_t fCopied = 0;       // the document's bytes before it are in closed parts
  std::uint64_t fClosed = 0;       // the outline's bytes in closed parts
  std::uint64_t fNotPlainAt = UINT64_MAX;
  std::uint64_t fRunGoesOn = UINT64_MAX;  // where the last job stopped at a plain point
  std::uint64_t fRunStart = 0;            // where the jobs that go on from each other started
  std::size_t fJobBytes = kFirstRead;     // what the next job of a run reads
  std::uint64_t fFruitless = 0;           // the bytes of tracks lexed since the last run
  std::uint64_t fRunBytes = 0;            // the bytes of all runs
};

// ---------------------------------------------------------------------------
// The outline

class TGPXSegmentScan::TOutlineStream : public TXpStream {
public:
  explicit TOutlineStream(TGPXSegmentScan& scan) : fScan(scan), fMost(MostBytes(scan.fSource->Size())) {}

  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (count <= 0 || fCut) return 0;
    TDriver& driver = *fScan.fDriver;
    driver.Reach(fPosition + 1, fPosition + static_cast<std::uint64_t>(count));
    const std::vector<TPart>& parts = fScan.fParts;
    while (fStarts.size() < parts.size()) {
      fStarts.push_back(fClosedEnd);
      fClosedEnd += parts[fStarts.size() - 1].Length();
    }
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
      const auto left = static_cast<std::uint64_t>(count - done);
      std::size_t wanted = 0, got = 0;
      if (fPosition < fClosedEnd) {
        while (fPart + 1 < parts.size() && fStarts[fPart + 1] <= fPosition) ++fPart;
        while (fStarts[fPart] > fPosition) --fPart;
        const TPart& part = parts[fPart];
        const std::uint64_t into = fPosition - fStarts[fPart];
        wanted = static_cast<std::size_t>(std::min(part.Length() - into, left));
        if (part.text.empty()) {
          got = fScan.fSource->Read(part.offset + into, out + done, wanted);
        } else {
          std::memcpy(out + done, part.text.data() + into, wanted);
          got = wanted;
        }
      } else {
        // The document's bytes the lexer has passed, not yet in a part.
        wanted = static_cast<std::size_t>(std::min(driver.Known() - fPosition, left));
        if (wanted == 0) break;
        got = fScan.fSource->Read(driver.Copied() + (fPosition - fClosedEnd), out + done, wanted);
      }
      done += static_cast<std::int64_t>(got);
      fPosition += got;
      if (got < wanted) {  // the file was cut short meanwhile
        fCut = true;
        break;
      }
    }
    return done;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  // The outline is read from start to end: it stays where it stands.
  std::int64_t Seek(std::int64_t, TXpSeekOrigin) override { return static_cast<std::int64_t>(fPosition); }
  // What the outline can come to: a run's text is at most its marker longer
  // than the run, and a run holds a point.
  std::int64_t Size() override { return static_cast<std::int64_t>(fMost); }

private:
  static std::uint64_t MostBytes(std::uint64_t document) {
    constexpr std::uint64_t kLongestMarker = 2 + kMarker.size() + 1 + 20 + 2;
    constexpr std::uint64_t kShortestPoint = sizeof("<trkpt lat=\"0\" lon=\"0\"/>") - 1;
    return document + kLongestMarker * (document / kShortestPoint + 1);
  }

  TGPXSegmentScan& fScan;
  const std::uint64_t fMost;
  std::vector<std::uint64_t> fStarts;  // of the closed parts
  std::uint64_t fClosedEnd = 0, fPosition = 0;
  std::size_t fPart = 0;
  bool fCut = false;
};

// ---------------------------------------------------------------------------

std::size_t TGPXMemoryBytes::Read(std::uint64_t offset, char* to, std::size_t size) const {
  if (offset >= fBytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(size, fBytes.size() - static_cast<std::size_t>(offset));
  std::memcpy(to, fBytes.data() + offset, n);
  return n;
}

TGPXSegmentScan::TGPXSegmentScan() = default;
TGPXSegmentScan::~TGPXSegmentScan() = default;

bool TGPXSegmentScan::Start(const TGPXByteSource& source) {
  fDriver.reset();
  fSource = &source;
  fParts.clear();
  fRuns.clear();
  fPositionsKept = true;
  fDriver = std::make_unique<TDriver>(*this, source);
  if (fDriver->Start()) return true;
  fDriver.reset();
  fParts.clear();
  return false;
}

std::unique_ptr<TGPXSegmentScan::TRun> TGPXSegmentScan::Take(std::size_t index) {
  return index < fRuns.size() ? std::move(fRuns[index]) : nullptr;
}

std::unique_ptr<TXpStream> TGPXSegmentScan::Outline() { return std::make_unique<TOutlineStream>(*this); }
