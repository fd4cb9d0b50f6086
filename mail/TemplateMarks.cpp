/*
 * Indexes a template's "#>" tag ends and its loop tags once, so that TagEnd and LoopEnd answer by
 * binary search and Close by a cached forward scan. The object keeps a reference to Text, which
 * must outlive it.
 */
#include "mail/TemplateMarks.h"

#include <algorithm>

namespace {

const std::string BeginLoop = "<#beginloop";
const std::string EndLoop = "<#endloop";

} // namespace

TTemplateMarks::TTemplateMarks(const std::string& Text) : text_(Text)
{
    for (size_t i = Text.find("#>"); i != std::string::npos; i = Text.find("#>", i + 1))
        tagEnds_.push_back(i);
    for (size_t i = Text.find("<#"); i != std::string::npos; i = Text.find("<#", i + 1)) {
        if (Text.compare(i, BeginLoop.size(), BeginLoop) == 0)
            loopTags_.emplace_back(i, false);
        else if (Text.compare(i, EndLoop.size(), EndLoop) == 0)
            loopTags_.emplace_back(i, true);
    }
    // balance_[k] counts ends less beginnings among the first k loop tags; balance_[0] stays 0,
    // and each tag moves the count by exactly one.
    balance_.resize(loopTags_.size() + 1);
    for (size_t k = 0; k < loopTags_.size(); ++k)
        balance_[k + 1] = balance_[k] + (loopTags_[k].second ? 1 : -1);
    for (size_t k = 0; k < balance_.size(); ++k)
        byBalance_.emplace_back(balance_[k], k);
    std::sort(byBalance_.begin(), byBalance_.end());
}

size_t TTemplateMarks::TagEnd(size_t From) const
{
    const auto found = std::lower_bound(tagEnds_.begin(), tagEnds_.end(), From);
    return found == tagEnds_.end() ? std::string::npos : *found;
}

size_t TTemplateMarks::Close(size_t From)
{
    // The cached answer still holds while From lies between the last From and that answer;
    // otherwise the text is searched again.
    if (closeFrom_ == std::string::npos || From < closeFrom_ || (closeAt_ != std::string::npos && From > closeAt_))
        closeAt_ = text_.find('>', From);
    closeFrom_ = From;
    return closeAt_;
}

size_t TTemplateMarks::LoopEnd(size_t From) const
{
    // Counting from the first loop tag after From, the closing end is where the ends first
    // outnumber the beginnings: the first place after it whose count is one more.
    const size_t first = static_cast<size_t>(
        std::lower_bound(loopTags_.begin(), loopTags_.end(), std::make_pair(From, false)) - loopTags_.begin());
    // As each tag moves the count by one, the first place after first with one more lies just
    // behind the closing end. Tags begin, end, end from a count of 0 give 0, -1, 0, 1: the third
    // place after first, so the second end is returned.
    const auto found = std::lower_bound(byBalance_.begin(), byBalance_.end(), std::make_pair(balance_[first] + 1, first + 1));
    if (found == byBalance_.end() || found->first != balance_[first] + 1)
        return std::string::npos;
    return loopTags_[found->second - 1].first;
}
