// The quick scan of plain runs of points. It takes a run only when it is sure
// to read it as the object model and the walk would; at the first thing it
// does not know, it leaves the rest to them.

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
constexpr std::size_t kLexerWindow = 256 << 10;    // the bytes the lexer sees at once, at first
constexpr std::size_t kLongestPad = 4096;          // the most blanks that stand for a run's last line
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
  std::size_t lineEnds = 0;
  std::uint64_t lastLine = 0;  // the bytes after its last line end

  // The bytes from end on to `to`, held in `window`, belong to it too.
  void Extend(const TWindow& window, std::uint64_t to) {
    std::size_t after = 0;
    const std::size_t more = XpCountLineEnds(window.From(end).substr(0, static_cast<std::size_t>(to - end)), after);
    lastLine = more > 0 ? after : lastLine + after;
    lineEnds += more;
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
  std::optional<TPiece> piece;  // while one is open, it ends at pos
  const auto advance = [&](std::uint64_t to) {
    if (piece) piece->Extend(window, to);
    pos = to;
  };
  const auto close = [&] {
    if (piece && !piece->points.empty()) job.pieces.push_back(std::move(*piece));
    piece.reset();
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
    if (!piece) {
      piece.emplace();
      piece->begin = piece->end = pos;
    }
    if (!attempt([&](TXpPlainReader& r) { return scanner.Read(r, *piece); })) break;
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
  // Past four threads the points' allocations only wait for each other on the
  // system's lock of the address space: no faster, just more processor time.
  constexpr unsigned kMostThreads = 4;
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min<std::uint64_t>({kMostThreads, hardware, 1 + bytes / kBytesAThread}));
}

}  // namespace

// ---------------------------------------------------------------------------
// The outline

// A part of the outline: bytes of the document, or the text that stands for
// a run.
struct TGPXSegmentScan::TPart {
  std::uint64_t offset = 0, size = 0;
  std::string text;
};

class TGPXSegmentScan::TOutlineStream : public TXpStream {
public:
  TOutlineStream(const TGPXByteSource& source, const std::vector<TPart>& parts) : fSource(source), fParts(parts) {
    for (const TPart& part : parts) {
      fStarts.push_back(fSize);
      fSize += part.text.empty() ? part.size : part.text.size();
    }
  }

  std::int64_t Read(void* buffer, std::int64_t count) override {
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count && fPosition < fSize) {
      while (fPart + 1 < fParts.size() && fStarts[fPart + 1] <= fPosition) ++fPart;
      while (fStarts[fPart] > fPosition) --fPart;
      const TPart& part = fParts[fPart];
      const std::uint64_t into = fPosition - fStarts[fPart];
      const std::uint64_t partSize = part.text.empty() ? part.size : part.text.size();
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(partSize - into, static_cast<std::uint64_t>(count - done)));
      std::size_t got = n;
      if (part.text.empty())
        got = fSource.Read(part.offset + into, out + done, n);
      else
        std::memcpy(out + done, part.text.data() + into, n);
      done += static_cast<std::int64_t>(got);
      fPosition += got;
      if (got < n) {  // the file was cut short meanwhile
        fSize = fPosition;
        break;
      }
    }
    return done;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, TXpSeekOrigin origin) override {
    const std::int64_t base = origin == TXpSeekOrigin::soBeginning ? 0
                              : origin == TXpSeekOrigin::soCurrent ? static_cast<std::int64_t>(fPosition)
                                                                    : static_cast<std::int64_t>(fSize);
    fPosition = static_cast<std::uint64_t>(std::clamp<std::int64_t>(base + offset, 0, static_cast<std::int64_t>(fSize)));
    return static_cast<std::int64_t>(fPosition);
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(fSize); }

private:
  const TGPXByteSource& fSource;
  const std::vector<TPart>& fParts;
  std::vector<std::uint64_t> fStarts;
  std::uint64_t fSize = 0, fPosition = 0;
  std::size_t fPart = 0;
};

// ---------------------------------------------------------------------------
// The driver: the lexer through the markup, the jobs through the runs

class TGPXSegmentScan::TDriver {
public:
  TDriver(TGPXSegmentScan& scan, const TGPXByteSource& source)
      : fScan(scan), fSource(source), fWindow(source), fPool(source, ThreadsFor(source.Size())) {}

