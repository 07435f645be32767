// The plain-document scanner against the parser and the writer it mirrors:
// what it reads as plain must be what the object model loads and the writer
// writes back, markup must end where the parser ends it, line ends must be
// the parser's, and the encodings it takes must read ASCII as ASCII. On a
// table and on mutants of it, so that a change to either side fails here.

#include "lib/verAziruzi/XpPlainScan.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/verAziruzi/XpDOMDocument.h"
#include "lib/verAziruzi/XpDOMNodeList.h"
#include "lib/verAziruzi/XpDOMObjModel.h"
#include "lib/verAziruzi/XpDOMWriter.h"
#include "lib/verAziruzi/XpParser.h"

namespace {

// Accepts every element.
struct TAnyElement {
  bool Enter(std::string_view, int) { return true; }
  bool Leave(std::string_view, int, std::string_view) { return true; }
};

// The content of <r> as the object model loads it and the writer writes it
// back; none when the document does not load.
std::optional<std::string> ModelContent(const std::string& content) {
  const std::string document = "<r>" + content + "</r>";
  TXpObjModel model;
  model.SetIgnoreCase(true);
  if (!model.LoadMemory(document.data(), static_cast<int>(document.size()))) return std::nullopt;
  WideString markup;
  for (const TXpNode* child : model.DocumentElement()->ChildNodes()->Nodes()) XpAppendNode(child, markup);
  return XpWideToUtf8(markup);
}

// The same content as the scanner reads it; none when it is not plain.
std::optional<std::string> ScannedContent(const std::string& content) {
  const std::string bytes = content + "</r>";
  TXpPlainReader reader(bytes.data(), bytes.data() + bytes.size());
  std::string markup;
  TAnyElement visit;
  if (!reader.Content("r", 0, 16, markup, visit) || !reader.AtEnd()) return std::nullopt;
  return markup;
}

const char* const kContents[] = {
    "",
    "text",
    "  two   words \t here \r\n",
    "<a/>",
    "<a></a>",
    "<a> </a>",
    "<a>x</a><b/>y",
    "x <a>in</a> y",
    "<p:a q:k=\"v\" k='w' e=\"\">t</p:a>",
    "<a k=\"it's\"/>",
    "<a><b><c>deep</c></b></a>",
    "<h:depth>12.5</h:depth><h:id>1</h:id>",
    // What the scanner leaves to the object model.
    "a &amp; b",
    "<!-- c -->",
    "<![CDATA[x]]>",
    "<?pi x?>",
    "a > b",
    "say \"hi\"",
    "<a k=\"1\" K=\"2\"/>",
    "<a xmlns=\"urn:x\"/>",
    "<xml:a/>",
    "<a xml:space=\"preserve\"> x </a>",
    "<xsl:text>  a  </xsl:text>",
    "<a k=\"t\tab\"/>",
    "Z\xc3\xbcrich",
    "<a>",
    "</b>",
};

TEST(XpPlainScan, PlainContentReadsAsTheModelLoadsAndTheWriterWrites) {
  int plain = 0;
  for (const char* content : kContents) {
    SCOPED_TRACE(content);
    const std::optional<std::string> scanned = ScannedContent(content);
    if (!scanned) continue;
    ++plain;
    EXPECT_EQ(scanned, ModelContent(content));
  }
  EXPECT_EQ(plain, 12);
}

TEST(XpPlainScan, MutantsThatReadAsPlainReadAsTheModelReadsThem) {
  const std::string original = "<p:a k=\"v\" m='w'> x  <b/>\t<c>y</c> </p:a>  tail <d></d>";
  const std::string pieces[] = {"<", ">", "/", "=", "\"", "'", "&", ":", " ", "\t", "\n", "\r", "x", "xml", "-",
                                "<e/>", "</c>", "<c>", "\x01", "\x80", "xsl:text", "K", "k"};
  std::mt19937 random(4107);
  int plain = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string mutant = original;
    for (int e = 0, edits = 1 + static_cast<int>(random() % 3); e < edits; ++e) {
      const std::size_t at = random() % (mutant.size() + 1);
      if (random() % 2 && at < mutant.size())
        mutant.erase(at, 1 + random() % 3);
      else
        mutant.insert(at, pieces[random() % std::size(pieces)]);
    }
    const std::optional<std::string> scanned = ScannedContent(mutant);
    if (!scanned) continue;
    ++plain;
    ASSERT_EQ(scanned, ModelContent(mutant)) << mutant;
  }
  EXPECT_GT(plain, 300);  // the mutants reach the scanner, or this proves nothing
}

