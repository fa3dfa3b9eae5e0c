/*
 * Turns a decoded value into indented log lines by walking it depth first. Dumper chooses what
 * each line says and remembers the identities it has met, while BoundedWriter counts the bytes and
 * decides whether the line is still written. Once the bound is hit, the writer's stopped flag also
 * keeps the walk from going deeper.
 */
#include "shop/response_dump.h"

#include <initializer_list>
#include <set>
#include <string_view>

namespace drn {
namespace {

bool isContainer(const json::Value& v) {
  return v.isRecord() || v.isList();
}

std::string scalarText(const json::Value& v) {
  if (const auto b = v.boolean()) return *b ? "true" : "false";
  if (const auto d = v.number()) return json::numberText(*d);
  if (const auto s = v.text()) return std::string(*s);
  return "nil";
}

// Writes lines until they would pass the dump's bound, then one line that says the rest was left
// out, and nothing more. A line is measured before it is built, so a deep indentation past the
// bound costs nothing.
class BoundedWriter {
 public:
  BoundedWriter(const std::function<void(const std::string&)>& write, size_t limit)
      : write_(write), limit_(limit) {}

  bool stopped() const { return stopped_; }

  void line(size_t indent, std::initializer_list<std::string_view> parts) {
    if (stopped_) return;
    size_t size = indent;
    for (std::string_view part : parts) size += part.size();
    // written_ never exceeds limit_, so the subtraction cannot wrap, as adding the sizes could.
    // With a limit of 10 and 8 written, a line of 3 stops the dump. Line ends are not counted.
    if (size > limit_ - written_) {
      stopped_ = true;
      write_("... the rest of the response is left out of this dump (more than " +
             std::to_string(limit_) + " bytes)");
      return;
    }
    std::string text(indent, ' ');
    text.reserve(size);
    for (std::string_view part : parts) text += part;
    written_ += size;
    write_(text);
  }

 private:
  const std::function<void(const std::string&)>& write_;
  size_t limit_;
  size_t written_ = 0;
  bool stopped_ = false;
};

class Dumper {
 public:
  explicit Dumper(BoundedWriter& out) : out_(out) {}

  void dump(const json::Value& x, size_t indent) {
    const std::string id = x.identity();
    if (!id.empty()) {
      // seen_ lasts for the whole dump, so a shared value is expanded once and a cycle ends here.
      if (seen_.count(id)) {
        out_.line(indent, {"*", id});
        return;
      }
      seen_.insert(id);
    }
    if (!isContainer(x)) {
      out_.line(indent, {scalarText(x)});
      return;
    }
    forEachMember(x, [&](const std::string& key, const json::Value& v) {
      if (out_.stopped()) return;
      if (isContainer(v)) {
        out_.line(indent, {"[", key, "] => ", v.identity(), " {"});
        // "[key] => " is the key plus 6 characters, so the brace below closes under the identity
        // and members stand 2 further right. At indent 2 the key "item" puts the brace at 12 and
        // the members at 14.
        dump(v, indent + key.size() + 8);
        out_.line(indent + key.size() + 6, {"}"});
      } else if (v.isText()) {
        out_.line(indent, {"[", key, "] => \"", *v.text(), "\""});
      } else {
        out_.line(indent, {"[", key, "] => ", scalarText(v)});
      }
    });
  }

 private:
  template <class F>
  static void forEachMember(const json::Value& x, F&& f) {
    if (const auto r = x.record()) {
      for (const json::Member m : *r) f(std::string(m.key), *m.value);
    } else if (const auto l = x.list()) {
      size_t k = 0;
      for (const json::Value* item : *l) {
        // Counted before the null check, so a null item prints nothing but keeps its number: in
        // [a, null, b], b is 3.
        ++k;
        if (item) f(std::to_string(k), *item);
      }
    }
  }

  BoundedWriter& out_;
  std::set<std::string> seen_;
};

}  // namespace

void dumpValue(const json::Value& value, const std::function<void(const std::string&)>& write,
               size_t limitBytes) {
  BoundedWriter out(write, limitBytes);
  Dumper dumper(out);
  if (isContainer(value)) {
    out.line(0, {value.identity(), " {"});
    dumper.dump(value, 2);
    out.line(0, {"}"});
  } else {
    dumper.dump(value, 2);
  }
}

}  // namespace drn
