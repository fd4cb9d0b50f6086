/*
 * Writes each (operation, bytes) request as an "OPERATION HEX" line to a file in a fresh test
 * folder, feeds that file to python3 running the named script through sh, and returns the script's
 * output split into one line per request. Hex and Unhex carry raw bytes through this text channel,
 * and Fields decodes the "|"-separated parts of one output line. RunReference reports through
 * gtest expectations, so it belongs inside a test.
 */
#pragma once
// Runs one of the reference scripts of this folder over a batch of requests ("OPERATION HEX"
// lines) and gives back its output lines.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rtl/Streams.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"

// Two lowercase digits per byte, high nibble first: "\x0a\xff" gives "0aff".
inline std::string Hex(const std::string& Bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (const unsigned char c : Bytes)
        s += {digits[c >> 4], digits[c & 15]};
    return s;
}

// Reads whole pairs only, so an odd last digit is dropped: "0aff1" gives "\x0a\xff".
inline std::string Unhex(const std::string& Text)
{
    std::string s;
    for (size_t i = 0; i + 1 < Text.size(); i += 2)
        s += static_cast<char>(std::stoi(Text.substr(i, 2), nullptr, 16));
    return s;
}

inline std::vector<std::string> RunReference(const std::string& Script,
                                             const std::vector<std::pair<std::string, std::string>>& Requests)
{
    const std::string folder = MakeTestFolder("reference");
    std::string input;
    for (const auto& [operation, data] : Requests)
        input += operation + " " + Hex(data) + "\n";
    TMemoryStream stream;
    stream.Write(input.data(), input.size());
    stream.SaveToFile(folder + "/requests");
    const TCommandResult result = RunCommand(
        {"sh", "-c", "python3 " + ShellQuote(std::string(MAIL_TEST_DIR) + "/" + Script) + " < " +
                         ShellQuote(folder + "/requests")});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    std::vector<std::string> lines;
    size_t at = 0;
    // Only text ended by "\n" becomes a line; anything after the last newline is dropped.
    for (size_t end = result.Out.find('\n'); end != std::string::npos; end = result.Out.find('\n', at)) {
        lines.push_back(result.Out.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(lines.size(), Requests.size());
    // Missing lines become empty strings and surplus ones are cut, so callers can index by
    // request.
    lines.resize(Requests.size());
    return lines;
}

// The "|"-separated hexadecimal fields of a result line.
inline std::vector<std::string> Fields(const std::string& Line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // Always gives at least one field: "" yields one empty field, and "61|" yields "a" and "".
    for (size_t bar = Line.find('|'); ; bar = Line.find('|', start)) {
        fields.push_back(Unhex(Line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos)
            return fields;
        start = bar + 1;
    }
}
