#include "AlsaSoundPlayer.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr snd_pcm_uframes_t ChunkFrames = 1024;
constexpr unsigned DeviceLatencyUs = 100000;
// How long a wait for the device lasts before the player looks for a newer request again.
constexpr int PollMs = 50;

// A sound file open for reading, with the descriptor under it.
class TSoundFile {
public:
    // Opens regular files only: a named pipe or a device named as a sound would hold the player.
    explicit TSoundFile(const std::string& FileName)
        : fd_(open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        struct stat st {};
        if (fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            file_ = sf_open_fd(fd_, SFM_READ, &Info, SF_FALSE);
    }
    ~TSoundFile()
    {
        if (file_)
            sf_close(file_);
        if (fd_ >= 0)
            close(fd_);
    }
    TSoundFile(const TSoundFile&) = delete;
    TSoundFile& operator=(const TSoundFile&) = delete;

    SNDFILE* get() const { return file_; }
    SF_INFO Info{};

private:
    int fd_;
    SNDFILE* file_ = nullptr;
};

struct PcmCloser {
    void operator()(snd_pcm_t* Pcm) const { snd_pcm_close(Pcm); }
};
using TPcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

// ALSA's own messages (a machine without a card gives several per open) would reach standard error
// at every sound; the player says what it has to say itself.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void ReportDeviceOnce(const std::string& Device, int Error)
{
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
        std::fprintf(stderr, "sound: cannot play on ALSA device '%s': %s\n", Device.c_str(), snd_strerror(Error));
}

// Bytes of one sample in the uncompressed forms; 0 for the compressed ones.
int SampleBytes(int Format)
{
    switch (Format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// A WAV file cut short: its data chunk announces at least one frame more than the file holds.
// libsndfile would play what is left; a damaged file stays silent instead.
bool CutShort(SNDFILE* File, const SF_INFO& Info)
{
    const int sampleBytes = SampleBytes(Info.format);
    if (sampleBytes == 0)
        return false;
    SF_CHUNK_INFO wanted{};
    std::strcpy(wanted.id, "data");
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(File, &wanted);
    SF_CHUNK_INFO data{};
    if (!chunk || sf_get_chunk_size(chunk, &data) != SF_ERR_NO_ERROR)
        return false;
    const uint64_t frameBytes = static_cast<uint64_t>(Info.channels) * static_cast<uint64_t>(sampleBytes);
    return data.datalen >= (static_cast<uint64_t>(Info.frames) + 1) * frameBytes;
}

} // namespace

TAlsaSoundPlayer::~TAlsaSoundPlayer()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TAlsaSoundPlayer::Play(const std::string& FileName, const std::string& Device)
{
    {
        std::lock_guard lock(mutex_);
        fileName_ = FileName;
        device_ = Device;
        ++request_;
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
}

void TAlsaSoundPlayer::WaitUntilIdle()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return taken_ == request_ && !busy_; });
}

bool TAlsaSoundPlayer::Superseded(uint64_t Request)
{
    std::lock_guard lock(mutex_);
    return ending_ || request_ != Request;
}

bool TAlsaSoundPlayer::WaitSuperseded(uint64_t Request, int Ms)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(Ms), [&] { return ending_ || request_ != Request; });
}

void TAlsaSoundPlayer::Run()
{
    snd_lib_error_set_handler(QuietAlsa);
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || taken_ != request_; });
        if (ending_)
            break;
        taken_ = request_;
        const std::string fileName = fileName_, device = device_;
        busy_ = true;
        lock.unlock();
        if (!fileName.empty())
            PlayFile(fileName, device, taken_);
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void TAlsaSoundPlayer::PlayFile(const std::string& FileName, const std::string& Device, uint64_t Request)
{
    const TSoundFile file(FileName);
    const SF_INFO& info = file.Info;
    if (!file.get() || info.channels < 1 || info.samplerate < 1 || CutShort(file.get(), info))
        return;

    snd_pcm_t* opened = nullptr;
    int error = snd_pcm_open(&opened, Device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0) {
        ReportDeviceOnce(Device, error);
        return;
    }
    const TPcm pcm(opened);
    error = snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                               static_cast<unsigned>(info.channels), static_cast<unsigned>(info.samplerate),
                               1, DeviceLatencyUs);
    if (error < 0)
        return; // a form this device cannot take: as silent as an unplayable file

    std::vector<short> samples(ChunkFrames * static_cast<size_t>(info.channels));
    sf_count_t frames;
    while ((frames = sf_readf_short(file.get(), samples.data(), ChunkFrames)) > 0) {
        const short* next = samples.data();
        while (frames > 0) {
            if (Superseded(Request))
                return; // closing drops what the device still holds
            const snd_pcm_sframes_t written = snd_pcm_writei(pcm.get(), next, static_cast<snd_pcm_uframes_t>(frames));
            if (written == -EAGAIN) {
                snd_pcm_wait(pcm.get(), PollMs);
            } else if (written < 0) {
                if (snd_pcm_recover(pcm.get(), static_cast<int>(written), 1) < 0)
                    return;
            } else {
                next += written * info.channels;
                frames -= written;
            }
        }
    }
    // Without blocking, a drain only starts; the sound has ended when the device leaves draining.
    snd_pcm_drain(pcm.get());
    while (snd_pcm_state(pcm.get()) == SND_PCM_STATE_DRAINING)
        if (WaitSuperseded(Request, PollMs / 5))
            return;
}
