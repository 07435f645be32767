// XPath on a small GPX: the tokens, the location paths, expressions and functions,
// values, the callbacks of the owner, and numbers whatever the locale.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DomFixture.h"
#include "XpXPathFixture.h"
#include "lib/verAziruzi/XpDOMDtd.h"
#include "tests/support/CommaLocale.h"

namespace {

// ---------------------------------------------------------------------------
// Tokens

// "id:text" per token, blank-separated ("id" alone for tokens without text).
std::string TokenText(const WideString& expr) {
  // Tokenize returns each token as a node of the list. The two checks below require every token to
  // be an XPATH_TOKEN_NODE held only by that list (RefCount 1). Ids print as numbers, so "../name"
  // reads "28 25 3:name": the two step tokens carry no text, and the name token shows its text.
  TXpXPathParser parser;
  std::unique_ptr<TXpNodeList> tokens = parser.Tokenize(expr);
  std::string text;
  for (const TXpNode* node : tokens->Nodes()) {
    const auto* token = static_cast<const TXpXqlToken*>(node);
    EXPECT_EQ(token->NodeType(), XPATH_TOKEN_NODE);
    EXPECT_EQ(token->RefCount(), 1);
    if (!text.empty()) text += ' ';
    text += std::to_string(token->TokenId());
    // A token with an empty NodeName prints its id alone, which is how operators appear; "!=" and
    // "<>" both give "45".
    if (!token->NodeName().empty()) text += ":" + U8(token->NodeName());
  }
  return text;
}

TEST(XPathTokens, ExamplesOfTheRules) {
  // These pairs pin down the scanner's edge cases. A blank before '(' changes the id of count (80
  // against 224). 'and' after an operand is the operator 41, but a trailing or upper-case 'and' is
  // a plain name 3. '5-3' without blanks is one number token, while '5 - 3' splits into 1, 6, 1. A
  // doubled quote ends one literal and starts another. '$x$' yields nothing, and a character such
  // as U+4E2D before a name is dropped, leaving 'ab'.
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
  // Each expected string is compared as a whole, so a token added, lost or renumbered anywhere
  // fails its case; the expression is printed as UTF-8 to show which one.
  for (const auto& [expr, expected] : cases) EXPECT_EQ(TokenText(expr), expected) << U8(expr);
}

TEST(XPathTokens, RejectsWhatCannotBeRead) {
  // Each entry pairs an input with the exact message of the TXpXPathException it must raise. A
  // prefix that is not a known axis, such as 'h:' before '*', is reported as an axis specifier.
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
    // Reaching ADD_FAILURE means Tokenize returned normally. Only TXpXPathException is caught, so
    // any other exception type also ends the test as a failure.
    try {
      TokenText(expr);
      ADD_FAILURE() << U8(expr) << " was accepted";
    } catch (const TXpXPathException& error) {
      EXPECT_EQ(U8(error.Message()), message) << U8(expr);
    }
  }
}

TEST(XPathTokens, CharacterTestsAndTables) {
  // XpEndsWithAxisMark takes the text and a length. 'a::' with length 3 ends in the axis mark, but
  // a lone ':' or an empty text does not. A length of 5, past the three characters, answers false.
  EXPECT_FALSE(XpEndsWithAxisMark(u":", 1));
  EXPECT_FALSE(XpEndsWithAxisMark(u"", 0));
  EXPECT_TRUE(XpEndsWithAxisMark(u"a::", 3));
  EXPECT_FALSE(XpEndsWithAxisMark(u"a::", 5));
  // '-' counts as a number character and 'e' does not, which matches '5-3' scanning as one number
  // token and '1e3' + 1 evaluating to 1 in the expression cases.
  EXPECT_TRUE(XpIsNumberChar(u'-'));
  EXPECT_FALSE(XpIsNumberChar(u'e'));
  // The name tables exist only after initialisation: 36 function names and 13 axis names. Exists
  // compares case-sensitively, as 'Count' is absent while 'unparsed-entity-uri' is found.
  XpDOMInitialize();
  XpDOMInitialize();  // a second initialisation changes nothing
  ASSERT_NE(XpFunctionNames(), nullptr);
  EXPECT_EQ(XpFunctionNames()->Count(), 36);
  EXPECT_EQ(XpAxisNames()->Count(), 13);
  EXPECT_TRUE(XpFunctionNames()->Exists(u"unparsed-entity-uri"));
  EXPECT_FALSE(XpFunctionNames()->Exists(u"Count"));
}

