// The dial-up connection around a synchronisation round, when the settings ask for one: before
// the round the connection of the configured profile is found or dialled and its address becomes
// the local address of the queries; after it the connection is hung up.
//
// The remote access library is not on this system yet: every dial-up is the failure of a missing
// library, logged and reported; the round is then skipped.

#include "Clientthread.h"

#include "rtl/DateTime.h"

bool TTikkoraClientThread::OpenDialup()
{
    const TClientSettings settings = ReadSettings();
    if (!settings.Flags[fDialup] || settings.Flags[fClientAnycast] || settings.Flags[fClientMulticast] ||
        rasConnection_ != 0)
        return true;
    Log(2, "", "", "***", "Opening dialup network profile '" + settings.DialupProfile + "'");
    const std::string failure = "Dialup network failed; RASAPI32.DLL was not found";
    Log(1, "", "", "ERR", failure);
    ReportDateTime(Now(), "", "", 0, DialupFailedError, failure, nullptr);
    return false;
}

void TTikkoraClientThread::CloseDialup()
{
    // Nothing to hang up: without the library no connection is ever held (rasConnection_ stays 0).
}
