/*
 * Routes a form's help requests to one display. Each Show method first checks that HelpFile names
 * an existing regular file. It then passes the request to the process-wide replacement display if
 * one is set, otherwise to the router's own viewer, made on first use.
 */
#include "HelpRouter.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "HelpViewer.h"
#include "base/Paths.h"

namespace {

// Shared by every router in the process and swapped atomically; null sends each router's requests
// to its own viewer.
std::atomic<THelpDisplay*> replacement{nullptr};

} // namespace

std::string HelpFileName(const std::string& LanguageId)
{
    return FindFileIgnoringCase(DataFolder() + "Help/", LanguageId + ".qch");
}

THelpDisplay* SetHelpDisplay(THelpDisplay* Display) { return replacement.exchange(Display); }

THelpRouter::THelpRouter(TComponent* Owner) : TComponent(Owner) {}

THelpRouter::~THelpRouter() = default;

THelpDisplay* THelpRouter::Display()
{
    if (HelpFile.empty()) {
        std::fprintf(stderr, "help: no help file is set\n");
        return nullptr;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(HelpFile, error)) {
        std::fprintf(stderr, "help: there is no help file %s\n", HelpFile.c_str());
        return nullptr;
    }
    // Checked only after the file tests, so a replacement display never receives a request for an
    // empty or missing help file.
    if (THelpDisplay* display = replacement.load())
        return display;
    if (!viewer_)
        viewer_ = std::make_unique<THelpViewer>();
    return viewer_.get();
}

bool THelpRouter::ShowContents()
{
    THelpDisplay* display = Display();
    if (display)
        display->ShowContents(HelpFile);
    return display;
}

bool THelpRouter::ShowTopic(const std::string& Topic)
{
    THelpDisplay* display = Display();
    if (display)
        display->ShowTopic(HelpFile, Topic);
    return display;
}

bool THelpRouter::ShowKeyword(const std::string& Keyword)
{
    THelpDisplay* display = Display();
    if (display)
        display->ShowKeyword(HelpFile, Keyword);
    return display;
}
