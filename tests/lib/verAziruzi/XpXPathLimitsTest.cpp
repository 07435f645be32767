// The bounds of the evaluator: hostile expressions end, nesting and work past
// their bounds are refused by every Select, the deepest expressions allowed fit
// a small stack, and the string functions and walks are charged as they go.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "DomFixture.h"
#include "XpXPathFixture.h"
#include "lib/verAziruzi/XpDOMObjModel.h"
#include "tests/support/SmallStack.h"

namespace {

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

// Work that is not a node visited is charged for what it costs: arithmetic,
// which writes each result as text and reads it back; the namespace of an
// element, found by a walk to the top of a deep tree; and a test for every
// candidate of a long sibling list. Each is answered once and refused when a
// predicate asks for it on every node.
TEST(XPathWork, WorkOtherThanVisitsIsCharged) {
  WideString additions = u"1";
  for (int i = 0; i < 50; ++i) additions += u"+1";
  std::string deep;  // 2000 elements, each inside the one before
  for (int i = 0; i < 2000; ++i) deep += "<x>";
  for (int i = 0; i < 2000; ++i) deep += "</x>";
  const struct {
    const char* name;
    std::string document;
    WideString once;
    std::string answer;
    WideString everywhere;
  } cases[] = {
      {"arithmetic", ManyPoints(2000), additions, "51", u"count(//trkpt[" + additions + u" > 0])"},
      {"namespaces of a deep tree", deep, u"namespace-uri(//x[last()])", "", u"count(//x[namespace-uri() = 'y'])"},
      {"the last following sibling", ManyPoints(600), u"count(//trkpt[1]/following-sibling::trkpt[last()])", "1",
       u"count(//trkpt/following-sibling::trkpt[last()])"},
      {"the last preceding sibling", ManyPoints(600), u"count(//trkpt[600]/preceding-sibling::trkpt[last()])", "1",
       u"count(//trkpt/preceding-sibling::trkpt[last()])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXpObjModel model;
    ASSERT_TRUE(model.LoadMemory(c.document.data(), static_cast<int>(c.document.size())));
    TXpDocument* doc = model.Document();
    doc->XPathParser().SetWorkBudget(1'000'000);
    TXpElement* root = doc->DocumentElement();
    EXPECT_EQ(U8(root->Select(c.once, nullptr)->AsString()), c.answer);
    EXPECT_THROW(root->Select(c.everywhere, nullptr), TXpXPathWorkExceeded);
  }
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

}  // namespace
