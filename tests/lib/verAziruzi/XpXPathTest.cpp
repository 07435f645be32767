#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DomFixture.h"
#include "lib/verAziruzi/XpDOMObjModel.h"
#include "lib/verAziruzi/XpDOMDtd.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XmlOracle.h"

namespace {

// ---------------------------------------------------------------------------
// Tokens

// "id:text" per token, blank-separated ("id" alone for tokens without text).
std::string TokenText(const WideString& expr) {
  TXpXPathParser parser;
  std::unique_ptr<TXpNodeList> tokens = parser.Tokenize(expr);
  std::string text;
  for (const TXpNode* node : tokens->Nodes()) {
    const auto* token = static_cast<const TXpXqlToken*>(node);
    EXPECT_EQ(token->NodeType(), XPATH_TOKEN_NODE);
    EXPECT_EQ(token->RefCount(), 1);
    if (!text.empty()) text += ' ';
    text += std::to_string(token->TokenId());
    if (!token->NodeName().empty()) text += ":" + U8(token->NodeName());
  }
  return text;
}

TEST(XPathTokens, ExamplesOfTheRules) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"extensions/h:depth", "3:extensions 25 3:h:depth"},
      {u".//Placemark", "27 26 3:Placemark"},
      {u"../name", "28 25 3:name"},
      {u"child::para[position()=1]", "173:child:: 3:para 29 191:position 22 23 44 1:1 30"},
      {u"a $ieq$ 'x'", "3:a 52 2:x"},
      {u"count(a)", "80:count 22 3:a 23"},
      {u"count (a)", "224:count 22 3:a 23"},
      {u"a and b", "3:a 41:and 3:b"},
      {u"a and", "3:a 3:and"},
      {u"AND", "3:AND"},
      {u"5-3", "1:5-3"},
      {u"5 - 3", "1:5 6 1:3"},
      {u".5", "27 1:5"},
      {u"-5", "6 1:5"},
      {u"12.50", "1:12.50"},
      {u"'it''s'", "2:it 2:s"},
      {u"~a'b~", "2:a'b"},
      {u"\"q\"", "2:q"},
      {u"!=", "45"},
      {u"!", "25"},
      {u"<>", "45"},
      {u"<= >= < >", "47 49 46 48"},
      {u"$x$", ""},
      {u"$x", "219:x"},
      {u"$eq$ $union$ $ige$ $to$ $not$", "44 50 57 40 43"},
      {u"child::", "3:child::"},
      {u"h:depth", "3:h:depth"},
      {u"@* | a//b", "4 20:* 50 3:a 26 3:b"},
      {u"{a} # % & ; ? \\ ^ `", "31 3:a 32"},
      {u"a quo b div c mod d or e", "3:a 203:quo 3:b 8:div 3:c 10:mod 3:d 42:or 3:e"},
      {u"text() comment() pi() processing-instruction() node()",
       "100:text 22 23 101:comment 22 23 102:pi 22 23 102:processing-instruction 22 23 105:node 22 23"},
      {u"not(a) $not$ a", "43:not 22 3:a 23 43 3:a"},
      {u"\u4e2dab", "3:ab"},
      {u"'\u00b0\u00a0'", "2:\u00b0\u00a0"},
      {u"", ""},
  };
  for (const auto& [expr, expected] : cases) EXPECT_EQ(TokenText(expr), expected) << U8(expr);
}

TEST(XPathTokens, RejectsWhatCannotBeRead) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"foo::bar", "Unknown axis specifier: 'foo::'"},
      {u"h:*", "Unknown axis specifier: 'h:'"},
      {u"ns:x:: y", "Unknown axis specifier: 'ns:x::'"},
      {u"a\u00b0", "Invalid character in expression: \u00b0"},
      {u"\u00a0a", "Invalid character in expression: \u00a0"},
      {u"a \u00d7 b", "Invalid character in expression: \u00d7"},
      {u"'open", "Unterminated string literal"},
      {u"a = ~x", "Unterminated string literal"},
  };
  for (const auto& [expr, message] : cases) {
    try {
      TokenText(expr);
      ADD_FAILURE() << U8(expr) << " was accepted";
    } catch (const TXpXPathException& error) {
      EXPECT_EQ(U8(error.Message()), message) << U8(expr);
    }
  }
}

TEST(XPathTokens, CharacterTestsAndTables) {
  EXPECT_FALSE(XpEndsWithAxisMark(u":", 1));
  EXPECT_FALSE(XpEndsWithAxisMark(u"", 0));
  EXPECT_TRUE(XpEndsWithAxisMark(u"a::", 3));
  EXPECT_FALSE(XpEndsWithAxisMark(u"a::", 5));
  EXPECT_TRUE(XpIsNumberChar(u'-'));
  EXPECT_FALSE(XpIsNumberChar(u'e'));
  XpDOMInitialize();
  XpDOMInitialize();  // a second initialisation changes nothing
  ASSERT_NE(XpFunctionNames(), nullptr);
  EXPECT_EQ(XpFunctionNames()->Count(), 36);
  EXPECT_EQ(XpAxisNames()->Count(), 13);
  EXPECT_TRUE(XpFunctionNames()->Exists(u"unparsed-entity-uri"));
  EXPECT_FALSE(XpFunctionNames()->Exists(u"Count"));
}

TEST(XPathTokens, ScansAreKeptUntilTheCacheIsCleared) {
  TXpXPathParser parser;
  const std::shared_ptr<const TXpTokens> first = parser.Tokens(u"a/b");
  EXPECT_EQ(parser.Tokens(u"a/b"), first);
  parser.ClearCache();
  const std::shared_ptr<const TXpTokens> again = parser.Tokens(u"a/b");
  EXPECT_NE(again, first);
  ASSERT_EQ(again->size(), 3u);
  EXPECT_EQ(U8((*again)[2].text), "b");
}

TEST(XPathTokens, CloneKeepsIdAndName) {
  TXpRef<TXpXqlToken> token = TXpXqlToken::CreateTokenValue(3, u"ele");
  EXPECT_FALSE(token->OutputEscaping());
  TXpRef<TXpNode> copy = token->CloneNode(true);
  ASSERT_TRUE(copy);
  EXPECT_EQ(static_cast<TXpXqlToken*>(copy.get())->TokenId(), 3);
  EXPECT_EQ(U8(copy->NodeName()), "ele");
}

// ---------------------------------------------------------------------------
// The fixture: a small GPX with two segments, h: extensions, attributes,
// comments, a CDATA section and a processing instruction.

const char kGpx[] =
    "<?xml version=\"1.0\"?>"
    "<!DOCTYPE gpx [<!NOTATION png SYSTEM \"viewer\">"
    "<!ENTITY pic SYSTEM \"pics/p.png\" NDATA png><!ENTITY txt \"text\">]>"
    "<gpx version=\"1.1\" xmlns:h=\"urn:h\" xmlns:gpxx=\"urn:x\">"
    "<!--tracks-->"
    "<trk><name>Lake</name>"
    "<trkseg>"
    "<trkpt lat=\"47.1\" lon=\"8.1\" id=\"p1\"><ele>400</ele><time>t1</time>"
    "<extensions><h:depth>120</h:depth></extensions></trkpt>"
    "<trkpt lat=\"47.2\" lon=\"8.2\" id=\"p2\"><ele>401.5</ele><extensions><h:depth>130</h:depth></extensions></trkpt>"
    "</trkseg>"
    "<trkseg>"
    "<trkpt lat=\"47.3\" lon=\"8.3\" id=\"p3\" xml:lang=\"EN-gb\"><ele>abc</ele><name>x</name><name>y</name>"
    "<desc><![CDATA[raw <b>]]></desc></trkpt>"
    "<trkpt lat=\"47.4\" lon=\"8.4\"><ele>3.5</ele><?note hi?>tail</trkpt>"
    "</trkseg>"
    "</trk>"
    "</gpx>";

class XPathTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string text = kGpx;
    ASSERT_TRUE(model.LoadMemory(text.data(), static_cast<int>(text.size()))) << U8(model.GetErrorMsg(0));
  }

  TXpNode* Point(int index) { return FindAll(u"trkpt")[index]; }

  std::vector<TXpNode*> FindAll(const WideString& name) {
    std::unique_ptr<TXpNodeList> list = doc->GetElementsByTagName(name);
    return {list->Nodes().begin(), list->Nodes().end()};
  }

  // Each selected node: an element or a processing instruction by name, an
  // attribute as @name, text and CDATA as their value, others by type.
  static std::string Names(const TXpNodeList& list) {
    std::string text;
    for (const TXpNode* node : list.Nodes()) {
      if (!text.empty()) text += ',';
      switch (node->NodeType()) {
        case ATTRIBUTE_NODE: text += "@" + U8(node->NodeName()); break;
        case TEXT_NODE: text += "'" + U8(node->NodeValue()) + "'"; break;
        case CDATA_SECTION_NODE: text += "[" + U8(node->NodeValue()) + "]"; break;
        case COMMENT_NODE: text += "#comment"; break;
        case DOCUMENT_NODE: text += "#document"; break;
        default: text += U8(node->NodeName()); break;
      }
    }
    return text;
  }

  std::string Select(TXpNode* from, const WideString& expr) {
    std::unique_ptr<TXpValue> value = from->Select(expr, nullptr);
    return Names(*value->AsNodeSet());
  }

  TXpObjModel model;
  TXpRef<TXpDocument> doc = TXpRef<TXpDocument>::Share(model.Document());
};

// ---------------------------------------------------------------------------
// Paths

struct PathCase {
  const char16_t* expr;
  int from;  // -1 the document, otherwise the index of a trkpt
  const char* names;
  bool ignoreCase = false;
};

TEST_F(XPathTest, PathsSelectByTheirAxisRules) {
  const PathCase cases[] = {
      {u"/gpx", -1, "gpx"},
      {u"gpx", -1, "gpx"},
      {u"/GPX", -1, "", true},
      {u"//GPX", -1, "gpx", true},
      {u"GPX", -1, "", true},
      {u"/", -1, "#document"},
      {u"ele", 0, "ele"},
      {u"ELE", 0, ""},
      {u"ELE", 0, "ele", true},
      {u"extensions/h:depth", 0, "h:depth"},
      {u"extensions/H:DEPTH", 0, "h:depth", true},
      {u"extensions/depth", 0, ""},
      {u".//h:depth", 0, ""},
      {u".//depth", 0, "h:depth"},
      {u".//DEPTH", 0, "h:depth", true},
      {u".", 0, "trkpt"},
      {u"..", 0, "trkseg"},
      {u"../trkpt", 0, "trkpt,trkpt"},
      {u"../../name", 0, "name"},
      {u"../x", -1, ""},
      {u"//trkpt[2]", -1, "trkpt,trkpt"},
      {u"//trkpt[position()=2]", -1, "trkpt"},
      {u"//trkpt[position()=2]/@id", -1, "@id"},
      {u"ancestor::*[1]", 0, "trkseg"},
      {u"ancestor::*[last()]", 0, "gpx"},
      {u"ancestor::*", 0, "gpx,trk,trkseg"},
      {u"ancestor-or-self::*[1]", 0, "trkpt"},
      {u"ancestor::*[position() = 2]", 0, "trk"},
      {u"ancestor::*[1]/trkpt[1]", 0, "trkpt"},
      {u"ele/following-sibling::text()", 3, "'tail'"},
      {u"ele/following-sibling::processing-instruction()", 3, "note"},
      {u"following::comment()", 0, ""},
      {u"preceding::comment()", 0, "#comment"},
      {u"preceding-sibling::node()", 1, "trkpt"},
      {u"ancestor::trk/name[1]", 0, "name"},
      {u"preceding-sibling::*[1]", 1, "trkpt"},
      {u"preceding-sibling::*", 1, "trkpt"},
      {u"following-sibling::*", 0, "trkpt"},
      {u"following-sibling::node()", 3, ""},
      {u"ele/following-sibling::*", 3, "note,'tail'"},
      {u"following::*", 2, "trkpt,ele,'3.5',note,'tail'"},
      {u"preceding::ele", 1, "ele"},
      {u"@*", 0, "@lat,@lon,@id"},
      {u"@lat", 0, "@lat"},
      {u"@(lon)", 0, "@lon"},
      {u"attribute::id", 0, "@id"},
      {u"//@id", -1, "@id,@id,@id"},
      {u"a/b/c", 0, ""},
      {u"ele/.", 0, "ele"},
      {u"*/..", 0, "trkpt,trkpt,trkpt"},
      {u"text()", 3, "'tail'"},
      {u"desc/text()", 2, ""},
      {u"desc/node()", 2, "[raw <b>]"},
      {u".//text()", 3, "'3.5','tail'"},
      {u"//text()", 3, "'Lake','400','t1','120','401.5','130','abc','x','y','3.5','tail'"},
      {u"comment()", -1, ""},
      {u"/gpx/comment()", -1, "#comment"},
      {u"processing-instruction('note')", 3, "note"},
      {u"pi()", 3, "note"},
      {u"self::trkpt", 0, "trkpt"},
      {u"self::ele", 0, ""},
      {u"self::node()", 0, "trkpt"},
      {u"parent::trkseg", 0, "trkseg"},
      {u"child::ele | child::time", 0, "ele,time"},
      {u"time | ele", 0, "time,ele"},
      {u"(time | ele)[2]", 0, "ele"},
      {u"*[ele][1]", -1, ""},
      {u"//trkpt[ele][1]", -1, "trkpt,trkpt"},
      {u"//trkpt[name][1]", -1, "trkpt"},
      {u"//trkpt[1][name]", -1, "trkpt"},
      {u"gpx/trk/trkseg/trkpt[1][ele = 400]", -1, "trkpt"},
      {u"gpx/trk/trkseg/trkpt[ele = 400][2]", -1, ""},
      {u"id('p2 p3')", -1, "trkpt,trkpt"},
      {u"id(//trkpt[1]/@id)", -1, "trkpt,trkpt"},
      {u"//trkpt[@lat > 47.25]/ele", -1, "ele,ele"},
      {u"//trkpt[ele = 'abc' or ele = '3.5']/@lat", -1, "@lat,@lat"},
      {u"//trkseg/trkpt[last()]", -1, "trkpt,trkpt"},
      // On a '//' step last() counts as [n] does there: among namesakes under
      // each parent, also when IgnoreCase makes names alike.
      {u"//trkpt[last()]", -1, "trkpt,trkpt"},
      {u"//trkpt[last()]/@id", -1, "@id"},
      {u"//trkpt[last() - 1]/ele/text()", -1, "'400','abc'"},
      {u"//TRKPT[last()]/ele/text()", -1, "'401.5','3.5'", true},
      {u"//name[last()]/text()", -1, "'Lake','y'"},
      // A literal position ends the walk at its node; later predicates and
      // positions past the end still count.
      {u"following::text()[2]", 2, "'tail'"},
      {u"following::text()[3]", 2, ""},
      {u"following::*[1.0]", 2, ""},
      {u"following::*[0]", 2, ""},
      {u"preceding::ele[2]/text()", 3, "'401.5'"},
      {u"preceding-sibling::trkpt[1][@id = 'p1']", 1, "trkpt"},
      {u"preceding-sibling::trkpt[1][@id = 'p2']", 1, ""},
      {u"ele/following-sibling::node()[2]", 3, "'tail'"},
      {u"*[2]", 0, "time"},
      {u"child::*[3]/*", 0, "h:depth"},
      // child:: is an axis like the others.
      {u"child::ele", 0, "ele"},
      {u"child::extensions/child::h:depth", 0, "h:depth"},
      {u"gpx/trk/trkseg/trkpt[child::ele = 400]/@id", -1, "@id"},
      {u"gpx/trk/trkseg/trkpt[child::ele > 400 or child::name]/ele/text()", -1, "'401.5','abc'"},
      // position() and last() read the predicate's list in every operand.
      {u"gpx/trk/trkseg/trkpt[@id and position() = 2]/@id", -1, "@id"},
      {u"gpx/trk/trkseg/trkpt[ele and position() = last()]/ele/text()", -1, "'401.5','3.5'"},
      {u"namespace::*", -1, "gpx,trk,name,trkseg,trkpt,ele,time,extensions,h:depth,trkpt,ele,extensions,h:depth,"
                            "trkseg,trkpt,ele,name,name,desc,trkpt,ele"},
  };
  for (const PathCase& c : cases) {
    doc->SetIgnoreCase(c.ignoreCase);
    TXpNode* from = c.from < 0 ? static_cast<TXpNode*>(doc) : Point(c.from);
    EXPECT_EQ(Select(from, c.expr), c.names) << U8(c.expr) << (c.ignoreCase ? " (IgnoreCase)" : "");
  }
}

