#pragma once
// The message unit: its text helpers (the message classes build on them).

#include "mail/MessageText.h"
