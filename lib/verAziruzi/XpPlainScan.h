#pragma once

// The plain-document scanner: the plain parts of a document read straight
// from its bytes, as the parser reads them and the DOM writer writes them
// back. Plain is ASCII markup of elements, attributes and text with nothing
// the parser expands, keeps apart or refuses (references, comments, CDATA,
// processing instructions, names of the xml namespaces, blanks it keeps) and
// nothing the writer escapes. A reader that takes only what this unit calls
// plain gets from the bytes what the object model would give, and leaves the
// rest to the object model.
//
// The rules the scanner shares with the parser and the writer live here once
// and serve all three: the blank rule of character data (XpNormalizeBlanks),
// the units the writer writes as they stand (XpIsPlainUnit), the elements
// whose blanks the object model keeps (XpKeepsBlanks). What the scanner
// follows of the parser beyond them (where comments, CDATA sections,
// processing instructions and tags end, which bytes it refuses, which
// encodings read ASCII as ASCII, the writer's empty-element form) is held to
// the parser and the writer by tests/lib/verAziruzi/XpPlainScanTest.cpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/verAziruzi/XpBase.h"

// ---------------------------------------------------------------------------
// Rules shared with the parser and the writer

// A unit the writer writes as it stands anywhere: printable ASCII but the
// markup characters, which each context treats by its own rules.
constexpr bool XpIsPlainUnit(char32_t unit) { return unit >= 32 && unit < 127 && unit != '&' && unit != '<' && unit != '"'; }

// Whether character data is as the parser's normalisation leaves it: no blank
// at either end, every inner run of blanks a single space.
template <class Char>
bool XpIsNormalized(std::basic_string_view<Char> text) {
  const std::size_t size = text.size();
  if (size == 0) return true;
  if (XpIsXmlWhitespace(text[0]) || XpIsXmlWhitespace(text[size - 1])) return false;
  for (std::size_t i = 1; i < size; ++i)
    if (XpIsXmlWhitespace(text[i]) && (text[i] != Char(' ') || XpIsXmlWhitespace(text[i - 1]))) return false;
  return true;
}

// Drops the blanks (as isBlank tells them) at both ends and turns each inner
// run into one space.
template <class Text, class IsBlank>
void XpCollapseBlankRuns(Text& text, IsBlank isBlank) {
  std::size_t out = 0;
  bool pendingSpace = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = text[i];
    if (isBlank(c)) {
      pendingSpace = out > 0;
      continue;
    }
    if (pendingSpace) text[out++] = ' ';
    pendingSpace = false;
    text[out++] = c;
  }
  text.resize(out);
}

// The parser's normalisation of character data (NormalizeData): blanks
// dropped at both ends, each inner run of blanks one space.
template <class Text>
void XpNormalizeBlanks(Text& text) {
  using Char = typename Text::value_type;
  if (XpIsNormalized(std::basic_string_view<Char>(text.data(), text.size()))) return;
  XpCollapseBlankRuns(text, [](Char c) { return XpIsXmlWhitespace(c); });
}

// The object model keeps the blanks of these elements as they stand.
template <class Char>
constexpr bool XpKeepsBlanks(std::basic_string_view<Char> element) {
  constexpr Char kXslText[] = {'x', 's', 'l', ':', 't', 'e', 'x', 't'};
  return element == std::basic_string_view<Char>(kXslText, std::size(kXslText));
}

// ---------------------------------------------------------------------------
// Where a document's markup can be scanned

// Whether the scanner reads the document's bytes as the parser decodes them,
// judged from its first bytes and its XML declaration: ASCII where they are
// ASCII, so no UTF-16 and no declared encoding that reads otherwise.
// `markupStart` is set past a byte-order mark.
bool XpScansAsAscii(std::string_view head, std::size_t& markupStart);
// The same for an XML declaration, the text between "<?" and the first "?>"
// of a processing instruction named xml; also whether the parser ends it
// there: its values plain, each in its own quotes.
bool XpDeclarationScansAsAscii(std::string_view declaration);

// The line ends of bytes as the parser counts them (LF, CR LF, a CR alone),
// and how many bytes follow the last one, over bytes given in any number of
// pieces: a CR LF split between two pieces is one line end.
class TXpLineEnds {
public:
  void Add(std::string_view bytes);
  std::uint64_t Count() const { return fCount; }
  // The bytes after the last line end (all of them without one).
  std::uint64_t AfterLast() const { return fAfterLast; }

private:
  std::uint64_t fCount = 0;
  std::uint64_t fAfterLast = 0;
  bool fEndsWithCR = false;
};

// ---------------------------------------------------------------------------
// The lexer: the document as the parser divides it

// One construct of a document, from the position asked for to `End`.
struct TXpMarkup {
  enum TKind : std::uint8_t {
    kText,         // character data, up to '<' or as far as the bytes go
    kStartTag,     // Name; KeepsBlanks when it carries xml:space
    kEmptyTag,     // the same, closed at once
    kEndTag,       // Name
    kComment,      // a comment or CDATA section, or part of one
    kInstruction,  // a processing instruction or part of one; Name its target when it starts here
    kMore,         // nothing complete before the bytes end: more are needed
    kRefused,      // markup the scanner does not follow: a document type, a refused byte, a name too long
  };
  TKind Kind = kRefused;
  std::size_t End = 0;
  std::string_view Name;
  bool KeepsBlanks = false;
};

