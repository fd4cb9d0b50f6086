#pragma once
// The message unit: its text helpers, header model, date, addresses and Received trace fields
// (the message classes build on them).

#include "mail/MailAddress.h"
#include "mail/MailDateTime.h"
#include "mail/MailRoute.h"
#include "mail/MessageHeader.h"
#include "mail/MessageText.h"
#include "mail/Message.h"
#include "mail/MessagePart.h"
