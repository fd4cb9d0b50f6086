#pragma once
// The printers of the machine's printing system (CUPS, through libcups), in place of the
// profile's [devices] and [windows] sections where Windows keeps them. Without a print server
// there are none.

#include <string>
#include <vector>

struct TPrinterDevice {
    std::string Name;
    // The make and model.
    std::string Driver;
    // The device URI, without a user name or password it may carry.
    std::string Port;
};

// The destinations (each queue once, its instances left out), and in Default the name of the
// user's default one, empty when there is none.
std::vector<TPrinterDevice> GetPrinterDevices(std::string& Default);

// Makes the destination Name the user's default, as "lpoptions -d" does (in ~/.cups/lpoptions).
// False when there is no such destination or the choice cannot be saved.
bool SetDefaultPrinter(const std::string& Name);

// The URI without the user information of its authority ("smb://user:pass@host/q" gives
// "smb://host/q").
std::string WithoutUserInfo(const std::string& Uri);
