/*
 * Gives each language test a profile folder of its own with a "Language" subfolder, and builds
 * profile paths inside it. Use points a language component at that folder. WriteBinaryForm writes
 * a one-record binary profile there. WriteFile and Xpath are file helpers for checking what a test
 * wrote.
 */
#include "LanguageTestSupport.h"

#include <filesystem>
#include <fstream>

#include "support/Command.h"
#include "support/TestEnvironment.h"
#include "xmllang/Alanguage.h"
#include "xmllang/BinaryProfile.h"

LanguageTest::LanguageTest() : folder_(MakeTestFolder("profiles"))
{
    std::filesystem::create_directories(folder_ + "/Language");
}

std::string LanguageTest::Profile(const std::string& Language) const
{
    // "English" gives FOLDER/Language/English.lng.
    return folder_ + "/Language/" + Language + ".lng";
}

void LanguageTest::RemoveProfile(const std::string& Language) const { std::filesystem::remove(Profile(Language)); }

// The application, kind and default language are set first. The paths come next, and SetLanguage
// comes last.
void LanguageTest::Use(TALanguage* Language, const std::string& Name, bool Xml) const
{
    Language->AppName = "Demo";
    Language->XmlMode = Xml;
    Language->DefaultLanguage = Name;
    Language->SetProfilePath(folder_);
    Language->SetLocalePath("Language");
    Language->SetLanguage(Name);
}

void LanguageTest::WriteBinaryForm(const std::string& Language, const std::string& Form, const std::string& Data) const
{
    TABinaryProfile profile;
    profile.HeaderLanguage = Language;
    // The form name "DemoForm" gives the class "TDemoForm". The two middle fields stay empty.
    profile.Records.push_back({"Demo", Form, "T" + Form, "", "", Data});
    WriteFile(Profile(Language), BinaryProfileBytes(profile));
}

void WriteFile(const std::string& Path, const std::string& Contents)
{
    // trunc replaces any earlier profile completely.
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Contents;
}

std::string Xpath(const std::string& File, const std::string& Expression)
{
    const TCommandResult result = RunCommand({"xmllint", "--xpath", Expression, File});
    // Trailing newlines are cut from xmllint's output. When the output is empty or holds only
    // newlines, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is "".
    return result.Out.substr(0, result.Out.find_last_not_of('\n') + 1);
}