TEST(XPathTokens, ScansAreKeptUntilTheCacheIsCleared) {
  // Tokens answers from a cache keyed by the expression text, so a second scan of "a/b" returns
  // the very same shared pointer. Only ClearCache forces a fresh scan, whose third token still
  // carries the text "b".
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
  // Id 3 is the id the scanner gives names, so the clone must keep both that id and the text
  // "ele". OutputEscaping is false on a fresh token.
  TXpRef<TXpXqlToken> token = TXpXqlToken::CreateTokenValue(3, u"ele");
  EXPECT_FALSE(token->OutputEscaping());
  TXpRef<TXpNode> copy = token->CloneNode(true);
  ASSERT_TRUE(copy);
  EXPECT_EQ(static_cast<TXpXqlToken*>(copy.get())->TokenId(), 3);
  EXPECT_EQ(U8(copy->NodeName()), "ele");
}

// ---------------------------------------------------------------------------
// Paths

struct PathCase {
  // The expression runs from the node that from picks, and its result is compared with names in
  // the form the Select helper prints.
  const char16_t* expr;
  int from;  // -1 the document, otherwise the index of a trkpt
  const char* names;
  // IgnoreCase is set on the document for each case, so the default false is what most cases run
  // under.
  bool ignoreCase = false;
};

TEST_F(XPathTest, PathsSelectByTheirAxisRules) {
  // Notable expectations follow. A '//' step with a number predicate counts per parent, so
  // //trkpt[2] finds two nodes while //trkpt[position()=2] finds one. extensions/h:depth matches
  // the prefixed name, yet .//h:depth finds nothing while .//depth does. The predicates [1.0] and
  // [0] select nothing. With IgnoreCase, /GPX and GPX still fail while //GPX matches.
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
    // IgnoreCase is set on every pass, so a case-insensitive case never carries over into the next
    // one.
    doc->SetIgnoreCase(c.ignoreCase);
    // A negative from starts at the document itself; otherwise Point picks the trkpt with that
    // index.
    TXpNode* from = c.from < 0 ? static_cast<TXpNode*>(doc) : Point(c.from);
    EXPECT_EQ(Select(from, c.expr), c.names) << U8(c.expr) << (c.ignoreCase ? " (IgnoreCase)" : "");
  }
}

TEST_F(XPathTest, SelectNodesShortCutsAndSingleNode) {
  // SelectNodes on the first trkseg finds its two trkpt children.
  std::unique_ptr<TXpNodeList> points = FindAll(u"trkseg")[0]->SelectNodes(u"trkpt");
  EXPECT_EQ(points->Length(), 2);
  EXPECT_EQ(points->Item(0)->RefCount(), 2);  // the tree's and the list's
  doc->SetIgnoreCase(true);
  EXPECT_EQ(Names(*doc->SelectNodes(u"GPX")), "gpx");  // the short cut compares by NameMatches
  // An absolute '/' climbs to the document from any node.
  EXPECT_EQ(Names(*Point(0)->SelectNodes(u"/")), "#document");
  EXPECT_EQ(Point(0)->SelectSingleNode(u"@lon")->NodeValue(), u"8.1");
  // SelectSingleNode answers nullptr when nothing matches, and an empty expression gives an empty
  // list rather than an error.
  EXPECT_EQ(Point(0)->SelectSingleNode(u"nothing"), nullptr);
  EXPECT_EQ(Point(0)->SelectNodes(u"")->Length(), 0);
  // A rejected expression gives an empty list, and Select raises.
  EXPECT_EQ(Point(0)->SelectNodes(u"ele \u00d7")->Length(), 0);
  // SelectNodes forgives an unclosed predicate and still returns ele, but Select raises
  // TXpDOMException for the same text. An invalid character makes Select raise TXpXPathException
  // instead.
  EXPECT_EQ(Names(*Point(0)->SelectNodes(u"ele[")), "ele");
  EXPECT_THROW(Point(0)->Select(u"ele[", nullptr), TXpDOMException);
  EXPECT_THROW(Point(0)->Select(u"a\u00d7", nullptr), TXpXPathException);
  // An empty expression still yields a value, typed as a node set.
  EXPECT_EQ(Point(0)->Select(u"", nullptr)->ValueType(), xpetNodeSet);
}

