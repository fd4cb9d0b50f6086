#pragma once
// Sound files played through ALSA on one thread of the player's own.
//
// libsndfile reads the file (WAV in all its PCM forms and whatever else libsndfile reads); the
// samples go to the ALSA device as 16-bit, converted by ALSA where the device wants another rate
// or form. The caller never waits: Play hands the file name to the thread and returns. A newer
// request stops the sound playing (within some 50 ms); one that was not yet started when a newer
// came is dropped. Files that cannot be played are silent: missing, unreadable, not a sound, or
// cut short (a WAV whose data chunk promises more than the file holds). A device that cannot be
// opened is reported once on standard error. The destructor stops the sound and ends the thread.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "Sound.h"

class TAlsaSoundPlayer : public TSoundPlayer {
public:
    TAlsaSoundPlayer() = default;
    ~TAlsaSoundPlayer() override;
    TAlsaSoundPlayer(const TAlsaSoundPlayer&) = delete;
    TAlsaSoundPlayer& operator=(const TAlsaSoundPlayer&) = delete;

    void Play(const std::string& FileName, const std::string& Device) override;
    // Waits until every request made so far has been played, stopped or dropped.
    void WaitUntilIdle();

private:
    void Run();
    void PlayFile(const std::string& FileName, const std::string& Device, uint64_t Request);
    // A newer request came, or the player is ending.
    bool Superseded(uint64_t Request);
    // Waits up to Ms milliseconds unless Request is superseded; true when it is.
    bool WaitSuperseded(uint64_t Request, int Ms);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_; // started by the first request
    std::string fileName_, device_;
    uint64_t request_ = 0; // number of the latest request
    uint64_t taken_ = 0;   // number of the latest request the thread took up
    bool busy_ = false;    // the thread is playing taken_
    bool ending_ = false;
};
