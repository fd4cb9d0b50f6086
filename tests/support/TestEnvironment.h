#pragma once
// What every test process gets before its first test: the simulated clock and a state
// folder of its own (TIKKORA_ROOT), removed when the process ends.

#include <string>

// The process's state folder.
const std::string& TestStateRoot();
// A fresh, empty folder below the state folder.
std::string MakeTestFolder(const std::string& Name);
// Moves TIKKORA_ROOT to a fresh folder named after the running test, so that each test has
// stores of its own also when one process runs them all.
void UseFreshStateFolder();
// The build folder (where the programs and tools are).
std::string BuildDir();
