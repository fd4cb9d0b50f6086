#pragma once
// The settings store the service, the panel and the wizard share: the configuration with its
// flags and host list, the stored-password cipher, and the clock status of the last query.

#include "settings/ClockStatus.h"
#include "settings/PasswordCipher.h"
#include "settings/Settings.h"
