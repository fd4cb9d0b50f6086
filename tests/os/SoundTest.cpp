// Sound files played through ALSA's file plugin (device "file:FILE=...,FORMAT=wav", which writes
// what it is given into a WAV file), with sounds made and measured by sox.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "os/AlsaSoundPlayer.h"
#include "os/Sound.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string FileDevice(const std::string& Path) { return "file:FILE=" + Path + ",FORMAT=wav"; }

// A sine of the given form and length, written by sox.
std::string MakeSound(const std::string& Path, int Rate, int Channels, int Bits, const std::string& Encoding,
                      double Seconds)
{
    const TCommandResult made = RunCommand({"sox", "-n", "-r", std::to_string(Rate), "-c", std::to_string(Channels),
                                            "-b", std::to_string(Bits), "-e", Encoding, Path, "synth",
                                            std::to_string(Seconds), "sine", "440"});
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    return Path;
}

// One fact of a sound file as sox reads it ("-r" rate, "-c" channels, "-D" seconds).
double SoxInfo(const std::string& Path, const std::string& What)
{
    const TCommandResult info = RunCommand({"sox", "--i", What, Path});
    EXPECT_EQ(info.ExitCode, 0) << Path << ": " << info.Err;
    return std::atof(info.Out.c_str());
}

// The data bytes of a WAV written by the file plugin into a pipe: its 44-byte header cannot be
// finished there, so the lengths in it stay 0.
size_t PipedDataBytes(const std::string& Piece)
{
    EXPECT_GE(Piece.size(), 44u);
    EXPECT_EQ(Piece.substr(0, 4), "RIFF");
    EXPECT_EQ(Piece.substr(36, 4), "data");
    return Piece.size() < 44 ? 0 : Piece.size() - 44;
}

// Reads what the file plugin writes into a named pipe. The pipe is held open for reading and
// writing, so each sound's writer opens it at once and no end of file comes between sounds. The
// first Hold bytes are read, then nothing until Release: the player is then held in the middle of
// a sound, with the pipe full.
class PipeRecorder {
public:
    PipeRecorder(const std::string& Path, size_t Hold) : hold_(Hold)
    {
        EXPECT_EQ(mkfifo(Path.c_str(), 0600), 0);
        fd_ = open(Path.c_str(), O_RDWR | O_NONBLOCK);
        thread_ = std::thread([this] { Read(); });
    }
    ~PipeRecorder()
    {
        if (thread_.joinable())
            Finish();
        close(fd_);
    }

    // True once Hold bytes came (false after 30 s).
    bool WaitUntilHeld()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return stream_.size() >= hold_; });
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Once the player is idle: the sounds written, one piece per WAV header in the stream.
    std::vector<std::string> Finish()
    {
        Release();
        {
            std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        thread_.join();
        std::vector<size_t> starts;
        for (size_t at = 0; at + 12 <= stream_.size(); ++at)
            if (stream_.compare(at, 4, "RIFF") == 0 && stream_.compare(at + 8, 4, "WAVE") == 0)
                starts.push_back(at);
        std::vector<std::string> pieces;
        for (size_t i = 0; i < starts.size(); ++i)
            pieces.push_back(stream_.substr(starts[i], i + 1 < starts.size() ? starts[i + 1] - starts[i] : std::string::npos));
        return pieces;
    }

private:
    void Read()
    {
        char buffer[4096];
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return released_ || stream_.size() < hold_; });
            const size_t room = released_ ? sizeof buffer : std::min(sizeof buffer, hold_ - stream_.size());
            lock.unlock();
            pollfd p{fd_, POLLIN, 0};
            poll(&p, 1, 20);
            const ssize_t n = read(fd_, buffer, room);
            lock.lock();
            if (n > 0) {
                stream_.append(buffer, static_cast<size_t>(n));
                changed_.notify_all();
            } else if (finishing_) {
                return;
            }
        }
    }

    size_t hold_;
    int fd_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string stream_;
    bool released_ = false;
    bool finishing_ = false;
};

