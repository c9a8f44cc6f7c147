// ResolveRelativePath on arbitrary base and reference (split at the first NUL byte), compared
// with a step-by-step rendering of the rule: backslashes to slashes, the page's directory,
// one level up per leading "../", join, "//" replaced until none is left, slashes to
// backslashes. The result never holds a "/" or two backslashes in a row.
#include <string>
#include <string_view>

#include "content/relative_path.h"
#include "fuzz_support.h"

using namespace lumo;

namespace {

std::string ReplaceEvery(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  size_t done = 0;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + from.size())) {
    out.append(s, done, at - done).append(to);
    done = at + from.size();
  }
  out.append(s, done);
  return out;
}

std::string Reference(std::string base, std::string reference) {
  reference = ReplaceEvery(reference, "\\", "/");
  base = ReplaceEvery(base, "\\", "/");
  if (size_t slash = base.rfind('/'); slash != std::string::npos) base.erase(slash);
  while (reference.compare(0, 3, "../") == 0) {
    reference.erase(0, 3);
    size_t slash = base.rfind('/');
    base = slash == std::string::npos ? std::string() : base.substr(0, slash);
  }
  reference = base + "/" + reference;
  while (reference.find("//") != std::string::npos) reference = ReplaceEvery(reference, "//", "/");
  return ReplaceEvery(reference, "/", "\\");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string base(input.substr(0, nul));
  std::string reference(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));

  std::string expected = Reference(base, reference);
  std::string copy = base;
  ResolveRelativePath(base, reference);
  fuzz::Check(base == copy, "the caller's base changed");
  fuzz::Check(reference == expected, "result differs from the rule", expected);
  fuzz::Check(reference.find('/') == std::string::npos, "slash left in the result", reference);
  fuzz::Check(reference.find("\\\\") == std::string::npos, "two backslashes in a row", reference);
  return 0;
}
