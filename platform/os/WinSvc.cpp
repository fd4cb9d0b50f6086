/*
 * Turns a service state into its Windows name by table lookup: state 4 is names[3], "RUNNING"; 0
 * and 8 give "UNKNOWN".
 */
#include "WinSvc.h"

const char* ServiceStateName(DWORD State)
{
    static const char* const names[] = {"STOPPED", "START_PENDING", "STOP_PENDING", "RUNNING",
                                        "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
    return State >= SERVICE_STOPPED && State <= SERVICE_PAUSED ? names[State - 1] : "UNKNOWN";
}
