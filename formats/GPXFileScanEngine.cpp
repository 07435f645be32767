// The run splicer: the driver that follows the markup and cuts runs into the
// outline, and the outline as the object model reads it.

#include "formats/GPXFileScanEngine.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "formats/GPXFileScanJobs.h"
#include "lib/verAziruzi/XpDOMWriter.h"

using namespace runsplice;

namespace {

constexpr std::size_t kLexerWindow = 256 << 10;  // the bytes the lexer sees at once, once it went far
constexpr std::size_t kLongestPad = 4096;        // the most blanks that stand for a run's last line
// The lexing of regions without a run that ends the splicing: more than a
// MiB, than a share of the document and than all runs so far. Lexing costs a
// small part of what the object model's read of the same bytes costs, so a
// document without runs costs no more than a few hundredths more than the
// model's own read, while a lead of segments that are not plain before a
// survey costs only itself.
constexpr std::uint64_t kFruitless = 1 << 20;
constexpr std::uint64_t kFruitlessShare = 32;

}  // namespace

// A part of the outline: bytes of the document, or the text that stands for
// a run.
struct TRunSplicer::TPart {
  std::uint64_t offset = 0, size = 0;
  std::string text;
  // For a run's text: how many columns longer the run's last line is in the
  // document than the text's.
  std::int64_t shift = 0;
  std::uint64_t Length() const { return text.empty() ? size : text.size(); }
};

// ---------------------------------------------------------------------------
// The driver: the lexer through the markup, the jobs through the runs. It
// reads only as far as the outline is asked for.

class TRunSplicer::TDriver {
public:
  TDriver(TRunSplicer& splicer, const TByteSource& source)
      : fSplicer(splicer), fGrammar(splicer.fGrammar), fSource(source), fWindow(source) {}

  // Lexes the document up to its root's start tag; false when the document
  // is not one to splice.
  bool Start() {
    LoadWindow(0);
    std::size_t start = 0;
    if (!XpScansAsAscii(fWindow.From(0), start)) return false;
    fPos = start;
    while (!fRootSeen)
      if (Step(false) == kNotToSplice || fFinished) return false;
    return true;
  }

  // Reads on until the outline holds `wanted` bytes, or at least `needed`
  // with a run next, or all there are: runs are read only when the object
  // model has come to them.
  void Reach(std::uint64_t needed, std::uint64_t wanted) {
    while (!fFinished && Known() < wanted)
      if (Step(Known() < needed) == kBeforeRun) return;
  }

  // The bytes of the outline known so far: the parts closed, then the
  // document's bytes from Copied() up to the lexer.
  std::uint64_t Known() const { return fClosed + (fPos - fCopied); }
  std::uint64_t Copied() const { return fCopied; }
  std::uint64_t Lexed() const { return fPos; }

private:
  struct TOpen {
    std::string name;
    TRunGrammar::TRole role = TRunGrammar::kOutside;
    bool inRegion = false;     // it or an element above is a region
    bool keepsBlanks = false;  // xml:space on it or above
  };
  enum TStep { kStepped, kBeforeRun, kNotToSplice };
  // Where a job stopped, and whether an item starts there.
  struct TJobEnd {
    std::uint64_t stop = 0;
    bool atItem = false;
  };

  // One construct of the markup, or the runs that start here.
  TStep Step(bool mayReadRuns) {
    const std::uint64_t size = fSource.Size();
    if (fPos >= size) return Finish();
    if (!fWindow.Holds(fPos) || (fWindow.End() == fPos && !fWindow.Last())) LoadWindow(fPos);
    if (fWindow.End() == fPos) return Finish();  // cut short meanwhile
    if (InHolder() && !fLexer.Inside()) {
      const std::optional<TStep> step = StepInHolder(mayReadRuns);
      if (step) return *step;
    }
    return StepMarkup();
  }