// ---------------------------------------------------------------------------
// Expressions

struct ExprCase {
  // Each case runs from Point(0). string is what SelectString prints and kind is the ValueType
  // that Select reports. The two are checked separately because they can disagree, as with '7 quo
  // 0', which gives an empty text but a number kind.
  const char16_t* expr;
  const char* string;  // SelectString
  TXpExpressionType kind;  // Select's value kind
};

TEST_F(XPathTest, ExpressionsAnswerTheirTexts) {
  // These cases fix choices worth knowing. '1 = 1.0' is false and boolean(0.5) is false. round
  // halves to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. '1 div 0' gives the text NaN typed
  // as a string. '5-3' is one token that prints as written. quo truncates toward zero (-7 quo 2 is
  // -3), and mod keeps the dividend's sign (-7 mod 2 is -1). count() with no argument gives 2
  // here, as many nodes as ../trkpt selects.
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
  // Every case runs twice from the same trkpt, once through SelectString and once through Select,
  // so text and kind are checked independently.
  TXpNode* point = Point(0);
  for (const ExprCase& c : cases) {
    EXPECT_EQ(U8(point->SelectString(c.expr)), c.string) << U8(c.expr);
    std::unique_ptr<TXpValue> value = point->Select(c.expr, nullptr);
    EXPECT_EQ(value->ValueType(), c.kind) << U8(c.expr);
  }
}

