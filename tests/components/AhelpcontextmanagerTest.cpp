/*
 * Drives TAHelpContextManager on a test form to check three things: how it numbers help ids, how
 * it writes and replaces per-form records in a binary context file, and how it loads ids back and
 * clears them. Each test builds a THelpForm through the HelpContext fixture. The fixture's
 * message-box hook answers every confirmation with Answer and logs what was asked. Expected file
 * contents are built with Record, so any change to the record layout has to be made there as well
 * as in the manager.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/Ahelpcontextmanager.h"
#include "rtl/Timer.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"

namespace {

// A form with three named controls, one unnamed edit and a manager in design mode that saves to
// the given file.
class THelpForm : public TForm {
public:
    THelpForm(TComponent* Owner, const std::string& FormName, const std::string& File) : TForm(Owner)
    {
        SetName(FormName);
        SetCaption("Help form");
        Ok = new TButton(this);
        Ok->SetName("OkButton");
        Ok->SetCaption("OK");
        Check = new TCheckBox(this);
        Check->SetName("AdjustCheck");
        Check->SetCaption("Adjust");
        Timer = new TTimer(this);
        Timer->SetName("Timer");
        Timer->SetEnabled(false);
        new TEdit(this); // no name: not numbered
        Manager = new TAHelpContextManager(this);
        Manager->SetName("HelpManager");
        // Must match the name Record puts at offset 0, or every expected record differs from the
        // file.
        Manager->Application = "Tikkora";
        Manager->FileName = File;
        // Save and Reset act only in design mode, as NothingHappensOutsideDesignModeOrWithoutAYes
        // checks.
        Manager->SetDesigning(true);
    }
    TButton* Ok;
    TCheckBox* Check;
    TTimer* Timer;
    TAHelpContextManager* Manager;
};

// A record as the file keeps it, built field by field.
std::string Record(const std::string& Form, int32_t Id, const std::string& Data)
{
    // 260 zero bytes: put writes no terminator and only over its text's length, so each field is
    // zero-padded up to the next offset.
    std::string header(260, '\0');
    const auto put = [&](size_t offset, const std::string& text) { header.replace(offset, text.size(), text); };
    put(0, "Tikkora");
    put(50, Form);
    put(100, "THelpForm");
    put(150, "Help form");
    // Id and data length go in as 4-byte little-endian integers at 252 and 256, e.g. Id 10000 =
    // 0x2710 gives the bytes 10 27 00 00.
    for (int i = 0; i < 4; ++i) {
        header[252 + i] = static_cast<char>((static_cast<uint32_t>(Id) >> (8 * i)) & 0xFF);
        header[256 + i] = static_cast<char>((static_cast<uint32_t>(Data.size()) >> (8 * i)) & 0xFF);
    }
    return header + Data;
}

class HelpContext : public GuiTest {
protected:
    HelpContext() : file_(MakeTestFolder("help") + "/contexts.hlc")
    {
        // Each confirmation is logged as "caption text" and must offer Yes and No with No as
        // default; the hook's return value is the user's answer.
        SetMessageBoxHook([this](const TMessageBoxRequest& Request) {
            Asked.push_back(Request.Caption + " " + Request.Text);
            EXPECT_EQ(Request.Type, mtConfirmation);
            EXPECT_EQ(Request.Buttons, (std::vector<int>{IDYES, IDNO}));
            EXPECT_EQ(Request.DefaultAnswer, IDNO);
            // IDYES unless a test sets IDNO to decline.
            return Answer;
        });
    }
    ~HelpContext() override { SetMessageBoxHook(nullptr); }
    THelpForm* Make(const std::string& Name = "MainForm") { return NewForm<THelpForm>(App.get(), Name, file_); }
    std::string File() const { return ReadFile(file_); }

    std::string file_;
    std::vector<std::string> Asked;
    int Answer = IDYES;
};

TEST_F(HelpContext, SaveNumbersTheComponentsWithoutIdsAndWritesTheRecordByteForByte)
{
    THelpForm* form = Make();
    // The form gets 10000 and the named components 10010, 10020 and 10030 in creation order; the
    // unnamed edit gets no entry.
    form->Manager->Save();
    EXPECT_EQ(Asked, (std::vector<std::string>{"Save ? Save to Context File '" + file_ + "' ?"}));
    EXPECT_EQ(File(), Record("MainForm", 10000,
                             "OkButton.TButton.\"OK\".10010\tAdjustCheck.TCheckBox.\"Adjust\".10020\t"
                             "Timer.TTimer.\"\".10030\t"));
    EXPECT_EQ(form->Ok->HelpContext, 0) << "new ids go only into the file";

    // An id in use is skipped; ids above 0 are written as they are.
    form->Timer->Tag = 10020;
    form->HelpContext = 7;
    form->Manager->Save();
    // Timer's Tag 10020 is in use, so Check, next after Ok's 10010, moves on to 10030; the form's
    // own 7 is written unchanged.
    EXPECT_EQ(File(), Record("MainForm", 7,
                             "OkButton.TButton.\"OK\".10010\tAdjustCheck.TCheckBox.\"Adjust\".10030\t"
                             "Timer.TTimer.\"\".10020\t"));
}

TEST_F(HelpContext, SavingAgainReplacesTheFormsRecordAfterTheOthers)
{
    THelpForm* main = Make("MainForm");
    THelpForm* other = Make("OtherForm");
    main->Manager->Save();
    other->Manager->Save();
    main->Ok->HelpContext = 500;
    // MainForm's old record is dropped and its new one appended after OtherForm's.
    main->Manager->Save();
    const std::string otherRecord = Record("OtherForm", 10000,
                                           "OkButton.TButton.\"OK\".10010\tAdjustCheck.TCheckBox.\"Adjust\".10020\t"
                                           "Timer.TTimer.\"\".10030\t");
    // Ok's 500 is kept as it is, which frees 10010 for Check and 10020 for Timer.
    EXPECT_EQ(File(), otherRecord + Record("MainForm", 10000,
                                           "OkButton.TButton.\"OK\".500\tAdjustCheck.TCheckBox.\"Adjust\".10010\t"
                                           "Timer.TTimer.\"\".10020\t"));
}

// The new file is written as "contexts$$$" beside the old one and renamed over it: a leftover of
// an interrupted save is replaced, and a link put there is not written through.
TEST_F(HelpContext, SaveWritesThroughTheTemporaryFileNamedWithoutTheExtension)
{
    const std::string folder = file_.substr(0, file_.rfind('/'));
    const std::string temporary = folder + "/contexts$$$";
    const std::string victim = folder + "/victim";
    std::ofstream(victim, std::ios::binary) << "keep";
    const std::string expected = Record("MainForm", 10000,
                                        "OkButton.TButton.\"OK\".10010\tAdjustCheck.TCheckBox.\"Adjust\".10020\t"
                                        "Timer.TTimer.\"\".10030\t");
    THelpForm* form = Make();
    // Both passes expect the same bytes, because Save never stores the new ids in the components.
    for (const bool link : {false, true}) {
        if (link)
            std::filesystem::create_symlink(victim, temporary);
        else
            std::ofstream(temporary, std::ios::binary) << "left by an interrupted save";
        form->Manager->Save();
        EXPECT_EQ(File(), expected) << link;
        // symlink_status does not follow the link, so a link still lying there would count even
        // though it points at an existing file.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary))) << link;
        EXPECT_EQ(ReadFile(victim), "keep");
    }
}

TEST_F(HelpContext, LoadFillsOnlyWhatHasNoIdAndResetClearsAll)
{
    std::ofstream(file_, std::ios::binary)
        << Record("MainForm", 10000, "OkButton.TButton.\"OK\".10010\tAdjustCheck.TCheckBox.\"Adjust\".10020\t"
                                     "Timer.TTimer.\"\".10030\t");
    THelpForm* form = Make();
    form->Check->HelpContext = 42;
    // With false the file's ids are not applied: Ok stays 0.
    form->Manager->Load(false);
    EXPECT_EQ(form->Ok->HelpContext, 0);
    form->Manager->Load(true);
    EXPECT_EQ(form->HelpContext, 10000);
    EXPECT_EQ(form->Ok->HelpContext, 10010);
    // Check already had 42, so the file's 10020 is not taken.
    EXPECT_EQ(form->Check->HelpContext, 42);
    EXPECT_EQ(form->Timer->Tag, 10030) << "no HelpContext: the Tag";

    // Reset asks first, then clears every id, including the 42 that Load left alone.
    form->Manager->Reset();
    EXPECT_EQ(Asked.back(), "Reset ? Reset all Context ID's");
    EXPECT_EQ(form->HelpContext, 0);
    EXPECT_EQ(form->Ok->HelpContext, 0);
    EXPECT_EQ(form->Check->HelpContext, 0);
    EXPECT_EQ(form->Timer->Tag, 0);
}

TEST_F(HelpContext, NothingHappensOutsideDesignModeOrWithoutAYes)
{
    THelpForm* form = Make();
    form->Ok->HelpContext = 5;
    // Out of design mode neither Save nor Reset asks or acts.
    form->Manager->SetDesigning(false);
    form->Manager->Save();
    form->Manager->Reset();
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(File(), "");
    EXPECT_EQ(form->Ok->HelpContext, 5);

    form->Manager->SetDesigning(true);
    Answer = IDNO;
    form->Manager->Save();
    form->Manager->Reset();
    // One question for each call, both declined, so nothing is written or cleared.
    EXPECT_EQ(Asked.size(), 2u);
    EXPECT_EQ(File(), "");
    EXPECT_EQ(form->Ok->HelpContext, 5);
}

TEST_F(HelpContext, ADamagedFileIsNeitherLostNorACrash)
{
    const std::string whole = Record("OtherForm", 10000, "OkButton.TButton.\"OK\".10010\t");
    // Cuts the record inside its header (100 bytes) and inside its data (3 bytes short).
    for (size_t cut : {size_t{100}, whole.size() - 3}) {
        const std::string damaged = whole.substr(0, cut);
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << damaged;
        THelpForm* form = Make("OtherForm");
        form->Manager->Save();
        // Saving a form of the same name leaves the damaged file exactly as it was.
        EXPECT_EQ(File(), damaged) << cut;
        form->Manager->Load(true);
        EXPECT_EQ(form->Ok->HelpContext, 0) << cut;
    }
}

} // namespace