  // Blanks, or the runs that start at an item; nothing for other markup.
  std::optional<TStep> StepInHolder(bool mayReadRuns) {
    const std::string_view bytes = fWindow.From(fPos);
    std::size_t blanks = 0;
    while (blanks < bytes.size() && TXpPlainReader::IsBlank(bytes[blanks])) ++blanks;
    if (blanks == bytes.size() && !fWindow.Last()) {
      fPos += blanks;
      return kStepped;
    }
    const std::uint64_t at = fPos + blanks;
    if (at == fNotPlainAt || !fGrammar.ItemStartsAt(bytes.substr(blanks, TRunGrammar::kItemStartBytes)))
      return std::nullopt;
    if (!mayReadRuns) return kBeforeRun;
    const TJobEnd end = ReadRuns(at, at == fRunGoesOnAt);
    fPos = end.stop;
    // Where the runs end at an item, that item is not plain, unless they
    // only stopped for the next job.
    if (end.atItem)
      fRunGoesOnAt = end.stop;
    else
      fNotPlainAt = end.stop;
    return kStepped;
  }

  TStep StepMarkup() {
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
        // Only a root the grammar takes, and only up to a second root.
        if (fOpen.empty() && (fRootSeen || !fGrammar.IsRoot(markup.Name))) return Refuse();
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
    // Regions without runs are mostly written so throughout: the rest is the
    // model's, unlexed, once the lexing since the last run would cost more
    // than the splicing may spend.
    if (!fOpen.empty() && fOpen.back().inRegion && (fFruitless += end - fPos) > FruitlessBudget()) return Refuse();
    fPos = end;
    return kStepped;
  }

  void Open(const TXpMarkup& markup, std::string_view startTag) {
    TOpen open;
    open.name = markup.Name;
    const TOpen* parent = fOpen.empty() ? nullptr : &fOpen.back();
    open.keepsBlanks = markup.KeepsBlanks || (parent && parent->keepsBlanks);
    TRunGrammar::TElement element;
    element.name = markup.Name;
    element.startTag = startTag;
    element.depth = static_cast<int>(fOpen.size());
    element.parent = parent ? parent->role : TRunGrammar::kOutside;
    element.keepsBlanks = open.keepsBlanks;
    open.role = fGrammar.RoleOf(element);
    open.inRegion = open.role != TRunGrammar::kOutside || (parent && parent->inRegion);
    fOpen.push_back(std::move(open));
  }

  std::uint64_t FruitlessBudget() const {
    return std::max({kFruitless, fSource.Size() / kFruitlessShare, fRunBytes});
  }

  bool InHolder() const { return !fOpen.empty() && fOpen.back().role == TRunGrammar::kHolder; }

  // The bytes from `at` on, at least `least`: a few KiB at first, so that a
  // document refused at its start costs no more.
  void LoadWindow(std::uint64_t at, std::size_t least = 0) {
    fWindow.Load(at, std::max(fWindowBytes, least));
    fWindowBytes = std::min(2 * fWindowBytes, kLexerWindow);
  }

  // Reads the job of items that starts at the item at `start` and cuts its
  // runs into the outline. The first jobs of a run are short, so that the
  // object model meets what stands before the run before the splicer reads
  // far into it; once the run proves as long as a job, the threads guess
  // ahead.
  TJobEnd ReadRuns(std::uint64_t start, bool goesOn) {
    const std::string& holder = fOpen.back().name;
    const std::uint64_t size = fSource.Size();
    fJobBytes = goesOn ? std::min(2 * fJobBytes, kJobBytes) : kFirstRead;
    if (!goesOn) fRunStart = start;
    std::shared_ptr<TRunJob> job = GuessAt(start, holder);
    if (!job) job = TRunJob::Make(start, NextGuessOr(std::min(size, start + fJobBytes)), true, holder);
    // The job at a known start is read here, from the lexer's bytes where
    // it can: most runs end within them, and never meet another thread.
    if (job->exact) ReadJob(fSource, fGrammar, *job, &fWindow);
    for (TRunPiece& piece : job->pieces) Cut(std::move(piece));
    if (!job->atItem) return {std::max(job->stop, start), false};
    if (job->stop - fRunStart >= kJobBytes) GuessAhead(job->until, holder);
    return {job->stop, true};
  }