TEST_F(XPathTest, TypedSelectsReadTheResult) {
  TXpNode* point = Point(0);
  // '5 - 3' evaluates to 2, but '5-3' is a single number token that does not convert, so
  // SelectNumber falls back to 0.
  EXPECT_DOUBLE_EQ(point->SelectNumber(u"5 - 3"), 2);
  EXPECT_DOUBLE_EQ(point->SelectNumber(u"5-3"), 0);
  // The product 10^16 makes Select raise EConvertError, while SelectNumber swallows the error and
  // answers 0.
  EXPECT_DOUBLE_EQ(point->SelectNumber(u"100000000 * 100000000"), 0);
  EXPECT_THROW(point->Select(u"100000000 * 100000000", nullptr), EConvertError);
  EXPECT_DOUBLE_EQ(point->SelectNumber(u"@lat"), 47.1);
  // SelectInteger reads a node set by its text (ele is 400) and reads a boolean true as 1.
  EXPECT_EQ(point->SelectInteger(u"ele"), 400);
  EXPECT_EQ(point->SelectInteger(u"true()"), 1);
  EXPECT_TRUE(point->SelectBoolean(u"extensions"));
  // Names are compared case-sensitively here, so 'Point' matches no child and the boolean is
  // false. An empty expression is false as a boolean and empty as a string.
  EXPECT_FALSE(point->SelectBoolean(u"Point"));
  EXPECT_FALSE(point->SelectBoolean(u""));
  EXPECT_EQ(U8(point->SelectString(u"")), "");
  // Point(2) has two name children. SelectString takes the first, while the comparison is true if
  // any one of them equals 'y'.
  EXPECT_EQ(U8(Point(2)->SelectString(u"name")), "x");
  EXPECT_TRUE(Point(2)->SelectBoolean(u"name = 'y'"));
  // On this point lang() matches 'en' both for the point and for its ele child, whatever the case
  // of the argument, and 'de' does not match.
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
  // Each expression must raise TXpDOMException with ecExpectedToken and the id of the missing
  // token. In the token cases 23 is the id the scanner gives ')' and 30 the one it gives ']'.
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
  // Each of these raises TXpXPathException with a fixed message. document() and
  // element-available() fail without a handler, and count() and sum() fail with no argument from a
  // node without a parent. unparsed-entity-uri fails on an entity that is not unparsed.
  const std::pair<const char16_t*, const char*> messages[] = {
      {u"document('a.xml')", "No handler specified for document() function."},
      {u"element-available('x')", "No handler specified for element-available() function."},
      {u"count()", "Context node has no parent"},
      {u"sum()", "Context node has no parent"},
      {u"unparsed-entity-uri('txt')", "Entity 'txt' is not an unparsed entity."},
  };
  for (const auto& [expr, message] : messages) {
    // count() and sum() run from the document, which has no parent; the other expressions run from
    // the trkpt.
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
  // The declared entity 'pic' resolves to a URI. Only its last ten characters, 'pics/p.png', are
  // compared, so whatever comes before them does not affect the test.
  const std::string uri = U8(point->SelectString(u"unparsed-entity-uri('pic')"));
  ASSERT_GE(uri.size(), 10u) << uri;
  EXPECT_EQ(uri.substr(uri.size() - 10), "pics/p.png") << uri;
}

TEST_F(XPathTest, UnparsedEntityWithoutDtdAndTwice) {
  // A document built in code has no DTD, so unparsed-entity-uri raises, and the message repeats
  // the call with its argument.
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
  // A default TXpValue is of unknown kind and reads as false and 0.
  TXpValue value;
  EXPECT_EQ(value.ValueType(), xpetUnknown);
  EXPECT_FALSE(value.AsBoolean());
  EXPECT_EQ(value.AsNumber(), 0);
  // As a stored number, 0.5 reads as true and as the text "0.5". The expression boolean(0.5) gives
  // false, as the expression cases expect.
  value.SetAsNumber(0.5);
  EXPECT_TRUE(value.AsBoolean());
  EXPECT_EQ(U8(value.AsString()), "0.5");
  // A string that is not a number makes AsNumber raise EXpException with the text quoted in the
  // message; a string that holds a quote raises as well.
  value.SetAsString(u"abc");
  try {
    value.AsNumber();
    ADD_FAILURE();
  } catch (const EXpException& error) {
    EXPECT_EQ(U8(error.Message()), "String 'abc' cannot be converted into a valid number.");
  }
  value.SetAsString(u"it's");
  EXPECT_THROW(value.AsNumber(), EXpException);
  // A boolean reads as "true" and as 1. Any value that is not a node set gives a null AsNodeSet.
  value.SetAsBoolean(true);
  EXPECT_EQ(U8(value.AsString()), "true");
  EXPECT_EQ(value.AsNumber(), 1);
  EXPECT_EQ(value.AsNodeSet(), nullptr);
}

TEST_F(XPathTest, ValueNodeSetsCloneAndSelectValue) {
  // A node-set value reads as the joined texts of all its nodes, "400401.5abc3.5", but as a number
  // it reads only its first node, 400.
  std::unique_ptr<TXpValue> value = doc->Select(u"//ele", nullptr);
  ASSERT_EQ(value->ValueType(), xpetNodeSet);
  EXPECT_EQ(U8(value->AsString()), "400401.5abc3.5");
  EXPECT_DOUBLE_EQ(value->AsNumber(), 400);
  TXpNode* first = value->AsNodeSet()->Item(0);
  // Clone adds one reference to each node it shares. Setting the copy to a number drops that
  // reference again, so the count returns to refs.
  const int refs = first->RefCount();
  std::unique_ptr<TXpValue> copy = value->Clone();
  EXPECT_EQ(first->RefCount(), refs + 1);
  copy->SetAsNumber(3);
  EXPECT_EQ(first->RefCount(), refs);
  TXpValue selected;
  // SelectValue evaluates into an existing value, here the count of the four trkpt.
  selected.SelectValue(u"count(//trkpt)", doc, nullptr);
  EXPECT_EQ(selected.ValueType(), xpetNumber);
  EXPECT_EQ(selected.AsNumber(), 4);
}

// ---------------------------------------------------------------------------
// Callbacks

TEST_F(XPathTest, CallbacksGetTheOwnerAndEmptyOutParameters) {
  // Each handler records one line in calls and checks that its out parameter arrives empty or null
  // and that the owner is the context node. The expected list at the end fixes both which handlers
  // run and their order.
  std::vector<std::string> calls;
  TXpNode* point = Point(0);
  doc->OnFunction = [&](void* owner, const WideString& name, const std::vector<WideString>& args, WideString& r) {
    EXPECT_EQ(owner, point);
    EXPECT_TRUE(r.empty());
    std::string line = "f:" + U8(name);
    for (const WideString& arg : args) line += "|" + U8(arg);
    calls.push_back(line);
    // Whatever the arguments, myfunc answers R. The node-set argument ele reaches the handler as
    // its text, 400.
    r = u"R";
  };
  doc->OnVariableLookup = [&](void* owner, const WideString& name, TXpValue*& result) {
    EXPECT_EQ(owner, point);
    EXPECT_EQ(result, nullptr);
    calls.push_back("v:" + U8(name));
    // $n becomes the four trkpt of the document; any other variable becomes 2.5.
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
  // This handler leaves available false, so element-available('e') answers false.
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
    // Each lookup adds the trkpt. key with a union of @id and @lat calls this twice, once per
    // value (p1 and 47.1), and the result keeps both additions.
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
    // Only a.xml resolves, to this document. Any other href leaves root null, so document('b.xml',
    // .) selects nothing.
    root = href == u"a.xml" ? doc.get() : nullptr;
  };
  EXPECT_EQ(U8(point->SelectString(u"myfunc(1, 'a', ele)")), "R");
  EXPECT_EQ(U8(point->SelectString(u"$x")), "2.5");
  // $n is looked up once per evaluation, so these two lines add two v:n entries.
  EXPECT_EQ(Names(*point->SelectNodes(u"$n[2]")), "trkpt");
  EXPECT_EQ(Names(*point->SelectNodes(u"$n/ele")), "ele,ele,ele,ele");
  EXPECT_EQ(U8(point->SelectString(u"system-property('p')")), "S");
  EXPECT_TRUE(point->SelectBoolean(u"function-available('g')"));
  EXPECT_FALSE(point->SelectBoolean(u"element-available('e')"));
  EXPECT_EQ(U8(point->SelectString(u"format-number(1.5, '#', 'f')")), "F");
  EXPECT_EQ(Names(*point->SelectNodes(u"key('k', @id | @lat)")), "trkpt,trkpt");
  EXPECT_EQ(Names(*point->SelectNodes(u"current()/ele")), "ele");
  EXPECT_EQ(Names(*point->SelectNodes(u"document('a.xml')")), "#document");
  // With a node set as the second argument, the base passed to the handler is that node's text,
  // 400t1120.
  EXPECT_EQ(Names(*point->SelectNodes(u"document('b.xml', .)")), "");
  // A number as the second argument raises before the handler runs, so no third d: line is
  // recorded. SelectBoolean turns the error into false, and Select below shows its message.
  EXPECT_FALSE(point->SelectBoolean(u"document('b.xml', 1)"));
  // The left operand is already true, so g is never called and no f:g line is recorded.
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


TEST_F(XPathTest, ComputedNumbersIgnoreTheLocale) {
  // Under REQUIRE_COMMA_LOCALE, computed numbers must still print with a point, as 401.75, 0.75
  // and 16.3 do.
  REQUIRE_COMMA_LOCALE(guard);
  TXpNode* point = Point(1);
  EXPECT_EQ(U8(point->SelectString(u"ele + 0.25")), "401.75");
  EXPECT_EQ(U8(point->SelectString(u"3 div 4")), "0.75");
  EXPECT_DOUBLE_EQ(point->SelectNumber(u"@lat * 2"), 94.4);
  EXPECT_EQ(U8(point->SelectString(u"sum(../trkpt/@lon)")), "16.3");
}

}  // namespace
