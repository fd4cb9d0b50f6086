#pragma once
// The entries of a language file (components/Asimplelanguage.h) as tests compare them: each as
// "Section/Key" with its text, and which of the open forms' components it addresses.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "components/Adigitaldisplay.h"
#include "components/Aversioninfolabel.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

// "Section/Key" of every entry of a language file, with its text.
inline std::map<std::string, std::string> EntryTexts(const std::string& File)
{
    std::map<std::string, std::string> entries;
    TIniFile ini(File);
    TStringList sections;
    ini.ReadSections(sections);
    for (int s = 0; s < sections.Count(); ++s) {
        TStringList keys;
        ini.ReadSection(sections.Strings(s), keys);
        for (int k = 0; k < keys.Count(); ++k)
            entries[sections.Strings(s) + "/" + keys.Strings(k)] = ini.ReadString(sections.Strings(s), keys.Strings(k), "");
    }
    return entries;
}

inline std::set<std::string> Entries(const std::string& File)
{
    std::set<std::string> entries;
    for (const auto& [entry, text] : EntryTexts(File))
        entries.insert(entry);
    return entries;
}

// The component an entry's text belongs to ("Form.Owner/Name"; "Name.Hint" is a hint), or null.
inline TComponent* ComponentOf(const std::string& Entry)
{
    const std::string section = Entry.substr(0, Entry.find('/'));
    const std::string key = Entry.substr(Entry.find('/') + 1);
    std::vector<std::string> path;
    for (size_t from = 0, dot; from <= section.size(); from = dot + 1) {
        dot = std::min(section.find('.', from), section.size());
        path.push_back(section.substr(from, dot - from));
    }
    path.push_back(key);
    TComponent* component = nullptr;
    for (int i = 0; i < Screen->FormCount() && !component; ++i)
        if (Screen->Forms(i)->Name() == path[0])
            component = Screen->Forms(i);
    for (size_t i = 1; i < path.size() && component; ++i)
        component = component->FindComponent(path[i]);
    return component;
}

// What a control shows at run time rather than a text of the form: the clock displays, the
// version block's fields, and what an edit or combo box holds (each opening of a dialog fills
// them). The files leave them out, so that a language switch never shows a stale value.
inline bool RunTimeValue(const std::string& Entry)
{
    TComponent* component = ComponentOf(Entry);
    return dynamic_cast<TADigitalDisplay*>(component) || dynamic_cast<TAVersionInfoLabel*>(component) ||
           dynamic_cast<TEdit*>(component) || dynamic_cast<TComboBox*>(component);
}

// The form an entry belongs to.
inline std::string FormOf(const std::string& Entry) { return Entry.substr(0, Entry.find_first_of("./")); }

// The entries of From that In lacks, of the forms In has texts for.
inline std::vector<std::string> Missing(const std::set<std::string>& From, const std::set<std::string>& In)
{
    std::set<std::string> forms;
    for (const std::string& entry : In)
        forms.insert(FormOf(entry));
    std::vector<std::string> missing;
    for (const std::string& entry : From)
        if (forms.count(FormOf(entry)) && !In.count(entry))
            missing.push_back(entry);
    return missing;
}
