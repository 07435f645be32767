/*
 * Tests the XML parser by running documents through ParseMemory or ParseDataSource and checking
 * either the events that TXpParserRecorder writes as text lines or the error lines the parser
 * keeps. Parse builds a new parser and recorder for each document and returns the events on
 * success or the errors on failure, all as UTF-8. RunCases runs a table of TCase through Parse,
 * and Error builds the expected error line of an in-memory document. File tests write documents,
 * DTDs and entities into a TTempFolder so that relative system identifiers name files beside the
 * document. Some tests reuse one parser to check that nothing carries from one parse to the next.
 */
#include "lib/verAziruzi/XpParser.h"

#include <algorithm>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/NumberText.h"
#include "tests/lib/verAziruzi/XpParserRecorder.h"
#include "tests/support/TempFolder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Parser strings are wide, so every comparison in these tests goes through this conversion, which
// lets expectations be written as UTF-8 literals.
std::string U8(const WideString& s) { return XpWideToUtf8(s); }

// Result of Parse; ok decides what lines holds, so a case that expects an error lists only error
// lines and no events.
struct TParsed {
  bool ok;
  std::vector<std::string> lines;  // events, or the error lines when the parse failed
};

// The recorder is attached before setUp runs and before parsing starts, so setUp sees a parser
// that already reports events. The text length is cast to int because ParseMemory takes an int
// count. On failure the recorded events are dropped and only the errors, converted line by line,
// are returned.
TParsed Parse(const std::string& text, const std::function<void(TXpParser&)>& setUp = {}) {
  TXpParser parser;
  TXpParserRecorder recorder(parser);
  if (setUp) setUp(parser);
  bool ok = parser.ParseMemory(text.data(), static_cast<int>(text.size()));
  if (ok) return {true, recorder.Lines};
  std::vector<std::string> errors;
  for (const WideString& line : parser.Errors()) errors.push_back(U8(line));
  return {false, errors};
}

// One document and what it gives: its events, or its one error line.
struct TCase {
  // Label passed to SCOPED_TRACE, so a failing expectation names its case.
  const char* name;
  std::string document;
  // Compared in full and in order, so an extra or missing event fails the case.
  std::vector<std::string> expected;
};

// Each case gets its own parser through Parse, so declarations or errors from one document cannot
// reach the next. Because a failed parse returns only error lines, a case that expects one error
// line also checks that the parse failed.
void RunCases(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TParsed parsed = Parse(c.document);
    EXPECT_THAT(parsed.lines, ElementsAreArray(c.expected));
  }
}

// Builds the line for a document parsed from memory, whose file part is empty, with both numbers
// formatted through XpFormat; for example Error(1, 7, "x") gives "File: . Line: 1 Col: 7 Error:
// x".
std::string Error(int line, int column, const std::string& message) {
  return "File: . Line: " + U8(XpFormat(u"%d", {line})) + " Col: " + U8(XpFormat(u"%d", {column})) +
         " Error: " + message;
}

// ---------------------------------------------------------------------------
// Content

TEST(XpParserContent, EventsOfContent) {
  // Attribute events come before the Start event of their element, and text outside
  // xml:space='preserve' is trimmed and its runs of blanks collapsed, with whitespace-only text
  // giving no event. In element content declared by a model, the expected list holds one
  // Whitespace event and no event for the CDATA section. Character references and raw bytes for
  // the same character are expected to give the same UTF-8 bytes.
  RunCases({
      {"empty element", "<a/>", {"Start a", "End a"}},
      {"attributes in order", "<a x='1' y=\"2\"></a>", {"Attr x=[1]", "Attr y=[2]", "Start a", "End a"}},
      {"normalised text", "<a>  x   y  </a>", {"Start a", "Text [x y]", "End a"}},
      {"whitespace only", "<a> </a>", {"Start a", "End a"}},
      {"preserve", "<a xml:space='preserve'>  x  </a>",
       {"Attr xml:space=[preserve]", "Preserve a", "Start a", "Text [  x  ]", "End a"}},
      {"default restores normalising",
       "<a xml:space='preserve'><b xml:space='default'> x </b> y </a>",
       {"Attr xml:space=[preserve]", "Preserve a", "Start a", "Attr xml:space=[default]", "Start b", "Text [x]",
        "End b", "Text [ y ]", "End a"}},
      {"CDATA in mixed content", "<a><![CDATA[ a  b ]]></a>", {"Start a", "CDATA [ a  b ]", "End a"}},
      {"predefined entity inside text", "<a>x &lt; y</a>", {"Start a", "Text [x < y]", "End a"}},
      {"amp", "<a>a&amp;b</a>", {"Start a", "Text [a&b]", "End a"}},
      {"character references", "<a>&#x41;&#65;</a>", {"Start a", "Text [AA]", "End a"}},
      {"astral reference as a pair", "<a>&#128512;</a>", {"Start a", "Text [\xF0\x9F\x98\x80]", "End a"}},
      {"astral character as a pair", "<a>\xF0\x9F\x98\x80</a>", {"Start a", "Text [\xF0\x9F\x98\x80]", "End a"}},
      {"line feed kept by reference", "<a x='1&#10;2\n3'/>", {"Attr x=[1\n2 3]", "Start a", "End a"}},
      {"PI", "<a><?xml-stylesheet href='s'?><?t?></a>",
       {"Start a", "PI xml-stylesheet [href='s']", "PI t []", "End a"}},
      {"comment", "<a><!-- c --></a>", {"Start a", "Comment [ c ]", "End a"}},
      {"tilde delimiter", "<a x=~v~/>", {"Attr x=[v]", "Start a", "End a"}},
      {"entity twice", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;&e;</a>",
       {"DTDStart a [] []", "EntityInternal e [x]", "DTDEnd", "DocType a [] []", "Start a", "Text [xx]", "End a"}},
      {"entity twice in an attribute", "<!DOCTYPE a [<!ENTITY e 'x'>]><a v='&e;&e;'/>",
       {"DTDStart a [] []", "EntityInternal e [x]", "DTDEnd", "DocType a [] []", "Attr v=[xx]", "Start a",
        "End a"}},
      {"quote from an entity is data", "<!DOCTYPE a [<!ENTITY q '\"'>]><a v=\"&q;\"/>",
       {"DTDStart a [] []", "EntityInternal q [\"]", "DTDEnd", "DocType a [] []", "Attr v=[\"]", "Start a",
        "End a"}},
      {"NMTOKEN normalised, undeclared kept",
       "<!DOCTYPE a [<!ATTLIST a t NMTOKENS #IMPLIED>]><a t='  a   b ' u='  a   b '/>",
       {"DTDStart a [] []", "AttlistStart a", "AttDef t 8 2 []", "AttlistEnd", "DTDEnd", "DocType a [] []",
        "Attr t=[a b]", "Attr u=[  a   b ]", "Start a", "End a"}},
      {"defaults after the given attributes, a CDATA default not collapsed",
       "<!DOCTYPE a [<!ATTLIST a d CDATA ' x  y ' g CDATA #IMPLIED>]><a g='1'/>",
       {"DTDStart a [] []", "AttlistStart a", "AttDef d 1 1 [ x  y ]", "AttDef g 1 2 []", "AttlistEnd", "DTDEnd",
        "DocType a [] []", "Attr g=[1]", "Attr d=[ x  y ] default", "Start a", "End a"}},
      {"element content whitespace and CDATA",
       "<!DOCTYPE a [<!ELEMENT a (b)*>]><a> <b/> <![CDATA[x]]></a>",
       {"DTDStart a [] []", "ElementStart(a, 4)", "GroupStart", "Content(b, 0, 1)", "GroupEnd(2, 1)",
        "ElementEnd(a)", "DTDEnd", "DocType a [] []", "Start a", "Start b", "End b", "Whitespace 1",
        "End a"}},
      {"EMPTY takes a child", "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a><b/></a>",
       {"DTDStart a [] []", "ElementStart(a, 2)", "ElementEnd(a)", "DTDEnd", "DocType a [] []", "Start a",
        "Start b", "End b", "End a"}},
      {"unparsed entity reference",
       "<!DOCTYPE a [<!NOTATION n SYSTEM 'v'><!ENTITY u SYSTEM 'f' NDATA n>]><a>&u;</a>",
       {"DTDStart a [] []", "Notation n [] [v]", "EntityExternal u [] [f] n", "DTDEnd", "DocType a [] []",
        "Start a", "NonXML u [] [f] n", "End a"}},
  });
}