TEST_F(XPathTest, SelectNodesShortCutsAndSingleNode) {
  std::unique_ptr<TXpNodeList> points = FindAll(u"trkseg")[0]->SelectNodes(u"trkpt");
  EXPECT_EQ(points->Length(), 2);
  EXPECT_EQ(points->Item(0)->RefCount(), 2);  // the tree's and the list's
  doc->SetIgnoreCase(true);
  EXPECT_EQ(Names(*doc->SelectNodes(u"GPX")), "gpx");  // the short cut compares by NameMatches
  EXPECT_EQ(Names(*Point(0)->SelectNodes(u"/")), "#document");
  EXPECT_EQ(Point(0)->SelectSingleNode(u"@lon")->NodeValue(), u"8.1");
  EXPECT_EQ(Point(0)->SelectSingleNode(u"nothing"), nullptr);
  EXPECT_EQ(Point(0)->SelectNodes(u"")->Length(), 0);
  // A rejected expression gives an empty list, and Select raises.
  EXPECT_EQ(Point(0)->SelectNodes(u"ele \u00d7")->Length(), 0);
  EXPECT_EQ(Names(*Point(0)->SelectNodes(u"ele[")), "ele");
  EXPECT_THROW(Point(0)->Select(u"ele[", nullptr), TXpDOMException);
  EXPECT_THROW(Point(0)->Select(u"a\u00d7", nullptr), TXpXPathException);
  EXPECT_EQ(Point(0)->Select(u"", nullptr)->ValueType(), xpetNodeSet);
}

// ---------------------------------------------------------------------------
// Expressions

struct ExprCase {
  const char16_t* expr;
  const char* string;  // SelectString
  TXpExpressionType kind;  // Select's value kind
};

TEST_F(XPathTest, ExpressionsAnswerTheirTexts) {
  const ExprCase cases[] = {
      {u"1 = 1.0", "false", xpetBoolean},
      {u"0.5 + 0.5 = 1", "true", xpetBoolean},
      {u"'abc' = 'ABC'", "false", xpetBoolean},
      {u"true() = 'true'", "true", xpetBoolean},
      {u"boolean(0.5)", "false", xpetBoolean},
      {u"7 quo 2", "3", xpetNumber},
      {u"-7 quo 2", "-3", xpetNumber},
      {u"7 mod -2", "1", xpetNumber},
      {u"-7 mod 2", "-1", xpetNumber},
      {u"7 quo 0", "", xpetNumber},
      {u"-2147483648 quo -1", "2147483648", xpetNumber},
      {u"1 div 0", "NaN", xpetString},
      {u"6 div 3", "2", xpetNumber},
      {u"true() div 2", "NaN", xpetString},
      {u"'' div 2", "NaN", xpetString},
      {u"'-' div 2", "NaN", xpetString},
      {u"'.5' div 2", "0.25", xpetNumber},
      {u"'1.2.3' + 1", "1", xpetNumber},
      {u"'-.5' + 1", "0.5", xpetNumber},
      {u"'1e3' + 1", "1", xpetNumber},
      {u"'0.' + 1", "1", xpetNumber},
      {u"5-3", "5-3", xpetNumber},
      {u"5 - 3", "2", xpetNumber},
      {u"1 - 2 - 3", "-4", xpetNumber},
      {u"2 * 3 + 1", "7", xpetNumber},
      {u"- 0", "0", xpetNumber},
      // '-' UnaryExpr: each sign negates again.
      {u"--1", "1", xpetNumber},
      {u"1 - -1", "2", xpetNumber},
      {u"- - -2", "-2", xpetNumber},
      {u"-(-(ele))", "400", xpetNumber},
      // Whole numbers beyond 32 bits.
      {u"floor(3000000000.5)", "3000000000", xpetNumber},
      {u"ceiling(-3000000000.5)", "-3000000000", xpetNumber},
      {u"floor(-0.5)", "-1", xpetNumber},
      {u"1 +", "1", xpetNumber},
      {u"'abc' < 1", "true", xpetBoolean},
      {u"ele = 400", "true", xpetBoolean},
      {u"ele != 400", "false", xpetBoolean},
      {u"nothing = ''", "true", xpetBoolean},
      {u"nothing = nada", "false", xpetBoolean},
      {u"ele = ele", "true", xpetBoolean},
      {u"'a' $concat$ 'b'", "ab", xpetString},
      {u"a $ieq$ 'x'", "", xpetNodeSet},
      {u"ele or f(x)", "true", xpetBoolean},
      {u"boolean(ele or f(x))", "true", xpetBoolean},
      {u"nothing or 0", "false", xpetBoolean},
      {u"ele and nothing", "false", xpetBoolean},
      {u"not(nothing) and ele", "true", xpetBoolean},
      {u"$not$ ele $and$ nothing", "true", xpetBoolean},
      {u"(1)", "1", xpetNumber},
      {u"count(*)", "3", xpetNumber},
      {u"count()", "2", xpetNumber},
      {u"count('a')", "0", xpetNumber},
      {u"count(a/b/c)", "0", xpetNumber},
      {u"last()", "0", xpetNumber},
      {u"string()", "400t1120", xpetString},
      {u"name()", "trkpt", xpetString},
      {u"name(@lat)", "lat", xpetString},
      {u"local-name(extensions/*)", "depth", xpetString},
      {u"name(extensions/*)", "h:depth", xpetString},
      {u"string-length('abc')", "3", xpetNumber},
      {u"contains('abc', '')", "false", xpetBoolean},
      {u"contains('abc', 'bc')", "true", xpetBoolean},
      {u"starts-with('abc', '')", "true", xpetBoolean},
      {u"starts-with('', '')", "true", xpetBoolean},
      {u"starts-with('ab', 'abc')", "false", xpetBoolean},
      {u"substring-after('abc', '')", "", xpetString},
      {u"substring-after('abc', 'a')", "bc", xpetString},
      {u"substring-before('abc', 'c')", "ab", xpetString},
      {u"substring('12345', 2)", "2345", xpetString},
      {u"substring('12345', 2, 3)", "234", xpetString},
      {u"substring('12345', 0, 3)", "", xpetString},
      {u"substring('12345', 1.5, 2)", "", xpetString},
      {u"substring('12345', 2, 100)", "2345", xpetString},
      {u"substring('abcdef', '0x2')", "bcdef", xpetString},
      {u"substring('abcdef', '$7FFFFFFF')", "", xpetString},
      {u"substring('abcdef', '0x80000000', 2)", "", xpetString},
      {u"substring('abcdef', '99999999999', 2)", "", xpetString},
      {u"7 quo '$FFFFFFFF'", "", xpetNumber},
      {u"'-2147483648' quo 2", "-1073741824", xpetNumber},
      {u"normalize-space('  a \t\n b  ')", "a b", xpetString},
      {u"translate('bar', 'abc', 'ABC')", "BAr", xpetString},
      {u"concat('a', 1, true())", "a1true", xpetString},
      {u"round(2.5)", "2", xpetNumber},
      {u"round(3.5)", "4", xpetNumber},
      {u"round(-2.5)", "-2", xpetNumber},
      {u"round(3000000000.4)", "3000000000", xpetNumber},
      {u"round(-2147483648.5)", "-2147483648", xpetNumber},
      {u"round(4611686018427387904)", "4611686018427387904", xpetNumber},
      {u"round(-3000000000.5)", "-3000000000", xpetNumber},
      {u"floor(-1.5)", "-2", xpetNumber},
      {u"ceiling(1.2)", "2", xpetNumber},
      {u"number('12.50')", "12.5", xpetNumber},
      {u"number(ele)", "400", xpetNumber},
      {u"sum(../trkpt/ele)", "801.5", xpetNumber},
      {u"sum(nothing)", "0", xpetNumber},
      {u"sum(*)", "NaN", xpetString},
      {u"lang('en')", "false", xpetBoolean},
      {u"generate-id(.)", "x3.2.2.1", xpetString},  // after the XML declaration and the DTD
      {u"generate-id(@lat)", "", xpetString},
      {u"system-property('xsl:version')", "1.0", xpetNumber},
      {u"system-property('xsl:vendor')", "Shoalwright", xpetString},
      {u"system-property('xsl:vendor-url')", "urn:shoalwright", xpetString},
      {u"system-property('foo')", "", xpetString},
      {u"function-available('count')", "true", xpetBoolean},
      {u"function-available('nope')", "false", xpetBoolean},
      {u"format-number(1234.5, '#')", "1234.5", xpetString},
      {u"myfunc(1, 'a')", "", xpetString},
      {u"$v", "", xpetString},
      {u"key('k', 'v')", "", xpetNodeSet},
      {u"current()", "", xpetNodeSet},
      {u"unparsed-entity-uri('nope')", "", xpetString},
      {u"@lat + 1", "48.1", xpetNumber},
      {u"ele[1]", "400", xpetNodeSet},
      {u"ele[1.0]", "", xpetNodeSet},
  };
  TXpNode* point = Point(0);
  for (const ExprCase& c : cases) {
    EXPECT_EQ(U8(point->SelectString(c.expr)), c.string) << U8(c.expr);
    std::unique_ptr<TXpValue> value = point->Select(c.expr, nullptr);
    EXPECT_EQ(value->ValueType(), c.kind) << U8(c.expr);
  }
}