  // The guess read ahead for `start`, when there is one and it started there;
  // the guesses before it are dropped.
  std::shared_ptr<TRunJob> GuessAt(std::uint64_t start, const std::string& holder) {
    if (!fPool) return nullptr;
    const auto& guesses = fPool->Jobs();
    while (!guesses.empty() && guesses.front()->until <= start) {
      fPool->DropFront();
      ++fSplicer.fGuesses.dropped;
    }
    if (guesses.empty() || guesses.front()->from > start) return nullptr;
    std::shared_ptr<TRunJob> guess = fPool->TakeFront();
    if (guess->found && guess->start == start && guess->holder == holder) {
      ++fSplicer.fGuesses.kept;
      return guess;
    }
    ++fSplicer.fGuesses.dropped;
    return TRunJob::Make(start, guess->until, true, holder);
  }

  // Where the next guess starts, or `otherwise` without one.
  std::uint64_t NextGuessOr(std::uint64_t otherwise) const {
    return fPool && !fPool->Jobs().empty() ? fPool->Jobs().front()->from : otherwise;
  }

  void GuessAhead(std::uint64_t from, const std::string& holder) {
    const std::uint64_t size = fSource.Size();
    if (!fPool) fPool.emplace(fSource, fGrammar, TRunJobPool::ThreadsFor(size));
    const auto& ahead = fPool->Jobs();
    if (!ahead.empty()) from = ahead.back()->until;
    while (fPool->Threaded() && ahead.size() + 1 < fPool->Ahead() && from < size) {
      const std::uint64_t until = std::min(size, from + kJobBytes);
      fPool->PushBack(TRunJob::Make(from, until, false, holder));
      from = until;
    }
  }

  // A run read goes into the outline as the text that stands for it.
  void Cut(TRunPiece run) {
    std::string text;
    XpAppendInstruction(text, kMarker, std::to_string(fSplicer.fRuns.size()));
    const std::uint64_t length = run.end - run.begin;
    const std::uint64_t lineEnds = run.lineEnds.Count();
    // The marker takes the place of the run's first line, blanks that of its
    // last one, so that what follows stands where it stood.
    std::uint64_t pad = lineEnds > 0              ? run.lineEnds.AfterLast()
                        : length >= text.size() ? length - text.size()
                                                : kLongestPad + 1;
    const bool kept = pad <= kLongestPad;
    if (!kept && length < kLongestPad) return;  // left to the model: too short to matter
    // Positions lost, the blanks are only there to fill the model's reading
    // ahead, so that it takes a run at a time.
    if (!kept) pad = kLongestPad;
    fSplicer.fPositionsKept = fSplicer.fPositionsKept && kept;
    fFruitless = 0;
    fRunBytes += length;
    const std::uint64_t lastLine = lineEnds > 0 ? run.lineEnds.AfterLast() : length;
    const std::uint64_t lastLineOfText = lineEnds > 0 ? pad : text.size() + pad;
    text.append(static_cast<std::size_t>(lineEnds), '\n');
    text.append(static_cast<std::size_t>(pad), ' ');
    Close({fCopied, run.begin - fCopied, {}, 0});
    Close({run.begin, 0, std::move(text), static_cast<std::int64_t>(lastLine - lastLineOfText)});
    fCopied = run.end;
    fSplicer.fRuns.push_back(std::move(run.items));
  }

  void Close(TPart part) {
    fClosed += part.Length();
    fSplicer.fParts.push_back(std::move(part));
  }

  // Before the root the document is not one to splice; after it, the rest of
  // the document goes into the outline as it stands.
  TStep Refuse() { return fRootSeen ? Finish() : kNotToSplice; }

