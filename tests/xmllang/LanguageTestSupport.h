#pragma once
// The language component's tests: forms on Qt's offscreen platform and a profile folder of
// the test's own.

#include <string>

#include "support/GuiTest.h"

class TALanguage;

class LanguageTest : public GuiTest {
protected:
    LanguageTest();

    // The folder of the profile folders; the profiles are in its "Language".
    const std::string& Folder() const { return folder_; }
    std::string Profile(const std::string& Language) const;
    void RemoveProfile(const std::string& Language) const;
    // Points Language at the profile folder with application "Demo" and the kind, then sets
    // the language (taken also while it has no profile yet).
    void Use(TALanguage* Language, const std::string& Name, bool Xml) const;
    // A binary profile of one record for a form of "Demo".
    void WriteBinaryForm(const std::string& Language, const std::string& Form, const std::string& Data) const;

private:
    std::string folder_;
};

void WriteFile(const std::string& Path, const std::string& Contents);
// What xmllint's XPath expression gives for the file (a string or a number).
std::string Xpath(const std::string& File, const std::string& Expression);
