// The plain-document scanner: its byte classes, the lexer and the reader of
// plain markup.

#include "lib/verAziruzi/XpPlainScan.h"

#include <algorithm>
#include <cstring>

#include "lib/verAziruzi/XpChrFlt.h"

namespace {

// Bit flags for the byte class table; one byte may carry several of them.
enum : std::uint8_t {
  kBlank = 1,
  kNameStart = 2,
  kNameChar = 4,
  kPlainText = 8,    // stands in normalised text as it is written out
  kPlainValue = 16,  // stands in an attribute value as it is written out
  kRefused = 32,     // refused by the parser wherever it stands
};

// Built at compile time for all 256 byte values. Only ASCII letters and '_' start names, and
// digits, '.' and '-' may follow them, so no byte from 0x80 up is a name byte. Control bytes below
// 0x20 other than XML whitespace are refused, and whitespace is always plain text.
constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    std::uint8_t bits = 0;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (XpIsXmlWhitespace(static_cast<TXpUcs4Char>(c))) bits |= kBlank | kPlainText;
    if (letter || c == '_') bits |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') bits |= kNameChar;
    // The writer's plain text leaves out '>' too, which it escapes to keep
    // "]]>" out of a text.
    if (XpIsPlainUnit(static_cast<char32_t>(c)) && c != '>') bits |= kPlainText | kPlainValue;
    if (c < 0x20 && !XpIsXmlWhitespace(static_cast<TXpUcs4Char>(c))) bits |= kRefused;
    classes[static_cast<std::size_t>(c)] = bits;
  }
  return classes;
}
constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

// True when the byte has any of the given bits.
bool Is(char c, std::uint8_t bits) { return kClasses[static_cast<unsigned char>(c)] & bits; }

bool StartsWith(std::string_view bytes, std::size_t at, std::string_view text) {
  // The size check comes first, so compare never reads past the end; at must not exceed the size.
  return bytes.size() - at >= text.size() && bytes.compare(at, text.size(), text) == 0;
}

// Whether the bytes from `at` on, all of them, begin `text`: more may make it.
bool MayStart(std::string_view bytes, std::size_t at, std::string_view text) {
  // For example, with bytes "<!-" and text "<!--", 3 < 4 and the bytes match, so the result is
  // true. With "<![CDATA[" the third byte differs, so it is false.
  return bytes.size() - at < text.size() && text.compare(0, bytes.size() - at, bytes.substr(at)) == 0;
}

TXpMarkup Make(TXpMarkup::TKind kind, std::size_t end, std::string_view name = {}) {
  TXpMarkup markup;
  markup.Kind = kind;
  markup.End = end;
  markup.Name = name;
  return markup;
}

}  // namespace

// ---------------------------------------------------------------------------
// Encodings

bool XpScansAsAscii(std::string_view head, std::size_t& markupStart) {
  // The character filter decides, as for every parse, by the byte-order mark.
  TXpMemoryStream stream;
  stream.SetPointer(head.data(), static_cast<std::int64_t>(head.size()));
  TXpInCharFilter filter(&stream, static_cast<int>(std::max<std::size_t>(head.size(), 16)));
  filter.SetFreeStream(false);
  // Only UTF-8 and ISO-8859-1 input is scanned byte by byte; any other format the filter detects
  // gives false.
  if (filter.Format() != sfUTF8 && filter.Format() != sfISO88591) return false;
  // The offset of the first byte the filter has not consumed, so a byte-order mark the filter took
  // is skipped.
  markupStart = head.size() - static_cast<std::size_t>(filter.BytesLeft());
  return true;
}