TEST(AlsaSoundPlayer, PlaysEachFormAtItsRateChannelsAndLength)
{
    const std::string folder = MakeTestFolder("sound-forms");
    const struct {
        int Rate, Channels, Bits;
        const char* Encoding;
    } forms[] = {
        {8000, 1, 8, "unsigned-integer"},
        {44100, 2, 16, "signed-integer"},
        {48000, 2, 24, "signed-integer"},
        {22050, 1, 32, "floating-point"},
        {11025, 6, 16, "signed-integer"}, // sox writes this as WAVE_FORMAT_EXTENSIBLE
    };
    TAlsaSoundPlayer player;
    for (const auto& f : forms) {
        const std::string name = std::to_string(f.Rate) + "-" + std::to_string(f.Channels) + "-" +
                                 std::to_string(f.Bits) + "-" + f.Encoding;
        const std::string in = MakeSound(folder + "/" + name + ".wav", f.Rate, f.Channels, f.Bits, f.Encoding, 1.5);
        const std::string out = folder + "/" + name + "-played.wav";
        player.Play(in, FileDevice(out));
        player.WaitUntilIdle();
        ASSERT_TRUE(fs::exists(out)) << name;
        EXPECT_EQ(SoxInfo(out, "-r"), f.Rate) << name;
        EXPECT_EQ(SoxInfo(out, "-c"), f.Channels) << name;
        EXPECT_NEAR(SoxInfo(out, "-D"), 1.5, 1.5 * 0.05) << name;
    }
}

TEST(AlsaSoundPlayer, FilesThatCannotBePlayedWriteNothingAndTheNextStillPlays)
{
    const std::string folder = MakeTestFolder("sound-unplayable");
    const std::string good = MakeSound(folder + "/good.wav", 44100, 2, 16, "signed-integer", 0.5);
    const std::string whole = ReadFile(good);
    std::ofstream(folder + "/cut-in-data.wav") << whole.substr(0, whole.size() / 2);
    std::ofstream(folder + "/cut-by-one-frame.wav") << whole.substr(0, whole.size() - 4);
    std::ofstream(folder + "/cut-in-header.wav") << whole.substr(0, 30);
    std::ofstream(folder + "/empty.wav");
    std::ofstream(folder + "/text.wav") << "not a sound\n";
    ASSERT_EQ(mkfifo((folder + "/pipe.wav").c_str(), 0600), 0);
    fs::create_directory(folder + "/folder.wav");
    const char* names[] = {"missing.wav", "cut-in-data.wav", "cut-by-one-frame.wav", "cut-in-header.wav",
                           "empty.wav",   "text.wav",        "pipe.wav",             "folder.wav",
                           "/dev/zero"};
    TAlsaSoundPlayer player;
    for (const std::string name : names) {
        const std::string out = folder + "/played-" + fs::path(name).filename().string();
        player.Play(name[0] == '/' ? name : folder + "/" + name, FileDevice(out));
        player.WaitUntilIdle();
        EXPECT_FALSE(fs::exists(out)) << name;
    }
    player.Play(good, FileDevice(folder + "/played-good.wav"));
    player.WaitUntilIdle();
    EXPECT_NEAR(SoxInfo(folder + "/played-good.wav", "-D"), 0.5, 0.5 * 0.05);
}

// The player is held in the middle of a long sound; then a second request comes: another sound,
// or an empty name. The long sound ends there; the other sound plays whole.
TEST(AlsaSoundPlayer, ANewRequestStopsTheSoundPlaying)
{
    const std::string folder = MakeTestFolder("sound-stop");
    const std::string longSound = MakeSound(folder + "/long.wav", 44100, 2, 16, "signed-integer", 10);
    const std::string shortSound = MakeSound(folder + "/short.wav", 8000, 1, 16, "signed-integer", 0.5);
    const size_t longBytes = 10 * 44100 * 4, shortBytes = 4000 * 2;
    const struct {
        std::string Second;
        size_t Pieces;
    } cases[] = {{shortSound, 2}, {"", 1}};
    for (const auto& c : cases) {
        const std::string pipe = folder + "/out-" + std::to_string(c.Pieces);
        PipeRecorder recorder(pipe, 16384);
        TAlsaSoundPlayer player;
        player.Play(longSound, FileDevice(pipe));
        ASSERT_TRUE(recorder.WaitUntilHeld());
        player.Play(c.Second, FileDevice(pipe));
        recorder.Release();
        player.WaitUntilIdle();
        const std::vector<std::string> pieces = recorder.Finish();
        ASSERT_EQ(pieces.size(), c.Pieces) << c.Second;
        EXPECT_LT(PipedDataBytes(pieces[0]), longBytes / 4) << c.Second;
        if (c.Pieces == 2) {
            EXPECT_EQ(PipedDataBytes(pieces[1]), shortBytes);
            std::ofstream(folder + "/second.wav") << pieces[1];
            EXPECT_EQ(SoxInfo(folder + "/second.wav", "-r"), 8000);
            EXPECT_EQ(SoxInfo(folder + "/second.wav", "-c"), 1);
        }
    }
}

