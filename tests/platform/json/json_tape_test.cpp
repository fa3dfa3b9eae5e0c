// The decoder's flat form against simdjson's own tree: the same bodies accepted, the same refused
// with the same words, and the same values read back, records keeping each key once as the
// decoder's rules say.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/json.h"

namespace drn::json {
namespace {

// A value as text that names every kind and keeps the order of members and items (a zero's sign
// too, which the number's text keeps only in part).
std::string render(const Value* v) {
  if (!v) return "~";
  if (const auto b = v->boolean()) return *b ? "T" : "F";
  if (const auto d = v->number())
    return "n" + numberText(*d) + (*d == 0 && std::signbit(*d) ? "-" : "");
  if (const auto t = v->text()) return "s" + std::to_string(t->size()) + ":" + std::string(*t);
  if (const auto l = v->list()) {
    std::string out = "[" + std::to_string(l->size());
    for (const Value* item : *l) out += "," + render(item);
    return out + "]";
  }
  const auto r = v->record();
  std::string out = "{" + std::to_string(r->size());
  size_t seen = 0;
  for (const Member m : *r) {
    out += "," + std::to_string(m.key.size()) + ":" + std::string(m.key) + "=" + render(m.value);
    EXPECT_EQ(r->find(m.key), m.value) << "find(" << m.key << ")";
    ++seen;
  }
  EXPECT_EQ(seen, r->size());
  return out + "}";
}

// The same rendering from simdjson's DOM, with the record rules applied by a plain model: a later
// duplicate key takes the earlier one's place, a null member removes the key.
std::string renderDom(simdjson::dom::element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::NULL_VALUE:
      return "~";
    case simdjson::dom::element_type::BOOL:
      return bool(e) ? "T" : "F";
    case simdjson::dom::element_type::INT64:
      return "n" + numberText(double(int64_t(e)));
    case simdjson::dom::element_type::UINT64:
      return "n" + numberText(double(uint64_t(e)));
    case simdjson::dom::element_type::DOUBLE: {
      const double d = double(e);
      return "n" + numberText(d) + (d == 0 && std::signbit(d) ? "-" : "");
    }
    case simdjson::dom::element_type::STRING: {
      const std::string_view s = e;
      return "s" + std::to_string(s.size()) + ":" + std::string(s);
    }
    case simdjson::dom::element_type::ARRAY: {
      simdjson::dom::array a = e;
      std::string items;
      size_t count = 0;
      for (simdjson::dom::element item : a) {
        items += "," + renderDom(item);
        ++count;
      }
      return "[" + std::to_string(count) + items + "]";
    }
    case simdjson::dom::element_type::OBJECT: {
      std::vector<std::pair<std::string, std::string>> members;
      for (simdjson::dom::key_value_pair field : simdjson::dom::object(e)) {
        const std::string key(field.key);
        auto at = std::find_if(members.begin(), members.end(),
                               [&](const auto& m) { return m.first == key; });
        if (field.value.is_null()) {
          if (at != members.end()) members.erase(at);
        } else if (at != members.end()) {
          at->second = renderDom(field.value);
        } else {
          members.emplace_back(key, renderDom(field.value));
        }
      }
      std::string out = "{" + std::to_string(members.size());
      for (const auto& [k, v] : members) out += "," + std::to_string(k.size()) + ":" + k + "=" + v;
      return out + "}";
    }
  }
  return "?";
}

// What the DOM makes of `body`: its rendering, or empty and why when it refuses it.
std::pair<std::string, std::string> domVerdict(const std::string& body) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto err = parser.parse(body.data(), body.size()).get(root))
    return {{}, simdjson::error_message(err)};
  if (root.is_null()) return {{}, "the document is null"};
  return {renderDom(root), {}};
}

// Accepted and read back as the DOM reads it, or refused with the DOM's words, which the
// listing's error line has always quoted.
void expectSameAsDom(const std::string& body) {
  const auto [expected, why] = domVerdict(body);
  const DecodeResult r = decode(body);
  if (expected.empty()) {
    EXPECT_EQ(r.value, nullptr) << "accepted what the DOM refuses: " << body;
    EXPECT_EQ(r.error, why) << body;
  } else {
    ASSERT_NE(r.value, nullptr) << "refused (" << r.error << ") what the DOM accepts: " << body;
    EXPECT_EQ(render(r.value.get()), expected) << body;
  }
}

