#pragma once
// The gallery's pages, each kind in a file of its own; main (Gallery.cpp) shows them all.

#include <string>
#include <vector>

#include "ui/Forms.h"

// Makes a control of class T on Parent, owned by Form.
template <class T>
T* Place(TCustomForm* Form, TWinControl* Parent, const std::string& Name, int Left, int Top, int Width = -1,
         int Height = -1)
{
    auto* control = new T(Form);
    control->SetName(Name);
    control->SetParent(Parent);
    control->SetBounds(Left, Top, Width < 0 ? control->Width() : Width, Height < 0 ? control->Height() : Height);
    return control;
}

// The pages make and show their forms and return them to be photographed; modal ones open
// once the loop runs.

// The pages of the forms' facilities: a modal dialog with a message box over it, a skinned
// window.
std::vector<TCustomForm*> MakeFormPages(TGuiApplication& App);

// The page of the menus and the tray icon: a form with a main menu, the tray's pop-up menu
// opened beside it (its window id printed as "menu <id>"), and the tray icon.
std::vector<TCustomForm*> MakeMenuPages(TGuiApplication& App);

// The pages of the controls' facilities: fonts and colours, layout, pictures and bevels, the
// list view, page controls, bars, the time picker and link labels. Returns the forms to
// photograph, placed below the others.
std::vector<TCustomForm*> MakeControlPages(TGuiApplication& App);

// The page of the spin buttons and the lamps, for a run of its own (its spin button shows the
// focus only in the active window). Prints "press X Y", where a press on the down button of
// its spin button lands in the page, and "clicked down" when that button was clicked.
TCustomForm* MakeComponentPage(TGuiApplication& App);