// Each default is declared in the DTD, then used by one element that omits the attribute and one
// that gives it, followed by text, so a default that is cut short at a reference would show in the
// event list.
TEST(XpParserContent, DefaultsEndingInAReferenceAreReadWhole) {
  struct TDefault {
    const char* declared;  // the default as the declaration writes it
    const char* value;     // what an element without the attribute gets
  };
  // References in a default are expanded once: "&#38;amp;" turns its character reference into '&'
  // and keeps "amp;", giving "&amp;", while "x&amp;&amp;" gives "x&&" and "&f;" goes through f to
  // e, giving "end".
  const TDefault defaults[] = {
      {"&amp;", "&"},          {"&lt;", "<"},         {"v &e;", "v end"},       {"&f;", "end"},
      {"&#38;", "&"},          {"&#38;amp;", "&amp;"}, {"&#60;", "<"},           {"x&amp;&amp;", "x&&"},
      {"&e;&#38;", "end&"},    {"&#x26;&e;", "&end"},
  };
  for (const TDefault& d : defaults) {
    SCOPED_TRACE(d.declared);
    // The declared text is put between double quotes, so no default in the table may contain a
    // double quote.
    const std::string document = std::string("<!DOCTYPE r [<!ENTITY e 'end'><!ENTITY f '&e;'><!ATTLIST a d CDATA \"") +
                                 d.declared + "\">]><r><a/><a d='given'/>tail</r>";
    TParsed parsed = Parse(document);
    // When the parse fails, lines holds the error lines, so the first one is printed as the
    // reason.
    ASSERT_TRUE(parsed.ok) << parsed.lines[0];
    // Drops the DTD events by starting at the root's Start event; if that event is missing,
    // content is empty and the check below fails.
    std::vector<std::string> content(std::find(parsed.lines.begin(), parsed.lines.end(), "Start r"),
                                     parsed.lines.end());
    EXPECT_THAT(content, ElementsAre("Start r", "Attr d=[" + std::string(d.value) + "] default", "Start a", "End a",
                                     "Attr d=[given]", "Start a", "End a", "Text [tail]", "End r"));
  }
}

// Line ends, tabs and references in literals, as XML reads them: entity
// values keep their whitespace, attribute values make a space of every raw
// one, of those an entity's text holds too, but not of character references.
TEST(XpParserContent, LiteralsKeepOrNormaliseWhitespaceAsXmlSays) {
  struct TLiteralCase {
    const char* name;
    std::string document;
    std::vector<std::string> values;  // the entity and attribute events, in order
  };
  // Worked cases: in an entity value CR LF becomes LF and a tab stays, while in an attribute each
  // raw tab, LF or CR LF becomes one space ("x\ty\nz\r\nw" gives "x y z w"). An entity whose text
  // holds CR LF from references gives two spaces when used in an attribute. An NMTOKENS value '
  // a&#10; &#9;b\t ' is trimmed and collapsed but keeps its referenced characters, giving "a\n
  // \tb".
  const TLiteralCase cases[] = {
      {"entity value keeps line ends and tabs", "<!DOCTYPE r [<!ENTITY e 'a\nb\r\nc\td'>]><r a='&e;'/>",
       {"EntityInternal e [a\nb\nc\td]", "Attr a=[a b c d]"}},
      {"raw whitespace in a value", "<r a='x\ty\nz\r\nw'/>", {"Attr a=[x y z w]"}},
      {"character references stay", "<r a='&#9;&#10;&#13;'/>", {"Attr a=[\t\n\r]"}},
      {"CR LF from an entity's text is two spaces", "<!DOCTYPE r [<!ENTITY e '&#13;&#10;'>]><r a='x&e;y'/>",
       {"EntityInternal e [\r\n]", "Attr a=[x  y]"}},
      {"a non-CDATA value collapses spaces only",
       "<!DOCTYPE r [<!ATTLIST r t NMTOKENS #IMPLIED>]><r t=' a&#10; &#9;b\t '/>", {"Attr t=[a\n \tb]"}},
      {"defaults are normalised by their type, references expanded once",
       "<!DOCTYPE r [<!ATTLIST r d CDATA ' x\ty&#9;z&#38;#60; ' n NMTOKENS ' a\t b&#10;'>]><r/>",
       {"Attr d=[ x y\tz&#60; ] default", "Attr n=[a b\n] default"}},
  };
  // Each case gets a new parser, so entity and attribute declarations do not carry between cases.
  for (const TLiteralCase& c : cases) {
    SCOPED_TRACE(c.name);
    TParsed parsed = Parse(c.document);
    ASSERT_TRUE(parsed.ok) << parsed.lines[0];
    std::vector<std::string> values;
    for (const std::string& line : parsed.lines)
      if (line.rfind("Attr ", 0) == 0 || line.rfind("EntityInternal ", 0) == 0) values.push_back(line);
    EXPECT_THAT(values, ElementsAreArray(c.values));
  }
}

