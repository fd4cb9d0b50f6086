// Dials a phone-book entry through the remote-access library from a process with no descriptor
// open but 0, 1 and 2, as a service started by a bare init may be: dial-probe LIBRARY ENTRY USER
// PASSWORD. Prints the dial's result code.

#include <cstdio>
#include <cstring>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "os/Ras.h"

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    syscall(SYS_close_range, 3U, ~0U, 0U);
    const HMODULE library = LoadLibrary(argv[1]);
    const auto dial = reinterpret_cast<TRasDialA>(library ? GetProcAddress(library, "RasDialA") : nullptr);
    if (!dial)
        return 3;
    RASDIALPARAMSA parameters{};
    parameters.dwSize = sizeof parameters;
    std::strncpy(parameters.szEntryName, argv[2], sizeof parameters.szEntryName - 1);
    std::strncpy(parameters.szUserName, argv[3], sizeof parameters.szUserName - 1);
    std::strncpy(parameters.szPassword, argv[4], sizeof parameters.szPassword - 1);
    HRASCONN connection = 0;
    std::printf("%u\n", dial(nullptr, nullptr, &parameters, 0, nullptr, &connection));
    return 0;
}
