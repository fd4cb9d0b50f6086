#pragma once
// Small helpers the tests share: the message of a raised exception, the lines of a string list.

#include <functional>
#include <string>
#include <vector>

#include "rtl/StringList.h"

// The message of the exception E that Call raises, or "no exception".
template <typename E>
std::string MessageOf(const std::function<void()>& Call)
{
    try {
        Call();
    } catch (const E& e) {
        return e.Message();
    }
    return "no exception";
}

inline std::vector<std::string> Lines(const TStrings& List)
{
    std::vector<std::string> lines;
    for (int i = 0; i < List.Count(); ++i)
        lines.push_back(List.Strings(i));
    return lines;
}