// Takes the text between "<?" and "?>": "xml", then pairs of name = quoted value, each pair after
// blanks. Names are ASCII letters only, and values are name bytes and ':'. For example, xml
// version="1.0" encoding='UTF-8' passes, and xml version="1.0"encoding="UTF-8" fails because there
// is no blank before the second name.
bool XpDeclarationScansAsAscii(std::string_view declaration) {
  // The parser reads the declaration's values as quoted literals, which may
  // hold "?>": only values of plain units, each in its own quotes, end it
  // where the lexer ends it.
  if (declaration.substr(0, 3) != "xml") return false;
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto isValueUnit = [](char c) { return Is(c, kNameChar) || c == ':'; };
  std::size_t i = 3;
  const auto skipBlanks = [&] {
    const std::size_t before = i;
    while (i < declaration.size() && Is(declaration[i], kBlank)) ++i;
    return i > before;
  };
  for (;;) {
    const bool apart = skipBlanks();
    // Reaching the end after blanks succeeds, so trailing blanks are allowed and a bare "xml"
    // passes.
    if (i == declaration.size()) return true;
    const std::size_t nameStart = i;
    while (i < declaration.size() && isLetter(declaration[i])) ++i;
    const std::string_view name = declaration.substr(nameStart, i - nameStart);
    // Requiring a blank first also rejects "xmlfoo": no blank precedes "foo".
    if (!apart || name.empty()) return false;
    skipBlanks();
    if (i == declaration.size() || declaration[i] != '=') return false;
    ++i;
    skipBlanks();
    if (i == declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return false;
    const char quote = declaration[i++];
    const std::size_t valueStart = i;
    while (i < declaration.size() && isValueUnit(declaration[i])) ++i;
    // The value must end at its own quote; any other byte, such as a blank, stops it early and
    // fails.
    if (i == declaration.size() || declaration[i] != quote) return false;
    const std::string_view value = declaration.substr(valueStart, i - valueStart);
    ++i;
    // The parser decodes these byte by byte, ASCII as ASCII: UTF-8 unless the
    // declaration names ISO-8859-1.
    if (name == "encoding") {
      bool known = false;
      for (const std::string_view each : {"UTF-8", "US-ASCII", "ISO-8859-1", "windows-1252"})
        known = known || XpSameAsciiCase(value, each);
      if (!known) return false;
    }
  }
}

// Counts line ends over consecutive chunks: each LF, and each CR not followed by LF in the same
// chunk. fAfterLast is the number of bytes after the last line end. For example, "a\r" then "\nb":
// the first chunk counts 1 and sets fEndsWithCR. The second skips its LF, so the split CR LF
// counts once, and fAfterLast becomes 2 - 0 - 1 = 1.
void TXpLineEnds::Add(std::string_view bytes) {
  if (bytes.empty()) return;
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  // The LF of a CR LF whose CR ended the bytes before is part of its line end.
  const char* p = fEndsWithCR && *begin == '\n' ? begin + 1 : begin;
  // A skipped LF still ends a line, so bytes after it are counted from there.
  const char* last = p > begin ? begin : nullptr;
  const auto find = [end](const char* from, char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
  };
  for (const char* lf = p; (lf = find(lf, '\n')); ++lf) {
    ++fCount;
    last = lf;
  }
  for (const char* cr = p; (cr = find(cr, '\r')); ++cr) {
    // A CR LF inside one chunk is counted by the LF loop; a CR at the chunk's end counts here, and
    // the LF that may follow is skipped next time.
    if (cr + 1 == end || cr[1] != '\n') ++fCount;
    if (!last || cr > last) last = cr;
  }
  // A chunk with no line end adds its whole size to the bytes after the last one.
  fAfterLast = last ? static_cast<std::uint64_t>(end - last - 1) : fAfterLast + bytes.size();
  fEndsWithCR = end[-1] == '\r';
}

// ---------------------------------------------------------------------------
// The lexer

TXpMarkup TXpPlainLexer::Next(std::string_view bytes, std::size_t at, bool last) {
  // A comment, CDATA section or instruction left open by an earlier call is continued before
  // anything else.
  if (fInside != kNothing) return Continue(bytes, at, last);
  if (at >= bytes.size()) return Make(TXpMarkup::kMore, at);
  // Text runs to the next '<' or the end of the bytes; a refused byte ends the scan at that byte.
  if (bytes[at] != '<') {
    std::size_t i = at;
    while (i < bytes.size() && bytes[i] != '<') {
      if (Is(bytes[i], kRefused)) return Make(TXpMarkup::kRefused, i);
      ++i;
    }
    return Make(TXpMarkup::kText, i);
  }
  for (const std::string_view opening : {"<!--", "<![CDATA["}) {
    if (StartsWith(bytes, at, opening)) {
      fInside = opening.size() == 4 ? kInComment : kInCData;
      // If the body needs more bytes, fInside is reset and End is put back at the '<', so the
      // caller offers the construct again from its start.
      TXpMarkup part = Continue(bytes, at + opening.size(), last);
      if (part.Kind == TXpMarkup::kMore) {
        fInside = kNothing;
        part.End = at;
      }
      return part;
    }
    // A possible opening cut off at the end of the bytes waits for more, unless these are the last
    // bytes.
    if (!last && MayStart(bytes, at, opening)) return Make(TXpMarkup::kMore, at);
  }
  if (StartsWith(bytes, at, "<?")) {
    std::size_t i = at + 2;
    // The target ends at a blank or '?'; it is refused once it reaches kLongestName bytes.
    while (i < bytes.size() && !Is(bytes[i], kBlank) && bytes[i] != '?' && i - at < kLongestName) {
      if (Is(bytes[i], kRefused)) return Make(TXpMarkup::kRefused, i);
      ++i;
    }
    if (i - at >= kLongestName) return Make(TXpMarkup::kRefused, i);
    if (i == bytes.size()) return Make(last ? TXpMarkup::kRefused : TXpMarkup::kMore, at);
    const std::string_view target = bytes.substr(at + 2, i - at - 2);
    fInside = kInInstruction;
    TXpMarkup part = Continue(bytes, i, last);
    // The parser reads the XML declaration's values as quoted literals, past
    // a "?>": the declaration comes whole, and only where it ends there.
    if (target == "xml" && part.Kind == TXpMarkup::kInstruction) {
      // A declaration split across calls is reported as kMore so that it is handed over whole.
      // part.End - at - 4 leaves out "<?" and "?>".
      if (fInside != kNothing)
        part.Kind = TXpMarkup::kMore;
      else if (!XpDeclarationScansAsAscii(bytes.substr(at + 2, part.End - at - 4)))
        return Make(TXpMarkup::kRefused, at);
    }
    if (part.Kind == TXpMarkup::kMore) {
      fInside = kNothing;
      part.End = at;
      return part;
    }
    part.Name = target;
    return part;
  }
  // A lone '<' at the end waits for more, or is refused if these are the last bytes.
  if (bytes.size() - at < 2) return Make(last ? TXpMarkup::kRefused : TXpMarkup::kMore, at);
  // Any other "<!" is a document type, whose declarations change what the
  // markup means.
  if (bytes[at + 1] == '!') return Make(TXpMarkup::kRefused, at);
  return Tag(bytes, at, last);
}

TXpMarkup TXpPlainLexer::Continue(std::string_view bytes, std::size_t at, bool last) {
  // Comments and CDATA sections both report kComment; instructions report kInstruction.
  const std::string_view closing = fInside == kInComment ? "-->" : fInside == kInCData ? "]]>" : "?>";
  const TXpMarkup::TKind kind = fInside == kInInstruction ? TXpMarkup::kInstruction : TXpMarkup::kComment;
  for (std::size_t i = at; i < bytes.size(); ++i) {
    if (Is(bytes[i], kRefused)) return Make(TXpMarkup::kRefused, i);
    if (bytes[i] == closing[0] && StartsWith(bytes, i, closing)) {
      fInside = kNothing;
      return Make(kind, i + closing.size());
    }
  }
  if (last) return Make(TXpMarkup::kRefused, bytes.size());
  // Up to the bytes that may begin the closing text.
  const std::size_t keep = closing.size() - 1;
  // When the closing text has not been found, the piece ends before the last closing.size() - 1
  // bytes, which may begin it, and fInside stays set. For example, a comment body from 4 to 14
  // with "-->" returns End 12. With fewer than keep + 1 bytes past at, it asks for more.
  if (bytes.size() < at + keep + 1) return Make(TXpMarkup::kMore, at);
  return Make(kind, bytes.size() - keep);
}

TXpMarkup TXpPlainLexer::Tag(std::string_view bytes, std::size_t at, bool last) const {
  // The name runs to a blank, '>' or '/'. Outside quotes, '>' ends the tag; inside them it does
  // not. A '<' anywhere is refused. "xml:space" outside quotes marks the tag as keeping blanks.
  const bool endTag = bytes[at + 1] == '/';
  const std::size_t nameStart = at + (endTag ? 2 : 1);
  std::size_t q = nameStart;
  while (q < bytes.size() && !Is(bytes[q], kBlank) && bytes[q] != '>' && bytes[q] != '/') {
    if (Is(bytes[q], kRefused) || bytes[q] == '<' || q - nameStart >= kLongestName) return Make(TXpMarkup::kRefused, q);
    ++q;
  }
  const std::string_view name = bytes.substr(nameStart, q - nameStart);
  char quote = 0;
  bool keepsBlanks = false;
  for (; q < bytes.size(); ++q) {
    const char c = bytes[q];
    if (Is(c, kRefused) || c == '<') return Make(TXpMarkup::kRefused, q);
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    } else if (c == 'x' && StartsWith(bytes, q, "xml:space")) {
      keepsBlanks = true;
    }
  }
  // With no '>' yet, the whole tag is asked for again from its '<'.
  if (q == bytes.size()) return Make(last ? TXpMarkup::kRefused : TXpMarkup::kMore, at);
  if (name.empty()) return Make(TXpMarkup::kRefused, at);
  // For example, "<br/>": the name "br" stops at '/', q is 4 at the '>', and bytes[3] is '/', so
  // it is an empty tag with End 5.
  TXpMarkup markup = Make(endTag ? TXpMarkup::kEndTag : bytes[q - 1] == '/' ? TXpMarkup::kEmptyTag : TXpMarkup::kStartTag,
                          q + 1, name);
  markup.KeepsBlanks = keepsBlanks;
  return markup;
}

