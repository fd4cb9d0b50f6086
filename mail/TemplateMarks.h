#pragma once
// The marks of one page template that its expansion looks for again and again: the ends of tags
// ("#>"), the next ">", and the "<#endloop" that closes each loop. Each is found in one pass over
// the text, so that an expansion stays linear however the template is made.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class TTemplateMarks {
public:
    explicit TTemplateMarks(const std::string& Text);

    // The position of the "#" of the first "#>" at or after From; npos when there is none.
    size_t TagEnd(size_t From) const;
    // The first ">" at or after From; npos when there is none. From never goes back between calls.
    size_t Close(size_t From);
    // The "<#endloop" that closes a loop whose tag ends before From: the first one after From
    // not taken by a "<#beginloop" after From; npos when there is none.
    size_t LoopEnd(size_t From) const;

private:
    const std::string& text_;
    std::vector<size_t> tagEnds_;
    size_t closeFrom_ = std::string::npos, closeAt_ = std::string::npos;
    // The loop tags in order (position, whether it ends a loop), and for each place between them
    // the count of ends less beginnings before it, sorted by that count and then by place.
    std::vector<std::pair<size_t, bool>> loopTags_;
    std::vector<int> balance_;
    std::vector<std::pair<int, size_t>> byBalance_;
};