TEST_F(XPathTest, TypedSelectsReadTheResult) {
  TXpNode* point = Point(0);
  EXPECT_DOUBLE_EQ(point->SelectNumber(u"5 - 3"), 2);
  EXPECT_DOUBLE_EQ(point->SelectNumber(u"5-3"), 0);
  EXPECT_DOUBLE_EQ(point->SelectNumber(u"100000000 * 100000000"), 0);
  EXPECT_THROW(point->Select(u"100000000 * 100000000", nullptr), EConvertError);
  EXPECT_DOUBLE_EQ(point->SelectNumber(u"@lat"), 47.1);
  EXPECT_EQ(point->SelectInteger(u"ele"), 400);
  EXPECT_EQ(point->SelectInteger(u"true()"), 1);
  EXPECT_TRUE(point->SelectBoolean(u"extensions"));
  EXPECT_FALSE(point->SelectBoolean(u"Point"));
  EXPECT_FALSE(point->SelectBoolean(u""));
  EXPECT_EQ(U8(point->SelectString(u"")), "");
  EXPECT_EQ(U8(Point(2)->SelectString(u"name")), "x");
  EXPECT_TRUE(Point(2)->SelectBoolean(u"name = 'y'"));
  EXPECT_TRUE(Point(2)->SelectBoolean(u"lang('en')"));
  EXPECT_TRUE(Point(2)->SelectBoolean(u"ele[lang('EN')]"));
  EXPECT_FALSE(Point(2)->SelectBoolean(u"lang('de')"));
  EXPECT_EQ(U8(Point(2)->SelectString(u"desc")), "raw <b>");
  // The context list of the ...Context variants feeds last() and position().
  std::unique_ptr<TXpNodeList> points = doc->SelectNodes(u"//trkpt");
  EXPECT_DOUBLE_EQ(Point(1)->SelectNumberContext(u"last()", points.get()), 4);
  EXPECT_DOUBLE_EQ(Point(1)->SelectNumberContext(u"position()", points.get()), 2);
  EXPECT_TRUE(Point(1)->SelectBooleanContext(u"position() = 2", points.get()));
  EXPECT_TRUE(Point(1)->SelectBooleanContext(u"@lat and position() = 2 and last() = 4", points.get()));
  EXPECT_FALSE(Point(2)->SelectBooleanContext(u"@lat and position() = 2", points.get()));
  EXPECT_EQ(U8(Point(1)->SelectStringContext(u"last()", points.get())), "4");
  // Errors give the neutral answers; lack of memory is not caught.
  EXPECT_FALSE(point->SelectBoolean(u"starts-with('a')"));
  EXPECT_EQ(point->SelectInteger(u"count("), 0);
}

TEST_F(XPathTest, ErrorsOfCallsAndFunctions) {
  TXpNode* point = Point(0);
  const std::pair<const char16_t*, int> expected[] = {
      {u"starts-with('a')", 21}, {u"count(", 23}, {u"true(", 23}, {u"ele[1", 30}, {u"(1", 23},
      {u"text(", 23},            {u"pi(1)", 23},  {u"id(", 23},   {u"f(]", 23},   {u"concat(]", 23},
  };
  for (const auto& [expr, token] : expected) {
    try {
      point->Select(expr, nullptr);
      ADD_FAILURE() << U8(expr) << " raised nothing";
    } catch (const TXpDOMException& error) {
      EXPECT_EQ(error.Code(), ecExpectedToken) << U8(expr);
      EXPECT_EQ(error.Value(), token) << U8(expr);
    }
  }
  const std::pair<const char16_t*, const char*> messages[] = {
      {u"document('a.xml')", "No handler specified for document() function."},
      {u"element-available('x')", "No handler specified for element-available() function."},
      {u"count()", "Context node has no parent"},
      {u"sum()", "Context node has no parent"},
      {u"unparsed-entity-uri('txt')", "Entity 'txt' is not an unparsed entity."},
  };
  for (const auto& [expr, message] : messages) {
    try {
      (std::u16string_view(expr).substr(0, 5) == u"count" || std::u16string_view(expr).substr(0, 3) == u"sum"
           ? static_cast<TXpNode*>(doc)
           : point)
          ->Select(expr, nullptr);
      ADD_FAILURE() << U8(expr) << " raised nothing";
    } catch (const TXpXPathException& error) {
      EXPECT_EQ(U8(error.Message()), message);
    }
  }
  // Whole numbers to 64 bits; beyond, the conversion error.
  EXPECT_THROW(point->Select(u"ceiling(9223372036854775808)", nullptr), EConvertError);
  EXPECT_THROW(point->Select(u"floor(-9223372036854777856)", nullptr), EConvertError);
  EXPECT_THROW(point->Select(u"round(9223372036854775808)", nullptr), EConvertError);
  const std::string uri = U8(point->SelectString(u"unparsed-entity-uri('pic')"));
  ASSERT_GE(uri.size(), 10u) << uri;
  EXPECT_EQ(uri.substr(uri.size() - 10), "pics/p.png") << uri;
}

TEST_F(XPathTest, UnparsedEntityWithoutDtdAndTwice) {
  TXpRef<TXpDocument> bare = TXpDocument::Create();
  bare->AppendChild(bare->CreateElement(u"a"));
  try {
    bare->DocumentElement()->Select(u"unparsed-entity-uri('pic')", nullptr);
    ADD_FAILURE();
  } catch (const TXpXPathException& error) {
    EXPECT_EQ(U8(error.Message()), "No DTD in document for unparsed-entity-uri('pic')");
  }
}

// ---------------------------------------------------------------------------
// Values

TEST(XPathValue, ReadsAndWritesByKind) {
  TXpValue value;
  EXPECT_EQ(value.ValueType(), xpetUnknown);
  EXPECT_FALSE(value.AsBoolean());
  EXPECT_EQ(value.AsNumber(), 0);
  value.SetAsNumber(0.5);
  EXPECT_TRUE(value.AsBoolean());
  EXPECT_EQ(U8(value.AsString()), "0.5");
  value.SetAsString(u"abc");
  try {
    value.AsNumber();
    ADD_FAILURE();
  } catch (const EXpException& error) {
    EXPECT_EQ(U8(error.Message()), "String 'abc' cannot be converted into a valid number.");
  }
  value.SetAsString(u"it's");
  EXPECT_THROW(value.AsNumber(), EXpException);
  value.SetAsBoolean(true);
  EXPECT_EQ(U8(value.AsString()), "true");
  EXPECT_EQ(value.AsNumber(), 1);
  EXPECT_EQ(value.AsNodeSet(), nullptr);
}

TEST_F(XPathTest, ValueNodeSetsCloneAndSelectValue) {
  std::unique_ptr<TXpValue> value = doc->Select(u"//ele", nullptr);
  ASSERT_EQ(value->ValueType(), xpetNodeSet);
  EXPECT_EQ(U8(value->AsString()), "400401.5abc3.5");
  EXPECT_DOUBLE_EQ(value->AsNumber(), 400);
  TXpNode* first = value->AsNodeSet()->Item(0);
  const int refs = first->RefCount();
  std::unique_ptr<TXpValue> copy = value->Clone();
  EXPECT_EQ(first->RefCount(), refs + 1);
  copy->SetAsNumber(3);
  EXPECT_EQ(first->RefCount(), refs);
  TXpValue selected;
  selected.SelectValue(u"count(//trkpt)", doc, nullptr);
  EXPECT_EQ(selected.ValueType(), xpetNumber);
  EXPECT_EQ(selected.AsNumber(), 4);
}

// ---------------------------------------------------------------------------
// Callbacks