// ---------------------------------------------------------------------------
// The reader

bool TXpPlainReader::Skip(std::string_view text) {
  // fRanOut tells "more input needed" apart from a plain mismatch.
  if (static_cast<std::size_t>(fEnd - p) < text.size()) {
    fRanOut = true;
    return false;
  }
  if (std::memcmp(p, text.data(), text.size()) != 0) return false;
  p += text.size();
  return true;
}

// Reads part or prefix:part; each part starts with a name-start byte. The name must be followed by
// a blank, '>', '/' or '='; for example, "a:b=" gives "a:b". Reaching the end fails without
// setting fRanOut, and on failure p is left where the scan stopped.
bool TXpPlainReader::Name(std::string_view& name, bool prefixed) {
  const char* start = p;
  const auto part = [this] {
    if (p == fEnd || !Is(*p, kNameStart)) return false;
    while (++p != fEnd && Is(*p, kNameChar)) {
    }
    return true;
  };
  if (!part()) return false;
  if (prefixed && p != fEnd && *p == ':') {
    ++p;
    if (!part()) return false;
  }
  if (p == fEnd || !(Is(*p, kBlank) || *p == '>' || *p == '/' || *p == '=')) return false;
  name = std::string_view(start, static_cast<std::size_t>(p - start));
  return true;
}

