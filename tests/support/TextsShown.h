#pragma once
// Whether a form shows the whole text of each of its labels, check boxes, radio buttons, group
// boxes and buttons: the text fits the control as the style draws it, the control lies inside its
// parent's client area and no other control covers it. A translation longer than the texts a form
// was laid out for shows here as a finding.

#include <string>
#include <vector>

class TWinControl;

// One line per text that does not show whole, naming the control, its text and what cuts it.
// Every control of every page counts (also of a page that is not the active one), except those
// the program hid and the controls inside them.
std::vector<std::string> CutTexts(const TWinControl& Root);