TEST(JsonTape, AcceptsAndRefusesExactlyWhatTheParsersTreeDoes) {
  for (const char* body :
       {"[1 2]", R"({"a" 1})", "{1:2}", "[1,]", "[,1]", R"({"a":1,})", "tru", "nul", "[nul]",
        R"({"a":nul})", R"({"a":nullx})", R"(["\x"])", R"(["\ud800"])", R"(["\ud83d\ude00"])", "-",
        "01", "1.", ".5", "1e", "-0", "[-0, -0.0, 0.0]", "1e400", "[1e-400]", "[1] x", "{} {}",
        "[]]", "[[]", " [1] ", "\t{}\n", R"("text")", "5", "true", "false ", "[\"\x01\"]",
        R"(["a"b])", R"({"a":1 "b":2})", "[[],{},[[]],{\"\":{}}]", R"({"":1,"":null,"":2})",
        "[18446744073709551616]", "[-9223372036854775809]", "[1.7976931348623157e308]",
        R"({"k":"\u0000"})", "[\"\xc3\x28\"]", "[\"caf\xc3\xa9\"]", "{\"a\":[1,2,{\"b\":null}]}",
        "[true,false,null]", "[tru]", "[truex]",
        // A bad escape in a key, before the colon after it is missing.
        R"({"k\5"A":1})", R"({"a":1,"b\x" 2})", "{\"a\":{\"b\":{\"c\":[]}}}x"}) {
    expectSameAsDom(body);
  }
}

// A listing-shaped body, then thousands of copies with a few bytes changed, inserted or cut
// (fixed seed): every one is accepted or refused as the DOM does, and read back the same.
TEST(JsonTape, DamagedListingsAreTakenAsTheParsersTreeTakesThem) {
  const std::string listing =
      R"({"status":200,"data":[{"item":{"id":"A_1","name":"Star \"Ranger\"","type":"Outfit",)"
      R"("images":{"background":"https://x/1.png","fbackground":null}},"store":{"cost":800,)"
      R"("isNew":true,"cost":1200}},{"item":{"name":"Caf\u00e9","images":{}},"store":)"
      R"({"cost":"1,500"}},null,7,[],{"":[-0.5e2,1E3,{"a":{},"a":null,"a":[]}]}]})";
  expectSameAsDom(listing);
  std::mt19937 random(20261225);
  const std::string alphabet = "{}[]:,\"\\0123456789-+.eEtrufalsn \x01\xff";
  for (int round = 0; round < 4000; ++round) {
    std::string body = listing;
    const int edits = 1 + int(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % body.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          body[at] = c;
          break;
        case 1:
          body.insert(body.begin() + long(at), c);
          break;
        default:
          body.erase(at, 1 + random() % 4);
          break;
      }
      if (body.empty()) body = "[]";
    }
    SCOPED_TRACE(round);
    expectSameAsDom(body);
    if (HasFailure()) break;
  }
}

// Keys taken again, removed by a null and given again, in small records (scanned) and large ones
// (indexed), with values of every size, nested records among them.
TEST(JsonTape, RecordsKeepEachKeyOnceWhateverTheOrderOfRepeatsAndNulls) {
  std::mt19937 random(7);
  const std::vector<std::string> values = {"null",
                                           "1",
                                           "\"v\"",
                                           "\"a longer text value\"",
                                           "{\"k0\":1,\"k0\":null,\"k1\":[1,2]}",
                                           "[]",
                                           "true",
                                           "{\"x\":{\"x\":2,\"x\":3}}"};
  for (int keys : {3, 20, 200}) {
    for (int round = 0; round < 40; ++round) {
      std::string body = "{";
      const int members = keys * 3;
      for (int m = 0; m < members; ++m) {
        if (m) body += ",";
        body += "\"k" + std::to_string(random() % keys) + "\":" + values[random() % values.size()];
      }
      body += "}";
      SCOPED_TRACE(body);
      expectSameAsDom(body);
      expectSameAsDom("[" + body + "," + body + "]");
      if (HasFailure()) return;
    }
  }
}

TEST(JsonTape, TextsOfEveryLengthAroundASlotReadBackWhole) {
  std::string body = "{";
  for (size_t n = 0; n <= 33; ++n) {
    if (n) body += ",";
    body += "\"" + std::string(n, 'k') + "\":\"" + std::string(n, 't') + "\"";
  }
  body += R"(,"esc":"\n\t\"\\\/\u00e9\ud83d\ude00")";
  // An escape, or a quote escaped, at every place of a text of up to two slots and a bit, in keys
  // and in values; bytes past 0x7F beside them.
  for (size_t n = 1; n <= 18; ++n) {
    for (size_t at = 0; at < n; ++at) {
      std::string plain(n, 'a');
      plain.replace(at, 1, at % 2 ? "\u00e9" : "\\\"");
      body += ",\"" + plain + "\":\"\xc3\xa9" + plain + "\"";
    }
  }
  body += "}";
  expectSameAsDom(body);
  const DecodeResult r = decode(body);
  ASSERT_TRUE(r.value) << r.error;
  EXPECT_EQ(*r.value->path({""})->text(), "");
  EXPECT_EQ(*r.value->path({"kkkkkkkkk"})->text(), "ttttttttt");
  EXPECT_EQ(*r.value->path({"aaaaaaaa\""})->text(),
            "\xc3\xa9"
            "aaaaaaaa\"");
  EXPECT_EQ(*r.value->path({"aaaaaaaaa\xc3\xa9"})->text(),
            "\xc3\xa9"
            "aaaaaaaaa\xc3\xa9");
}

}  // namespace
}  // namespace drn::json
