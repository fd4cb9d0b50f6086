/*
 * Edit mode left empty: no hook, no hand cursor and no dialog, and the control to edit is always
 * the form.
 */
#include "ui/Forms.h"
#include "xmllang/Alanguage.h"
class TALanguage::THook {};
void TALanguage::EnableHook() {}
void TALanguage::SetEditCursor(bool) {}
void TALanguage::OnWindowHook(TMsg&, bool&) {}
TControl* TALanguage::ControlToEdit(TCustomForm* Form, TWinControl*, const TPoint&) { return Form; }
void TALanguage::EditControl(TWinControl*, const TPoint&) {}
