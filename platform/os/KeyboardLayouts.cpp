/*
 * Supplies the fixed keyboard-layout table as TRegistryFacts, one per layout key, each with the
 * value "Layout Text" and its display name. The vector is built on the first call, and every call
 * returns the same reference.
 */
#include "KeyboardLayouts.h"

const std::vector<TRegistryFact>& KeyboardLayoutFacts()
{
    // Each entry is key, value name, text; the key's low four digits are the language id, so
    // "00000809" carries 0809.
    static const std::vector<TRegistryFact> facts = {
        {"00000404", "Layout Text", "Chinese (Traditional) - US Keyboard"},
        {"00000405", "Layout Text", "Czech"},
        {"00000406", "Layout Text", "Danish"},
        {"00000407", "Layout Text", "German"},
        {"00000408", "Layout Text", "Greek"},
        {"00000409", "Layout Text", "US"},
        {"0000040A", "Layout Text", "Spanish"},
        {"0000040B", "Layout Text", "Finnish"},
        {"0000040C", "Layout Text", "French"},
        {"0000040E", "Layout Text", "Hungarian"},
        {"0000040F", "Layout Text", "Icelandic"},
        {"00000410", "Layout Text", "Italian"},
        {"00000411", "Layout Text", "Japanese"},
        {"00000412", "Layout Text", "Korean"},
        {"00000413", "Layout Text", "Dutch"},
        {"00000414", "Layout Text", "Norwegian"},
        {"00000415", "Layout Text", "Polish (Programmers)"},
        {"00000416", "Layout Text", "Portuguese (Brazilian ABNT)"},
        {"00000419", "Layout Text", "Russian"},
        {"0000041A", "Layout Text", "Croatian"},
        {"0000041B", "Layout Text", "Slovak"},
        {"0000041D", "Layout Text", "Swedish"},
        {"0000041F", "Layout Text", "Turkish Q"},
        {"00000422", "Layout Text", "Ukrainian"},
        {"00000424", "Layout Text", "Slovenian"},
        {"00000425", "Layout Text", "Estonian"},
        {"00000426", "Layout Text", "Latvian"},
        {"00000804", "Layout Text", "Chinese (Simplified) - US Keyboard"},
        {"00000807", "Layout Text", "Swiss German"},
        {"00000809", "Layout Text", "United Kingdom"},
        {"0000080A", "Layout Text", "Latin American"},
        {"0000080C", "Layout Text", "Belgian French"},
        {"00000816", "Layout Text", "Portuguese"},
        {"00001009", "Layout Text", "Canadian French"},
        {"0000100C", "Layout Text", "Swiss French"},
    };
    return facts;
}
