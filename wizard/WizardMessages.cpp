/*
 * Supplies the wizard's built-in English messages as "KEY=text" lines, one string per entry. The
 * vector is a function-local static: it is built on the first call and kept for the rest of the
 * program, so the returned reference stays valid. MakePages copies each line into the form's
 * StringTable before any language file is applied. Texts with %s and %d are printf-style formats
 * that the caller fills in.
 */
#include "WizardMessages.h"

const std::vector<std::string>& DefaultWizardMessages()
{
    // Adjacent string literals, as in the longer texts, join into one string, so each of those
    // texts is still a single entry.
    static const std::vector<std::string> messages = {
        "CANCEL_CAPTION=Cancel",
        "CANCEL_WIZARD=Are you sure that you want to cancel this wizard without completing the configuration ?",
        "SERVICE_DESC=Network Time Synchronization Service",
        "SETTINGS_LOAD_FAILED=The stored settings could not be read; the wizard starts from the defaults, "
        "and finishing it replaces them:",
        "SETTINGS_HIDDEN=Only root and the members of the group \"tikkora\" can read the stored settings: the "
        "wizard shows its defaults instead. Run it as root to set Tikkora up.",
        "SETTINGS_FAILED=The settings could not be saved:",
        "SETTINGS_NO_ACCESS=the settings cannot be written by this user (run the wizard as root)",
        "TIMESERVICE_STOP_FAILED=The system's time service could not be stopped:",
        "TIMESERVICE_MANUAL_FAILED=The system's time service could not be set to manual start:",
        "SYSTEMCTL_TIMED_OUT=%s did not finish within %d seconds",
        "SYSTEMCTL_FAILED=%s failed with exit status %d",
        "AUTOSTART_FAILED=The panel's autostart entry could not be written:",
        "AUTOSTART_REMOVE_FAILED=The panel's autostart entry could not be removed:",
        "SERVICE_INSTALL_FAILED=The service could not be installed:",
        "SERVICE_START_FAILED=The service could not be started:",
        "SERVICE_STOP_FAILED=The service could not be stopped:",
        "SERVICE_REMOVE_FAILED=The service could not be removed:",
        "SCM_NOT_RUNNING=the service control manager tikkora-scm is not running",
        "SETUP_FAILED=These steps of the configuration failed:",
        "FINAL_FAILED_CAPTION=Not complete",
        "FINAL_FAILED=Tikkora was not completely configured: the steps below failed. Correct their causes "
        "and run this wizard again.",
    };
    return messages;
}
