#pragma once
// The start of Qt's application object. A window system that cannot be reached (no display)
// makes Qt abort the program after its own lines; the program says instead, in one line on
// standard error, that no display was found, and ends with exit status 1.

#include <functional>

// Runs Make, which makes Qt's application object for the command line Argc, Argv, with Qt's
// messages held meanwhile: those of a start that worked are passed on after it.
void StartQt(int Argc, char** Argv, const std::function<void()>& Make);
