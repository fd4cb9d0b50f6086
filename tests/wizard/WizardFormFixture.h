#pragma once
// The wizard form in a test, on Qt's offscreen platform: a state folder of the test's own, the
// program's data beside it (the shipped language files and a server list of the test's), two
// dial-up profiles, and a user's clicks.

#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "support/Command.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/ComCtrls.h"
#include "ui/ListView.h"
#include "ui/StdCtrls.h"
#include "wizard/Awizard.h"
#include "wizard/Wizard.h"

// The settings key as tikkora-reg names it.
inline const std::string RegSettingsKey = "HKLM\\System\\CurrentControlSet\\Services\\TikkoraSync\\Settings";

class WizardFormTest : public GuiTest {
protected:
    WizardFormTest()
    {
        UseFreshStateFolder();
        root_ = std::getenv("TIKKORA_ROOT");
        data_ = MakeTestFolder(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".data");
        std::ofstream(data_ + "/hosts.dat") << "[SNTP]\nzeta.example=Last;DE;\ntime.example=Pool server;US;\n"
                                               "[TimeUDP]\nAlpha.example=First;;\n";
        std::filesystem::copy(DataFolder() + "Language", data_ + "/Language");
        std::filesystem::create_directory(root_ + "/autostart");
        std::filesystem::create_directory(root_ + "/peers");
        for (const char* profile : {"office", "home"})
            std::ofstream(root_ + "/peers/" + profile) << "noauth\n";
        peers_.emplace("TIKKORA_PPP_PEERS", (root_ + "/peers").c_str());
    }

    ~WizardFormTest() override
    {
        if (form_)
            delete form_;
    }

public:
    TWizardForm* Open(std::vector<std::string> Arguments = {})
    {
        form_ = NewForm<TWizardForm>(App.get(), std::move(Arguments), programs_, data_);
        form_->Show();
        EXPECT_TRUE(QTest::qWaitFor([this] { return form_->Active(); }, ActivationWaitMs));
        return form_;
    }

    // On the left, where a radio button's or check box's mark is.
    void Click(TControl* Control)
    {
        QTest::mouseClick(Control->Widget(), Qt::LeftButton, {}, QPoint(std::min(8, Control->Width() / 2), Control->Height() / 2));
    }
    void Next() { Click(form_->NextBtn); }
    void Back() { Click(form_->BackBtn); }
    int Page() const { return form_->Wizard->PageIndex(); }
    void SelectHost(const std::string& Name)
    {
        for (int i = 0; i < form_->HostList->Items().Count(); ++i)
            if (form_->HostList->Items().Items(i)->Caption() == Name)
                form_->HostList->SetSelected(form_->HostList->Items().Items(i));
    }
    void TypeHost(const std::string& Name, int Protocol)
    {
        Click(form_->EnterHostBtn);
        form_->HostNameEdit->SetText(Name);
        form_->ProtocolCombo->SetItemIndex(Protocol);
        form_->EnableControls(nullptr);
    }

    std::string Stored(const std::string& Key, const std::string& Name = "")
    {
        std::vector<std::string> command = {ToolPath("tikkora-reg"), "query", Key};
        if (!Name.empty())
            command.insert(command.end(), {"-v", Name});
        const TCommandResult result = RunCommand(command);
        const size_t header = result.Out.find('\n');
        return result.ExitCode == 0 ? result.Out.substr(header + 1) : "";
    }
    unsigned StoredDword(const std::string& Name)
    {
        const std::string line = Stored(RegSettingsKey, Name);
        return line.empty() ? 0xFFFFFFFF : static_cast<unsigned>(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16));
    }
    std::string StoredHosts() { return Stored(RegSettingsKey + "\\Hosts"); }
    // The programs' data readable for everyone, as where it is installed, for a form that runs as
    // another user.
    void OpenDataToOthers()
    {
        namespace fs = std::filesystem;
        fs::permissions(fs::path(data_).parent_path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(data_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }

protected:
    std::string root_, data_;
    // A folder without the programs: the service's program is not there.
    std::string programs_ = MakeTestFolder("programs");
    ScopedEnv rasapi_{"TIKKORA_RASAPI", (BuildDir() + "/service/rasapi32.so").c_str()};
    std::optional<ScopedEnv> peers_;
    TWizardForm* form_ = nullptr;
};