  // False when the document is not one to scan at all.
  bool Scan() {
    const std::uint64_t size = fSource.Size();
    fWindow.Load(0, kLexerWindow);
    std::size_t start = 0;
    if (!XpScansAsAscii(fWindow.From(0), start)) return false;
    std::uint64_t pos = start;
    bool first = true;
    while (pos < size) {
      if (!fWindow.Holds(pos) || (fWindow.End() == pos && !fWindow.Last())) fWindow.Load(pos, kLexerWindow);
      if (fWindow.End() == pos) break;  // cut short meanwhile
      if (InPlainSegment() && !fLexer.Inside()) {
        const std::string_view bytes = fWindow.From(pos);
        std::size_t blanks = 0;
        while (blanks < bytes.size() && TXpPlainReader::IsBlank(bytes[blanks])) ++blanks;
        if (blanks == bytes.size() && !fWindow.Last()) {
          pos += blanks;
          continue;
        }
        const std::string_view next = bytes.substr(blanks, 7);
        if (next.size() == 7 && next[0] == '<' && SameAsLower(next.substr(1, 5), "trkpt") &&
            (TXpPlainReader::IsBlank(next[6]) || next[6] == '>' || next[6] == '/') && pos + blanks != fNotPlainAt) {
          // Where the runs end, at a point, that point is not plain.
          pos = fNotPlainAt = ReadRuns(pos + blanks);
          continue;
        }
      }
      const std::string_view bytes = fWindow.From(fWindow.Base());
      const auto at = static_cast<std::size_t>(pos - fWindow.Base());
      const TXpMarkup markup = fLexer.Next(bytes, at, fWindow.Last());
      const std::uint64_t end = fWindow.Base() + markup.End;
      switch (markup.Kind) {
        case TXpMarkup::kMore: {
          const std::uint64_t left = fWindow.End() - pos;
          if (left >= kLongestItem) return GiveUp();
          fWindow.Load(pos, std::max<std::size_t>(kLexerWindow, static_cast<std::size_t>(2 * left)));
          continue;
        }
        case TXpMarkup::kRefused:
          return GiveUp();
        case TXpMarkup::kInstruction:
          if (markup.Name == kMarker) return false;
          if (first && markup.Name == "xml" &&
              (markup.End < at + 4 || !XpDeclarationScansAsAscii(bytes.substr(at + 2, markup.End - at - 4))))
            return false;
          break;
        case TXpMarkup::kStartTag:
        case TXpMarkup::kEmptyTag:
          if (fOpen.empty() && (fRootSeen || !SameAsLower(markup.Name, "gpx"))) {
            if (!fRootSeen) return false;  // no gpx root: nothing to scan
            return GiveUp();
          }
          fRootSeen = true;
          if (markup.Kind == TXpMarkup::kStartTag) Open(markup, bytes.substr(at, markup.End - at));
          break;
        case TXpMarkup::kEndTag:
          if (fOpen.empty() || fOpen.back().name != markup.Name) return GiveUp();
          fOpen.pop_back();
          break;
        default:
          break;
      }
      first = false;
      pos = end;
    }
    return Finish(size);
  }

private:
  struct TOpen {
    std::string name;
    bool track = false;       // a trk right below the root
    bool keepsBlanks = false;  // xml:space on it or above
    bool plainSegment = false;
  };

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

  // The runs from the point at v on, as far as they go; answers where the
  // lexer goes on.
  std::uint64_t ReadRuns(std::uint64_t v) {
    const std::string& segment = fOpen[2].name;
    const std::uint64_t size = fSource.Size();
    const auto& guesses = fPool.Jobs();
    for (;;) {
      while (!guesses.empty() && guesses.front()->until <= v) fPool.DropFront();
      std::shared_ptr<TJob> job;
      if (!guesses.empty() && guesses.front()->from <= v) {
        job = fPool.TakeFront();
        if (!job->found || job->start != v || job->segment != segment) job = MakeJob(v, job->until, true, segment);
      } else {
        job = MakeJob(v, guesses.empty() ? std::min(size, v + kPieceBytes) : guesses.front()->from, true, segment);
      }
      // The job at a known start is read here, from the lexer's bytes where
      // it can: most runs end within them, and never meet another thread.
      if (job->exact) TJobPool::RunCaught(fSource, *job, &fWindow);
      for (TPiece& piece : job->pieces) Take(std::move(piece));
      if (!job->atPoint) return std::max(job->stop, v);
      v = job->stop;
      // A run as long as a job: the threads guess where the next ones start.
      while (fPool.Threaded() && guesses.size() + 1 < fPool.Ahead() &&
             (guesses.empty() ? job->until : guesses.back()->until) < size) {
        const std::uint64_t from = guesses.empty() ? job->until : guesses.back()->until;
        fPool.PushBack(MakeJob(from, std::min(size, from + kPieceBytes), false, segment));
      }
    }
  }

