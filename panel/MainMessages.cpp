/*
 * Supplies the panel's built-in message texts as one list of "KEY=text" lines, built once and
 * shared by every caller. The key is the text before the first "=": HOST_INVALID_NAME's own text
 * holds a quoted "=", so splitting at any later "=" would cut that entry's key. Texts with %d or
 * %s are templates that callers fill, as the report code does with MSG_SYNC_SUCCESS and the host
 * name. MSG_SYNC_FAILED ends with a colon because that caller appends two line breaks and the
 * error text after it.
 */
#include "MainMessages.h"

// Returns a reference to one shared list, so a call copies no strings and every caller sees the
// same entries. A language file's texts therefore have to go wherever the caller copies these
// lines; the list itself is const and never changes.
const std::vector<std::string>& DefaultPanelMessages()
{
    // Built on the first call only, and C++11 makes that first construction happen once even if
    // threads call at the same moment; later calls skip the initializer. Literals split over two
    // source lines join into a single entry, so each comma ends one line of the list. The comment
    // lines inside the braces only group entries for a reader and add nothing.
    static const std::vector<std::string> messages = {
        "MSG_NOSYNC_MINUTES=Your system clock was not synchronized for %d minutes. Please check your settings",
        "MSG_NOSYNC_HOURS=Your system clock was not synchronized for %d hours. Please check your settings",
        "LAST_UPDATE=Last update:",
        "DISPLAY_SECONDS=SEC",
        "DISPLAY_MINUTES=MIN",
        "DISPLAY_HOURS=HOURS",
        "MSG_SYNC_SUCCESS=Your system clock was successfully updated using time server '%s'",
        "MSG_SYNC_FAILED=Clock update using time server '%s' failed. The following error occured:",
        "MSG_INVALID_HOST=The given hostname is unknown",
        "MSG_CONNECT_FAILED=The connection to the given host failed",
        "MSG_TIMEOUT=The server has timed out",
        "MSG_INVALID_FORMAT=The received data format is invalid",
        "MSG_PROXY_INVALID=The given proxy server was unreachable",
        "MSG_PROXY_TIMEOUT=The proxy server has timed out",
        "MSG_PROXY_DENIED=The connection was denied by the proxy server",
        "MSG_PROXY_LOGIN_FAILED=The proxy server login failed",
        "MSG_NOT_SYNCHRONISED=The server is not synchronised",
        "MSG_DIFF_MINUTES=The difference between server time and your system time ist more than %d minutes.",
        "MSG_DIFF_HOURS=The difference between server time and your system time ist more than %d hours.",
        "MSG_SYNC_AUTO=Your system clock was updated automatically.",
        "MSG_SYNC_CHECK=Please update your system clock.",
        "MSG_CONNECTING=Connecting to server...",
        "SERVICE_ACCESS_DENIED=Access denied !",
        "SERVICE_NOT_INSTALLED=The service is not installed",
        "SERVICE_NO_MANAGER=Service manager not running",
        "SERVICE_STOPPED=The service was stopped",
        "SERVICE_STARTING=Starting service...",
        "SERVICE_STOPPING=Stopping service...",
        "SERVICE_STARTED=The service is running",
        "SERVICE_START_ERROR=Cannot start service; The following error occured:",
        "SERVICE_STOP_ERROR=Cannot stop service; The following error occured:",
        // The about box: the line below the product's name on its banner.
        "ABOUT_SUBTITLE=Network Time Synchronization",
        // The settings dialog, the server list and its test.
        "ALL_ADDRESSES=Use all addresses",
        "NOT_PRESENT=not present",
        "SAVE_CAPTION=Save",
        "SAVE_CHANGES=Do you want to save your changes ?",
        "DELETE_CAPTION=Delete",
        "DELETE_ENTRY=Are you sure that you want to delete the selected host entries ?",
        "DELETE_FAILED=Are you sure that you want to delete all failed host entries ?",
        "HOST_DUPLICATE=This server is in the list already with this protocol.",
        "HOST_INVALID_NAME=A host name may not begin with \"[\" or \";\", nor hold \"=\" or a line break.",
        "HOST_INVALID_PLACE=Country and state may not hold \";\".",
        "TEST_CONNECTING=Connecting...",
        "TEST_CONNECTED=Connected; Waiting for response...",
        "TEST_DISCONNECTED=Disconnected",
        "TEST_TIME=Time received:",
        "TEST_ERROR=Error:",
        "TEST_FAILED=Failed !",
        "TEST_ERROR_SOCKET=Socket error !",
        "TEST_ERROR_UNKNOWNHOST=Unknown host !",
        "TEST_ERROR_NOANSWER=No answer from host !",
        "TEST_ERROR_TIMEOUT=Server timeout !",
        "TEST_ERROR_FORMAT=Invalid data format !",
        "TEST_ERROR_UNKNOWN=Unknown error !",
        "TEST_PROGRESS=Server Test in progress. Please wait......",
        "TEST_STOPPING=Stopping Server Test. Please wait......",
        "TEST_ADDRFAILED=Server Addresses failed !",
        // Where the panel may not or cannot keep the settings.
        "MSG_SETTINGS_UNREADABLE=The stored settings could not be read: %s. The panel shows the default "
        "settings instead and keeps its view changes to itself, so that the stored settings stay as they are.",
        "MSG_CLOCKSTATUS_UNREADABLE=The result of the last update could not be read: %s.",
        "MSG_SETTINGS_READONLY=Only root and the members of the group \"tikkora\" can save the settings. "
        "The panel shows them, but your changes are not kept. An administrator adds you to the group with the "
        "command below; the membership counts from your next login.",
        "MSG_SETTINGS_HIDDEN=Only root and the members of the group \"tikkora\" can read and save the settings "
        "and the result of the last update. The panel shows its defaults and keeps no changes. An administrator "
        "adds you to the group with the command below; the membership counts from your next login.",
        "MSG_NO_REPORTS=The panel cannot take the service's reports (%s). It shows the result of the "
        "last update as it was stored; start the panel again once the service runs.",
        "MSG_NO_BROWSER=No web browser could be opened for Tikkora's web site. Its address is %s",
        "MSG_SAVE_FAILED=The settings could not be saved: %s",
        "MSG_SETTINGS_NOT_SAVED=The settings could not be saved: only root and the members of the group "
        "\"tikkora\" can change them. The changes stay in the panel until it ends.",
        "STATUS_AUTOSTART_UNCHANGED=The autostart entry was not changed: %s",
        "MSG_REQUEST_FAILED=Not requested: settings are read-only",
        "STATUS_NOT_SAVED=Not saved: settings are read-only",
        "STATUS_NOT_SAVED_UNREADABLE=Not saved: settings are unreadable",
        "OPTIONS_READONLY=Only root and the group \"tikkora\" can save the settings: your changes last only "
        "until the panel ends.",
        "OPTIONS_HIDDEN=Only root and the group \"tikkora\" can read and save the settings: you see the defaults, "
        "and your changes last only until the panel ends.",
    };
    // The static outlives every call, so the reference handed out stays valid until the program
    // ends.
    return messages;
}
