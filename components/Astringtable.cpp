/*
 * Looks up message texts and reports the keys it cannot find. A key is taken from the table when
 * the table has it, else from the built-in lines, else it is empty. Misses go to a handler that
 * can be replaced; without one, each key is written once to the error line.
 */
#include "Astringtable.h"

#include <mutex>
#include <set>
#include <utility>

#include "base/Paths.h"
#include "os/ErrorLine.h"
#include "rtl/Exceptions.h"
#include "rtl/Strings.h"

namespace {

TMissingMessageHandler& CurrentHandler()
{
    // A function-local static, so it exists on first use even during other static start-up. It
    // stays empty until a handler is set, which selects the default writing.
    static TMissingMessageHandler handler;
    return handler;
}

// Once per key and process: a text the program lacks shows on every look-up, and the log says
// it once.
void WriteMissingMessage(const std::string& Key)
{
    static std::mutex lock;
    static std::set<std::string> written;
    const std::lock_guard<std::mutex> guard(lock);
    // Keys are kept upper-cased, so "Ok" and "OK" are written only once between them.
    if (!written.insert(UpperCase(Key)).second)
        return;
    WriteErrorLine(ProgramName() + ": no message text for " + Key);
}

} // namespace

TAStringTable::TAStringTable(TComponent* Owner) : TComponent(Owner)
{
    data_.SetDuplicates(dupIgnore);
    data_.SetSorted(true);
}

std::string LookUpMessage(const TAStringTable* Table, const std::vector<std::string>& BuiltIn, const std::string& Key)
{
    // IndexOfName is checked first, so a key the table has with empty text returns that empty text
    // rather than falling back to BuiltIn.
    if (Table && Table->Data().IndexOfName(Key) >= 0)
        return Table->Data().Values(Key);
    for (const std::string& line : BuiltIn)
        if (const size_t equals = line.find('='); equals != std::string::npos && SameText(line.substr(0, equals), Key)) {
            if (Table)
                ReportMissingMessage(Key);
            return line.substr(equals + 1);
        }
    ReportMissingMessage(Key);
    return "";
}

std::string FormatMessage(const std::string& Text, std::initializer_list<TVarRec> Args)
{
    try {
        return Format(Text, Args);
    } catch (const EConvertError&) {
        return Text;
    }
}

TMissingMessageHandler SetMissingMessageHandler(TMissingMessageHandler Handler)
{
    return std::exchange(CurrentHandler(), std::move(Handler));
}

void ReportMissingMessage(const std::string& Key)
{
    if (CurrentHandler())
        CurrentHandler()(Key);
    else
        WriteMissingMessage(Key);
}