  static std::shared_ptr<TJob> MakeJob(std::uint64_t from, std::uint64_t until, bool exact, const std::string& segment) {
    auto job = std::make_shared<TJob>();
    job->from = from;
    job->until = std::max(until, from + 1);
    job->exact = exact;
    job->segment = segment;
    return job;
  }

  // A piece read: it joins the run it continues, or starts one.
  void Take(TPiece piece) {
    if (fRun && fRun->end == piece.begin) {
      fRun->depth.Append(piece.depth);
      for (auto& point : piece.points) fRun->points.push_back(std::move(point));
      fRun->lineEnds += piece.lineEnds;
      fRun->lastLine = piece.lineEnds > 0 ? piece.lastLine : fRun->lastLine + piece.lastLine;
      fRun->end = piece.end;
      return;
    }
    Cut();
    fRun = std::move(piece);
  }

  // The run held goes into the outline as the text that stands for it.
  void Cut() {
    if (!fRun) return;
    TPiece run = std::move(*fRun);
    fRun.reset();
    std::string text = "<?" + std::string(kMarker) + " " + std::to_string(fScan.fRuns.size()) + "?>";
    const std::uint64_t length = run.end - run.begin;
    // The marker takes the place of the run's first line, blanks that of its
    // last one, so that what follows stands where it stood.
    std::uint64_t pad = run.lineEnds > 0 ? run.lastLine : length >= text.size() ? length - text.size() : kLongestPad + 1;
    const bool kept = pad <= kLongestPad;
    if (!kept && length < kLongestPad) return;  // left to the model: too short to matter
    if (!kept) pad = 0;
    fScan.fPositionsKept = fScan.fPositionsKept && kept;
    text.append(run.lineEnds, '\n');
    text.append(static_cast<std::size_t>(pad), ' ');
    fScan.fParts.push_back({fCopied, run.begin - fCopied, {}});
    fScan.fParts.push_back({run.begin, 0, std::move(text)});
    fCopied = run.end;
    auto taken = std::make_unique<TRun>();
    taken->Points = std::move(run.points);
    taken->Depth = run.depth;
    fScan.fRuns.push_back(std::move(taken));
  }

  // The rest of the document as it stands.
  bool GiveUp() { return Finish(fSource.Size()); }

  bool Finish(std::uint64_t size) {
    Cut();
    if (fScan.fRuns.empty()) return false;
    fScan.fParts.push_back({fCopied, size - fCopied, {}});
    return true;
  }

  TGPXSegmentScan& fScan;
  const TGPXByteSource& fSource;
  TWindow fWindow;
  TXpPlainLexer fLexer;
  TJobPool fPool;
  std::vector<TOpen> fOpen;
  bool fRootSeen = false;
  std::optional<TPiece> fRun;
  std::uint64_t fCopied = 0;
  std::uint64_t fNotPlainAt = UINT64_MAX;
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

bool TGPXSegmentScan::Scan(const TGPXByteSource& source) {
  fSource = &source;
  fParts.clear();
  fRuns.clear();
  fPositionsKept = true;
  TDriver driver(*this, source);
  if (driver.Scan()) return true;
  fParts.clear();
  fRuns.clear();
  return false;
}

std::unique_ptr<TGPXSegmentScan::TRun> TGPXSegmentScan::Take(std::size_t index) {
  return index < fRuns.size() ? std::move(fRuns[index]) : nullptr;
}

std::unique_ptr<TXpStream> TGPXSegmentScan::Outline() const {
  return std::make_unique<TOutlineStream>(*fSource, fParts);
}