  TStep Finish() {
    if (!fFinished) {
      const std::uint64_t size = fSource.Size();
      Close({fCopied, size - fCopied, {}, 0});
      fCopied = fPos = size;
      fFinished = true;
    }
    return kStepped;
  }

  TRunSplicer& fSplicer;
  const TRunGrammar& fGrammar;
  const TByteSource& fSource;
  TByteWindow fWindow;
  TXpPlainLexer fLexer;
  std::optional<TRunJobPool> fPool;  // once a run proves long
  std::size_t fWindowBytes = kFirstRead;
  std::vector<TOpen> fOpen;
  std::uint64_t fPos = 0;  // where the lexer is
  bool fRootSeen = false;
  bool fFinished = false;
  std::uint64_t fCopied = 0;                 // the document's bytes before it are in closed parts
  std::uint64_t fClosed = 0;                 // the outline's bytes in closed parts
  std::uint64_t fNotPlainAt = UINT64_MAX;    // an item the last job could not read
  std::uint64_t fRunGoesOnAt = UINT64_MAX;   // where the last job stopped at an item it did not read yet
  std::uint64_t fRunStart = 0;               // where the jobs that go on from each other started
  std::size_t fJobBytes = kFirstRead;        // what the next job of a run reads
  std::uint64_t fFruitless = 0;              // the bytes of regions lexed since the last run
  std::uint64_t fRunBytes = 0;               // the bytes of all runs
};

// ---------------------------------------------------------------------------
// The outline

class TRunSplicer::TOutlineStream : public TXpStream {
public:
  explicit TOutlineStream(TRunSplicer& splicer) : fSplicer(splicer), fMost(MostBytes(splicer.fSource->Size())) {}

  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (count <= 0 || fCut) return 0;
    TDriver& driver = *fSplicer.fDriver;
    driver.Reach(fPosition + 1, fPosition + static_cast<std::uint64_t>(count));
    const std::vector<TPart>& parts = fSplicer.fParts;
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
          got = fSplicer.fSource->Read(part.offset + into, out + done, wanted);
        } else {
          std::memcpy(out + done, part.text.data() + into, wanted);
          got = wanted;
        }
      } else {
        // The document's bytes the lexer has passed, not yet in a part.
        wanted = static_cast<std::size_t>(std::min(driver.Known() - fPosition, left));
        if (wanted == 0) break;
        got = fSplicer.fSource->Read(driver.Copied() + (fPosition - fClosedEnd), out + done, wanted);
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
  // than the run, and a run holds an item of a few bytes at least.
  std::int64_t Size() override { return static_cast<std::int64_t>(fMost); }

private:
  static std::uint64_t MostBytes(std::uint64_t document) {
    constexpr std::uint64_t kLongestMarker = 2 + kMarker.size() + 1 + 20 + 2;
    constexpr std::uint64_t kShortestItem = 4;  // "<a/>"
    return document + kLongestMarker * (document / kShortestItem + 1);
  }

  TRunSplicer& fSplicer;
  const std::uint64_t fMost;
  std::vector<std::uint64_t> fStarts;  // of the closed parts
  std::uint64_t fClosedEnd = 0, fPosition = 0;
  std::size_t fPart = 0;
  bool fCut = false;
};

// ---------------------------------------------------------------------------

