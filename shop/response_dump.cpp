#include "shop/response_dump.h"

#include <set>

namespace drn {
namespace {

bool isContainer(const json::Value& v) {
  return v.isRecord() || v.isList();
}

std::string scalarText(const json::Value& v) {
  if (const auto* b = std::get_if<bool>(&v.v)) return *b ? "true" : "false";
  if (const auto* d = std::get_if<double>(&v.v)) return json::numberText(*d);
  if (const auto* s = v.text()) return std::string(*s);
  return "nil";
}

class Dumper {
 public:
  explicit Dumper(const std::function<void(const std::string&)>& write) : write_(write) {}

  void dump(const json::Value& x, size_t indent) {
    const std::string pad(indent, ' ');
    const std::string id = x.identity();
    if (!id.empty()) {
      if (seen_.count(id)) {
        write_(pad + "*" + id);
        return;
      }
      seen_.insert(id);
    }
    if (!isContainer(x)) {
      write_(pad + scalarText(x));
      return;
    }
    forEachMember(x, [&](const std::string& key, const json::Value& v) {
      if (isContainer(v)) {
        write_(pad + "[" + key + "] => " + v.identity() + " {");
        dump(v, indent + key.size() + 8);
        write_(std::string(indent + key.size() + 6, ' ') + "}");
      } else if (v.isText()) {
        write_(pad + "[" + key + "] => \"" + std::string(*v.text()) + "\"");
      } else {
        write_(pad + "[" + key + "] => " + scalarText(v));
      }
    });
  }

 private:
  template <class F>
  static void forEachMember(const json::Value& x, F&& f) {
    if (const auto* r = x.record()) {
      for (const json::Member& m : r->members) f(std::string(m.key), *m.value);
    } else if (const auto* l = x.list()) {
      for (size_t k = 0; k < l->items.size(); ++k)
        if (l->items[k]) f(std::to_string(k + 1), *l->items[k]);
    }
  }

  const std::function<void(const std::string&)>& write_;
  std::set<std::string> seen_;
};

}  // namespace

void dumpValue(const json::Value& value, const std::function<void(const std::string&)>& write) {
  Dumper dumper(write);
  if (isContainer(value)) {
    write(value.identity() + " {");
    dumper.dump(value, 2);
    write("}");
  } else {
    dumper.dump(value, 2);
  }
}

}  // namespace drn