// The element names as the parser reports them, start and end; what it got
// to when it fails.
std::vector<std::string> ParsedTags(const std::string& document, bool& parsed) {
  TXpParser parser;
  std::vector<std::string> tags;
  parser.OnStartElement = [&](TXpComponent*, const WideString& name) { tags.push_back("<" + XpWideToUtf8(name)); };
  parser.OnEndElement = [&](TXpComponent*, const WideString& name) { tags.push_back("</" + XpWideToUtf8(name)); };
  parsed = parser.ParseMemory(document.data(), static_cast<int>(document.size()));
  return tags;
}

// The same as the lexer divides the document, given it in windows of
// `window` bytes (more when a construct needs them); false when it refused.
bool LexedTags(const std::string& document, std::size_t window, std::vector<std::string>& tags) {
  TXpPlainLexer lexer;
  std::size_t pos = 0;
  while (pos < document.size()) {
    std::size_t size = window;
    TXpMarkup markup;
    for (;;) {
      const std::string_view bytes = std::string_view(document).substr(pos, size);
      markup = lexer.Next(bytes, 0, pos + bytes.size() == document.size());
      if (markup.Kind != TXpMarkup::kMore) break;
      size *= 2;
    }
    if (markup.Kind == TXpMarkup::kRefused) return false;
    if (markup.Kind == TXpMarkup::kStartTag || markup.Kind == TXpMarkup::kEmptyTag)
      tags.push_back("<" + std::string(markup.Name));
    if (markup.Kind == TXpMarkup::kEndTag || markup.Kind == TXpMarkup::kEmptyTag)
      tags.push_back("</" + std::string(markup.Name));
    pos += markup.End;
  }
  return true;
}

const char* const kDocuments[] = {
    "<?xml version=\"1.0\"?>\n<r><a k=\"x>y\" m='\"'>t</a><b/></r>",
    "<r><!-- <a> - </a> --><![CDATA[<b></b>]]><?pi <c> ?></r>",
    "<r><!-- - > ->--><c/><![CDATA[ ]] ]> ]]></r>",
    "<r>\n<x:a\n  k = 'v'\n/>text<b></b ></r>",
    "<r><?p?><!----><a></a></r>",
};

TEST(XpPlainScan, MarkupEndsWhereTheParserEndsIt) {
  for (const char* document : kDocuments) {
    SCOPED_TRACE(document);
    bool parsed = false;
    const std::vector<std::string> expected = ParsedTags(document, parsed);
    ASSERT_TRUE(parsed);
    for (const std::size_t window : {std::size_t{3}, std::size_t{8}, std::size_t{1000}}) {
      std::vector<std::string> tags;
      ASSERT_TRUE(LexedTags(document, window, tags)) << window;
      EXPECT_EQ(tags, expected) << window;
    }
  }
}

// The parser reads the declaration's values as quoted literals, past a "?>":
// in windows of any size, the lexer takes the declaration whole or refuses it.
TEST(XpPlainScan, TheDeclarationComesWholeOrIsRefused) {
  const std::string blanks(40, ' ');
  const std::string refused[] = {"<?xml version='1.0?>", "<?xml version=\"1.0\"" + blanks + "encoding=\"UTF-8?>",
                                 "<?xml version=\"1.0\"" + blanks + "encoding=\"UTF-16\"?>"};
  for (const std::string& declaration : refused) {
    const std::string document = declaration + "<r><a/></r>'\"?><r/>";
    for (const std::size_t window : {std::size_t{3}, std::size_t{8}, std::size_t{1000}}) {
      std::vector<std::string> tags;
      EXPECT_FALSE(LexedTags(document, window, tags)) << document << ", " << window;
    }
  }
  const std::string plain = "<?xml version=\"1.0\"" + blanks + "encoding=\"UTF-8\"?><r><a/></r>";
  bool parsed = false;
  const std::vector<std::string> expected = ParsedTags(plain, parsed);
  ASSERT_TRUE(parsed);
  for (const std::size_t window : {std::size_t{3}, std::size_t{8}, std::size_t{1000}}) {
    std::vector<std::string> tags;
    ASSERT_TRUE(LexedTags(plain, window, tags)) << window;
    EXPECT_EQ(tags, expected) << window;
  }
}

TEST(XpPlainScan, MutantsTheParserReadsLexAsItReadsThem) {
  const std::string original = kDocuments[1];
  const std::string pieces[] = {"<", ">", "-", "--", "]", "]]>", "?", "?>", "\"", "'", "!", "<!--", "-->", "/", "a"};
  std::mt19937 random(4120);
  int compared = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string mutant = original;
    const std::size_t at = random() % (mutant.size() + 1);
    mutant.insert(at, pieces[random() % std::size(pieces)]);
    bool parsed = false;
    const std::vector<std::string> expected = ParsedTags(mutant, parsed);
    std::vector<std::string> tags;
    if (!parsed || !LexedTags(mutant, 5, tags)) continue;
    ++compared;
    ASSERT_EQ(tags, expected) << mutant;
  }
  EXPECT_GT(compared, 300);
}