TEST_F(XPathTest, CallbacksGetTheOwnerAndEmptyOutParameters) {
  std::vector<std::string> calls;
  TXpNode* point = Point(0);
  doc->OnFunction = [&](void* owner, const WideString& name, const std::vector<WideString>& args, WideString& r) {
    EXPECT_EQ(owner, point);
    EXPECT_TRUE(r.empty());
    std::string line = "f:" + U8(name);
    for (const WideString& arg : args) line += "|" + U8(arg);
    calls.push_back(line);
    r = u"R";
  };
  doc->OnVariableLookup = [&](void* owner, const WideString& name, TXpValue*& result) {
    EXPECT_EQ(owner, point);
    EXPECT_EQ(result, nullptr);
    calls.push_back("v:" + U8(name));
    result = new TXpValue();
    if (name == u"n") {
      std::unique_ptr<TXpNodeList> list = doc->SelectNodes(u"//trkpt");
      result->SetAsNodeSet(list.get());
    } else {
      result->SetAsNumber(2.5);
    }
  };
  doc->OnSystemProperty = [&](void*, const WideString& name, WideString& value) {
    EXPECT_TRUE(value.empty());
    calls.push_back("s:" + U8(name));
    value = u"S";
  };
  doc->OnFunctionAvailable = [&](void*, const WideString& name, bool& available) {
    EXPECT_FALSE(available);
    calls.push_back("fa:" + U8(name));
    available = true;
  };
  doc->OnElementAvailable = [&](TXpNode*, const WideString& name, bool& available) {
    EXPECT_FALSE(available);
    calls.push_back("ea:" + U8(name));
  };
  doc->OnFormatNumber = [&](TXpNode*, const WideString& n, const WideString& p, const WideString& f, WideString& out) {
    EXPECT_TRUE(out.empty());
    calls.push_back("fn:" + U8(n) + "|" + U8(p) + "|" + U8(f));
    out = u"F";
  };
  doc->OnKeyLookup = [&](TXpDocument* document, const WideString& name, const WideString& value, TXpNodeList* list) {
    EXPECT_EQ(document, doc.get());
    calls.push_back("k:" + U8(name) + "=" + U8(value));
    list->Add(point);
  };
  doc->OnCurrentNode = [&](void*, TXpNode*& current) {
    EXPECT_EQ(current, nullptr);
    calls.push_back("c");
    current = point;
  };
  doc->OnResolveDocument = [&](TXpNode*, const WideString& href, const WideString& base, TXpDocument*& root) {
    EXPECT_EQ(root, nullptr);
    calls.push_back("d:" + U8(href) + "|" + U8(base));
    root = href == u"a.xml" ? doc.get() : nullptr;
  };
  EXPECT_EQ(U8(point->SelectString(u"myfunc(1, 'a', ele)")), "R");
  EXPECT_EQ(U8(point->SelectString(u"$x")), "2.5");
  EXPECT_EQ(Names(*point->SelectNodes(u"$n[2]")), "trkpt");
  EXPECT_EQ(Names(*point->SelectNodes(u"$n/ele")), "ele,ele,ele,ele");
  EXPECT_EQ(U8(point->SelectString(u"system-property('p')")), "S");
  EXPECT_TRUE(point->SelectBoolean(u"function-available('g')"));
  EXPECT_FALSE(point->SelectBoolean(u"element-available('e')"));
  EXPECT_EQ(U8(point->SelectString(u"format-number(1.5, '#', 'f')")), "F");
  EXPECT_EQ(Names(*point->SelectNodes(u"key('k', @id | @lat)")), "trkpt,trkpt");
  EXPECT_EQ(Names(*point->SelectNodes(u"current()/ele")), "ele");
  EXPECT_EQ(Names(*point->SelectNodes(u"document('a.xml')")), "#document");
  EXPECT_EQ(Names(*point->SelectNodes(u"document('b.xml', .)")), "");
  EXPECT_FALSE(point->SelectBoolean(u"document('b.xml', 1)"));
  EXPECT_EQ(U8(point->SelectString(u"ele or g(1)")), "true");
  const std::vector<std::string> expected = {
      "f:myfunc|1|a|400", "v:x", "v:n", "v:n", "s:p", "fa:g", "ea:e", "fn:1.5|#|f", "k:k=p1", "k:k=47.1", "c",
      "d:a.xml|", "d:b.xml|400t1120"};
  EXPECT_EQ(calls, expected);
  try {
    point->Select(u"document('b.xml', 1)", nullptr);
    ADD_FAILURE();
  } catch (const TXpXPathException& error) {
    EXPECT_EQ(U8(error.Message()), "Node set expected for 2nd parameter of document() function");
  }
}

// ---------------------------------------------------------------------------
// Robustness and locale

TEST_F(XPathTest, HostileExpressionsEndWithinBounds) {
  TXpNode* point = Point(0);
  std::vector<WideString> cases = {
      WideString(100000, u'('),  WideString(100000, u'['), WideString(300, u'(') + u"1" + WideString(300, u')'),
      u"a" + WideString(5000, u'['),
  };
  WideString nested;
  for (int i = 0; i < 300; ++i) nested += u"f(";
  cases.push_back(nested);
  WideString predicates = u"ele";
  for (int i = 0; i < 300; ++i) predicates += u"[ele";
  cases.push_back(predicates);
  WideString nots;
  for (int i = 0; i < 100000; ++i) nots += u"$not$ ";
  cases.push_back(nots);
  // Every pair of the tokens that start nothing or end nothing.
  const char16_t* pieces[] = {u"(", u")", u"[", u"]", u",", u"{", u"}", u"$to$", u"$intersect$", u"@", u"/",
                              u"//", u"..", u"child::", u"self::", u"-", u"|", u"=", u"f(", u"count(", u"id(",
                              u"text(", u"pi(", u"'s'", u"1", u"*", u"$v", u"or", u"and", u"not("};
  for (const char16_t* a : pieces)
    for (const char16_t* b : pieces)
      for (const char16_t* c : {u"", u")", u"]", u"ele"}) cases.push_back(WideString(a) + u" " + b + u" " + c);
  const auto start = std::chrono::steady_clock::now();
  for (const WideString& expr : cases) {
    try {
      std::unique_ptr<TXpValue> value = point->Select(expr, nullptr);
    } catch (const EXpException&) {
    } catch (const EConvertError&) {
    }
    try {
      point->SelectString(expr);
      point->SelectNodes(expr);
    } catch (const TXpXPathLimitExceeded&) {
    }
  }
  // A bound against loops, not a speed measure.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  try {
    point->Select(WideString(100000, u'('), nullptr);
    ADD_FAILURE();
  } catch (const TXpXPathException& error) {
    EXPECT_EQ(U8(error.Message()), "Expression nesting deeper than 32 levels");
  }
  EXPECT_EQ(U8(point->SelectString(WideString(20, u'(') + u"ele" + WideString(20, u')'))), "400");
}

TEST_F(XPathTest, BracketsNestedTooDeepAreRefusedBeforeEvaluation) {
  TXpNode* point = Point(0);
  const WideString deepest = WideString(31, u'(') + u"ele" + WideString(31, u')');
  EXPECT_EQ(U8(point->SelectString(deepest)), "400");
  // Even where the evaluation would skip the operand.
  for (const WideString& expr : {u"ele or " + WideString(32, u'(') + u"1" + WideString(32, u')'),
                                 u"nothing[" + WideString(300, u'[') + u"]"}) {
    try {
      point->Select(expr, nullptr);
      ADD_FAILURE() << U8(expr.substr(0, 20));
    } catch (const TXpXPathException& error) {
      EXPECT_EQ(U8(error.Message()), "Expression nesting deeper than 32 levels");
    }
  }
}