// Each document stops at its first error, so each case expects one line. The duplicate-attribute
// case shows that attribute names are compared without case. The escaped "]]&gt;" is accepted, so
// the only error in that case is the text after the root. The bad UTF-8 line names "<unknown>" as
// its file rather than an empty one, so it is written out instead of built with Error.
TEST(XpParserContent, ErrorsOfContent) {
  RunCases({
      {"mismatched end tag", "<a></b>", {Error(1, 7, "Mismatched end tag: Start tag = \"a\" End tag = \"b\"")}},
      {"duplicate attribute in any case", "<a a='1' A='2'/>",
       {Error(1, 15, "Attributes cannot be redefined in a start tag")}},
      {"]]> after the start tag", "<a>]]></a>", {Error(1, 7, "Invalid characters in element's character data: ']]>'")}},
      {"]]> after a child", "<a><b/>x]]></a>",
       {Error(1, 12, "Invalid characters in element's character data: ']]>'")}},
      {"]]&gt; is fine", "<a>]]&gt;</a>x", {Error(1, 14, "There is invalid data after valid XML document")}},
      {"circular entity", "<!DOCTYPE a [<!ENTITY e '&e;'>]><a>&e;</a>", {Error(1, 4, "Circular reference to: e")}},
      {"undeclared entity", "<a>&x;</a>", {Error(1, 7, "Reference to undeclared entity: 'x'")}},
      {"bad hex digit", "<a>&#x4G;</a>", {Error(1, 9, "Illegal character in reference: G (71)")}},
      {"reference out of range", "<a>&#x110000;</a>", {Error(1, 13, "Character reference out of range: 110000")}},
      {"decimal out of range", "<a>&#99999999999;</a>", {Error(1, 13, "Character reference out of range: 9999999")}},
      {"comment ending in a dash", "<a><!-- a ---></a>", {Error(1, 15, "Invalid comment text")}},
      {"comment with two dashes", "<a><!-- a -- b --></a>", {Error(1, 19, "Invalid comment text")}},
      {"text in EMPTY", "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a> </a>", {Error(1, 37, "Expected start of new element.")}},
      {"end of file", "<a>", {Error(1, 4, "Unexpected end of file ")}},
      {"empty document", "", {Error(1, 1, "Expected String: '<'")}},
      {"second root", "<a/><b/>", {Error(1, 5, "There is invalid data after valid XML document")}},
      {"< in a value", "<a x='<'/>", {Error(1, 9, "Invalid character in attribute value: '<'")}},
      {"unclosed CDATA", "<a><![CDATA[x", {Error(1, 14, "End of input while looking for delimiter: ']]>'")}},
      {"bad UTF-8", "<a>\x80</a>", {"File: <unknown>. Line: 1 Col: 4 Error: Badly formed UTF-8 character in stream"}},
  });
}

// ---------------------------------------------------------------------------
// Prolog and DTD

