#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "DomFixture.h"
#include "lib/verAziruzi/XpDOMObjModel.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XmlOracle.h"

namespace {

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

}  // namespace
