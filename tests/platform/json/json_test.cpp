/*
 * Bodies written as literals or built in loops go through decode, and the resulting tree is read
 * back with path, record, list, find and at. A value that can't be returned is a nullptr at each
 * of these steps, whether a null item, a missing key or a refused document. The tree belongs to
 * the DecodeResult, so each test keeps that result in scope while it holds pointers or views into
 * it. The last test leaves decoding aside and checks how numberText writes doubles.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/json/json.h"

namespace drn::json {
namespace {

TEST(JsonDecode, RecordsDropNullMembersAndKeepDocumentOrder) {
  auto r = decode(R"({"z":1,"gone":null,"a":"x","m":{"k":true}})");
  ASSERT_TRUE(r.value) << r.error;
  const auto rec = r.value->record();
  ASSERT_TRUE(rec);
  std::vector<std::string> keys;
  for (const Member m : *rec) keys.emplace_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
  // A key whose member was null and a key that was not written give the same nullptr, so a caller
  // can't tell the two apart.
  EXPECT_EQ(rec->find("gone"), nullptr);
  EXPECT_EQ(rec->find("absent"), nullptr);
  const Value* k = r.value->path({"m", "k"});
  ASSERT_TRUE(k && k->isBool());
  EXPECT_TRUE(*k->boolean());
  EXPECT_EQ(r.value->path({"a", "deeper"}), nullptr);  // a step through a non-record
}

// A null item keeps its place, where a null member of a record would vanish: the list has size 6,
// and "t" stays at 3 behind the hole at 2.
TEST(JsonDecode, ListsAreOneBasedWithNullHoles) {
  auto r = decode(R"([10, null, "t", false, [], {}])");
  ASSERT_TRUE(r.value) << r.error;
  const auto list = r.value->list();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 6u);
  ASSERT_TRUE(list->at(1) && list->at(1)->isNumber());
  EXPECT_EQ(*list->at(1)->number(), 10);
  EXPECT_EQ(list->at(2), nullptr);
  EXPECT_EQ(*list->at(3)->text(), "t");
  EXPECT_FALSE(*list->at(4)->boolean());
  EXPECT_TRUE(list->at(5)->isList());
  EXPECT_TRUE(list->at(6)->isRecord());
  // Places outside 1 to size() also read as nullptr, so telling a hole from the end of the list
  // takes a comparison with size().
  EXPECT_EQ(list->at(0), nullptr);
  EXPECT_EQ(list->at(7), nullptr);
}

TEST(JsonDecode, EveryKindOfNumberBecomesADouble) {
  auto r = decode(R"([-9223372036854775808, 18446744073709551615, -3.5, 1e300, 0])");
  ASSERT_TRUE(r.value) << r.error;
  const auto l = r.value->list();
  EXPECT_EQ(*l->at(1)->number(), -9223372036854775808.0);
  // This is 2^64 - 1, which a double can't hold exactly; the decoded number and the literal here
  // both round to 2^64. The item before it, -2^63, is exact.
  EXPECT_EQ(*l->at(2)->number(), 18446744073709551615.0);
  EXPECT_EQ(*l->at(3)->number(), -3.5);
  EXPECT_EQ(*l->at(4)->number(), 1e300);
  EXPECT_EQ(*l->at(5)->number(), 0);
}

TEST(JsonDecode, TextIsUnescaped) {
  auto r = decode(R"({"s":"a\"b\\c\u00e9\n"})");
  ASSERT_TRUE(r.value) << r.error;
  // The escape for U+00E9 becomes the two UTF-8 bytes C3 A9, so the text is eight bytes long.
  EXPECT_EQ(*r.value->path({"s"})->text(), "a\"b\\c\xc3\xa9\n");
}

// Members take effect in document order: a is 1, b is 2, a becomes 3, then the null takes b out,
// which leaves one member.
TEST(JsonDecode, LaterDuplicateKeyWinsAndNullRemoves) {
  auto r = decode(R"({"a":1,"b":2,"a":3,"b":null})");
  ASSERT_TRUE(r.value) << r.error;
  const auto rec = r.value->record();
  ASSERT_EQ(rec->size(), 1u);
  EXPECT_EQ(*rec->find("a")->number(), 3);
}

TEST(JsonDecode, DuplicatesAndNullsInALargeRecordKeepOneMemberPerKey) {
  // Enough members that keys are looked up through an index rather than by a scan.
  std::string body = "{";
  for (int k = 0; k < 40; ++k) body += "\"k" + std::to_string(k) + "\":" + std::to_string(k) + ",";
  body += R"("k3":"again","k5":null,"k7":null,"k7":70,"k39":null})";
  auto r = decode(body);
  ASSERT_TRUE(r.value) << r.error;
  const auto rec = r.value->record();
  std::vector<std::string> keys;
  for (const Member m : *rec) keys.emplace_back(m.key);
  // Forty keys go in; k5 and k39 are removed for good, while k7 is removed and given again, so 40
  // - 2 = 38 remain.
  ASSERT_EQ(keys.size(), 38u);
  EXPECT_EQ(rec->size(), 38u);
  EXPECT_EQ(keys[3], "k3");
  EXPECT_EQ(*rec->find("k3")->text(), "again");  // replaced where it stood
  EXPECT_EQ(rec->find("k5"), nullptr);
  EXPECT_EQ(rec->find("k39"), nullptr);
  EXPECT_EQ(keys.back(), "k7");  // removed, then added again at the end
  EXPECT_EQ(*rec->find("k7")->number(), 70);
}

// Runs longer than the decoder's storage blocks: a record of 70,000 members, a list as long and
// a text of 200,000 bytes, each after smaller values that partly fill a block.
TEST(JsonDecode, RunsLargerThanAStorageBlockStayWhole) {
  std::string body = R"({"first":"x","members":{)";
  for (int k = 0; k < 70000; ++k)
    body += (k ? ",\"m" : "\"m") + std::to_string(k) + "\":" + std::to_string(k);
  body += R"(},"items":[)";
  for (int k = 0; k < 70000; ++k) body += (k ? "," : "") + std::to_string(k);
  const std::string longText(200000, 'w');
  body += R"(],"text":")" + longText + R"("})";
  auto r = decode(body);
  ASSERT_TRUE(r.value) << r.error;
  const auto members = r.value->path({"members"})->record();
  ASSERT_EQ(members->size(), 70000u);
  std::string_view lastKey;
  for (const Member m : *members) lastKey = m.key;
  EXPECT_EQ(lastKey, "m69999");
  EXPECT_EQ(*members->find("m12345")->number(), 12345);
  const auto items = r.value->path({"items"})->list();
  ASSERT_EQ(items->size(), 70000u);
  // Places count from one, so place 70,000 holds the item written for k = 69,999.
  EXPECT_EQ(*items->at(70000)->number(), 69999);
  EXPECT_EQ(*r.value->path({"text"})->text(), longText);
  EXPECT_EQ(*r.value->path({"first"})->text(), "x");
}

// The parser's own element count stops at 2^24 - 1; a list at or past that mark still holds every
// item, the last one included.
TEST(JsonDecode, ListsPastTheParsersCountMarkHoldEveryItem) {
  constexpr size_t kItems = size_t(1) << 24;
  std::string body = "[";
  body.reserve(kItems * 5 + 2);
  // Starting at 1 writes kItems - 1 nulls, and the 7 after them brings the list to exactly 2^24
  // items, with the one non-null value in the last place.
  for (size_t k = 1; k < kItems; ++k) body += "null,";
  body += "7]";
  auto r = decode(body);
  ASSERT_TRUE(r.value) << r.error;
  const auto list = r.value->list();
  ASSERT_EQ(list->size(), kItems);
  EXPECT_EQ(list->at(1), nullptr);
  ASSERT_TRUE(list->at(kItems) && list->at(kItems)->isNumber());
  EXPECT_EQ(*list->at(kItems)->number(), 7);
}

// A document that is just null is refused like broken text, since a nullptr value already stands
// for failure. The thirty-digit integer is beyond 64 bits and is refused too, not rounded to a
// double.
TEST(JsonDecode, MalformedInputGivesAnErrorValue) {
  for (const char* body : {"", "   ", "{", "[1,]", R"({"a":})", "nul", R"("open)", "[1] x",
                           "{'a':1}", "123456789012345678901234567890", "\xff\xfe", "null"}) {
    SCOPED_TRACE(body);
    auto r = decode(body);
    EXPECT_EQ(r.value, nullptr);
    EXPECT_FALSE(r.error.empty());
  }
}

// Lists and records are nested separately, so that each kind is shown to count towards the limit.
TEST(JsonDecode, NestingBeyondTheLimitIsRefusedCleanly) {
  std::string arrays = std::string(100000, '[') + std::string(100000, ']');
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += R"({"a":)";
  objects += "1" + std::string(100000, '}');
  for (const std::string* body : {&arrays, &objects}) {
    auto r = decode(*body);
    EXPECT_EQ(r.value, nullptr);
    EXPECT_FALSE(r.error.empty());
  }
  // The limit counts containers: "[[1]]" is two deep.
  EXPECT_TRUE(decode("[[1]]", 2).value);
  // The innermost 1 adds no depth: three brackets exceed a limit of 2, while the two above fit it.
  EXPECT_FALSE(decode("[[[1]]]", 2).value);
  // With no limit passed, 1024 levels must still be accepted, so the default can't be lowered
  // below that.
  std::string atDefault = std::string(1024, '[') + std::string(1024, ']');
  EXPECT_TRUE(decode(atDefault).value);
}

TEST(JsonDecode, IdentityTellsLiveContainersApart) {
  auto r = decode(R"({"a":{},"b":{},"c":[{}],"t":"x"})");
  ASSERT_TRUE(r.value) << r.error;
  std::set<std::string> ids;
  for (const Value* v :
       {static_cast<const Value*>(r.value.get()), r.value->path({"a"}), r.value->path({"b"}),
        r.value->path({"c"}), r.value->path({"c"})->list()->at(1)}) {
    std::string id = v->identity();
    EXPECT_EQ(id.rfind("0x", 0), 0u) << id;
    ids.insert(id);
  }
  // The root, a, b, c and the record inside c are alive together, so five different strings must
  // come out, even though three of those records are empty. A text has no identity and gives an
  // empty string.
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(r.value->path({"t"})->identity(), "");
}

TEST(JsonNumberText, FourteenSignificantDigits) {
  struct Case {
    double in;
    const char* out;
  };
  // Fourteen digits also decide the form: 99999999999999 has fourteen and stays plain, while 1e14
  // needs fifteen and turns to an exponent. 123456789012345 lies halfway between two
  // fourteen-digit values and goes to the even digit, 4. Negative zero keeps its sign.
  for (auto [in, out] : {Case{800, "800"}, Case{0.1, "0.1"}, Case{1e20, "1e+20"},
                         Case{-3.5, "-3.5"}, Case{0, "0"}, Case{1.0 / 3, "0.33333333333333"},
                         Case{123456789012345, "1.2345678901234e+14"}, Case{1e-5, "1e-05"},
                         Case{-42, "-42"}, Case{-0.0, "-0"}, Case{99999999999999, "99999999999999"},
                         Case{1e14, "1e+14"}, Case{-1e14, "-1e+14"}, Case{2.5, "2.5"}}) {
    EXPECT_EQ(numberText(in), out) << in;
  }
}

}  // namespace
}  // namespace drn::json
