#pragma once

// The run splicer: the engine under the GPX scan, free of any grammar. It
// follows a document's markup with the XML library's plain-document lexer,
// reads the runs of plain items that a grammar finds in it straight from the
// bytes (on several threads for a big document), and splices into the stream
// the object model reads (the outline) a marker for each run, so that the
// model reads only the rest.
//
// The splicer reads only as far as the object model reads the outline: a
// fault the model finds before a run ends the splicing there, so a broken
// document costs no more than the model's own read. A run is read a job at a
// time; once a run proves long, threads read jobs ahead, each guessed to
// start at an item and kept only when the job before it ends right there. At
// the first thing the lexer does not follow, and once it has followed more of
// the grammar's regions without a run than a small share of the document and
// than the runs so far paid for, the rest of the document is left as it
// stands. A marker is followed by the run's
// line ends and, where short, blanks for its last line: the object model then
// reports a fault after a run at the file's own line and column.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/verAziruzi/XpBase.h"
#include "lib/verAziruzi/XpPlainScan.h"

// Where the splicer reads a document's bytes: a file, read where asked, or
// bytes held in memory. Read may be called on several threads at once.
class TByteSource {
public:
  virtual ~TByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies up to `size` bytes from `offset`; fewer at the end.
  virtual std::size_t Read(std::uint64_t offset, char* to, std::size_t size) const = 0;
  // The document in place, when it is held in memory; empty otherwise.
  virtual std::string_view InPlace() const { return {}; }
};

// Bytes held in memory, as a source.
class TMemoryBytes : public TByteSource {
public:
  explicit TMemoryBytes(std::string_view bytes) : fBytes(bytes) {}
  std::uint64_t Size() const override { return fBytes.size(); }
  std::size_t Read(std::uint64_t offset, char* to, std::size_t size) const override;
  std::string_view InPlace() const override { return fBytes; }

private:
  std::string_view fBytes;
};

// The items of one run, read by a grammar. Each job reads into items of its
// own, on its own thread.
class TRunItems {
public:
  virtual ~TRunItems() = default;
  // Reads one item, from its start on, as the object model and the reader
  // after it would read it; false for anything that is not plain.
  virtual bool ReadItem(TXpPlainReader& r) = 0;
  virtual bool Empty() const = 0;
};

// What the splicer needs to know of a document's grammar.
class TRunGrammar {
public:
  // What an element is to the runs: outside them, a region within which
  // elements may hold runs, or the holder of a run of items.
  enum TRole : std::uint8_t { kOutside, kRegion, kHolder };
  struct TElement {
    std::string_view name;
    std::string_view startTag;  // the whole of it, '<' to '>'
    int depth = 0;               // 0 for the root
    TRole parent = kOutside;
    bool keepsBlanks = false;    // xml:space on it or above
  };
  // The bytes ItemStartsAt needs to tell.
  static constexpr std::size_t kItemStartBytes = 16;

  virtual ~TRunGrammar() = default;
  // Whether a document of that root is one to splice.
  virtual bool IsRoot(std::string_view name) const = 0;
  virtual TRole RoleOf(const TElement& element) const = 0;
  // Whether an item starts at the first byte; `bytes` holds kItemStartBytes
  // or all there are.
  virtual bool ItemStartsAt(std::string_view bytes) const = 0;
  // Where the first item starts at or after `from` and before `until`;
  // npos for none. The bytes after `until` may tell how it goes on.
  virtual std::size_t FindItemStart(std::string_view bytes, std::size_t from, std::size_t until) const = 0;
  // The end of a holder named `holder` and the start of the next, each as
  // plain as the holder's own start tag; false when it is not that.
  virtual bool IsBreak(TXpPlainReader& r, std::string_view holder) const = 0;
  virtual std::unique_ptr<TRunItems> NewItems() const = 0;
};

class TRunSplicer {
public:
  // The target of the processing instruction that stands for a run in the
  // outline; its data is the run's index. The splicer stops at one the
  // document holds itself, so that it stands after every run.
  static constexpr std::string_view kMarker = "scanned-run";

  // How the threads' guesses fared: kept where the job before ended at
  // their start, dropped otherwise.
  struct TGuesses {
    std::size_t kept = 0, dropped = 0;
  };

  explicit TRunSplicer(const TRunGrammar& grammar);
  ~TRunSplicer();
  TRunSplicer(const TRunSplicer&) = delete;
  TRunSplicer& operator=(const TRunSplicer&) = delete;

  // Starts on a document, reading it up to its root's start tag: true when it
  // is one to splice (its bytes read ASCII as ASCII, no document type, a
  // root the grammar takes), and the object model is then to load the
  // Outline(). `source` must outlive the splicer.
  bool Start(const TByteSource& source);

  // The runs cut into the outline so far.
  std::size_t RunCount() const { return fRuns.size(); }
  // The run of that index, once; null for any other index or a second time.
  std::unique_ptr<TRunItems> Take(std::size_t index);
  const TRunItems* Run(std::size_t index) const { return index < fRuns.size() ? fRuns[index].get() : nullptr; }

  // The outline as a stream for the object model, once: reading it drives
  // the splicing. It ends where the document ends.
  std::unique_ptr<TXpStream> Outline();
  // Whether a fault in the outline read so far stands at the line and column
  // it has in the document; a run too long on one line to be padded leaves
  // the columns after it on that line shifted.
  bool PositionsKept() const { return fPositionsKept; }
  // Turns the line and column of a fault in the outline read so far into
  // those it has in the document; false when it cannot tell (a character
  // that is not ASCII before the fault on its line).
  bool PlaceInDocument(int& line, int& column) const;
  TGuesses Guesses() const { return fGuesses; }

private:
  struct TPart;
  class TOutlineStream;
  class TDriver;

  const TRunGrammar& fGrammar;
  const TByteSource* fSource = nullptr;
  std::vector<TPart> fParts;
  std::vector<std::unique_ptr<TRunItems>> fRuns;
  bool fPositionsKept = true;
  TGuesses fGuesses;
  std::unique_ptr<TDriver> fDriver;
};
