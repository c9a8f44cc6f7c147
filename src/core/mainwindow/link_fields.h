// Cutting the argument fields of a command link such as POPUP:400.300.unit1/a.htm: each
// number ends at the first "." (a missing "." leaves the field empty, reading 0, and the whole
// rest goes on); what is left after the last number is the page, dots and all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo {

struct LinkFields {
  std::vector<int> numbers;
  std::string page;
};

// `count` numbers, read like atoi. With `trimBlanks`, blanks around a number field are removed
// before it is read (the main window's NEWWIN: position fields).
LinkFields CutLinkFields(std::string_view text, int count, bool trimBlanks = false);

}  // namespace lumo