TEST(XpParserProlog, EventsOfDeclarations) {
  // DTD events come between DTDStart and DTDEnd, and the DocType event follows them. The XML
  // declaration is reported as a PI named xml with its values put between double quotes. A
  // redeclared entity and a redeclared predefined entity are still reported but do not replace the
  // first binding. A second notation whose name differs only in case gives no event. In "%%q;;"
  // the inner reference gives "n", making "%n;", which gives "a". A default that names an entity
  // declared later is kept unexpanded in its AttDef event and expanded when applied; compare the
  // last error case below, where no parameter entity reference comes before the declaration.
  RunCases({
      {"XML declaration", "<?xml version='1.0' encoding='UTF-8' standalone='yes'?><a/>",
       {"PI xml [version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"]", "Start a", "End a"}},
      {"leading whitespace", "  <?xml version='1.0'?><a/>", {"PI xml [version=\"1.0\"]", "Start a", "End a"}},
      {"children model", "<!DOCTYPE a [<!ELEMENT a (b,(c|d)*,e?)>]><a/>",
       {"DTDStart a [] []", "ElementStart(a, 4)", "GroupStart", "Content(b, 0, 1)", "GroupStart",
        "Content(c, 0, 0)", "Content(d, 0, 1)", "GroupEnd(2, 1)", "Content(e, 1, 1)", "GroupEnd(0, 1)",
        "ElementEnd(a)", "DTDEnd", "DocType a [] []", "Start a", "End a"}},
      {"mixed model", "<!DOCTYPE p [<!ELEMENT p (#PCDATA|b|i)*>]><p/>",
       {"DTDStart p [] []", "ElementStart(p, 3)", "GroupStart", "Content(#PCDATA, 0, 0)", "Content(b, 0, 0)",
        "Content(i, 0, 0)", "GroupEnd(2, 1)", "ElementEnd(p)", "DTDEnd", "DocType p [] []", "Start p", "End p"}},
      {"enumeration and fixed",
       "<!DOCTYPE a [<!ATTLIST a e (x|y) 'x' f CDATA #FIXED 'v' n NOTATION (m) #REQUIRED>]><a/>",
       {"DTDStart a [] []", "AttlistStart a", "AttDef e 9 1 [x] x y", "AttDef f 1 4 [v]", "AttDef n 10 3 [] m",
        "AttlistEnd", "DTDEnd", "DocType a [] []", "Attr e=[x] default", "Attr f=[v] default", "Start a",
        "End a"}},
      {"first entity declaration binds", "<!DOCTYPE a [<!ENTITY e '1'><!ENTITY e '2'><!ENTITY lt 'x'>]><a>&e;&lt;</a>",
       {"DTDStart a [] []", "EntityInternal e [1]", "EntityInternal e [2]", "EntityInternal lt [x]", "DTDEnd",
        "DocType a [] []", "Start a", "Text [1<]", "End a"}},
      {"char reference in entity value", "<!DOCTYPE a [<!ENTITY e '&#37;'>]><a>&e;</a>",
       {"DTDStart a [] []", "EntityInternal e [%]", "DTDEnd", "DocType a [] []", "Start a", "Text [%]", "End a"}},
      {"parameter entity in the internal subset",
       "<!DOCTYPE a [<!ENTITY % d '<!ELEMENT a ANY>'>%d;]><a/>",
       {"DTDStart a [] []", "EntityInternal %d [<!ELEMENT a ANY>]", "ElementStart(a, 1)", "ElementEnd(a)", "DTDEnd",
        "DocType a [] []", "Start a", "End a"}},
      {"notation once", "<!DOCTYPE a [<!NOTATION n PUBLIC 'p'><!NOTATION N SYSTEM 's'>]><a/>",
       {"DTDStart a [] []", "Notation n [p] []", "DTDEnd", "DocType a [] []", "Start a", "End a"}},
      {"two blanks before NDATA", "<!DOCTYPE a [<!ENTITY u SYSTEM 'f'  NDATA n>]><a/>",
       {"DTDStart a [] []", "EntityExternal u [] [f] n", "DTDEnd", "DocType a [] []", "Start a", "End a"}},
      {"a reference whose name a reference gives",
       "<!DOCTYPE a [<!ENTITY % q 'n'><!ENTITY % n 'a'><!ELEMENT %%q;; ANY>]><a/>",
       {"DTDStart a [] []", "EntityInternal %q [n]", "EntityInternal %n [a]", "ElementStart(a, 1)", "ElementEnd(a)",
        "DTDEnd", "DocType a [] []", "Start a", "End a"}},
      {"a default naming an entity declared later, where a parameter entity may declare it",
       "<!DOCTYPE a [<!ATTLIST a d CDATA '&e;'><!ENTITY % p ''>%p;<!ENTITY e 'v'>]><a/>",
       {"DTDStart a [] []", "AttlistStart a", "AttDef d 1 1 [&e;]", "AttlistEnd", "EntityInternal %p []",
        "EntityInternal e [v]", "DTDEnd", "DocType a [] []", "Attr d=[v] default", "Start a", "End a"}},
  });
}

// A version of 1.1 gets its own message, apart from a malformed version; a comment before the XML
// declaration is an error; an ATTLIST with no definitions is reported as missing whitespace. A
// parameter reference in an entity value of the internal subset is rejected at the '%'.
TEST(XpParserProlog, ErrorsOfDeclarations) {
  RunCases({
      {"version 1.1", "<?xml version='1.1'?><a/>",
       {Error(1, 20, "VERAziruzi does not support XML specification greater than 1.0")}},
      {"bad version", "<?xml version='1,0'?><a/>", {Error(1, 20, "Invalid XML version number: '1,0'")}},
      {"comment before declaration", "<!-- c --><?xml version='1.0'?><a/>",
       {Error(1, 16, "The XML declaration must appear before the first element")}},
      {"bad encoding", "<?xml version='1.0' encoding='1abc'?><a/>",
       {Error(1, 36, "Invalid encoding declaration: '1abc'")}},
      {"bad standalone", "<?xml version='1.0' standalone='YES'?><a/>",
       {Error(1, 37, "Standalone value must equal 'yes' or 'no'")}},
      {"ATTLIST without definitions", "<!DOCTYPE a [<!ATTLIST a>]><a/>",
       {Error(1, 25, "Whitespace expected at Line: 1 Position: 25")}},
      {"unknown attribute type", "<!DOCTYPE a [<!ATTLIST a b FOO #IMPLIED>]><a/>",
       {Error(1, 31, "Illegal attribute type: (FOO) in element a")}},
      {"NDATA in a parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM 'x.dtd' NDATA n>]><a/>",
       {Error(1, 47, "NDATA not allowed in parameter entity declaration")}},
      {"percent in entity value", "<!DOCTYPE a [<!ENTITY e 'a%b'>]><a/>",
       {Error(1, 30, "Invalid character in entity value: '%'")}},
      {"conditional section inside", "<!DOCTYPE a [<![INCLUDE[]]>]><a/>",
       {Error(1, 17, "Conditional sections not allowed in internal subset of document type declaration")}},
      {"notation without identifier", "<!DOCTYPE a [<!NOTATION n >]><a/>", {Error(1, 27, "External modifier missing: n")}},
      {"notation without blank", "<!DOCTYPE a [<!NOTATION n>]><a/>",
       {Error(1, 26, "Whitespace expected at Line: 1 Position: 26")}},
      {"bad separator", "<!DOCTYPE a [<!ELEMENT a (b c)>]><a/>", {Error(1, 29, "Bad separator in content model: c")}},
      {"no markup declaration", "<!DOCTYPE a [<!FOO>]><a/>", {Error(1, 14, "Expected markup declaration, but found: ")}},
      {"a default naming an entity declared after it",
       "<!DOCTYPE a [<!ATTLIST a d CDATA 'x&e;'><!ENTITY e 'v'>]><a/>",
       {Error(1, 57, "Reference to undeclared entity: 'e'")}},
  });
}

// ---------------------------------------------------------------------------
// Declaration tables

TEST(XpParserTables, WhichDeclarationCounts) {
  // Element declarations differ from entity and attribute ones: the later element declaration
  // replaces an earlier one whose name differs only in case, so text in a fails against EMPTY. For
  // attributes the first definition binds its default and its type, even within one list, though
  // each definition is still reported. General and parameter entities are looked up apart, so a
  // name may be bound once as each. An ATTLIST with no ELEMENT declaration leaves text allowed.
  RunCases({
      {"later element declaration wins, names without case",
       "<!DOCTYPE a [<!ELEMENT A ANY><!ELEMENT a EMPTY>]><a> </a>",
       {Error(1, 53, "Expected start of new element.")}},
      {"first attribute definition binds, later ones and case variants dropped",
       "<!DOCTYPE a [<!ATTLIST a x CDATA '1'><!ATTLIST a x CDATA '2'><!ATTLIST a X CDATA '3'>]><a/>",
       {"DTDStart a [] []", "AttlistStart a", "AttDef x 1 1 [1]", "AttlistEnd", "AttlistStart a", "AttDef x 1 1 [2]",
        "AttlistEnd", "AttlistStart a", "AttDef X 1 1 [3]", "AttlistEnd", "DTDEnd", "DocType a [] []",
        "Attr x=[1] default", "Start a", "End a"}},
      {"first definition also gives the type: a later NMTOKEN does not normalise",
       "<!DOCTYPE a [<!ATTLIST a x CDATA #IMPLIED x NMTOKEN #IMPLIED>]><a x=' b '/>",
       {"DTDStart a [] []", "AttlistStart a", "AttDef x 1 2 []", "AttDef x 7 2 []", "AttlistEnd", "DTDEnd",
        "DocType a [] []", "Attr x=[ b ]", "Start a", "End a"}},
      {"within one list too, the first default binds",
       "<!DOCTYPE a [<!ATTLIST a x CDATA 'first' x CDATA 'second'>]><a/>",
       {"DTDStart a [] []", "AttlistStart a", "AttDef x 1 1 [first]", "AttDef x 1 1 [second]", "AttlistEnd",
        "DTDEnd", "DocType a [] []", "Attr x=[first] default", "Start a", "End a"}},
      {"a parameter entity after a general one of that name counts: each reference finds its own kind",
       "<!DOCTYPE a [<!ENTITY e 'g'><!ENTITY % e '<!ELEMENT a ANY>'>%e;]><a>&e;</a>",
       {"DTDStart a [] []", "EntityInternal e [g]", "EntityInternal %e [<!ELEMENT a ANY>]", "ElementStart(a, 1)",
        "ElementEnd(a)", "DTDEnd", "DocType a [] []", "Start a", "Text [g]", "End a"}},
      {"a general reference does not find a parameter entity", "<!DOCTYPE a [<!ENTITY % p 'x'>]><a>&p;</a>",
       {Error(1, 39, "Reference to undeclared entity: 'p'")}},
      {"a parameter reference does not find a general entity", "<!DOCTYPE a [<!ENTITY g '<!ELEMENT a ANY>'>%g;]><a/>",
       {Error(1, 44, "Reference to undeclared entity: g")}},
      {"general entity after a parameter one of that name counts",
       "<!DOCTYPE a [<!ENTITY % e ''><!ENTITY e 'g'>]><a>&e;</a>",
       {"DTDStart a [] []", "EntityInternal %e []", "EntityInternal e [g]", "DTDEnd", "DocType a [] []", "Start a",
        "Text [g]", "End a"}},
      {"attribute list alone leaves the element ANY", "<!DOCTYPE a [<!ATTLIST a x CDATA #IMPLIED>]><a>t</a>",
       {"DTDStart a [] []", "AttlistStart a", "AttDef x 1 2 []", "AttlistEnd", "DTDEnd", "DocType a [] []",
        "Start a", "Text [t]", "End a"}},
  });
}

// Checks four lookups at once: e must give its first value, p its general value despite an earlier
// parameter entity of that name, lt its predefined meaning, and g39 an entity near the end of the
// table.
TEST(XpParserTables, FirstDeclarationBindsInLargeEntityTables) {
  // Enough entities that lookups leave the short table's linear search, each
  // rule checked once with its entity declared early and once late.
  for (int before : {0, 40}) {
    SCOPED_TRACE(before);
    std::string dtd;
    // Builds names f0 to f39; with before at 0 the entities under test come first in the table,
    // with 40 they come after the filler.
    for (int i = 0; i < before; ++i) dtd += "<!ENTITY f" + numtext::FormatInt(i) + " 'x'>";
    // Each rule's two declarations sit on either side of the forty g entities below, so the first
    // and second lookups fall in different parts of the table.
    dtd += "<!ENTITY e 'first'><!ENTITY % p 'pe'><!ENTITY % e 'pe'><!ENTITY p 'general'>";
    for (int i = 0; i < 40; ++i) dtd += "<!ENTITY g" + numtext::FormatInt(i) + " 'y'>";
    dtd += "<!ENTITY e 'second'><!ENTITY lt 'redeclared'>";
    TXpParser parser;
    std::string text;
    // Character data may arrive in several calls, so the pieces are joined and compared as one
    // string.
    parser.OnCharData = [&](TXpComponent*, const WideString& v) { text += U8(v); };
    const std::string doc = "<!DOCTYPE a [" + dtd + "]><a>&e;|&p;|&lt;|&g39;</a>";
    // The first error message is printed when the parse fails.
    ASSERT_TRUE(parser.ParseMemory(doc.data(), static_cast<int>(doc.size()))) << U8(parser.GetErrorMsg(0));
    EXPECT_EQ(text, "first|general|<|y");
  }
}

// An external entity declared with '%' is a parameter entity, found by '%'
// references only; a general entity of the same name keeps its own text.
TEST(XpParserTables, ExternalEntitiesKeepTheirKind) {
  // The entity files are written once and shared by all cases; only doc.xml changes per case.
  TTempFolder folder("xpparser");
  std::ofstream(folder.Path("pe.txt")) << "pe-text";
  std::ofstream(folder.Path("decl.ent")) << "<!ENTITY d 'declared'>";
  const struct {
    const char* name;
    std::string document;
    std::string text;  // the text of the root, or the error's end
  } cases[] = {
      {"general and parameter entity of one name",
       "<!DOCTYPE r [<!ENTITY % g SYSTEM 'pe.txt'><!ENTITY g 'general-value'>]><r>&g;</r>", "general-value"},
      {"general one declared first", "<!DOCTYPE r [<!ENTITY g 'general-value'><!ENTITY % g SYSTEM 'pe.txt'>]><r>&g;</r>",
       "general-value"},
      {"an external parameter entity is not a general one", "<!DOCTYPE r [<!ENTITY % p SYSTEM 'pe.txt'>]><r>&p;</r>",
       "Error: Reference to undeclared entity: 'p'"},
      {"an external general entity is not a parameter one", "<!DOCTYPE r [<!ENTITY g SYSTEM 'decl.ent'>%g;]><r/>",
       "Error: Reference to undeclared entity: g"},
      {"an external parameter entity brings declarations",
       "<!DOCTYPE r [<!ENTITY % g SYSTEM 'decl.ent'><!ENTITY g 'general'>%g;]><r>&g;&d;</r>", "generaldeclared"},
  };
  // doc.xml is truncated and rewritten for each case, and each case gets a new parser, so no
  // declarations carry over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder.Path("doc.xml"), std::ios::trunc) << c.document;
    TXpParser parser;
    std::string text;
    parser.OnCharData = [&](TXpComponent*, const WideString& v) { text += U8(v); };
    // A successful parse is checked by its text; a failed one by the end of its first error, since
    // the message starts with the file path and position. The expected messages show that a
    // general reference quotes the entity name and a parameter reference does not.
    if (parser.ParseDataSource(XpUtf8ToWide(folder.Path("doc.xml"))))
      EXPECT_EQ(text, c.text);
    else
      EXPECT_THAT(U8(parser.GetErrorMsg(0)), ::testing::EndsWith(c.text));
  }
}

