// Between the settings and the wizard's pages: what loaded settings show on the pages, and what
// each step of applying the pages does to the settings.

#include <gtest/gtest.h>

#include "wizard/WizardSettings.h"

namespace {

// Copies the host list's entries in order into a vector, so a whole list can be compared with one
// EXPECT_EQ.
std::vector<std::string> Hosts(const TATikkoraSettings& Settings)
{
    std::vector<std::string> hosts;
    for (int i = 0; i < Settings.HostList().Count(); ++i)
        hosts.push_back(Settings.HostList().Strings(i));
    return hosts;
}

// Default settings are read first, to see what the pages show when nothing is stored. Then dial-up
// data, both client broadcast flags, two host entries and the server multicast flag are set, and
// each one is checked on the pages.
TEST(WizardSettings, PagesShowTheLoadedSettings)
{
    TATikkoraSettings settings;
    const std::vector<std::string> profiles = {"office", "Home"};

    TWizardChoices fresh = ChoicesFromSettings(settings, profiles);
    EXPECT_FALSE(fresh.Dialup);
    EXPECT_EQ(fresh.ProfileIndex, 0) << "no stored profile selects the first";
    EXPECT_EQ(fresh.Source, tsUnicast);
    EXPECT_TRUE(fresh.SelectHost) << "an empty host list offers the server list";
    EXPECT_EQ(fresh.Protocol, 0);
    EXPECT_FALSE(fresh.InstallServer);

    settings.Flags.set(fDialup);
    settings.DialupProfile = "home";
    settings.DialupLogin = "me";
    settings.DialupPassword = "secret";
    settings.Flags.set(fClientAnycast);
    settings.Flags.set(fClientMulticast);
    settings.HostList().Add("time.example=3");
    settings.HostList().Add("other.example=0");
    settings.Flags.set(fServerMulticast); // without server mode the box stays clear
    TWizardChoices loaded = ChoicesFromSettings(settings, profiles);
    EXPECT_TRUE(loaded.Dialup);
    // The stored "home" selects entry 1, "Home", of the profile list, so the match ignores letter
    // case, and Profile takes the list's spelling rather than the stored one.
    EXPECT_EQ(loaded.ProfileIndex, 1);
    EXPECT_EQ(loaded.Profile, "Home");
    EXPECT_EQ(loaded.Login, "me");
    EXPECT_EQ(loaded.Password, "secret");
    EXPECT_EQ(loaded.Source, tsMulticast) << "of both flags, multicast wins";
    EXPECT_FALSE(loaded.SelectHost);
    // Only the first host entry is read: "time.example=3" gives the name before "=" and protocol
    // 3, and "other.example=0" plays no part.
    EXPECT_EQ(loaded.HostName, "time.example");
    EXPECT_EQ(loaded.Protocol, 3);
    // SendMulticast needs fServerMode as well as fServerMulticast; setting the mode flag on the
    // next line is all it takes to turn it on.
    EXPECT_FALSE(loaded.SendMulticast);
    settings.Flags.set(fServerMode);
    EXPECT_TRUE(ChoicesFromSettings(settings, profiles).SendMulticast);
}

// Each case stores a single entry. Text after "=" that is not a number gives protocol 0, as no "="
// does. A number with no matching protocol gives -1. Only the first "=" splits the entry, so
// "a=b=2" reads as host "a" with the non-number "b=2".
TEST(WizardSettings, FirstHostEntryWithoutAProtocolCode)
{
    struct {
        const char* Entry;
        std::string Host;
        int Protocol;
    } const cases[] = {
        {"plain.example", "plain.example", 0},
        {"word.example=sntp", "word.example", 0},
        {"far.example=9", "far.example", -1}, // no such protocol: none selected
        {"a=b=2", "a", 0},
    };
    for (const auto& c : cases) {
        TATikkoraSettings settings;
        settings.HostList().Add(c.Entry);
        // With an empty profile list nothing can be selected, so ProfileIndex is -1; with a
        // non-empty list and no stored profile the first entry is selected instead.
        const TWizardChoices choices = ChoicesFromSettings(settings, {});
        EXPECT_EQ(choices.HostName, c.Host) << c.Entry;
        EXPECT_EQ(choices.Protocol, c.Protocol) << c.Entry;
        EXPECT_EQ(choices.ProfileIndex, -1) << "no profiles, none selected";
    }
}

// ApplyNetwork with Dialup chosen sets fDialup and copies the chosen profile and password into the
// settings. Without Dialup it clears the flag and all three dial-up texts, but leaves other
// dial-up flags such as fDialupConnect as they were.
TEST(WizardSettings, NetworkKeepsTheDialupOnlyWithAProfile)
{
    TATikkoraSettings settings;
    settings.Flags.set(fDialupConnect);
    TWizardChoices c;
    c.Dialup = true;
    c.ProfileIndex = 0;
    c.Profile = "office";
    c.Login = "me";
    c.Password = "pw";
    ApplyNetwork(settings, c);
    EXPECT_TRUE(settings.Flags[fDialup]);
    EXPECT_EQ(settings.DialupProfile, "office");
    EXPECT_EQ(settings.DialupPassword, "pw");

    c.Dialup = false; // the local network forgets the dial-up data
    ApplyNetwork(settings, c);
    EXPECT_FALSE(settings.Flags[fDialup]);
    EXPECT_EQ(settings.DialupProfile, "");
    EXPECT_EQ(settings.DialupLogin, "");
    EXPECT_EQ(settings.DialupPassword, "");
    EXPECT_TRUE(settings.Flags[fDialupConnect]) << "dialling options keep their values";
}

// A unicast host is appended as "name=protocol" only when no entry already has the same host,
// compared without case, and the same protocol. So Protocol 1 adds nothing here, Protocol 0 adds
// one entry, and repeating the apply adds no second one.
TEST(WizardSettings, UnicastAppendsANewEntryOnce)
{
    TATikkoraSettings settings;
    settings.HostList().Add("first.example=0");
    settings.HostList().Add("Time.Example=1");
    TWizardChoices c;
    c.SelectHost = false;
    c.HostName = "time.example";
    c.Protocol = 1;
    ApplyTimeSource(settings, c);
    EXPECT_EQ(Hosts(settings), (std::vector<std::string>{"first.example=0", "Time.Example=1"}))
        << "the same host and protocol, in other letter case, is there already";
    c.Protocol = 0;
    ApplyTimeSource(settings, c);
    ApplyTimeSource(settings, c); // finishing again after Back
    EXPECT_EQ(Hosts(settings), (std::vector<std::string>{"first.example=0", "Time.Example=1", "time.example=0"}));
    // Unicast leaves both client broadcast flags clear.
    EXPECT_FALSE(settings.Flags[fClientAnycast]);
    EXPECT_FALSE(settings.Flags[fClientMulticast]);
}

TEST(WizardSettings, AnycastAndMulticastEmptyTheHostList)
{
    // For each broadcast source the opposite client flag is preset. ApplyTimeSource must clear it,
    // set the chosen one and empty the host list.
    for (const TTimeSource source : {tsAnycast, tsMulticast}) {
        TATikkoraSettings settings;
        settings.HostList().Add("first.example=0");
        settings.Flags.set(source == tsAnycast ? fClientMulticast : fClientAnycast);
        TWizardChoices c;
        c.Source = source;
        ApplyTimeSource(settings, c);
        EXPECT_EQ(settings.HostList().Count(), 0);
        EXPECT_EQ(settings.Flags[fClientAnycast], source == tsAnycast);
        EXPECT_EQ(settings.Flags[fClientMulticast], source == tsMulticast);
    }
}

// Every case starts with server multicast and all three Daytime flags set. With a server, the
// mode, SNTP and Time flags come on, and the Daytime TCP/UDP flags stay. Without one, all of these
// go off. Multicast survives only when SendMulticast is chosen.
TEST(WizardSettings, ServerModeFollowsThePageBroadcastsIncluded)
{
    struct {
        const char* Name;
        bool InstallServer, SendMulticast;
        bool Mode, Sntp, Time, Daytime, Multicast;
    } const cases[] = {
        {"server with broadcasts", true, true, true, true, true, true, true},
        {"server without broadcasts", true, false, true, true, true, true, false},
        {"no server", false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        TATikkoraSettings settings;
        settings.Flags.set(fServerMulticast);
        settings.Flags.set(fServerDaytimeTcp);
        settings.Flags.set(fServerDaytimeUdp);
        settings.Flags.set(fServerDaytimeLcl);
        TWizardChoices choices;
        choices.InstallServer = c.InstallServer;
        choices.SendMulticast = c.SendMulticast;
        ApplyServerMode(settings, choices);
        const auto& f = settings.Flags;
        EXPECT_EQ(f[fServerMode], c.Mode) << c.Name;
        EXPECT_EQ(f[fServerSntp], c.Sntp) << c.Name;
        EXPECT_EQ(f[fServerTimeTcp] && f[fServerTimeUdp], c.Time) << c.Name;
        EXPECT_EQ(f[fServerDaytimeTcp] && f[fServerDaytimeUdp], c.Daytime)
            << c.Name << ": the server keeps its Daytime servers, no server has none";
        EXPECT_EQ(f[fServerMulticast], c.Multicast) << c.Name;
        // fServerDaytimeLcl stays set in every case, even with no server.
        EXPECT_TRUE(f[fServerDaytimeLcl]) << c.Name;
    }
}

// ApplyInstallSchedule clears the daily schedule in both cases. A local network gets startup and
// periodic runs; a dial-up connection gets only the automatic schedule.
TEST(WizardSettings, InstallScheduleByConnection)
{
    for (const bool dialup : {false, true}) {
        TATikkoraSettings settings;
        settings.Flags.set(fScheduleDaily);
        settings.Flags[fDialup] = dialup;
        ApplyInstallSchedule(settings);
        EXPECT_FALSE(settings.Flags[fScheduleDaily]);
        EXPECT_EQ(settings.Flags[fScheduleStartup], !dialup);
        EXPECT_EQ(settings.Flags[fSchedulePeriodic], !dialup);
        EXPECT_EQ(settings.Flags[fScheduleAuto], dialup);
    }
}

} // namespace
