/*
 * Checks the expat wrapper through an XmlEvents that records what it receives. The tests compare
 * the exact wording and kind of each refusal, feed a document byte by byte, throw and stop from
 * inside an event, and override the declared encoding. The two rule sets differ only in how they
 * treat a DTD, so the same document can be run under both.
 */
#include "import/xml/expat_parser.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/cells/read_error.h"

namespace importer {
namespace {

// Writes the events down: "<name", ">name", "'text".
class Log : public XmlEvents {
 public:
  // The event is recorded before the stop or the throw, so the event that caused it is still in
  // the list.
  void Start(std::string_view name, const char**) override {
    events.push_back("<" + std::string(name));
    // The count includes end and text events, but it is compared only at a start tag.
    if (parser != nullptr && events.size() == stop_after) parser->Stop();
    if (name == "boom") throw std::runtime_error("boom");
  }
  void End(std::string_view name) override {
    events.push_back(">" + std::string(name));
  }
  void Text(std::string_view text) override {
    events.push_back("'" + std::string(text));
  }
  std::vector<std::string> events;
  ExpatParser* parser = nullptr;
  size_t stop_after = 0;
};

// A limit of 8 levels keeps the nesting cases short enough to write out.
constexpr ExpatRules kPackage{8, false, ExpatRules::Dtd::kRefused};
constexpr ExpatRules kDocument{8, false, ExpatRules::Dtd::kEntitiesRefused};

struct Outcome {
  ReadProblem problem;
  std::string detail;
};

Outcome Refusal(std::string_view xml, const ExpatRules& rules) {
  Log log;
  ExpatParser parser(log, "part.xml", rules);
  try {
    parser.Feed(xml, true);
  } catch (const ReadError& e) {
    return {e.problem(), e.what()};
  }
  // A document that passes has no problem to report, so kDamaged is only a filler here; cases that
  // expect "accepted" must name kDamaged too.
  return {ReadProblem::kDamaged, "accepted"};
}

TEST(ExpatParserTest, RefusalsNameThePartAndPlace) {
  // Seven open elements around an empty one make exactly 8 levels; too_deep wraps them once more
  // and makes 9.
  const std::string deep_ok =
      "<a><a><a><a><a><a><a><a/></a></a></a></a></a>"
      "</a></a>";
  const std::string too_deep = "<a>" + deep_ok + "</a>";
  const std::string doctype = "<!DOCTYPE a><a/>";
  const std::string entity = "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>";
  struct Case {
    const char* what;
    std::string xml;
    ExpatRules rules;
    ReadProblem problem;
    std::string detail;
  };
  // In the malformed cases the second line is two blanks, "<b>" and "</a>". Expat points at the
  // name in the end tag, offset 7 in that line, which is reported as column 8.
  const std::vector<Case> cases = {
      {"malformed in a package part", "<a>\n  <b></a>", kPackage,
       ReadProblem::kDamaged,
       "part.xml 第2行第8列：XML 格式错误（mismatched tag）"},
      {"malformed elsewhere, the same words", "<a>\n  <b></a>", kDocument,
       ReadProblem::kDamaged,
       "part.xml 第2行第8列：XML 格式错误（mismatched tag）"},
      {"nesting at the limit", deep_ok, kPackage, ReadProblem::kDamaged,
       "accepted"},
      {"nesting past the limit", too_deep, kDocument, ReadProblem::kTooLarge,
       "part.xml 的元素嵌套超过 8 层"},
      {"a DTD in a package part", doctype, kPackage, ReadProblem::kDamaged,
       "part.xml 含有文档类型声明（DTD），工作簿的部件不应有，为安全不予读取"},
      {"a DTD without entities elsewhere", doctype, kDocument,
       ReadProblem::kDamaged, "accepted"},
      {"an entity in a package part", entity, kPackage, ReadProblem::kDamaged,
       "part.xml 含有文档类型声明（DTD），工作簿的部件不应有，为安全不予读取"},
      {"an entity elsewhere", entity, kDocument, ReadProblem::kTooLarge,
       "part.xml 的文档类型声明定义了实体，本工具不展开实体"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome got = Refusal(c.xml, c.rules);
    EXPECT_EQ(got.detail, c.detail);
    EXPECT_EQ(got.problem, c.problem);
  }
}

TEST(ExpatParserTest, EventsInPiecesAndWhatTheyThrow) {
  Log log;
  {
    ExpatParser parser(log, "p", kDocument);
    // Single bytes split every tag and the reference, so the parser has to keep its state between
    // calls.
    const std::string xml = "<a>x&amp;y<b/></a>";
    for (size_t i = 0; i < xml.size(); ++i) {
      EXPECT_TRUE(parser.Feed(xml.substr(i, 1), false));
    }
    EXPECT_TRUE(parser.Feed({}, true));
  }
  std::string joined;
  for (const std::string& e : log.events) joined += e + " ";
  // Text may come in several calls; the order is the document's.
  EXPECT_EQ(joined.substr(0, 3), "<a ");
  // An empty element must give both a start and an end event, in that order, before the root ends.
  EXPECT_NE(joined.find("<b >b >a "), std::string::npos) << joined;

  Log failing;
  ExpatParser parser(failing, "p", kDocument);
  EXPECT_THROW(parser.Feed("<a><boom/><c/></a>", true), std::runtime_error);
  // Neither the end of "boom" nor the start of "c" may arrive after the throw.
  EXPECT_EQ(failing.events, (std::vector<std::string>{"<a", "<boom"}));
  // The parser stays failed.
  EXPECT_THROW(parser.Feed("", true), std::runtime_error);
}

TEST(ExpatParserTest, StopEndsTheEventsAtOnce) {
  Log log;
  ExpatParser parser(log, "p", kDocument);
  log.parser = &parser;
  log.stop_after = 2;
  EXPECT_FALSE(parser.Feed("<a><b/><c/><d/></a>", false));
  EXPECT_EQ(log.events, (std::vector<std::string>{"<a", "<b"}));
  // A stopped parser returns false before it hands anything to expat, so these bytes are not even
  // checked as XML.
  EXPECT_FALSE(parser.Feed("<e/>", true));
  EXPECT_EQ(log.events.size(), 2u);
}

TEST(ExpatParserTest, Utf8WhateverTheDeclarationSays) {
  // The two bytes are one character in UTF-8 but two in ISO-8859-1. Expat reports text in UTF-8,
  // so the reading that believes the declaration gives other bytes than the forced one.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>";
  Log as_declared;
  ExpatParser latin(as_declared, "p", kDocument);
  latin.Feed(xml, true);
  ExpatRules utf8 = kDocument;
  utf8.utf8 = true;
  Log forced;
  ExpatParser parser(forced, "p", utf8);
  parser.Feed(xml, true);
  EXPECT_EQ(forced.events.at(1), "'\xC3\xA9");
  EXPECT_NE(as_declared.events.at(1), forced.events.at(1));
}

}  // namespace
}  // namespace importer