// The entity file begins with a text declaration, which must not appear in the text. The resolver
// is called with the entity name, a public identifier that is ignored, the system identifier and
// an in-out value that arrives equal to the system identifier.
TEST(XpParserTables, ResolverMayStopAnExternalEntity) {
  TTempFolder folder("xpparser");
  std::ofstream(folder.Path("e.ent")) << "<?xml version='1.0' encoding='UTF-8'?>loaded";
  std::ofstream(folder.Path("doc.xml")) << "<!DOCTYPE a [<!ENTITY e SYSTEM 'e.ent'>]><a>[&e;]</a>";
  for (bool stop : {false, true}) {
    TXpParser parser;
    std::string text;
    parser.OnCharData = [&](TXpComponent*, const WideString& v) { text += U8(v); };
    parser.OnResolveEntity = [&](TXpComponent*, const WideString& name, const WideString&, const WideString& system,
                                 WideString& value) {
      EXPECT_EQ(U8(name), "e");
      EXPECT_EQ(value, system);
      // Clearing the value stops the entity from being read; the parse still succeeds and the
      // reference gives no text.
      if (stop) value.clear();
    };
    ASSERT_TRUE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("doc.xml")))) << U8(parser.GetErrorMsg(0));
    // True in both runs, since the document declares an external entity whether or not it is read.
    EXPECT_TRUE(parser.HasExternals());
    EXPECT_EQ(text, stop ? "[]" : "[loaded]");
  }
}

