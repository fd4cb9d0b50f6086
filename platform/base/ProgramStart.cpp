// Linked into every program of the project (tikkora_add_program) and run before its main: a
// TIKKORA_CLOCK that names no clock stops the program at once with a message and exit status 2,
// whether or not it would ever read the clock, so that a misspelt "simulated" is noticed before
// anything is done, and never first when a program sets the machine's clock.

#include "base/Clock.h"

namespace {

[[maybe_unused]] const TClockBackend ClockChosenAtStart = ClockBackend();

} // namespace