// The deepest expression of each kind of nesting the evaluator recurses on
// answers on a thread with a small stack: the bound on nesting must leave the
// recursion room there.
TEST_F(XPathTest, TheDeepestExpressionsFitASmallStack) {
  struct Kind {
    const char16_t* open;
    const char16_t* inner;
    const char16_t* close;
    const char* answer;
  };
  const Kind kinds[] = {
      {u"(", u"ele", u")", "400"},
      {u"self::*[", u"ele", u"]", "400t1120"},
      {u"number(", u"ele", u")", "400"},
      {u"string(", u"ele", u")", "400"},
      {u"concat('', ", u"ele", u")", "400"},
      {u"substring(", u"ele", u", 1)", "400"},
      {u"not(", u"nothing", u")", "true"},
      {u"$not$ ", u"nothing", u"", "true"},
      {u"-(", u"ele", u")", "-400"},
      {u"ele | (", u"ele", u")", "400"},
  };
  TXpNode* point = Point(0);
  for (const Kind& kind : kinds) {
    // Found on this thread: the nesting one level short of the refusal, with
    // the same parity of negations.
    auto nested = [&](int depth) {
      WideString expr = kind.inner;
      for (int i = 0; i < depth; ++i) expr = kind.open + expr + kind.close;
      return expr;
    };
    int deepest = 1;
    for (int depth = 3; depth < 2000; depth += 2) {
      try {
        point->Select(nested(depth), nullptr);
        deepest = depth;
      } catch (const TXpXPathException& error) {
        EXPECT_EQ(U8(error.Message()).substr(0, 29), "Expression nesting deeper tha");
        break;
      }
    }
    SCOPED_TRACE(U8(nested(1)) + " nested " + std::to_string(deepest));
    EXPECT_GE(deepest, 15);
    std::string answer;
    RunOnSmallStack([&] { answer = U8(point->SelectString(nested(deepest))); });
    EXPECT_EQ(answer, kind.answer);
  }
}

// The work budget is a property of the document's parser; past it, every
// Select refuses, the typed ones too: a count or a list cut short would pass
// for an answer.
TEST_F(XPathTest, AQueryPastTheBudgetIsRefusedByEverySelect) {
  doc->XPathParser().SetWorkBudget(200000);
  WideString repeatedPath;  // the repeated nodes of each step multiply
  for (int i = 0; i < 12; ++i) repeatedPath += u"//*/ancestor::*";
  WideString nestedPredicates = u"1";  // each level tests every node again
  for (int i = 0; i < 8; ++i) nestedPredicates = u"//*[" + nestedPredicates + u"]";
  TXpNode* point = Point(0);
  std::unique_ptr<TXpNodeList> context = doc->SelectNodes(u"//trkpt");
  for (const WideString& expr : {repeatedPath, nestedPredicates, u"count(" + repeatedPath + u")"}) {
    SCOPED_TRACE(U8(expr));
    try {
      point->Select(expr, nullptr);
      ADD_FAILURE() << "answered";
    } catch (const TXpXPathWorkExceeded& refusal) {
      EXPECT_EQ(U8(refusal.Message()), "Expression too costly to evaluate");
    }
    EXPECT_THROW(point->SelectNodes(expr), TXpXPathWorkExceeded);
    EXPECT_THROW(point->SelectSingleNode(expr), TXpXPathWorkExceeded);
    EXPECT_THROW(point->SelectBoolean(expr), TXpXPathWorkExceeded);
    EXPECT_THROW(point->SelectBooleanContext(expr, context.get()), TXpXPathWorkExceeded);
    EXPECT_THROW(point->SelectInteger(expr), TXpXPathWorkExceeded);
    EXPECT_THROW(point->SelectNumber(expr), TXpXPathWorkExceeded);
    EXPECT_THROW(point->SelectNumberContext(expr, context.get()), TXpXPathWorkExceeded);
    EXPECT_THROW(point->SelectString(expr), TXpXPathWorkExceeded);
    EXPECT_THROW(point->SelectStringContext(expr, context.get()), TXpXPathWorkExceeded);
  }
  // Work well within the budget is answered.
  EXPECT_EQ(point->SelectInteger(u"count(//*[//*[count(//*) > 3]])"), 21);
  EXPECT_EQ(point->SelectInteger(u"count(//*/ancestor::*//*)"), 935);
  // The budget counts absolute work, not work per size of the document: a
  // tighter one refuses what this one allowed.
  doc->XPathParser().SetWorkBudget(5000);
  EXPECT_THROW(point->SelectInteger(u"count(//*/ancestor::*//*)"), TXpXPathWorkExceeded);
  // Other failures still give the neutral answers.
  EXPECT_EQ(point->SelectInteger(u"count("), 0);
}

// The nesting bound, like the work budget, is no answer: a count, a text or a
// truth value read from a query cut short would pass for one.
TEST_F(XPathTest, EveryBoundOfTheEvaluatorReachesEverySelect) {
  TXpNode* point = Point(0);
  WideString concats = u"'x'";
  for (int i = 0; i < 31; ++i) concats = u"concat(" + concats + u", 'x')";
  WideString walks = u"//*";
  for (int i = 0; i < 14; ++i) walks += u"/ancestor::*//*";
  doc->XPathParser().SetWorkBudget(100000);
  const WideString bounds[] = {
      WideString(32, u'(') + u"1" + WideString(32, u')'),  // caught before the evaluation
      u"string-length(" + concats + u")",                     // caught while evaluating
      u"count(" + walks + u")",                               // past the budget
  };
  std::unique_ptr<TXpNodeList> context = doc->SelectNodes(u"//trkpt");
  for (const WideString& expr : bounds) {
    SCOPED_TRACE(U8(expr.substr(0, 40)));
    EXPECT_THROW(point->Select(expr, nullptr), TXpXPathLimitExceeded);
    EXPECT_THROW(point->SelectNodes(expr), TXpXPathLimitExceeded);
    EXPECT_THROW(point->SelectSingleNode(expr), TXpXPathLimitExceeded);
    EXPECT_THROW(point->SelectBoolean(expr), TXpXPathLimitExceeded);
    EXPECT_THROW(point->SelectBooleanContext(expr, context.get()), TXpXPathLimitExceeded);
    EXPECT_THROW(point->SelectInteger(expr), TXpXPathLimitExceeded);
    EXPECT_THROW(point->SelectNumber(expr), TXpXPathLimitExceeded);
    EXPECT_THROW(point->SelectNumberContext(expr, context.get()), TXpXPathLimitExceeded);
    EXPECT_THROW(point->SelectString(expr), TXpXPathLimitExceeded);
    EXPECT_THROW(point->SelectStringContext(expr, context.get()), TXpXPathLimitExceeded);
  }
  EXPECT_THROW(point->SelectInteger(bounds[0]), TXpXPathTooDeep);
  EXPECT_THROW(point->SelectInteger(bounds[1]), TXpXPathTooDeep);
  EXPECT_THROW(point->SelectInteger(bounds[2]), TXpXPathWorkExceeded);
  // One level less is answered; so is a long run of signs, which is no nesting.
  EXPECT_EQ(point->SelectInteger(WideString(31, u'(') + u"1" + WideString(31, u')')), 1);
  EXPECT_EQ(U8(point->SelectString(WideString(10001, u'-') + u"ele")), "-400");
}

// A document whose root holds two long texts, a and b, b nearly a prefix of a
// many times over: a search that backs up at every near match costs the
// product of the lengths.
std::string TwoLongTexts(std::size_t aLength, std::size_t bLength) {
  return "<r><a>" + std::string(aLength, 'a') + "</a><b>" + std::string(bLength - 1, 'a') + "b</b><c>" +
         std::string(bLength, 'a') + "</c></r>";
}

// The string functions answer long texts in time linear in their lengths,
// within the budget; the budget counts the characters built.
TEST(XPathWork, StringFunctionsOnLongTextsAreAnswered) {
  const std::string text = TwoLongTexts(100000, 50000);
  TXpObjModel model;
  ASSERT_TRUE(model.LoadMemory(text.data(), static_cast<int>(text.size())));
  TXpElement* root = model.Document()->DocumentElement();
  EXPECT_FALSE(root->SelectBoolean(u"contains(/r/a, /r/b)"));
  EXPECT_TRUE(root->SelectBoolean(u"contains(/r/a, /r/c)"));
  EXPECT_TRUE(root->SelectBoolean(u"contains(concat(/r/a, /r/b), /r/b)"));
  EXPECT_EQ(root->SelectInteger(u"string-length(substring-before(/r/a, /r/b))"), 0);
  EXPECT_EQ(root->SelectInteger(u"string-length(substring-after(concat(/r/a, /r/b, 'tail'), /r/b))"), 4);
  EXPECT_EQ(root->SelectInteger(u"string-length(substring-before(concat(/r/a, /r/b), /r/b))"), 100000);
  EXPECT_FALSE(root->SelectBoolean(u"/r/a = /r/b"));
  // translate() with a long list of characters to replace.
  EXPECT_EQ(root->SelectInteger(u"string-length(translate(/r/a, concat('b', /r/b), 'b'))"), 0);
  EXPECT_EQ(U8(root->SelectString(u"substring(translate(/r/b, concat('cdefghijklmnopqrstuvwxyz', /r/b), "
                                  u"'CDEFGHIJKLMNOPQRSTUVWXYZA'), 49999)")),
            "A");
}