// Divides a document into its constructs, as the parser ends them: a comment
// at the first "-->", a CDATA section at the first "]]>", a processing
// instruction at the first "?>", a tag at the first '>' outside a quoted
// value. Text, comments and processing instructions may come in parts, as far
// as the bytes given go; a tag and an instruction named xml come whole, the
// latter only where XpDeclarationScansAsAscii takes it. Bytes the parser
// refuses wherever they stand (controls but tab, LF and CR) end the scan.
class TXpPlainLexer {
public:
  static constexpr std::size_t kLongestName = 256;

  // The construct at `at` in `bytes`; `last` says that no byte follows them.
  TXpMarkup Next(std::string_view bytes, std::size_t at, bool last);
  // Whether the last construct goes on past where it came to.
  bool Inside() const { return fInside != kNothing; }

private:
  enum TInside : std::uint8_t { kNothing, kInComment, kInCData, kInInstruction };
  TXpMarkup Continue(std::string_view bytes, std::size_t at, bool last);
  TXpMarkup Tag(std::string_view bytes, std::size_t at, bool last) const;

  TInside fInside = kNothing;
};

// ---------------------------------------------------------------------------
// Plain markup, read and written back

// Reads plain markup from bytes in memory. Every method answers false for
// anything that is not plain; the reader is then of no further use.
class TXpPlainReader {
public:
  TXpPlainReader(const char* begin, const char* end) : p(begin), fEnd(end) {}

  const char* Position() const { return p; }
  bool AtEnd() const { return p == fEnd; }
  // Whether the last failure came from the end of the bytes, which more
  // bytes might have made good.
  bool RanOut() const { return fRanOut || p == fEnd; }
  char Peek() const { return p == fEnd ? '\0' : *p; }

  bool Skip(char c) {
    if (p == fEnd || *p != c) return false;
    ++p;
    return true;
  }
  bool Skip(std::string_view text);
  void SkipBlanks() {
    while (p != fEnd && IsBlank(*p)) ++p;
  }
  // A name of ASCII letters, digits, '.', '-' and '_', with one prefix where
  // `prefixed`, followed by what may end a name.
  bool Name(std::string_view& name, bool prefixed);
  // After "</": the name as the start tag wrote it, blanks, '>'.
  bool EndTag(std::string_view name);
  // The text up to the next '<', which stays unread; its units stand in
  // normalised text as they are.
  bool Text(std::string_view& raw);
  // One attribute after the blanks that part it from what stands before: a
  // value of units the writer writes as they stand.
  bool Attribute(std::string_view& name, std::string_view& value, bool prefixed);
  // Blanks, then the end of a start tag: whether it closes the element too.
  bool TagEnd(bool& empty);
  // Whether the start tag goes on: blanks and no '/' or '>'.
  bool MoreAttributes();

  // The content of an element, after its start tag up to just after its end
  // tag, appended to `markup` as the DOM writer writes it, text normalised as
  // the parser normalises it. `visit` sees each element inside:
  // visit.Enter(name, level) may refuse it, visit.Leave(name, level, content)
  // gets what was written inside it (level 0: a child of the element read).
  // Attributes may have prefixes but no repeats in any letter case, and no
  // name (of an element or attribute) is of the xml namespaces.
  template <class Visit>
  bool Content(std::string_view openName, int level, int levels, std::string& markup, Visit& visit);

  // Text normalised as the parser normalises it; scratch holds it when it
  // had to change.
  static std::string_view Normalized(std::string_view raw, std::string& scratch);

  static bool IsBlank(char c) { return XpIsXmlWhitespace(static_cast<unsigned char>(c)); }

private:
  bool Attributes(std::string& markup);

  const char* p;
  const char* const fEnd;
  bool fRanOut = false;
  std::string fTextScratch;
};

// The start and end of elements as the DOM writer writes a plain element: an
// element with nothing inside in the empty-element form.
struct TXpPlainMarkup {
  static void Open(std::string& out, std::string_view name) {
    out += '<';
    out += name;
  }
  static void Attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
  }
  // After the attributes; answers where the content starts.
  static std::size_t EndOpen(std::string& out) {
    out += '>';
    return out.size();
  }
  static void Close(std::string& out, std::string_view name, std::size_t content) {
    if (out.size() == content) {
      out.back() = '/';
      out += '>';
      return;
    }
    out += "</";
    out += name;
    out += '>';
  }
};

template <class Visit>
bool TXpPlainReader::Content(std::string_view openName, int level, int levels, std::string& markup, Visit& visit) {
  for (;;) {
    std::string_view raw;
    if (!Text(raw)) return false;
    markup += Normalized(raw, fTextScratch);
    ++p;  // the '<'
    if (Skip('/')) return EndTag(openName);
    std::string_view name;
    // Names in the xml namespaces, and elements whose blanks the model keeps,
    // are the parser's to judge.
    if (!Name(name, true) || level >= levels || XpSameAsciiCase(name.substr(0, 3), std::string_view("xml")) || XpKeepsBlanks(name) ||
        !visit.Enter(name, level))
      return false;
    TXpPlainMarkup::Open(markup, name);
    if (!Attributes(markup)) return false;
    bool empty = false;
    if (!TagEnd(empty)) return false;
    const std::size_t content = TXpPlainMarkup::EndOpen(markup);
    if (!empty && !Content(name, level + 1, levels, markup, visit)) return false;
    if (!visit.Leave(name, level, std::string_view(markup).substr(content))) return false;
    TXpPlainMarkup::Close(markup, name, content);
  }
}