std::size_t TMemoryBytes::Read(std::uint64_t offset, char* to, std::size_t size) const {
  if (offset >= fBytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(size, fBytes.size() - static_cast<std::size_t>(offset));
  std::memcpy(to, fBytes.data() + offset, n);
  return n;
}

TRunSplicer::TRunSplicer(const TRunGrammar& grammar) : fGrammar(grammar) {}
TRunSplicer::~TRunSplicer() = default;

bool TRunSplicer::Start(const TByteSource& source) {
  fDriver.reset();
  fSource = &source;
  fParts.clear();
  fRuns.clear();
  fPositionsKept = true;
  fGuesses = {};
  fDriver = std::make_unique<TDriver>(*this, source);
  if (fDriver->Start()) return true;
  fDriver.reset();
  fParts.clear();
  return false;
}

std::unique_ptr<TRunItems> TRunSplicer::Take(std::size_t index) {
  return index < fRuns.size() ? std::move(fRuns[index]) : nullptr;
}

std::unique_ptr<TXpStream> TRunSplicer::Outline() { return std::make_unique<TOutlineStream>(*this); }

bool TRunSplicer::PlaceInDocument(int& line, int& column) const {
  if (fPositionsKept) return true;
  if (!fDriver || line < 1 || column < 1) return false;
  // The outline from its start to the fault, its lines counted as the parser
  // counts them; a column is a byte while the line holds only ASCII. The
  // runs' texts that end on the fault's line before it shifted it by what
  // they stand for.
  struct TPosition {
    TXpLineEnds ends;
    bool ascii = true;  // the current line so far
    std::uint64_t Line() const { return ends.Count() + 1; }
    std::uint64_t Column() const { return ends.AfterLast() + 1; }
    void Add(std::string_view bytes) {
      const std::uint64_t lines = ends.Count();
      ends.Add(bytes);
      if (ends.Count() != lines) ascii = true;
      const auto onLine = static_cast<std::size_t>(std::min<std::uint64_t>(ends.AfterLast(), bytes.size()));
      const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
      ascii = ascii && std::all_of(bytes.end() - static_cast<std::ptrdiff_t>(onLine), bytes.end(), isAscii);
    }
  };
  const auto fault = std::make_pair(static_cast<std::uint64_t>(line), static_cast<std::uint64_t>(column));
  const auto before = [&](const TPosition& p) { return std::make_pair(p.Line(), p.Column()) < fault; };
  const auto past = [&](const TPosition& p) { return fault < std::make_pair(p.Line(), p.Column()); };
  enum TWalk { kOn, kFound, kUnknown };
  TPosition at;
  // Bytes that end before the fault or at it are taken whole (a run's text
  // that ends right before it may be long), the others a byte at a time up
  // to it.
  const auto walk = [&](std::string_view bytes) {
    TPosition after = at;
    after.Add(bytes);
    if (!past(after)) {
      at = after;
      return kOn;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (at.Line() > fault.first) return kUnknown;  // the line ends before the column
      if (!before(at)) return at.ascii ? kFound : kUnknown;
      at.Add(bytes.substr(i, 1));
    }
    return kOn;
  };
  std::string buffer;
  const auto walkSource = [&](std::uint64_t offset, std::uint64_t size) {
    constexpr std::size_t kChunk = 64 << 10;
    for (std::uint64_t done = 0; done < size;) {
      buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - done)));
      buffer.resize(fSource->Read(offset + done, buffer.data(), buffer.size()));
      if (buffer.empty()) return kUnknown;
      if (const TWalk state = walk(buffer); state != kOn) return state;
      done += buffer.size();
    }
    return kOn;
  };
  const auto reached = [&] { return !before(at) && at.Line() == fault.first && at.ascii; };
  std::int64_t shift = 0;
  TWalk state = kOn;
  for (const TPart& part : fParts) {
    if (part.text.empty()) {
      state = walkSource(part.offset, part.size);
    } else if (reached()) {
      state = kFound;  // right before a run
    } else if (state = walk(part.text); state == kFound) {
      state = kUnknown;  // a fault within what stands for a run is none of the document's
    }
    if (state != kOn) break;
    if (at.Line() == fault.first) shift += part.shift;
  }
  if (state == kOn) state = walkSource(fDriver->Copied(), fDriver->Lexed() - fDriver->Copied());
  if (state == kOn && reached()) state = kFound;
  if (state != kFound) return false;
  column += static_cast<int>(shift);
  return true;
}