// ---------------------------------------------------------------------------
// Frame

TEST(XpParserFrame, ExternalSubsetTakesInternalParameterEntitiesAndRelativeNamesInEntityText) {
  // The document sits in a subfolder, so 'doc.dtd' and 'x.ent' are found only if names are taken
  // relative to the document rather than the working folder.
  TTempFolder folder("xpparser");
  std::filesystem::create_directory(folder.Path("sub"));
  std::ofstream(folder.Path("sub/doc.dtd")) << "<!ENTITY % decl '<!ELEMENT a ANY>'>\n%decl;\n";
  std::ofstream(folder.Path("sub/x.ent")) << "external";
  std::ofstream(folder.Path("sub/doc.xml"))
      << "<!DOCTYPE a SYSTEM 'doc.dtd' [<!ENTITY x SYSTEM 'x.ent'><!ENTITY e '&x;'>]><a>&e;</a>";
  TXpParser parser;
  TXpParserRecorder recorder(parser);
  ASSERT_TRUE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("sub/doc.xml")))) << U8(parser.GetErrorMsg(0));
  // The external subset declares and then references %decl, which must yield the element
  // declaration.
  EXPECT_THAT(recorder.Lines, ::testing::Contains("ElementStart(a, 1)"));
  // e's text is a reference to the external entity x, so the content of x.ent appears where &e; is
  // used.
  EXPECT_THAT(recorder.Lines, ::testing::Contains("Text [external]"));
}

// Outside the internal subset a parameter-entity reference in an entity value
// is replaced by the entity's text as it stands, an external one's after its
// text declaration; inside it the '%' is an ordinary character.
TEST(XpParserFrame, ParameterEntitiesInEntityValuesOfTheExternalSubset) {
  // Worked trace: %p's text 'P&#38;#60;' is stored as "P&#60;" and inserted as it stands into e;
  // x.ent gives "ext!" once its text declaration is skipped and &#33; expanded. So e is
  // "[P&#60;|ext!]", and using &e; in content expands &#60;, giving "[P<|ext!]".
  TTempFolder folder("xpparser");
  std::ofstream(folder.Path("doc.dtd"))
      << "<!ENTITY % p 'P&#38;#60;'>\n<!ENTITY % x SYSTEM 'x.ent'>\n<!ENTITY e '[%p;|%x;]'>\n";
  std::ofstream(folder.Path("x.ent")) << "<?xml encoding='UTF-8'?>ext&#33;";
  std::ofstream(folder.Path("doc.xml")) << "<!DOCTYPE a SYSTEM 'doc.dtd' [<!ENTITY % i 'a%b;'>]><a>&e;</a>";
  TXpParser parser;
  TXpParserRecorder recorder(parser);
  ASSERT_TRUE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("doc.xml")))) << U8(parser.GetErrorMsg(0));
  EXPECT_THAT(recorder.Lines, ::testing::Contains("EntityInternal e [[P&#60;|ext!]]"));
  EXPECT_THAT(recorder.Lines, ::testing::Contains("EntityInternal %i [a%b;]"));
  EXPECT_THAT(recorder.Lines, ::testing::Contains("Text [[P<|ext!]]"));

  // So also in an external parameter entity that the internal subset names.
  std::ofstream(folder.Path("decl.ent")) << "<!ENTITY e2 '(%i;)'>";
  // The same parser and recorder are used again for a second document.
  std::ofstream(folder.Path("both.xml"))
      << "<!DOCTYPE a [<!ENTITY % i 'in'><!ENTITY % decl SYSTEM 'decl.ent'>%decl;]><a>&e2;</a>";
  ASSERT_TRUE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("both.xml")))) << U8(parser.GetErrorMsg(0));
  EXPECT_THAT(recorder.Lines, ::testing::Contains("Text [(in)]"));

  // Now e names a parameter entity that no subset declares, so the parse of doc.xml must fail.
  std::ofstream(folder.Path("doc.dtd"), std::ios::trunc) << "<!ENTITY e '%none;'>";
  EXPECT_FALSE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("doc.xml"))));
  // The last error is checked; like other parameter references, the name is not quoted.
  EXPECT_THAT(U8(parser.Errors().back()), ::testing::EndsWith("Error: Reference to undeclared entity: none"));
}

