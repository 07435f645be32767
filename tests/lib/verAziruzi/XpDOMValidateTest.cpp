/*
 * Tests the DTD validation of TXpObjModel against fixed documents, DOM-edited models and trees,
 * and xmllint. A fixture loads XML text into a model whose OnInvalidDocument handler appends each
 * finding to a string as "code:node" and can ask to stop. A table of cases pairs each document
 * with the findings ValidateDocument should report and the message of the TXpInvalidHalt that
 * ValidateElement throws when the handler stops. Other tests cover defaults, merged attribute
 * lists, case folding, malformed declarations, the external subset, and content models and trees
 * nested 100000 deep. Attribute cases and generated content models are also checked against
 * xmllint --valid through TXmlOracle, comparing only the valid or invalid verdict.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DomFixture.h"
#include "lib/verAziruzi/XpDOMObjModel.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XmlOracle.h"

namespace {

// An object model whose handler writes down every finding as "code:node" (the
// node's name, "-" for none) and, when asked, stops at the first one.
class ValidateTest : public ::testing::Test {
protected:
  // Shared by every check in a test; each Load replaces the document but leaves the handler and
  // findings in place.
  TXpObjModel model;
  // Findings separated by single spaces, in the order they are reported. The handler only appends,
  // so tests clear it before any validation whose findings they compare.
  std::string findings;
  // Copied into the handler's stop flag on every finding, so tests set it before validating.
  bool stopAtFirst = false;

  void SetUp() override {
    // The handler checks that the owner is this model and that stop arrives false. A null node is
    // written as "-", so code 1 with no node becomes "1:-".
    model.OnInvalidDocument = [this](TXpComponent* owner, int code, TXpNode* node, bool& stop) {
      EXPECT_EQ(owner, &model);
      EXPECT_FALSE(stop);
      if (!findings.empty()) findings += ' ';
      findings += std::to_string(code) + ":" + (node ? U8(node->NodeName()) : "-");
      stop = stopAtFirst;
    };
  }
  void Load(const std::string& text) {
    // ASSERT_TRUE inside a helper returns only from Load, not from the calling test. The size is
    // cast to int, and on failure the message from GetErrorMsg(0) is printed.
    ASSERT_TRUE(model.LoadMemory(text.data(), static_cast<int>(text.size()))) << U8(model.GetErrorMsg(0));
  }
  TXpDocument* Doc() { return model.Document(); }
  TXpElement* Root() { return model.DocumentElement(); }
  TXpDocumentType* Type() { return Doc()->DocType(); }
};

// One row of the table. Every row feeds the full-document test; the halting test uses only rows
// whose stopText is non-empty.
struct Case {
  const char* what;
  const char* document;
  const char* findings;  // empty for a valid document
  const char* stopText;  // what a handler that stops at the first finding gets from ValidateElement
};

// For a rejected child, the findings about its parent's content come before the child's own check,
// as in "7:c 9:r" and "7:z 9:r 5:z". Rows whose only finding is document level (codes 1 and 4),
// and valid rows, have an empty stopText.
const Case kCases[] = {
    {"no document type", "<r/>", "1:-", ""},
    {"root named unlike the type", "<!DOCTYPE x [<!ELEMENT r EMPTY>]><r/>", "4:-", ""},
    {"undeclared element", "<!DOCTYPE r [<!ELEMENT r ANY>]><r><b/></r>", "5:b", "Element not defined"},
    {"EMPTY holding a comment", "<!DOCTYPE r [<!ELEMENT r EMPTY>]><r><!--c--></r>", "6:r", "Element not empty"},
    {"sequence met", "<!DOCTYPE r [<!ELEMENT r (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r><a/><b/></r>", "", ""},
    {"sequence with comments between",
     "<!DOCTYPE r [<!ELEMENT r (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r><!--x--><a/><?p?><b/><!--y--></r>", "",
     ""},
    {"sequence with one left over",
     "<!DOCTYPE r [<!ELEMENT r (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]>"
     "<r><a/><b/><a/></r>",
     "9:r", "Element child not expected"},
    {"child outside the model, before the order",
     "<!DOCTYPE r [<!ELEMENT r (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]>"
     "<r><a/><b/><c/></r>",
     "7:c 9:r", "Element not allowed as content"},
    {"sequence missing its second", "<!DOCTYPE r [<!ELEMENT r (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r><a/></r>",
     "8:r", "Required child missing"},
    {"pretty-printed", "<!DOCTYPE r [<!ELEMENT r (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r>\n <a/>\n <b/>\n</r>", "",
     ""},
    {"choice met", "<!DOCTYPE r [<!ELEMENT r (a|b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r><b/></r>", "", ""},
    {"choice not met",
     "<!DOCTYPE r [<!ELEMENT r (a|b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><r><c/></r>",
     "7:c 8:r", "Element not allowed as content"},
    {"optional and repeated", "<!DOCTYPE r [<!ELEMENT r (a?,b*)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r><b/><b/></r>",
     "", ""},
    {"one or more", "<!DOCTYPE r [<!ELEMENT r (a+)><!ELEMENT a EMPTY>]><r><a/><a/><a/></r>", "", ""},
    {"optional group absent", "<!DOCTYPE r [<!ELEMENT r (a,b)?><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r/>", "", ""},
    {"optional group half there", "<!DOCTYPE r [<!ELEMENT r (a,b)?><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r><a/></r>",
     "9:r", "Element child not expected"},
    {"repeated group absent", "<!DOCTYPE r [<!ELEMENT r (a,b)*><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r/>", "", ""},
    {"repeated group ending short",
     "<!DOCTYPE r [<!ELEMENT r (a,b)*><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r><a/><b/><a/></r>", "9:r",
     "Element child not expected"},
    {"one or more of none", "<!DOCTYPE r [<!ELEMENT r (a)+><!ELEMENT a EMPTY>]><r/>", "8:r",
     "Required child missing"},
    {"repeated group", "<!DOCTYPE r [<!ELEMENT r (a,b)*><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r><a/><b/><a/><b/></r>",
     "", ""},
    {"looping group ends at an undeclared child", "<!DOCTYPE r [<!ELEMENT r ((a)?)*><!ELEMENT a EMPTY>]><r><z/></r>",
     "7:z 9:r 5:z", "Element not allowed as content"},
    // Nested groups, repeated groups and choices over groups, matched whole:
    // leftovers after a complete part are not expected (9); a part that never
    // completes misses a required child (8).
    {"repeated choice, then a name",
     "<!DOCTYPE r [<!ELEMENT r ((a|b)+,c)><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]>"
     "<r><a/><c/></r>",
     "", ""},
    {"repeated sequence once",
     "<!DOCTYPE r [<!ELEMENT r ((a,b)+)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r><a/><b/></r>", "", ""},
    {"choice of a sequence",
     "<!DOCTYPE r [<!ELEMENT r (a|(b,c))><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><r><b/><c/></r>", "",
     ""},
    {"choice of a repetition, empty", "<!DOCTYPE r [<!ELEMENT r (a*|b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r/>", "",
     ""},
    {"choice of a repetition, then the other branch",
     "<!DOCTYPE r [<!ELEMENT r (a*|b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r><a/><b/></r>", "9:r",
     "Element child not expected"},
    {"a sequence branch left for the other",
     "<!DOCTYPE r [<!ELEMENT r ((a,b)|c)><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><r><a/><c/></r>",
     "8:r", "Required child missing"},
    {"mixed content ignores order and number",
     "<!DOCTYPE r [<!ELEMENT r (#PCDATA|a|b)*><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r>x<b/>y<a/><b/></r>", "", ""},
    {"mixed content names its children",
     "<!DOCTYPE r [<!ELEMENT r (#PCDATA|a)*><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r>x<b/></r>", "7:b",
     "Element not allowed as content"},
    {"ANY takes anything", "<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT a (#PCDATA)>]><r>t<a>u</a><!--c--></r>", "", ""},
    {"attributes without a list", "<!DOCTYPE r [<!ELEMENT r EMPTY>]><r v=\"1\"/>", "10:r",
     "Element attribute list not defined"},
    {"fixed attribute changed", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r v CDATA #FIXED \"x\">]><r v=\"y\"/>",
     "11:v", "Cannot change fixed attribute"},
    {"fixed attribute defaulted", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r v CDATA #FIXED \"x\">]><r/>", "", ""},
    {"value outside the enumeration", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r v (p|q) #IMPLIED>]><r v=\"r\"/>",
     "12:v", "Attribute not defined in enumeration"},
    {"value in the enumeration", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r v (p|q) #IMPLIED>]><r v=\"q\"/>", "", ""},
    {"enumerated fixed attribute changed",
     "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r v (p|q) #FIXED \"p\">]><r v=\"q\"/>", "11:v",
     "Cannot change fixed attribute"},
    {"enumerated fixed attribute kept", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r v (p|q) #FIXED \"p\">]><r v=\"p\"/>",
     "", ""},
    {"empty fixed attribute changed", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r v CDATA #FIXED \"\">]><r v=\"x\"/>",
     "11:v", "Cannot change fixed attribute"},
    {"empty fixed attribute defaulted", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r v CDATA #FIXED \"\">]><r/>", "", ""},
    {"required attribute missing", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r v CDATA #REQUIRED>]><r/>", "13:r",
     "Required attribute missing"},
    {"undeclared attribute", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r v CDATA #IMPLIED>]><r w=\"1\"/>", "15:w",
     "w attribute not defined in DTD"},
    {"findings in document order",
     "<!DOCTYPE r [<!ELEMENT r (a*)><!ELEMENT a EMPTY><!ATTLIST a v CDATA #REQUIRED>]>"
     "<r><a v=\"1\"/><a/><a><b/></a></r>",
     "13:a 13:a 6:a 5:b", "Required attribute missing"},
};

// Each row reloads the model, so only the findings string carries over and must be cleared.
// ValidateDocument must return true exactly when the row expects no findings.
TEST_F(ValidateTest, ReportsEachFindingWithItsCodeAndNode) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Load(c.document);
    findings.clear();
    EXPECT_EQ(model.ValidateDocument(), std::string(c.findings).empty());
    EXPECT_EQ(findings, c.findings);
  }
}

// xmllint --valid takes the same documents for valid and invalid.
TEST(ValidateOracle, AttributeCasesAgreeWithAnIndependentValidator) {
  // Files are numbered by a counter that counts only the files actually written.
  TTempFolder folder("validate-attributes");
  int index = 0;
  for (const Case& test : kCases) {
    // Only rows that declare an attribute list are compared with the independent validator.
    if (std::string(test.document).find("ATTLIST") == std::string::npos) continue;
    const std::string path = folder.Path("case" + std::to_string(index++) + ".xml");
    // The temporary ofstream is destroyed at the end of the statement, which flushes and closes
    // the file before the oracle reads it.
    std::ofstream(path) << test.document;
    const TXmlOracleResult oracle = TXmlOracle::Run({"--valid", "--noout"}, path);
    // Only the verdict is compared, so xmllint's own error text does not have to match the codes.
    EXPECT_EQ(oracle.Ok(), std::string(test.findings).empty()) << test.what << ": " << oracle.errors;
  }
}

// A default is added to the tree as the declaration gives it, the empty one
// too, as an attribute not specified.
TEST_F(ValidateTest, EmptyDefaultsAreAddedToTheTree) {
  // v is #FIXED with an empty value, w has an empty plain default, and x is #IMPLIED with no
  // default. v and w must appear as unspecified attributes, while x must not appear at all.
  Load("<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r v CDATA #FIXED \"\" w CDATA \"\" x CDATA #IMPLIED>]><r/>");
  ASSERT_NE(Root()->GetAttributeNode(u"v"), nullptr);
  EXPECT_EQ(U8(Root()->GetAttributeNode(u"v")->Value()), "");
  EXPECT_FALSE(Root()->GetAttributeNode(u"v")->Specified());
  ASSERT_NE(Root()->GetAttributeNode(u"w"), nullptr);
  EXPECT_EQ(Root()->GetAttributeNode(u"x"), nullptr);
  // The XPath @v is true for a non-empty node-set even when the value is empty, so this holds only
  // if the defaulted attribute is really in the tree.
  EXPECT_TRUE(Root()->SelectBoolean(u"@v"));
}

TEST_F(ValidateTest, AHandlerThatStopsHaltsAtTheFirstFinding) {
  stopAtFirst = true;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Rows without a halt message have nothing to throw, so they are skipped.
    if (!*c.stopText) continue;
    Load(c.document);
    findings.clear();
    try {
      // With stop set, ValidateElement leaves by throwing TXpInvalidHalt, whose message is the
      // first finding's text. Returning normally means it never halted.
      model.ValidateElement(Root(), Type());
      ADD_FAILURE() << "no halt";
    } catch (const TXpInvalidHalt& halt) {
      EXPECT_EQ(U8(halt.Message()), c.stopText);
    }
    // At most one finding may be recorded before the halt, so the string contains no space.
    EXPECT_EQ(findings.find(' '), std::string::npos) << findings;

    findings.clear();
    // ValidateDocument with a stopping handler returns false instead of letting the halt escape,
    // again after one finding.
    EXPECT_FALSE(model.ValidateDocument());
    EXPECT_EQ(findings.find(' '), std::string::npos) << findings;
  }
}

TEST_F(ValidateTest, ADocumentLevelFindingThatStopsEndsTheCheck) {
  stopAtFirst = true;
  // The root r does not match the type name x, which gives code 4. The findings end there, with
  // nothing reported about the undeclared q.
  Load("<!DOCTYPE x [<!ELEMENT r EMPTY>]><r><q/></r>");
  EXPECT_FALSE(model.ValidateDocument());
  EXPECT_EQ(findings, "4:-");
}

// Element content holds no text after a load; text put there through the DOM
// is never skipped, and a group that matches without taking anything stops
// repeating.
TEST_F(ValidateTest, TextInElementContent) {
  // ((a)?)* can match without taking a child. An iteration that takes nothing must end the loop
  // rather than repeat, or this valid document would never finish.
  Load("<!DOCTYPE r [<!ELEMENT r ((a)?)*><!ELEMENT a EMPTY>]><r><a/></r>");
  EXPECT_TRUE(model.ValidateDocument());
  Root()->CreateChildText(u"t");
  // The text node added by CreateChildText is left over after the model matches, giving 9.
  // findings was still empty because the first validation found nothing.
  EXPECT_FALSE(model.ValidateDocument());
  EXPECT_EQ(findings, "9:r");

  Load("<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY>]><r><a/></r>");
  // A whitespace text node put before a in element content (a) is not skipped. It stands where the
  // required a should be, giving 8 on r.
  Root()->InsertBefore(TXpRef<TXpText>(Doc()->CreateTextNode(u" ")), Root()->FirstChild());
  findings.clear();
  EXPECT_FALSE(model.ValidateDocument());
  EXPECT_EQ(findings, "8:r");
}

// A group whose items mix "|" and "," says nothing XML can mean.
TEST_F(ValidateTest, AGroupMixingChoiceAndSequenceIsImproper) {
  // (a,b|c) mixes separators. ValidateDocument returns false without calling the handler at all.
  Load("<!DOCTYPE r [<!ELEMENT r (a,b|c)><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><r><c/></r>");
  EXPECT_FALSE(model.ValidateDocument());
  EXPECT_EQ(findings, "");
  try {
    // Even though the handler is not stopping, the improper group makes ValidateElement throw
    // TXpInvalidHalt.
    model.ValidateElement(Root(), Type());
    ADD_FAILURE() << "no halt";
  } catch (const TXpInvalidHalt& halt) {
    EXPECT_EQ(U8(halt.Message()), "Improperly formed DTD");
  }
}

// A content model built through the DOM may nest far deeper than any parsed
// one; matching it must not recurse per level.
TEST_F(ValidateTest, AModelNestedFarDeeperThanTheCallStack) {
  Load("<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY>]><r><a/></r>");
  // The loop keeps the last element declaration named r among the document type's children.
  TXpDTDElement* declaration = nullptr;
  for (TXpNode* node : Type()->ChildNodes()->Nodes())
    if (node->NodeType() == DTD_ELEMENT_NODE && node->NodeName() == u"r")
      declaration = static_cast<TXpDTDElement*>(node);
  ASSERT_TRUE(declaration);
  // The declaration's parsed content model, its first child, is replaced by a chain of groups
  // built through the DOM.
  declaration->RemoveChild(declaration->FirstChild());
  TXpRef<TXpDTDElementGroup> top = declaration->CreateDTDElementGroup();
  declaration->AppendChild(top);
  TXpDTDElementGroup* group = top.get();
  // Builds 100000 nested groups with alternating SetOccurs values, so the model is far deeper than
  // a parser would produce.
  for (int i = 0; i < 100000; ++i) {
    TXpRef<TXpDTDElementGroup> inner = group->CreateDTDElementGroup();
    inner->SetOccurs(i % 2 ? 2 : 0);
    group->AppendChild(inner);
    group = inner.get();
  }
  group->AppendChild(group->CreateDTDElementContent(u"a", 0, 1));
  // These start opposite to the expected results, so a body that never ran fails both checks.
  bool valid = false;
  bool invalid = true;
  // Both validations run inside RunOnSmallStack. The added b is undeclared and outside the model,
  // giving 7:b 9:r 5:b.
  RunOnSmallStack([&] {
    valid = model.ValidateDocument();
    Root()->CreateChildElement(u"b");
    invalid = model.ValidateDocument();
  });
  EXPECT_TRUE(valid);
  EXPECT_FALSE(invalid);
  EXPECT_EQ(findings, "7:b 9:r 5:b");
}

TEST_F(ValidateTest, WithoutAHandlerTheResultStillTells) {
  // With no handler, the verdicts still come from both entry points: false for two a where (a)
  // allows one, true for one a. ValidateElement does not throw here.
  model.OnInvalidDocument = nullptr;
  Load("<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY>]><r><a/><a/></r>");
  EXPECT_FALSE(model.ValidateDocument());
  EXPECT_FALSE(model.ValidateElement(Root(), Type()));
  Load("<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY>]><r><a/></r>");
  EXPECT_TRUE(model.ValidateDocument());
  EXPECT_TRUE(model.ValidateElement(Root(), Type()));
}

TEST_F(ValidateTest, ElementWithoutADocumentTypeReportsOne) {
  Load("<r><a/></r>");
  // A null document type passed to ValidateElement is reported once, as code 1 with no node, and
  // nothing about a follows.
  EXPECT_FALSE(model.ValidateElement(Root(), nullptr));
  EXPECT_EQ(findings, "1:-");
}

TEST_F(ValidateTest, ValidatesOneElementAndWhatLiesBelowIt) {
  Load("<!DOCTYPE r [<!ELEMENT r (a,a)><!ELEMENT a (#PCDATA)>]><r><a>x</a><a><b/></a></r>");
  // Item(1) is the second a, taken before any validation.
  TXpNode* second = Root()->ChildNodes()->Item(1);
  // ValidateElement checks only the given element and its descendants, so the first a passes
  // without r's model being matched.
  EXPECT_TRUE(model.ValidateElement(static_cast<TXpElement*>(Root()->FirstChild()), Type()));
  EXPECT_EQ(findings, "");
  // The second a holds b, which (#PCDATA) does not allow (7) and the DTD does not declare (5).
  EXPECT_FALSE(model.ValidateElement(static_cast<TXpElement*>(second), Type()));
  EXPECT_EQ(findings, "7:b 5:b");
}

TEST_F(ValidateTest, NamesAndValuesCompareExactlyWhateverIgnoreCase) {
  // With IgnoreCase set, A is still distinct from the declared a. It is not allowed (7), leaves
  // r's a missing (8), is undeclared (5) and, having no attribute list, gives 10 for its
  // attribute.
  model.SetIgnoreCase(true);
  Load("<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY><!ATTLIST a v (p|q) #IMPLIED>]><r><A v=\"P\"/></r>");
  EXPECT_FALSE(model.ValidateDocument());
  EXPECT_EQ(findings, "7:A 8:r 5:A 10:A");
}

// XML merges every attribute-list declaration of an element: an attribute of
// a later list is declared, and its #REQUIRED counts.
TEST_F(ValidateTest, EveryAttributeListOfTheElementCounts) {
  // a is declared twice, first as the enumeration (x|y) and then as CDATA. b's #REQUIRED comes
  // from the second list and c from the third.
  const std::string dtd =
      "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r a (x|y) #IMPLIED><!ATTLIST r b CDATA #REQUIRED>"
      "<!ATTLIST r a CDATA #IMPLIED c CDATA #IMPLIED>]>";
  const struct {
    const char* element;
    const char* findings;
  } cases[] = {
      {"<r b=\"1\"/>", ""},
      {"<r b=\"1\" a=\"y\" c=\"2\"/>", ""},  // the first list that defines "a" decides: an enumeration
      {"<r b=\"1\" a=\"z\"/>", "12:a"},
      {"<r a=\"x\"/>", "13:r"},
      {"<r b=\"1\" d=\"3\"/>", "15:d"},
  };
  // Each row loads the same DTD with a different root element and compares both the verdict and
  // the exact findings.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    Load(dtd + c.element);
    findings.clear();
    EXPECT_EQ(model.ValidateDocument(), std::string(c.findings).empty());
    EXPECT_EQ(findings, c.findings);
  }
}

TEST_F(ValidateTest, MalformedDeclarationsRaiseWhateverTheHandlerSays) {
  // The declarations stay well formed at first, so ValidateDocument passes before the tree is
  // edited.
  Load("<!DOCTYPE r [<!ELEMENT r (#PCDATA)><!ATTLIST r v CDATA #IMPLIED>]><r v=\"1\"/>");
  TXpDTDElement* declaration = nullptr;
  TXpNode* attlist = nullptr;
  for (TXpNode* node : Type()->ChildNodes()->Nodes()) {
    if (node->NodeType() == DTD_ELEMENT_NODE) declaration = static_cast<TXpDTDElement*>(node);
    if (node->NodeType() == DTD_ATTLIST_NODE) attlist = node;
  }
  ASSERT_TRUE(declaration && attlist);
  EXPECT_TRUE(model.ValidateDocument());

  TXpRef<TXpComment> stray = Doc()->CreateComment(u"stray");
  // A comment put inside the attribute list makes the DTD malformed. ValidateElement throws the
  // improper-DTD halt even though the handler does not stop.
  attlist->AppendChild(stray);
  try {
    model.ValidateElement(Root(), Type());
    ADD_FAILURE() << "no halt";
  } catch (const TXpInvalidHalt& halt) {
    EXPECT_EQ(U8(halt.Message()), "Improperly formed DTD");
  }
  // Removed again, so the next check sees only the damage to the element declaration.
  attlist->RemoveChild(stray);

  // With r's content model removed, ValidateDocument reports 2 on r through the handler, and
  // ValidateElement throws.
  declaration->RemoveChild(declaration->FirstChild());
  findings.clear();
  EXPECT_FALSE(model.ValidateDocument());
  EXPECT_EQ(findings, "2:r");
  EXPECT_THROW(model.ValidateElement(Root(), Type()), TXpInvalidHalt);
}

// The external subset counts after the internal one, with what its INCLUDE
// sections and parameter entities hold; an IGNORE section does not.
TEST_F(ValidateTest, DeclarationsOfTheExternalSubset) {
  TTempFolder folder("validate");
  // part.ent is reached only through the parameter entity %part; declared in ext.dtd.
  std::ofstream(folder.Path("part.ent")) << "<!ELEMENT p EMPTY>";
  std::ofstream(folder.Path("ext.dtd")) << "<!ELEMENT a ANY>\n"
                                           "<![INCLUDE[<!ELEMENT b EMPTY>]]>\n"
                                           "<![IGNORE[<!ELEMENT c EMPTY>]]>\n"
                                           "<!ENTITY % part SYSTEM \"part.ent\">%part;\n";
  // The internal subset declares a as EMPTY and the external one declares a as ANY. The 6:a
  // finding, because a holds b, shows that the internal declaration wins.
  const std::string body = "<!DOCTYPE r SYSTEM \"ext.dtd\" [<!ELEMENT r ANY><!ELEMENT a EMPTY>]><r><a><b/></a><p/><c/></r>";
  std::ofstream(folder.Path("doc.xml")) << body;
  const std::string path = folder.Path("doc.xml");
  ASSERT_TRUE(model.LoadDataSource(WideString(path.begin(), path.end()))) << U8(model.GetErrorMsg(0));
  EXPECT_FALSE(model.ValidateDocument());
  // b from the INCLUDE section and p from the parameter entity are declared, while c appears only
  // in the IGNORE section and is undeclared (5).
  EXPECT_EQ(findings, "6:a 5:c");

  // The default ofstream mode truncates, so doc.xml is rewritten as standalone. With declarations
  // in the external subset, code 14 is reported first.
  std::ofstream(folder.Path("doc.xml")) << "<?xml version=\"1.0\" standalone=\"yes\"?>" << body;
  ASSERT_TRUE(model.LoadDataSource(WideString(path.begin(), path.end()))) << U8(model.GetErrorMsg(0));
  findings.clear();
  EXPECT_FALSE(model.ValidateDocument());
  EXPECT_EQ(findings, "14:- 6:a 5:c");
}

TEST_F(ValidateTest, ATreeFarDeeperThanTheCallStack) {
  // d and e each optionally hold one of the other, and every e needs k. The loop adds 99999
  // elements below the root, 100000 counting the root.
  Load("<!DOCTYPE d [<!ELEMENT d (e)?><!ELEMENT e (d)?><!ATTLIST e k CDATA #REQUIRED>]><d/>");
  constexpr int kDepth = 100000;
  TXpElement* bottom = Root();
  for (int i = 1; i < kDepth; ++i) {
    bottom = bottom->CreateChildElement(i % 2 ? u"e" : u"d");
    // Odd steps create e, so each e gets the required k and the chain stays valid.
    if (i % 2) bottom->SetAttribute(u"k", u"1");
  }
  EXPECT_TRUE(model.ValidateDocument()) << findings;
  EXPECT_TRUE(model.ValidateElement(Root(), Type()));

  // kDepth - 1 is odd, so bottom is an e. The z below it is not allowed (7), leaves something over
  // in e (9) and is undeclared (5).
  bottom->CreateChildElement(u"z");
  EXPECT_FALSE(model.ValidateDocument());
  EXPECT_EQ(findings, "7:z 9:e 5:z");
}

// ---------------------------------------------------------------------------
// Content models against an independent validator: generated models over the
// names a, b and c, each with every child sequence of up to three children,
// validated by xmllint --valid and by us. xmllint refuses models that XML
// calls non-deterministic (its own check); their cases are left out.

// A particle: a name or a group of two or three, each with an occurrence.
std::string RandomParticle(std::mt19937& random, int depth) {
  // The occurrence is drawn first, then either a single name (always at depth 0) or a group. Every
  // particle in one group shares a separator, so no generated group mixes | and ,.
  static const char* const kOccurs[] = {"", "?", "*", "+"};
  const std::string occurs = kOccurs[random() % 4];
  if (depth == 0 || random() % 2 == 0) return std::string(1, static_cast<char>('a' + random() % 3)) + occurs;
  const char* separator = random() % 2 ? "," : "|";
  std::string group = "(" + RandomParticle(random, depth - 1);
  // 1 + random() % 2 is 1 or 2, so each group gets one or two particles after the first: groups of
  // two or three.
  for (unsigned i = 1 + random() % 2; i > 0; --i) group += separator + RandomParticle(random, depth - 1);
  return group + ")" + occurs;
}

std::vector<std::string> ContentModels() {
  // The models of the faults first, then generated ones.
  std::vector<std::string> models = {"((a|b)+,c)", "((a,b)+)", "(a|(b,c))", "(a*|b)", "((a,b)|c)",
                                     "((a,b)*,c?)", "((a|b)*,(c,a)?)", "(a?,(b|c)+)*", "((a+|b),c*)"};
  // A fixed seed gives the same 60 models on every run, the nine listed ones included.
  std::mt19937 random(20240501);
  while (models.size() < 60) {
    std::string model = RandomParticle(random, 3);
    // A bare particle such as "b*" becomes "(b*)", because an element content model must be a
    // parenthesized group.
    if (model[0] != '(') model = "(" + model + ")";
    models.push_back(model);
  }
  return models;
}

// Builds the words breadth first: each pass extends the words of the last length, from index from
// to to, by a, b and c. With 1 + 3 + 9 + 27 words this gives 40, ending at length three.
std::vector<std::string> ShortWords() {
  std::vector<std::string> words{""};
  for (std::size_t from = 0; words.back().size() < 3;) {
    const std::size_t to = words.size();
    for (std::size_t i = from; i < to; ++i)
      for (char name : {'a', 'b', 'c'}) words.push_back(words[i] + name);
    from = to;
  }
  return words;
}

TEST(ValidateContentModels, AgreeWithAnIndependentValidator) {
  TTempFolder folder("content-models");
  const std::vector<std::string> models = ContentModels();
  const std::vector<std::string> words = ShortWords();
  struct Case {
    std::string model;
    std::string word;
    std::string file;
    std::string text;
  };
  std::vector<Case> cases;
  std::vector<std::string> files;
  // 60 models times 40 words gives 2400 files, named m<model>w<word>.xml.
  for (std::size_t m = 0; m < models.size(); ++m)
    for (std::size_t w = 0; w < words.size(); ++w) {
      Case c{models[m], words[w], folder.Path("m" + std::to_string(m) + "w" + std::to_string(w) + ".xml"), {}};
      c.text = "<!DOCTYPE r [<!ELEMENT r " + c.model +
               "><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><r>";
      for (char name : c.word) c.text += std::string("<") + name + "/>";
      c.text += "</r>";
      std::ofstream(c.file) << c.text;
      files.push_back(c.file);
      cases.push_back(std::move(c));
    }
  // One run for all files; each finding names its file.
  const std::string last = files.back();
  files.pop_back();
  files.insert(files.begin(), {"--noout", "--valid"});
  const TXmlOracleResult oracle = TXmlOracle::Run(files, last);
  std::set<std::string> invalid;
  std::set<std::string> nondeterministic;
  std::size_t at = 0;
  // Splits the oracle's error text into lines, treating the final line as ending at the end of the
  // text.
  while (at < oracle.errors.size()) {
    std::size_t end = oracle.errors.find('\n', at);
    if (end == std::string::npos) end = oracle.errors.size();
    const std::string line = oracle.errors.substr(at, end - at);
    at = end + 1;
    const std::size_t colon = line.find(".xml:");
    if (colon == std::string::npos || line.find("validity error") == std::string::npos) continue;
    // The file name is cut just after ".xml": colon points at the dot, and adding four keeps
    // ".xml". So "/t/m3w5.xml:1: validity error" gives "/t/m3w5.xml".
    const std::string file = line.substr(0, colon + 4);
    // A line that mentions non-determinism marks its model's file to be left out. Any other
    // validity error marks the file invalid.
    if (line.find("not determinist") != std::string::npos) nondeterministic.insert(file);
    else invalid.insert(file);
  }

  int compared = 0;
  int valid = 0;
  std::set<std::string> skippedModels;
  for (const Case& c : cases) {
    // Non-determinism is checked before invalidity, so a file listed in both sets is skipped.
    if (nondeterministic.count(c.file)) {
      skippedModels.insert(c.model);
      continue;
    }
    // A fresh model without a handler is built for each case, because only the boolean verdict is
    // compared.
    TXpObjModel model;
    ASSERT_TRUE(model.LoadMemory(c.text.data(), static_cast<int>(c.text.size()))) << c.text;
    const bool expected = !invalid.count(c.file);
    EXPECT_EQ(model.ValidateDocument(), expected) << c.model << " with <" << c.word << ">";
    ++compared;
    // The bool adds 0 or 1, counting the cases xmllint accepted.
    valid += expected;
  }
  // Enough cases of both verdicts, whatever the validator left out.
  std::cout << compared << " cases compared (" << valid << " valid), " << skippedModels.size() << " of "
            << models.size() << " models left out as non-deterministic\n";
  EXPECT_GE(compared, 1000);
  EXPECT_GE(valid, 150);
  EXPECT_GE(compared - valid, 200);
  // These five models must have been compared rather than skipped, so their verdicts were really
  // checked.
  for (const char* model : {"((a|b)+,c)", "((a,b)+)", "(a|(b,c))", "(a*|b)", "((a,b)|c)"})
    EXPECT_FALSE(skippedModels.count(model)) << model;
}

}  // namespace
