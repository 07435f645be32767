// The run splicer driven by a toy grammar: runs of <i v="n"/> items in <run>
// elements right below a <doc> root. What the object model reads of the
// outline, with the runs the markers stand for, is the document.

#include <charconv>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "formats/GPXFileScanEngine.h"
#include "lib/verAziruzi/XpDOMDocument.h"
#include "lib/verAziruzi/XpDOMObjModel.h"
#include "lib/verAziruzi/XpExcept.h"

namespace {

class TNumbers : public TRunItems {
public:
  bool ReadItem(TXpPlainReader& r) override {
    std::string_view name, attribute, value;
    bool empty = false;
    if (!r.Skip('<') || !r.Name(name, false) || name != "i" || !r.MoreAttributes() ||
        !r.Attribute(attribute, value, false) || attribute != "v" || !r.TagEnd(empty) || !empty)
      return false;
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) return false;
    Values.push_back(number);
    return true;
  }
  bool Empty() const override { return Values.empty(); }

  std::vector<int> Values;
};

class TToyGrammar : public TRunGrammar {
public:
  bool IsRoot(std::string_view name) const override { return name == "doc"; }
  TRole RoleOf(const TElement& element) const override {
    if (element.depth == 0) return kRegion;
    return element.depth == 1 && element.parent == kRegion && element.startTag == "<run>" ? kHolder : kOutside;
  }
  bool ItemStartsAt(std::string_view bytes) const override { return bytes.substr(0, 3) == "<i "; }
  std::size_t FindItemStart(std::string_view bytes, std::size_t from, std::size_t until) const override {
    const std::size_t at = bytes.find("<i ", from);
    return at < until ? at : std::string_view::npos;
  }
  bool IsBreak(TXpPlainReader& r, std::string_view holder) const override {
    if (!r.Skip("</") || !r.EndTag(holder)) return false;
    r.SkipBlanks();
    return r.Skip("<run>");
  }
  std::unique_ptr<TRunItems> NewItems() const override { return std::make_unique<TNumbers>(); }
};

std::string FirstError(TXpObjModel& model) {
  return model.Errors().empty() ? std::string() : XpWideToUtf8(model.Errors().front());
}

// The values of the document as the object model reads the outline: an
// element's v, a marker's run in its place.
struct TSpliced {
  bool loaded = false;
  std::string error;
  std::vector<int> values;
  std::size_t runs = 0;
  TRunSplicer::TGuesses guesses;
};

TSpliced Splice(const std::string& document) {
  const TToyGrammar grammar;
  const TMemoryBytes source(document);
  TRunSplicer splicer(grammar);
  TSpliced spliced;
  if (!splicer.Start(source)) return spliced;
  TXpObjModel model;
  const std::unique_ptr<TXpStream> outline = splicer.Outline();
  spliced.loaded = model.LoadStream(*outline);
  spliced.error = FirstError(model);
  spliced.runs = splicer.RunCount();
  spliced.guesses = splicer.Guesses();
  if (!spliced.loaded) return spliced;
  const WideString marker = XpUtf8ToWide(TRunSplicer::kMarker);
  for (const TXpNode* run : model.Document()->DocumentElement()->ChildNodes()->Nodes())
    for (const TXpNode* item : run->ChildNodes()->Nodes()) {
      if (item->NodeType() == PROCESSING_INSTRUCTION_NODE && item->NodeName() == marker) {
        const std::unique_ptr<TRunItems> taken = splicer.Take(std::stoul(XpWideToUtf8(item->NodeValue())));
        EXPECT_TRUE(taken) << "a marker stands for one run, once";
        if (taken)
          for (const int value : static_cast<const TNumbers&>(*taken).Values) spliced.values.push_back(value);
      } else if (item->NodeType() == ELEMENT_NODE) {
        const TXpNode* v = item->Attributes() ? item->Attributes()->GetNamedItem(u"v") : nullptr;
        spliced.values.push_back(v ? std::stoi(XpWideToUtf8(v->NodeValue())) : -1);
      }
    }
  return spliced;
}

std::string Items(int from, int count, const std::string& between) {
  std::string text;
  for (int i = from; i < from + count; ++i) text += "<i v=\"" + std::to_string(i) + "\"/>" + between;
  return text;
}

std::vector<int> Range(int from, int count) {
  std::vector<int> values;
  for (int i = from; i < from + count; ++i) values.push_back(i);
  return values;
}

TEST(RunSplicer, RunsOfPlainItemsAreSplicedAndTheRestLeftAsItStands) {
  // Two holders and an item that is not plain in the second: it and the
  // rest of its run reach the model as written, the items after it are a
  // run again.
  const std::string document = "<doc>\n<run>\n" + Items(0, 3, "\n") + "</run>\n<run>" + Items(3, 2, " ") +
                               "<i v=\"5\" w=\"odd\"/>" + Items(6, 3, "\r\n") + "</run><other>" + Items(9, 2, "") +
                               "</other></doc>";
  const TSpliced spliced = Splice(document);
  ASSERT_TRUE(spliced.loaded) << spliced.error;
  EXPECT_EQ(spliced.values, Range(0, 11));
  EXPECT_EQ(spliced.runs, 3u);  // none in <other>
}