// Checks defaults on a new parser. An index past the error list, or negative, gives a fixed
// message rather than failing, and a negative length to ParseMemory throws EAssertionFailed.
TEST(XpParserFrame, SettingsAndErrorIndex) {
  TXpParser parser;
  EXPECT_EQ(parser.BufferSize, 8192);
  EXPECT_TRUE(parser.NormalizeData);
  EXPECT_FALSE(parser.RaiseErrors);
  EXPECT_FALSE(parser.AllowRemoteSources);
  EXPECT_EQ(U8(parser.UserName), "anonymous");
  EXPECT_EQ(parser.Password.size(), 25u);
  EXPECT_EQ(U8(parser.GetErrorMsg(-1)), "ERROR INDEX OUT OF BOUNDS");
  EXPECT_EQ(U8(parser.GetErrorMsg(0)), "ERROR INDEX OUT OF BOUNDS");
  EXPECT_THROW(parser.ParseMemory("", -1), EAssertionFailed);
}

// The unterminated "<a>" fails in both modes: RaiseErrors only decides between throwing
// EXpParserError and returning false. In both, one error is counted, the start and end document
// handlers each run once, and the same parser can then parse a good document.
TEST(XpParserFrame, RaiseErrorsStillEndsTheDocument) {
  for (bool raise : {false, true}) {
    TXpParser parser;
    parser.RaiseErrors = raise;
    int starts = 0, ends = 0;
    parser.OnStartDocument = [&](TXpComponent*) { ++starts; };
    parser.OnEndDocument = [&](TXpComponent*) { ++ends; };
    std::string text = "<a>";
    if (raise)
      EXPECT_THROW(parser.ParseMemory(text.data(), 3), EXpParserError);
    else
      EXPECT_FALSE(parser.ParseMemory(text.data(), 3));
    EXPECT_EQ(parser.ErrorCount(), 1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    // The parser is idle again.
    std::string good = "<b/>";
    EXPECT_TRUE(parser.ParseMemory(good.data(), 4));
  }
}

// The ISO-8859-1 byte 0xE9 is reported as its two-byte UTF-8 form. The UTF-16 document starts with
// a little-endian byte-order mark and has no text.
TEST(XpParserFrame, EncodingsOfTheDocument) {
  TXpParser parser;
  std::string latin = "<?xml version='1.0' encoding='iso-8859-1'?><a>\xE9</a>";
  std::vector<std::string> texts;
  parser.OnCharData = [&](TXpComponent*, const WideString& v) { texts.push_back(U8(v)); };
  ASSERT_TRUE(parser.ParseMemory(latin.data(), static_cast<int>(latin.size())));
  EXPECT_EQ(parser.InCharSet(), ceISO88591);
  // The length is given because the literal holds zero bytes, which would end a string built from
  // a plain C string.
  std::string utf16 = std::string("\xFF\xFE<\0a\0/\0>\0", 10);
  ASSERT_TRUE(parser.ParseMemory(utf16.data(), static_cast<int>(utf16.size())));
  EXPECT_EQ(parser.InCharSet(), ceUTF16LE);
  std::string other = "<?xml version='1.0' encoding='windows-1252'?><a>\xC3\xA9</a>";
  ASSERT_TRUE(parser.ParseMemory(other.data(), static_cast<int>(other.size())));
  // Two entries: one from the ISO-8859-1 document and one from the document declaring
  // windows-1252, whose bytes come through unchanged, so they are read as one UTF-8 character
  // rather than two single-byte ones.
  EXPECT_THAT(texts, ElementsAre("\xC3\xA9", "\xC3\xA9"));
}

// Both a missing path and a folder throw EXpParserError even though RaiseErrors is false by
// default, and each leaves exactly one error naming the full path.
TEST(XpParserFrame, MissingFilesAndFolders) {
  TTempFolder folder("xpparser");
  std::filesystem::create_directory(folder.Path("dir.xml"));
  for (const std::string& name : {folder.Path("none.xml"), folder.Path("dir.xml")}) {
    TXpParser parser;
    WideString source = XpUtf8ToWide(name);
    EXPECT_THROW(parser.ParseDataSource(source), EXpParserError);
    ASSERT_EQ(parser.ErrorCount(), 1);
    EXPECT_EQ(U8(parser.GetErrorMsg(0)), "File " + name + " could not be found");
  }
}

// One parser is reused throughout so that state from each parse can be seen in the next.
TEST(XpParserFrame, EachParseStartsAfresh) {
  TTempFolder folder("xpparser");
  std::ofstream(folder.Path("latin.xml")) << "<?xml version='1.0' encoding='iso-8859-1'?><a/>";
  std::ofstream(folder.Path("text.xml")) << "<a>  x  </a>";
  TXpParser parser;
  std::vector<std::string> texts;
  parser.OnCharData = [&](TXpComponent*, const WideString& v) { texts.push_back(U8(v)); };
  ASSERT_TRUE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("latin.xml"))));
  EXPECT_EQ(parser.InCharSet(), ceISO88591);
  // A file that cannot be read leaves nothing of the one before.
  EXPECT_THROW(parser.ParseDataSource(XpUtf8ToWide(folder.Path("none.xml"))), EXpParserError);
  // The failed read clears the character set, location and name that the ISO-8859-1 file had set.
  EXPECT_EQ(parser.InCharSet(), ceUnknown);
  EXPECT_EQ(U8(parser.DocLocation()), "");
  EXPECT_EQ(U8(parser.DocName()), "");
  // A parse that fails inside preserved whitespace leaves the next one
  // normalising, whichever entry point it takes.
  const std::string broken = "<a xml:space='preserve'><b>";
  EXPECT_FALSE(parser.ParseMemory(broken.data(), static_cast<int>(broken.size())));
  // Through either entry point, the next parse after a failure inside xml:space='preserve' must
  // trim "  x  " to "x".
  ASSERT_TRUE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("text.xml"))));
  EXPECT_FALSE(parser.ParseMemory(broken.data(), static_cast<int>(broken.size())));
  const std::string text = "<a>  x  </a>";
  ASSERT_TRUE(parser.ParseMemory(text.data(), static_cast<int>(text.size())));
  EXPECT_THAT(texts, ElementsAre("x", "x"));
}

