// Cutting the argument fields of POPUP:, NEWWIN: and NEWWIN2: links on arbitrary text: as many
// numbers as asked for, each read like atoi from the text before a "." (0 when a "." is
// missing), and a page that is what is left of the text.
#include <string>
#include <string_view>

#include "framework/text.h"
#include "fuzz_support.h"
#include "mainwindow/link_fields.h"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int count = data[0] % 5;  // 0 to 4 numbers
  const bool trim = data[0] & 0x80;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  LinkFields fields = CutLinkFields(text, count, trim);
  fuzz::Check(fields.numbers.size() == static_cast<size_t>(count), "wrong count of numbers");
  std::string_view rest = text;
  for (int i = 0; i < count; ++i) {
    size_t dot = rest.find('.');
    std::string_view field = dot == std::string_view::npos ? std::string_view() : rest.substr(0, dot);
    if (dot != std::string_view::npos) rest.remove_prefix(dot + 1);
    int expected = Atoi(trim ? Trim(field) : std::string(field));
    fuzz::Check(fields.numbers[i] == expected, "number differs from atoi of its field", field);
  }
  fuzz::Check(fields.page == rest, "page is not the rest of the text", text);
  return 0;
}