TEST(RunSplicer, DocumentsOfAnotherRootOrADocumentTypeAreNotSpliced) {
  const TToyGrammar grammar;
  for (const std::string document :
       {"<other><run><i v=\"1\"/></run></other>", "<!DOCTYPE doc><doc><run><i v=\"1\"/></run></doc>", "",
        "<doc><run><?scanned-run 0?><i v=\"1\"/></run></doc>"}) {
    const TMemoryBytes source(document);
    TRunSplicer splicer(grammar);
    if (!splicer.Start(source)) continue;
    TXpObjModel model;
    const std::unique_ptr<TXpStream> outline = splicer.Outline();
    model.LoadStream(*outline);
    EXPECT_EQ(splicer.RunCount(), 0u) << document;
  }
}

// A fault after runs stands where the model reads it in the document itself,
// after line ends of every kind and on the line a run ends.
TEST(RunSplicer, AFaultAfterARunStandsWhereItStands) {
  for (const std::string between : {"\n", "\r\n", "\r", "  ", "\n\t\t"}) {
    const std::string document = "<doc>\n<run>\n" + Items(0, 40, between) + "</run> <x></y></doc>";
    const TSpliced spliced = Splice(document);
    TXpObjModel model;
    EXPECT_FALSE(model.LoadMemory(document.data(), static_cast<int>(document.size())));
    EXPECT_FALSE(spliced.loaded);
    EXPECT_EQ(spliced.runs, 1u);
    EXPECT_EQ(spliced.error, FirstError(model));
  }
}

// On one line, runs too long to be padded move the columns after them; the
// splicer knows by how much and places a fault where the model reads it in
// the document, also with a run the model read ahead of the fault. A
// character that is not ASCII before the fault on its line leaves it
// unknown.
TEST(RunSplicer, AFaultOnTheLineOfLongRunsIsPlacedInTheDocument) {
  const std::string runs = "<run>" + Items(0, 1000, "") + "</run><run>" + Items(0, 500, " ") + "</run>";
  const std::string after = "<run>" + Items(0, 1000, "") + "</run>";
  struct TCase {
    std::string document;
    bool known;
  };
  const TCase cases[] = {
      {"<doc>" + runs + "<x></y>" + after + "</doc>", true},
      {"<doc>\n" + runs + "\r\n" + runs + "<x></y>" + after + "</doc>", true},
      {"<doc>" + runs + "<x>\xc3\xa9</y>" + after + "</doc>", false},
  };
  const TToyGrammar grammar;
  for (const TCase& c : cases) {
    const TMemoryBytes source(c.document);
    TRunSplicer splicer(grammar);
    ASSERT_TRUE(splicer.Start(source));
    TXpObjModel model;
    model.RaiseErrors = true;
    const std::unique_ptr<TXpStream> outline = splicer.Outline();
    int line = 0, column = 0;
    WideString message;
    try {
      model.LoadStream(*outline);
    } catch (const EXpParserError& error) {
      line = error.Line();
      column = error.LinePos();
      message = error.Message();
    }
    ASSERT_GT(line, 0);
    EXPECT_FALSE(splicer.PositionsKept());
    EXPECT_GE(splicer.RunCount(), 2u);
    ASSERT_EQ(splicer.PlaceInDocument(line, column), c.known);
    if (!c.known) continue;
    TXpObjModel whole;
    EXPECT_FALSE(whole.LoadMemory(c.document.data(), static_cast<int>(c.document.size())));
    EXPECT_EQ(XpWideToUtf8(XpFormatMessage(xpmErrorLine, {WideString(), line, column, message})), FirstError(whole));
  }
}

// The runs the splicer cuts when its whole outline is read.
std::size_t RunsSpliced(const std::string& document) {
  const TToyGrammar grammar;
  const TMemoryBytes source(document);
  TRunSplicer splicer(grammar);
  if (!splicer.Start(source)) return 0;
  const std::unique_ptr<TXpStream> outline = splicer.Outline();
  char buffer[1 << 16];
  while (outline->Read(buffer, sizeof buffer) > 0) {
  }
  return splicer.RunCount();
}

// Lexing where no run stands costs a small share of the document: a lead of
// 1.1 MiB without runs ends the splicing of a document of 4 MB, not that of
// one of 40 MB, whose runs after it are still spliced.
TEST(RunSplicer, ALeadWithoutRunsCostsOnlyItself) {
  std::string lead;
  while (lead.size() < 1153434) lead += "<j v=\"1\"/>\n";
  for (const std::size_t size : {4u << 20, 40u << 20}) {
    SCOPED_TRACE(size);
    std::string document = "<doc><lead>" + lead + "</lead><run>" + Items(0, 100, "\n") + "</run></doc>\n<!-- ";
    document.resize(size, 'x');
    document += " -->";
    EXPECT_EQ(RunsSpliced(document), size > (32u << 20) ? 1u : 0u);
  }
}

// Big enough for threads: the jobs read ahead are kept, the values come out
// in order.
TEST(RunSplicer, ThreadsReadAheadAndEveryItemComesOutInOrder) {
  std::string document = "<doc>";
  int count = 0;
  for (int run = 0; document.size() < (13u << 20); ++run) {
    const int length = run % 5 == 0 ? 3 : 50000;
    document += "<run>\n" + Items(count, length, run % 2 ? "\n" : "") + "</run>";
    count += length;
  }
  document += "</doc>";
  const TSpliced spliced = Splice(document);
  ASSERT_TRUE(spliced.loaded) << spliced.error;
  EXPECT_TRUE(spliced.values == Range(0, count));
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(spliced.guesses.kept, 4u);
  }
}

}  // namespace