// A document of many track points, each with its elevation and depth.
std::string ManyPoints(int count) {
  std::string text = "<gpx xmlns:h=\"urn:h\"><trk><trkseg>";
  for (int i = 0; i < count; ++i)
    text += "<trkpt lat=\"47\" lon=\"8\"><ele>" + std::to_string(i % 100) +
            "</ele><extensions><h:depth>" + std::to_string(i % 7) + "</h:depth></extensions></trkpt>";
  return text + "</trkseg></trk></gpx>";
}

// The walks behind id(), unparsed-entity-uri(), a processing-instruction test
// below the document type and lang() are charged as they go: a predicate may
// ask for each of them for every candidate.
TEST(XPathWork, WalksOfTheFunctionsAreCharged) {
  std::string declarations = "<!NOTATION png SYSTEM 'png'><?p x?>";
  for (int i = 0; i < 2000; ++i) declarations += "<!ENTITY e" + std::to_string(i) + " 'v'>";
  declarations += "<!ENTITY pic SYSTEM 'pic.png' NDATA png>";
  const std::string points = "<!DOCTYPE gpx [" + declarations + "]>" + ManyPoints(2000);
  std::string deep;  // 2000 elements, each inside the one before
  for (int i = 0; i < 2000; ++i) deep += "<x>";
  for (int i = 0; i < 2000; ++i) deep += "</x>";
  RunOnSmallStack([&] {
    TXpObjModel model;
    ASSERT_TRUE(model.LoadMemory(points.data(), static_cast<int>(points.size())));
    TXpDocument* doc = model.Document();
    doc->XPathParser().SetWorkBudget(1'000'000);
    TXpElement* root = doc->DocumentElement();
    // Once each is answered.
    EXPECT_EQ(root->SelectInteger(u"count(id('a b'))"), 0);
    EXPECT_EQ(U8(root->SelectString(u"unparsed-entity-uri('pic')")), "pic.png");
    EXPECT_EQ(doc->SelectInteger(u"count(/node()[1]//processing-instruction('p'))"), 1);
    // For every point, each walks the whole document or its type.
    for (const char16_t* expr : {u"count(//trkpt[id('a')])", u"count(//trkpt[unparsed-entity-uri('none') = ''])",
                                 u"count(//trkpt[/node()[1]//processing-instruction('p')])"}) {
      EXPECT_THROW(root->SelectInteger(expr), TXpXPathWorkExceeded) << U8(expr);
    }

    TXpObjModel tower;
    ASSERT_TRUE(tower.LoadMemory(deep.data(), static_cast<int>(deep.size())));
    tower.Document()->XPathParser().SetWorkBudget(1'000'000);
    TXpElement* top = tower.Document()->DocumentElement();
    EXPECT_FALSE(top->SelectBoolean(u"lang('en')"));
    EXPECT_THROW(top->SelectInteger(u"count(//x[lang('en')])"), TXpXPathWorkExceeded);
  });
}

TEST(XPathWork, TextGrownBeyondTheBudgetIsRefused) {
  const std::string text = ManyPoints(20000);
  TXpObjModel model;
  ASSERT_TRUE(model.LoadMemory(text.data(), static_cast<int>(text.size())));
  TXpElement* root = model.Document()->DocumentElement();
  // A tenth of the default budget: the refusals come as soon, relative to it.
  model.Document()->XPathParser().SetWorkBudget(10'000'000);
  // The string value of the whole document for every point.
  EXPECT_THROW(root->SelectInteger(u"count(//trkpt[string-length(string(/)) > 0])"), TXpXPathWorkExceeded);
  EXPECT_THROW(root->SelectBoolean(u"//trkpt[contains(string(/), 'x')]"), TXpXPathWorkExceeded);
  // A text joined from many copies of it.
  WideString copies = u"concat(/";
  for (int i = 0; i < 3000; ++i) copies += u", /";
  EXPECT_THROW(root->SelectInteger(u"string-length(" + copies + u"))"), TXpXPathWorkExceeded);
  // The string values of a list of repeated nodes, joined for a comparison.
  EXPECT_THROW(root->SelectBoolean(u"//trkpt/ancestor::*/.. = 'x'"), TXpXPathWorkExceeded);
  // Once is fine.
  EXPECT_GT(root->SelectInteger(u"string-length(string(/))"), 20000);
  EXPECT_EQ(root->SelectInteger(u"count(//trkpt[string-length(string(.)) > 1])"), 20000);
  EXPECT_EQ(U8(root->SelectString(u"sum(//h:depth)")), "59997");
}

TEST(XPathWork, QueriesThatWalkALargeDocumentAFewTimesAreAnswered) {
  const std::string text = ManyPoints(20000);
  TXpObjModel model;
  ASSERT_TRUE(model.LoadMemory(text.data(), static_cast<int>(text.size())));
  TXpElement* root = model.Document()->DocumentElement();
  EXPECT_EQ(root->SelectInteger(u"count(//trkpt[ele > 49])"), 10000);
  EXPECT_EQ(root->SelectInteger(u"count(//trkpt[extensions/h:depth = 3][ele < 10])"), 285);
  EXPECT_EQ(root->SelectInteger(u"count(//*//depth)"), 100000);
  EXPECT_EQ(root->SelectInteger(u"count(//ele | //h:depth | //trkpt | //extensions | //ele | //trkseg)"), 80001);
  EXPECT_EQ(root->SelectNodes(u"trk/trkseg/trkpt/ele")->Length(), 20000);
  // Rare names deep in the document: a long walk for a short answer.
  EXPECT_EQ(root->SelectInteger(u"count(//trkpt[position() = last()]/ele)"), 1);
  EXPECT_EQ(root->SelectInteger(u"count(//nothing)"), 0);
  // Each point against the one before it: a step back per point, and each
  // segment's first and last points counted once per parent.
  EXPECT_EQ(root->SelectInteger(u"count(//trkpt[ele > preceding-sibling::trkpt[1]/ele])"), 19800);
  EXPECT_EQ(root->SelectInteger(u"count(//trkpt[ele < following-sibling::trkpt[1]/ele])"), 19800);
  EXPECT_EQ(root->SelectInteger(u"count(//trkpt[last()])"), 1);
  EXPECT_EQ(root->SelectInteger(u"count(//trkpt[1]/following-sibling::trkpt[last()])"), 1);
}

// The earlier budget, relative to the document's size, refused this below a
// thousand points; the benchmark xpathwork times it on more.
TEST(XPathWork, AQuadraticQueryOnThousandsOfPointsIsAnswered) {
  const std::string text = ManyPoints(1500);
  TXpObjModel model;
  ASSERT_TRUE(model.LoadMemory(text.data(), static_cast<int>(text.size())));
  // Every point against all the points before it.
  EXPECT_EQ(model.Document()->DocumentElement()->SelectInteger(u"count(//trkpt[ele > preceding-sibling::trkpt/ele])"),
            1485);
}

// ---------------------------------------------------------------------------
// An independent engine: xmllint answers the same expressions on the same
// GPX-like document. The cases leave out where this library decides otherwise
// on purpose (numbers compared as texts, round() halving to even, the whole
// list's position() on a '//' step, text() without CDATA sections).

const char kOracleGpx[] =
    "<gpx version=\"1.1\" xmlns:h=\"urn:h\"><!--tracks--><metadata><name>Lake</name></metadata>"
    "<wpt lat=\"47.5\" lon=\"9.25\" id=\"w1\"><ele>400</ele><name>Buoy</name></wpt>"
    "<trk xml:lang=\"en-GB\"><name>Survey</name>"
    "<trkseg><trkpt lat=\"47.1\" lon=\"8.1\" id=\"p1\"><ele>400</ele><time>t1</time>"
    "<extensions><h:depth>120</h:depth></extensions></trkpt>"
    "<trkpt lat=\"47.2\" lon=\"8.2\" id=\"p2\"><ele>401.5</ele><extensions><h:depth>130</h:depth></extensions></trkpt>"
    "<trkpt lat=\"47.25\" lon=\"8.25\" id=\"p3\"><ele>399</ele></trkpt></trkseg>"
    "<trkseg xml:lang=\"\"><trkpt lat=\"47.3\" lon=\"8.3\" id=\"p4\"><ele>398</ele><name>x</name><name>y</name></trkpt>"
    "<trkpt lat=\"47.4\" lon=\"8.4\" id=\"p5\" xml:lang=\"de\"><ele>402</ele><?note hi?>tail</trkpt></trkseg>"
    "</trk></gpx>";

