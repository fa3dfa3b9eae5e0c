/*
 * Decodes small JSON bodies, dumps them with dumpValue and checks the lines handed to its
 * callback. An object or list prints as an opening line with the value's identity, then its
 * members, then a closing brace. The expected identities are taken from the same decoded tree that
 * was dumped. The last test checks how a size limit cuts the dump off.
 */
#include <gtest/gtest.h>

#include "shop/response_dump.h"

namespace drn {
namespace {

// With `keep` the caller also gets the decoded tree, which it needs to look up the identities in
// the dumped lines.
std::vector<std::string> dumpOf(const std::string& body, json::ValuePtr* keep = nullptr) {
  auto decoded = json::decode(body);
  EXPECT_TRUE(decoded.value) << decoded.error;
  std::vector<std::string> lines;
  dumpValue(*decoded.value, [&](const std::string& l) { lines.push_back(l); });
  if (keep) *keep = decoded.value;
  return lines;
}

size_t leadingSpaces(const std::string& s) { return s.find_first_not_of(' '); }

TEST(ResponseDump, NineLineExample) {
  json::ValuePtr v;
  auto lines = dumpOf(R"({"data":[{"store":{"cost":800}}]})", &v);
  ASSERT_EQ(lines.size(), 9u);
  const json::Value* data = v->path({"data"});
  const json::Value* entry = data->list()->at(1);
  const json::Value* store = entry->path({"store"});
  // A member's indent is its parent's indent plus the length of the parent's key plus 8: [data] at
  // 2 gives 2 + 4 + 8 = 14 for [1], then 14 + 1 + 8 = 23 for [store] and 23 + 5 + 8 = 36 for
  // [cost]. A closing brace stands two columns left of the members it closes, as 34 does to 36.
  struct Line {
    size_t spaces;
    std::string text;
  } expected[] = {
      {0, v->identity() + " {"},
      {2, "[data] => " + data->identity() + " {"},
      {14, "[1] => " + entry->identity() + " {"},
      {23, "[store] => " + store->identity() + " {"},
      {36, "[cost] => 800"},
      {34, "}"},
      {21, "}"},
      {12, "}"},
      {0, "}"},
  };
  for (size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(leadingSpaces(lines[k]), expected[k].spaces) << "line " << k + 1;
    EXPECT_EQ(lines[k].substr(expected[k].spaces), expected[k].text) << "line " << k + 1;
  }
}

TEST(ResponseDump, EmptyDataNullMemberAndPriceKinds) {
  auto empty = dumpOf(R"({"data":[]})");
  ASSERT_EQ(empty.size(), 4u);
  EXPECT_NE(empty[1].find("[data] => "), std::string::npos);
  EXPECT_EQ(empty[2], std::string(12, ' ') + "}");

  // The null member gets no line, so two braces and three members make five.
  auto lines = dumpOf(R"({"a":null,"n":800,"t":"1,500","b":true})");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "  [n] => 800");
  EXPECT_EQ(lines[2], "  [t] => \"1,500\"");
  EXPECT_EQ(lines[3], "  [b] => true");
  for (const auto& l : lines) EXPECT_EQ(l.find("[a]"), std::string::npos);
}

TEST(ResponseDump, TextIsWrittenUnescaped) {
  auto lines = dumpOf(R"({"s":"say \"hi\"\tthere"})");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "  [s] => \"say \"hi\"\tthere\"");
}

// Past its bound the dump stops with one line that says so. Records nested under long keys are
// indented by every key above them, so a body of 1 MB would otherwise dump to gigabytes.
TEST(ResponseDump, StopsAtItsBoundWithOneLineSayingTheRestIsLeftOut) {
  const std::string key(1000, 'k');
  std::string body;
  // Each level adds 1000 + 8 columns, so the nth nested line is longer than 1008 * n characters
  // and at most 13 of them (1008 * 91 = 91728) fit in 100000 bytes.
  for (int k = 0; k < 1000; ++k) body += "{\"" + key + "\":";
  body += "1";
  body += std::string(1000, '}');
  auto decoded = json::decode(body);
  ASSERT_TRUE(decoded.value) << decoded.error;
  struct Case {
    const char* name;
    size_t limit;
  };
  for (const Case& c : {Case{"a small bound", 100000}, Case{"the app's bound", kDumpLimitBytes}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    size_t bytes = 0;
    dumpValue(
        *decoded.value,
        [&](const std::string& l) {
          lines.push_back(l);
          bytes += l.size();
        },
        c.limit);
    ASSERT_GE(lines.size(), 2u);
    // The closing notice itself is not counted against the limit.
    EXPECT_LE(bytes - lines.back().size(), c.limit);
    EXPECT_EQ(lines.back(), "... the rest of the response is left out of this dump (more than " +
                                std::to_string(c.limit) + " bytes)");
    for (size_t k = 0; k + 1 < lines.size(); ++k)
      EXPECT_EQ(lines[k].find("left out"), std::string::npos);
  }
  // A dump within the bound is whole, with no such line.
  auto lines = dumpOf(R"({"data":[{"store":{"cost":800}}]})");
  EXPECT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.back(), "}");
}

}  // namespace
}  // namespace drn