TEST(XpPlainScan, ControlBytesAndDocumentTypesEndTheLexing) {
  for (const std::string& document : {std::string("<r>a\x01</r>"), std::string("<r>") + '\0' + "</r>",
                                      std::string("<!DOCTYPE r><r/>"), std::string("<r><!-- \x02 --></r>")}) {
    std::vector<std::string> tags;
    EXPECT_FALSE(LexedTags(document, 100, tags)) << document;
    bool parsed = true;
    ParsedTags(document, parsed);
    if (document.find("DOCTYPE") == std::string::npos) {
      EXPECT_FALSE(parsed) << document;
    }
  }
}

// The parser's line and column of a fault after a text equal those after
// the text's line ends, counted by the scanner, and blanks for its last line,
// however the text comes in pieces.
TEST(XpPlainScan, LineEndsCountAsTheParserCountsThem) {
  const auto fault = [](const std::string& inside) {
    const std::string document = "<r>" + inside + "<1/></r>";
    TXpObjModel model;
    EXPECT_FALSE(model.LoadMemory(document.data(), static_cast<int>(document.size())));
    return model.Errors().empty() ? std::string() : XpWideToUtf8(model.Errors()[0]);
  };
  for (const std::string& text : {std::string("a\r\nb"), std::string("\r\r\n\n x"), std::string("\n\r"),
                                  std::string("no line end"), std::string("\r"), std::string("x\r\n\r\n"),
                                  std::string("\r\n\r\r\nyz")}) {
    const std::string expected = fault(text);
    for (std::size_t first = 0; first <= text.size(); ++first) {
      for (std::size_t second = first; second <= text.size(); ++second) {
        TXpLineEnds lineEnds;
        lineEnds.Add(std::string_view(text).substr(0, first));
        lineEnds.Add(std::string_view(text).substr(first, second - first));
        lineEnds.Add(std::string_view(text).substr(second));
        const std::string counted = std::string(lineEnds.Count(), '\n') + std::string(lineEnds.AfterLast(), ' ');
        EXPECT_EQ(fault(counted), expected) << text << " in pieces at " << first << " and " << second;
      }
    }
  }
}

TEST(XpPlainScan, EncodingsThatReadAsciiAsAscii) {
  std::size_t start = 99;
  EXPECT_TRUE(XpScansAsAscii("<r/>", start));
  EXPECT_EQ(start, 0u);
  EXPECT_TRUE(XpScansAsAscii("\xEF\xBB\xBF<r/>", start));
  EXPECT_EQ(start, 3u);
  EXPECT_FALSE(XpScansAsAscii("\xFF\xFE<\0r\0", start));
  EXPECT_FALSE(XpScansAsAscii("\xFE\xFF\0<\0r", start));
  for (const char* name : {"UTF-8", "utf-8", "US-ASCII", "ISO-8859-1", "windows-1252"}) {
    const std::string declaration = std::string("xml version=\"1.0\" encoding=\"") + name + "\"";
    EXPECT_TRUE(XpDeclarationScansAsAscii(declaration)) << name;
    const std::string document = "<?" + declaration + "?><r a=\"x\">plain</r>";
    TXpObjModel model;
    ASSERT_TRUE(model.LoadMemory(document.data(), static_cast<int>(document.size()))) << name;
    EXPECT_EQ(XpWideToUtf8(model.DocumentElement()->Text()), "plain") << name;
    EXPECT_TRUE(model.InCharSet() == ceUTF8 || model.InCharSet() == ceISO88591) << name;
  }
  EXPECT_TRUE(XpDeclarationScansAsAscii("xml version=\"1.0\""));
  EXPECT_TRUE(XpDeclarationScansAsAscii("xml  version = '1.0'\tstandalone='no' "));
  EXPECT_FALSE(XpDeclarationScansAsAscii("xml version=\"1.0\" encoding=\"UTF-16\""));
  EXPECT_FALSE(XpDeclarationScansAsAscii("xml version=\"1.0\" encoding=\"Shift_JIS\""));
  // The parser reads a quoted value past a "?>" the lexer ends the declaration at.
  for (const char* declaration : {"xml version='1.0", "xml version=\"1.0\" standalone='no", "xml version=\"1.0'",
                                  "xml version='1.0>\n<r a=\"", "xml version=\"1.0\"encoding=\"UTF-8\"",
                                  "xml version=1.0"}) {
    EXPECT_FALSE(XpDeclarationScansAsAscii(declaration)) << declaration;
    const std::string document = std::string("<?") + declaration + "?><r>'\"?></r>";
    TXpObjModel model;
    model.RaiseErrors = false;
    EXPECT_FALSE(model.LoadMemory(document.data(), static_cast<int>(document.size()))) << declaration;
  }
}

}  // namespace
