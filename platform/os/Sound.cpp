#include "Sound.h"

#include <atomic>
#include <cstdlib>

#include "AlsaSoundPlayer.h"

namespace {

std::atomic<TSoundPlayer*> replacement{nullptr};

TSoundPlayer& CurrentPlayer()
{
    if (TSoundPlayer* player = replacement.load())
        return *player;
    // Made by the first sound; its end at the process's exit stops the sound and the thread.
    static TAlsaSoundPlayer alsa;
    return alsa;
}

} // namespace

bool PlaySound(const char* Sound, HMODULE, DWORD Flags)
{
    const bool stop = !Sound || !*Sound;
    const DWORD otherSources = SND_MEMORY | SND_RESOURCE | SND_ALIAS | SND_ALIAS_ID;
    if (!stop && (!(Flags & SND_ASYNC) || (Flags & otherSources)))
        return false;
    const char* device = std::getenv(SoundDeviceVariable);
    CurrentPlayer().Play(stop ? "" : Sound, device && *device ? device : "default");
    return true;
}

TSoundPlayer* SetSoundPlayer(TSoundPlayer* Player) { return replacement.exchange(Player); }
