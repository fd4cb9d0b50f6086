#pragma once
// PlaySound as the programs call it: a sound file played by name, asynchronously, without a
// default sound, on the sound player of the process.
//
// The player (AlsaSoundPlayer.h) plays on a thread of its own; a new sound stops the one playing;
// a file that is missing, unreadable or not a sound is silent. Tests put a recording player in its
// place with SetSoundPlayer.

#include <string>

#include "WinError.h"

using HMODULE = void*;

constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_MEMORY = 0x0004;
constexpr DWORD SND_ALIAS = 0x00010000;
constexpr DWORD SND_FILENAME = 0x00020000;
constexpr DWORD SND_RESOURCE = 0x00040004;
constexpr DWORD SND_ALIAS_ID = 0x00110000;

// Plays the file Sound and returns at once. A null or empty Sound stops what plays, whatever the
// flags. Only the asynchronous play of a file is offered: without SND_ASYNC, or with a memory
// image, a resource or an alias, nothing happens and the result is false. There is no default sound to fall back on, so
// SND_NODEFAULT changes nothing. The result is true when the request went to the player; whether
// the file plays is not known then (a file that cannot be played stays silent).
bool PlaySound(const char* Sound, HMODULE Module, DWORD Flags);

// What PlaySound hands its requests to.
class TSoundPlayer {
public:
    virtual ~TSoundPlayer() = default;
    // Plays the file in place of the sound playing now; an empty name only stops it.
    virtual void Play(const std::string& FileName, const std::string& Device) = 0;
};

// The environment variable naming the ALSA device to play on ("default" without it), so that a
// machine with several cards, or a test, can choose one (e.g. "file:FILE=/tmp/o.wav,FORMAT=wav").
constexpr const char* SoundDeviceVariable = "TIKKORA_SOUND_DEVICE";

// Replaces the process's player (null: back to the ALSA player) and returns the one replaced
// (null when that was the ALSA player). The caller keeps ownership.
TSoundPlayer* SetSoundPlayer(TSoundPlayer* Player);
