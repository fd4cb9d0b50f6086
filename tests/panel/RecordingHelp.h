#pragma once
// Records what the help would show, in place of the help window (ui/HelpRouter.h).

#include <string>
#include <vector>

#include "ui/HelpRouter.h"

class RecordingHelp : public THelpDisplay {
public:
    RecordingHelp() { SetHelpDisplay(this); }
    ~RecordingHelp() override { SetHelpDisplay(nullptr); }

    void ShowContents(const std::string& File) override { Shown.push_back("contents " + File); }
    void ShowTopic(const std::string& File, const std::string& Topic) override { Shown.push_back(Topic + " " + File); }
    void ShowKeyword(const std::string& File, const std::string& Keyword) override
    {
        Shown.push_back("keyword '" + Keyword + "' " + File);
    }
    std::vector<std::string> Shown;
};
