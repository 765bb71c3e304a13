// The form model as readable text: package lists, form sets, variables, then every page
// with its parent and flags and every control with its kind, prompt, question id,
// variable, offset and width, defaults, conditions, its state (shown, grayed, hidden, or
// a failing check, for the values the engine holds at the time) and REF target, so a firmware
// developer can see what the engine made of a set of forms. Strings are read in en-US;
// HII handles are shown as the package list's number (#1 is the first list), so the text
// of the same forms is the same on every run.
#pragma once

#include <string>

namespace fwtools {

// The text of the current form model (the template's tables when nothing was parsed).
std::string FormModelText();

}  // namespace fwtools