// XML forbids a reference to an external entity in an attribute value, also
// through an internal entity or a declared default: the parse fails, and no
// part of the value goes anywhere.
TEST(XpParserContent, ExternalEntitiesInAttributeValuesFail) {
  // The DTD is shared by all cases and each case adds only its root element; the message is
  // expected to name e even when the reference goes through i.
  TTempFolder folder("xpparser");
  std::ofstream(folder.Path("lat.txt")) << "47.5";
  const std::string dtd = "<!DOCTYPE r [<!ENTITY e SYSTEM 'lat.txt'><!ENTITY i 'x&e;'><!NOTATION n SYSTEM 'v'>"
                          "<!ENTITY u SYSTEM 'f' NDATA n><!ATTLIST r d CDATA 'AB&e;'>]>";
  const struct {
    const char* name;
    std::string root;
    std::string entity;
  } cases[] = {
      {"directly", "<r a='AB&e;CD'/>", "e"},
      {"as the whole value", "<r a='&e;'/>", "e"},
      {"through an internal entity", "<r a='AB&i;CD'/>", "e"},
      {"an unparsed entity", "<r a='&u;'/>", "u"},
      {"through a default", "<r/>", "e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder.Path("doc.xml"), std::ios::trunc) << dtd << c.root;
    TXpParser parser;
    TXpParserRecorder recorder(parser);
    ASSERT_FALSE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("doc.xml"))));
    EXPECT_THAT(U8(parser.GetErrorMsg(0)),
                ::testing::EndsWith("Error: Reference to external entity in attribute value: '" + c.entity + "'"));
    // No Text or Attr event may be recorded, so the failure happens before any part of the value
    // is reported.
    for (const std::string& line : recorder.Lines) EXPECT_THAT(line, ::testing::Not(HasSubstr("Text")));
    EXPECT_THAT(recorder.Lines, ::testing::Not(::testing::Contains(::testing::StartsWith("Attr"))));
  }
}

// The file holds only a text declaration, so the reference adds nothing and x and y arrive joined.
TEST(XpParserFrame, AnEntityHoldingOnlyItsTextDeclaration) {
  TTempFolder folder("xpparser");
  std::ofstream(folder.Path("d.ent")) << "<?xml version='1.0' encoding='UTF-8'?>";
  std::ofstream(folder.Path("doc.xml")) << "<!DOCTYPE a [<!ENTITY d SYSTEM 'd.ent'>]><a>x&d;y</a>";
  TXpParser parser;
  std::string text;
  parser.OnCharData = [&](TXpComponent*, const WideString& v) { text += U8(v); };
  ASSERT_TRUE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("doc.xml")))) << U8(parser.GetErrorMsg(0));
  EXPECT_EQ(text, "xy");
}

// The internal subset is read before the external one, as the order of events shows, so e keeps
// its internal value and the content gives "int".
TEST(XpParserFrame, BothSubsetsInOrderAndErrorsNameTheDtd) {
  TTempFolder folder("xpparser");
  std::ofstream(folder.Path("doc.dtd")) << "<!ELEMENT a ANY>\n<!ENTITY e 'ext'>\n";
  std::ofstream(folder.Path("doc.xml")) << "<!DOCTYPE a SYSTEM 'doc.dtd' [<!ENTITY e 'int'>]><a>&e;</a>";
  std::ofstream(folder.Path("bad.dtd")) << "<!ELEMENT a ANY>\n<!BAD>";
  std::ofstream(folder.Path("bad.xml")) << "<!DOCTYPE a SYSTEM 'bad.dtd'><a/>";
  TXpParser parser;
  TXpParserRecorder recorder(parser);
  ASSERT_TRUE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("doc.xml"))));
  EXPECT_THAT(recorder.Lines,
              ElementsAre("DTDStart a [] [doc.dtd]", "EntityInternal e [int]", "ExternalStart doc.dtd",
                          "ExternalLoaded", "ElementStart(a, 1)", "ElementEnd(a)", "EntityInternal e [ext]",
                          "ExternalEnd", "DTDEnd", "DocType a [] [doc.dtd]", "Start a", "Text [int]", "End a"));
  // DocName gives the file name without its folder.
  EXPECT_EQ(U8(parser.DocName()), "doc.xml");
  EXPECT_FALSE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("bad.xml"))));
  // A plain string matcher here means equality; an error in the external DTD names the DTD's path
  // and its own line and column.
  EXPECT_THAT(U8(parser.GetErrorMsg(0)),
              "File: " + folder.Path("bad.dtd") + ". Line: 2 Col: 1 Error: Expected markup declaration, but found: ");
  std::ofstream(folder.Path("lost.xml")) << "<!DOCTYPE a SYSTEM 'lost.dtd'><a/>";
  EXPECT_FALSE(parser.ParseDataSource(XpUtf8ToWide(folder.Path("lost.xml"))));
  // A missing DTD leaves two errors: one naming the file as the document wrote it, then one with
  // line and column zero.
  ASSERT_EQ(parser.ErrorCount(), 2);
  EXPECT_EQ(U8(parser.GetErrorMsg(0)), "File lost.dtd could not be found");
  EXPECT_THAT(U8(parser.GetErrorMsg(1)), HasSubstr("Line: 0 Col: 0 Error: File '"));
}

}  // namespace