bool TXpPlainReader::EndTag(std::string_view name) {
  // At least one byte must follow the name before the check is made.
  if (static_cast<std::size_t>(fEnd - p) <= name.size()) {
    fRanOut = true;
    return false;
  }
  if (std::memcmp(p, name.data(), name.size()) != 0) return false;
  p += name.size();
  SkipBlanks();
  return Skip('>');
}

// Takes the text up to the next '<'. With no '<' it sets fRanOut. Any byte that is not plain text
// fails and leaves p unchanged.
bool TXpPlainReader::Text(std::string_view& raw) {
  const void* lt = std::memchr(p, '<', static_cast<std::size_t>(fEnd - p));
  if (!lt) {
    fRanOut = true;
    return false;
  }
  const char* const stop = static_cast<const char*>(lt);
  for (const char* c = p; c != stop; ++c)
    if (!Is(*c, kPlainText)) return false;
  raw = std::string_view(p, static_cast<std::size_t>(stop - p));
  p = stop;
  return true;
}

// The value may hold only plain value bytes; a missing closing quote fails without setting
// fRanOut.
bool TXpPlainReader::Attribute(std::string_view& name, std::string_view& value, bool prefixed) {
  if (!Name(name, prefixed)) return false;
  SkipBlanks();
  if (!Skip('=')) return false;
  SkipBlanks();
  if (p == fEnd || (*p != '"' && *p != '\'')) return false;
  const char quote = *p++;
  const char* start = p;
  while (p != fEnd && *p != quote)
    if (!Is(*p++, kPlainValue)) return false;
  if (p == fEnd) return false;
  value = std::string_view(start, static_cast<std::size_t>(p - start));
  ++p;
  return true;
}

bool TXpPlainReader::TagEnd(bool& empty) {
  SkipBlanks();
  empty = Skip('/');
  return Skip('>');
}

// True only if blanks were skipped and the next byte starts neither "/>" nor ">", so attributes
// must be separated by blanks.
bool TXpPlainReader::MoreAttributes() {
  const char* before = p;
  SkipBlanks();
  return p != fEnd && *p != '/' && *p != '>' && p != before;
}

// At most 8 attributes: a ninth fails, as does a name starting "xml" in any letter case, or a name
// that repeats an earlier one up to ASCII case. Each accepted pair is appended to markup.
bool TXpPlainReader::Attributes(std::string& markup) {
  std::string_view names[8];
  std::size_t count = 0;
  while (MoreAttributes()) {
    std::string_view name, value;
    if (!Attribute(name, value, true) || count == std::size(names)) return false;
    if (XpSameAsciiCase(name.substr(0, 3), std::string_view("xml"))) return false;
    // The object model may take names alike but for their letter case as one.
    for (std::size_t i = 0; i < count; ++i)
      if (XpSameAsciiCase(names[i], name)) return false;
    names[count++] = name;
    TXpPlainMarkup::Attribute(markup, name, value);
  }
  return true;
}

std::string_view TXpPlainReader::Normalized(std::string_view raw, std::string& scratch) {
  // Already normalised text is returned as it is. Otherwise a normalised copy in scratch is
  // returned, and it is valid only while scratch is unchanged.
  if (XpIsNormalized(raw)) return raw;
  scratch.assign(raw);
  XpNormalizeBlanks(scratch);
  return scratch;
}
