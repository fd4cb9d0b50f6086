#include "Ras.h"

#include <cstdlib>
#include <dlfcn.h>

#include "base/Paths.h"

std::string RasLibraryPath()
{
    const char* path = std::getenv("TIKKORA_RASAPI");
    return path && *path ? path : ProgramFolder() + "rasapi32.so";
}

HMODULE LoadLibrary(const std::string& FileName) { return dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* GetProcAddress(HMODULE Module, const char* Name) { return Module ? dlsym(Module, Name) : nullptr; }

void FreeLibrary(HMODULE Module)
{
    if (Module)
        dlclose(Module);
}
