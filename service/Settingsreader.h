#pragma once
// How the service's threads read the worker's settings, which the client thread may reload at any
// moment: Read runs while the worker holds that reload off, so it sees one whole configuration.
// Read copies what it needs and returns; it must not log or wait.

#include <functional>

#include "settings/Data.h"

using TSettingsRead = std::function<void(const TATikkoraSettings& Settings)>;
using TSettingsReader = std::function<void(const TSettingsRead& Read)>;