// A player that only records what it was asked.
struct RecordingPlayer : TSoundPlayer {
    void Play(const std::string& FileName, const std::string& Device) override
    {
        Requests.push_back(FileName + " on " + Device);
    }
    std::vector<std::string> Requests;
};

TEST(PlaySound, HandsFilesToThePlayerOnlyAsynchronouslyAndStopsOnAnEmptyName)
{
    RecordingPlayer recording;
    ASSERT_EQ(SetSoundPlayer(&recording), nullptr);
    ScopedEnv device(SoundDeviceVariable, "file:FILE=/dev/null");
    const struct {
        const char* Sound;
        DWORD Flags;
        bool Result;
    } cases[] = {
        {"a.wav", SND_FILENAME | SND_ASYNC | SND_NODEFAULT, true},
        {"b.wav", SND_ASYNC, true},
        {"c.wav", SND_FILENAME | SND_NODEFAULT, false},
        {"d.wav", SND_ALIAS | SND_ASYNC, false},
        {"e.wav", SND_MEMORY | SND_ASYNC, false},
        {"f.wav", SND_RESOURCE | SND_ASYNC, false},
        {nullptr, 0, true},
        {"", SND_FILENAME | SND_ASYNC | SND_NODEFAULT, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaySound(c.Sound, nullptr, c.Flags), c.Result) << (c.Sound ? c.Sound : "null");
    {
        ScopedEnv noDevice(SoundDeviceVariable, nullptr);
        PlaySound("g.wav", nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
    }
    EXPECT_EQ(SetSoundPlayer(nullptr), &recording);
    EXPECT_EQ(recording.Requests, (std::vector<std::string>{"a.wav on file:FILE=/dev/null",
                                                            "b.wav on file:FILE=/dev/null", " on file:FILE=/dev/null",
                                                            " on file:FILE=/dev/null", "g.wav on default"}));
}

// A process that ends while its sound plays (in the middle of a write to the device) ends at once
// and cleanly: exit status 0, nothing on standard error (where the sanitizers would report).
TEST(PlaySound, AProcessEndsCleanlyInTheMiddleOfASound)
{
    const std::string folder = MakeTestFolder("sound-exit");
    const std::string longSound = MakeSound(folder + "/long.wav", 44100, 2, 16, "signed-integer", 10);
    const std::string pipe = folder + "/out";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ScopedEnv device(SoundDeviceVariable, FileDevice(pipe).c_str());

    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder + "/err").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string probe = BuildDir() + "/tests/os/sound-probe";
    char* argv[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(longSound.c_str()), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);

    // Reads the pipe until Count bytes came or the writer closed it; false after 30 s of nothing.
    const int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    size_t got = 0;
    auto readUntil = [&](size_t Count) {
        char buffer[4096];
        while (got < Count) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 30000) != 1)
                return false;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n == 0)
                return true;
            if (n > 0)
                got += static_cast<size_t>(n);
        }
        return true;
    };
    EXPECT_TRUE(readUntil(16384));
    close(input[1]); // the probe returns from main now, in the middle of the sound
    // Its player may be held in a write to the full pipe: the pipe runs again only once the probe
    // has ended or its main thread waits for the player's end (in a futex, no longer for its input).
    const std::string proc = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/";
    auto ending = [&] {
        const std::string stat = ReadFile(proc + "stat");
        const size_t state = stat.rfind(')') + 2;
        return state < stat.size() && (stat[state] == 'Z' || ReadFile(proc + "wchan").find("futex") == 0);
    };
    // Taken once seen: a player that was not held in a write ends by itself, and its main thread
    // leaves the wait right after.
    bool ended = ending();
    for (int i = 0; i < 3000 && !ended; ++i) {
        usleep(10000);
        ended = ending();
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(readUntil(SIZE_MAX));
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(folder + "/err"), "");
    EXPECT_LT(got, 10u * 44100 * 4 / 4);
}

} // namespace
