/*
 * Splits a command link's argument into leading numbers and a trailing page.
 */
#include "mainwindow/link_fields.h"

#include "framework/text.h"

namespace lumo {

LinkFields CutLinkFields(std::string_view text, int count, bool trimBlanks) {
  LinkFields fields;
  std::string_view rest = text;
  // With count 2, "400.300.unit1/a.htm" gives 400, 300 and "unit1/a.htm"; "a.htm" gives 0, 0 and
  // "htm".
  for (int i = 0; i < count; ++i) {
    size_t dot = rest.find('.');
    std::string_view field;
    if (dot != std::string_view::npos) {
      field = rest.substr(0, dot);
      rest.remove_prefix(dot + 1);
    }
    fields.numbers.push_back(Atoi(trimBlanks ? Trim(field) : std::string(field)));
  }
  fields.page = std::string(rest);
  return fields;
}

}  // namespace lumo