// An answer as both engines can print it: a node-set as the values of its
// nodes joined by ',', anything else as its text.
std::string OracleAnswer(const std::string& path, const std::string& expr) {
  const TXmlOracleResult result = TXmlOracle::Run({"--xpath", expr}, path);
  if (result.errors.find("XPath set is empty") != std::string::npos) return "";
  EXPECT_EQ(result.exitCode, 0) << expr << ": " << result.errors;
  std::string text = result.output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Attributes print as ' name="value"', one a line.
  if (text.size() > 1 && text[0] == ' ' && text.back() == '"') {
    std::string values;
    std::size_t at = 0;
    while ((at = text.find("=\"", at)) != std::string::npos) {
      const std::size_t end = text.find('"', at + 2);
      if (!values.empty()) values += ',';
      values += text.substr(at + 2, end - at - 2);
      at = end + 1;
    }
    return values;
  }
  return text;
}

std::string OurAnswer(TXpNode* from, const std::string& expr) {
  std::unique_ptr<TXpValue> value = from->Select(WideString(expr.begin(), expr.end()), nullptr);
  if (value->ValueType() != xpetNodeSet) return U8(value->AsString());
  std::string values;
  for (const TXpNode* node : value->AsNodeSet()->Nodes()) {
    if (!values.empty()) values += ',';
    values += U8((node->NodeType() == ATTRIBUTE_NODE ? node->NodeValue() : node->StringValue()));
  }
  return values;
}

// Numbers may print differently ("3e+09"); they agree when their values do.
bool SameAnswer(const std::string& ours, const std::string& oracle) {
  if (ours == oracle) return true;
  char* oursEnd = nullptr;
  char* oracleEnd = nullptr;
  const double a = std::strtod(ours.c_str(), &oursEnd);
  const double b = std::strtod(oracle.c_str(), &oracleEnd);
  return !ours.empty() && !oracle.empty() && *oursEnd == 0 && *oracleEnd == 0 && a == b;
}

TEST(XPathOracle, AnswersAsAnIndependentEngineDoes) {
  TTempFolder folder("xpath-oracle");
  const std::string path = folder.Path("track.gpx");
  std::ofstream(path) << kOracleGpx;
  TXpObjModel model;
  ASSERT_TRUE(model.LoadMemory(kOracleGpx, static_cast<int>(sizeof kOracleGpx - 1)));
  TXpDocument* document = model.Document();
  const char* cases[] = {
      // The value after child:: is kept whatever it is.
      "//trkseg/trkpt[child::ele = 400]/@id",
      "//trkseg/trkpt[child::ele > 400]/@id",
      "child::gpx or nothing",
      "child::nothing or gpx",
      "/gpx/child::trk or nothing",
      "count(/gpx/child::*)",
      "/gpx/child::trk/child::trkseg[2]/child::trkpt/@id",
      // round() to the nearest 64-bit whole number, also above 2^31.
      "round(3000000000.4) = 3000000000",
      "round(-5000000000.6) = -5000000001",
      "round(4294967296.7) = 4294967297",
      "round(9007199254740991) = 9007199254740991",
      // last() on a '//' step: the last of its name under each parent.
      "//trkpt[last()]/@id",
      "//trkpt[1]/@id",
      "count(//trkpt[last()])",
      "//trkpt[last() - 1]/@id",
      "//trkseg[last()]/trkpt[last()]/@id",
      // position() and last() read the predicate's context in every operand.
      "//trkseg/trkpt[@id and position() = 2]/@id",
      "//trkseg/trkpt[position() = 2 and @id]/@id",
      "//trkseg/trkpt[@lat > 47.15 and position() = last()]/@id",
      "//trkseg/trkpt[ele and last() = 3]/@id",
      "//trkseg/trkpt[not(position() = 1)]/@id",
      "//trkseg/trkpt[boolean(position() = last())]/@id",
      "(//trkpt)[@lat and position() = 4]/@id",
      // lang() for every node type; an empty xml:lang undoes an outer one.
      "count(//text()[lang('en')])",
      "count(//trkpt/@lat[lang('en')])",
      "count(//processing-instruction()[lang('de')])",
      "count(//name[lang('en')])",
      "count(//comment()[lang('en')])",
      "count(//*[lang('en-gb')])",
      // The other axes and functions.
      "//trkpt[preceding-sibling::trkpt and ele > preceding-sibling::trkpt[1]/ele]/@id",
      "//trkpt[following::trkpt and ele < following::trkpt[1]/ele]/@id",
      "//trkpt[preceding-sibling::trkpt]/@id",
      "//trkpt[not(following-sibling::*)]/@id",
      "//trkpt[ancestor::trk/name = 'Survey'][2]/@id",
      "//ele[. = 400]/../@id",
      "count(//trkpt[count(ele) = 1])",
      "sum(//trkpt/ele)",
      "sum(//trkpt/@lat)",
      "string-length(//trk/name)",
      "normalize-space('  a  b ')",
      "substring-before('47.25', '.')",
      "substring-after('47.25', '.')",
      "translate('abc', 'ab', 'A')",
      "contains(//trk/name, 'rv')",
      "starts-with(//trk/name, 'Su')",
      "count(//trkpt[@id = 'p2']/following::trkpt)",
      "count(//trkpt[@id = 'p4']/preceding::ele)",
      "//trkpt[@id = 'p4']/preceding::trkpt[2]/@id",
      "//trkpt[@id = 'p2']/following::trkpt[3]/@id",
      "count(//trkpt[@id = 'p1']/ancestor::*)",
      "count(//trkpt[@id = 'p1']/ancestor-or-self::*)",
      "count(//trkpt/descendant::*)",
      "count(//trkseg/descendant-or-self::*)",
      "count(/descendant::trkpt)",
      "//trkseg[2]/trkpt[1]/following-sibling::trkpt/@id",
      "//trkseg/trkpt[3]/preceding-sibling::trkpt[1]/@id",
      "//trkpt[last()]/preceding-sibling::trkpt[last()]/@id",
      "//trkseg/trkpt[3]/preceding-sibling::*[2]/@id",
      "count(//trkpt/self::trkpt)",
      "//wpt/parent::*/@version",
      "count(//@id)",
      "count(//trkpt[@id='p2']/following-sibling::node())",
      "//trkpt[ele = 398 or ele = 402]/@id",
      "boolean(//trkpt[6])",
      "number('12.5') * 2",
      "7 mod 3",
      "-7 mod 3",
      "floor(-1.5)",
      "ceiling(1.2)",
      "floor(5000000000.7)",
      "ceiling(-5000000000.7)",
      "ceiling(4294967296.2) = 4294967297",
      "floor(-4294967296.2) = -4294967297",
      "--1",
      "1 - -1",
      "- - -2 * 3",
      "--//trkpt[1]/ele",
      "count(//trkseg/trkpt[position() mod 2 = 1])",
      "(//trkpt)[last()]/@id",
      "(//trkpt)[2]/@id",
      "count(//node())",
      "count(//*)",
      "count(//comment())",
      "concat(//wpt/@lat, ',', //wpt/@lon)",
      "//trkpt[starts-with(@id, 'p') and substring(@id, 2) > 3]/@id",
      "local-name(//extensions/*)",
      "name(//trkpt[1]/@*[2])",
      "string(//trkseg[2]/trkpt[2])",
  };
  for (const char* expr : cases) {
    const std::string oracle = OracleAnswer(path, expr);
    const std::string ours = OurAnswer(document, expr);
    EXPECT_TRUE(SameAnswer(ours, oracle)) << expr << ": ours " << ours << ", xmllint " << oracle;
  }
}

TEST_F(XPathTest, ComputedNumbersIgnoreTheLocale) {
  REQUIRE_COMMA_LOCALE(guard);
  TXpNode* point = Point(1);
  EXPECT_EQ(U8(point->SelectString(u"ele + 0.25")), "401.75");
  EXPECT_EQ(U8(point->SelectString(u"3 div 4")), "0.75");
  EXPECT_DOUBLE_EQ(point->SelectNumber(u"@lat * 2"), 94.4);
  EXPECT_EQ(U8(point->SelectString(u"sum(../trkpt/@lon)")), "16.3");
}

}  // namespace
