// The language component's walks over its form: which components take part, what each kind
// writes into a profile, and how each kind takes its texts from one, for the form data text of
// binary profiles and for the form element of XML profiles.
//
// The walks follow ownership, in order, and pass over components without a name and the one
// named like this component, with everything those own. A password edit's text is never
// written (it would stand in the profile in the clear) nor replaced.

#include <functional>
#include <string_view>
#include <vector>

#include "components/Astringtable.h"
#include "rtl/Strings.h"
#include "ui/ComCtrls.h"
#include "ui/Forms.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "xmllang/Alanguage.h"
#include "xmllang/AlanguageFormData.h"

namespace {

std::string Key(const TComponent* Component, bool List)
{
    return Component->Name() + "." + Component->ClassName() + (List ? ".Data." : ".");
}

// The parts of a text between its CR LF pairs, empty ones and a last empty one included.
std::vector<std::string> SplitAtLineBreaks(const std::string& Text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = Text.find("\r\n"); at != std::string::npos; at = Text.find("\r\n", start)) {
        parts.push_back(Text.substr(start, at - start));
        start = at + 2;
    }
    parts.push_back(Text.substr(start));
    return parts;
}

std::string ColumnCaptions(TListView* View)
{
    std::string captions;
    for (int i = 0; i < View->Columns().Count(); ++i)
        captions += (i > 0 ? "\r\n" : "") + View->Columns().Items(i)->Caption();
    return captions;
}

void AddAttribute(TAXmlNode& Node, const char* Name, const std::string& Value)
{
    Node.Attributes.Add(std::string(Name) + "=" + Value);
}

void AddOptionalAttribute(TAXmlNode& Node, const char* Name, const std::string& Value)
{
    if (!Value.empty())
        AddAttribute(Node, Name, Value);
}

// Element Name under Parent with one Item element per line, its value in Attribute.
void AddLines(TAXmlNode& Parent, const char* Name, const char* Item, const char* Attribute, const TStrings& Lines)
{
    TAXmlNode* list = Parent.Children.AddNode(xntElement, Name);
    for (int i = 0; i < Lines.Count(); ++i)
        AddAttribute(*list->Children.AddNode(xntElement, Item), Attribute, Lines.Strings(i));
}

// The trimmed hint, split into the tip attribute and the hint element's text.
struct TXmlHint {
    std::string Tip;
    std::string Text;
    explicit TXmlHint(const std::string& Hint) { SplitHint(Trim(Hint), Tip, Text); }
    bool Empty() const { return Tip.empty() && Text.empty(); }
    void AddTip(TAXmlNode& Control) const { AddOptionalAttribute(Control, "tip", Tip); }
    void AddText(TAXmlNode& Control) const
    {
        if (!Text.empty())
            Control.Children.AddNode(xntElement, "hint")->Children.AddNode(xntText, "")->Value = Text;
    }
};

// The hint an element gives: tip "|" text, the text alone without a tip, the tip with its "|"
// when there is no text; none (the hint stays) when both are empty.
void ApplyXmlHint(const TAXmlNode& Element, const std::function<void(const std::string&)>& SetHint)
{
    const std::string tip = Element.Attributes.Values("tip");
    const std::string text = HintText(Element);
    if (!text.empty() || !tip.empty())
        SetHint(JoinHint(tip, text));
}

// The values of the children named Item of the element's first List element that are not
// empty, in order; Found says whether there is such an element.
std::vector<std::string> XmlLines(const TAXmlNode& Element, const char* List, const char* Item, const char* Attribute,
                                  bool* Found = nullptr)
{
    std::vector<std::string> lines;
    const TAXmlNode* list = FindChildElement(Element.Children, List);
    if (Found)
        *Found = list != nullptr;
    for (int i = 0; list && i < list->Children.Count(); ++i) {
        const TAXmlNode& item = *list->Children.GetNode(i);
        if (item.Type == xntElement && SameText(item.Name, Item))
            lines.push_back(item.Attributes.Values(Attribute));
    }
    return lines;
}

void SetXmlItems(TStrings& Items, const TAXmlNode& Element)
{
    for (const std::string& value : XmlLines(Element, "items", "item", "value"))
        if (!value.empty())
            Items.Add(value);
}

bool IsPasswordEdit(const TControl* Control)
{
    const auto* edit = dynamic_cast<const TEdit*>(Control);
    return edit && edit->PasswordChar() != 0;
}

} // namespace

std::string TALanguage::ControlText(const TControl* Control)
{
    return IsPasswordEdit(Control) ? "" : Control->Text();
}

void TALanguage::SetControlText(TControl* Control, const std::string& Text)
{
    if (!IsPasswordEdit(Control))
        Control->SetText(Text);
}

bool TALanguage::Visited(const TComponent* Component) const
{
    return !Component->Name().empty() && Component->Name() != Name();
}

TAXmlNode* TALanguage::GetXmlNode(const TAXmlNodeList& List, const std::string& Element, const std::string& NameValue)
{
    return NameValue.empty() ? FindChildElement(List, Element) : FindNamedElement(List, Element, NameValue);
}

// Binary profiles: the walks.

void TALanguage::SaveControls(TComponent* Component) { WalkBinary(Component, true); }

void TALanguage::LoadControls(TComponent* Component) { WalkBinary(Component, false); }

void TALanguage::WalkBinary(TComponent* Component, bool Saving)
{
    for (int i = 0; i < Component->ComponentCount(); ++i) {
        TComponent* c = Component->Components(i);
        if (!Visited(c))
            continue;
        switch (GetControlType(c)) {
        case ckComboBox:
            Saving ? SaveComboBox(static_cast<TComboBox*>(c)) : LoadComboBox(static_cast<TComboBox*>(c));
            break;
        case ckListBox: Saving ? SaveListBox(static_cast<TListBox*>(c)) : LoadListBox(static_cast<TListBox*>(c)); break;
        case ckListView:
            Saving ? SaveListView(static_cast<TListView*>(c)) : LoadListView(static_cast<TListView*>(c));
            break;
        case ckStringTable:
            Saving ? SaveStringTable(static_cast<TAStringTable*>(c)) : LoadStringTable(static_cast<TAStringTable*>(c));
            break;
        case ckControl: Saving ? SaveControl(static_cast<TControl*>(c)) : LoadControl(static_cast<TControl*>(c)); break;
        case ckMenuItem: Saving ? SaveMenuItem(static_cast<TMenuItem*>(c)) : LoadMenuItem(static_cast<TMenuItem*>(c)); break;
        case ckNone: break;
        }
        WalkBinary(c, Saving);
    }
}

// Binary profiles, saving.

void TALanguage::SaveTexts(TControl* Control)
{
    const std::string text = ControlText(Control);
    if (!text.empty() || !Control->Hint().empty())
        FormData += TextsEntry(Control->Name(), Control->ClassName(), text, Control->Hint());
}

void TALanguage::SaveControl(TControl* Control) { SaveTexts(Control); }

void TALanguage::SaveStringTable(TAStringTable* Table)
{
    if (Table->Data().Count() > 0)
        FormData += LinesEntry(Table->Name(), Table->ClassName(), Table->Data().Text(), false);
}

void TALanguage::SaveMenuItem(TMenuItem* Item)
{
    const std::string caption = Item->Caption();
    if (!Item->Hint().empty() || (!caption.empty() && caption != "-"))
        FormData += TextsEntry(Item->Name(), Item->ClassName(), caption, Item->Hint());
}

void TALanguage::SaveComboBox(TComboBox* Combo)
{
    SaveTexts(Combo);
    if (Combo->Items().Count() > 0)
        FormData += LinesEntry(Combo->Name(), Combo->ClassName(), Combo->Items().Text(), true);
}

void TALanguage::SaveListBox(TListBox* List)
{
    SaveTexts(List);
    if (List->Items().Count() > 0)
        FormData += LinesEntry(List->Name(), List->ClassName(), List->Items().Text(), true);
}

void TALanguage::SaveListView(TListView* View)
{
    SaveTexts(View);
    const std::string captions = ColumnCaptions(View);
    if (!captions.empty())
        FormData += LinesEntry(View->Name(), View->ClassName(), captions, true);
}

// Binary profiles, applying. An entry's key stands at the start of FormData or after a tab,
// never at the end of another component's name.

// A control with a list entry (a combo box, list box or list view whose lines were saved)
// keeps its text and hint.
void TALanguage::LoadTexts(TControl* Control)
{
    const size_t at = FindFormDataEntry(FormData, Key(Control, false));
    if (at == std::string::npos || FindFormDataEntry(FormData, Key(Control, true)) != std::string::npos)
        return;
    std::string text, hint;
    StripArguments(FormData.substr(at), text, &hint);
    SetControlText(Control, ConvertCtrls(text, true));
    Control->SetHint(ConvertCtrls(hint, true));
}

void TALanguage::LoadControl(TControl* Control) { LoadTexts(Control); }

void TALanguage::LoadStringTable(TAStringTable* Table)
{
    const size_t at = FindFormDataEntry(FormData, Key(Table, false));
    if (at == std::string::npos)
        return;
    std::string lines;
    StripArguments(FormData.substr(at), lines, nullptr);
    Table->Data().SetText(lines);
}

void TALanguage::LoadMenuItem(TMenuItem* Item)
{
    const size_t at = FindFormDataEntry(FormData, Key(Item, false));
    if (at == std::string::npos)
        return;
    std::string caption, hint;
    StripArguments(FormData.substr(at), caption, &hint);
    Item->SetCaption(ConvertCtrls(caption, true));
    Item->SetHint(ConvertCtrls(hint, true));
}

void TALanguage::LoadComboBox(TComboBox* Combo)
{
    const int index = Combo->ItemIndex();
    LoadTexts(Combo);
    if (const size_t at = FindFormDataEntry(FormData, Key(Combo, true)); at != std::string::npos) {
        std::string lines;
        StripArguments(FormData.substr(at), lines, nullptr);
        Combo->Items().SetText(lines);
        Combo->SetItemIndex(index);
    }
}

void TALanguage::LoadListBox(TListBox* List)
{
    const int index = List->ItemIndex();
    LoadTexts(List);
    if (const size_t at = FindFormDataEntry(FormData, Key(List, true)); at != std::string::npos) {
        std::string lines;
        StripArguments(FormData.substr(at), lines, nullptr);
        List->Items().SetText(lines);
        List->SetItemIndex(index < List->Items().Count() ? index : -1);
    }
}

// Column captions by position; an empty one leaves its column's caption and still counts.
void TALanguage::LoadListView(TListView* View)
{
    LoadTexts(View);
    const size_t at = FindFormDataEntry(FormData, Key(View, true));
    if (at == std::string::npos)
        return;
    std::string captions;
    StripArguments(FormData.substr(at), captions, nullptr);
    const std::vector<std::string> parts = SplitAtLineBreaks(captions);
    for (size_t i = 0; i < parts.size() && static_cast<int>(i) < View->Columns().Count(); ++i)
        if (!parts[i].empty())
            View->Columns().Items(static_cast<int>(i))->SetCaption(parts[i]);
}

// XML profiles, saving.

void TALanguage::SaveXmlControls(TAXmlNodeList& List, TComponent* Component)
{
    TAXmlNode* controls = nullptr;
    for (int i = 0; i < Component->ComponentCount(); ++i) {
        TComponent* component = Component->Components(i);
        if (!Visited(component))
            continue;
        if (!controls)
            controls = List.AddNode(xntElement, "controls");
        SaveXmlControl(controls->Children, component);
    }
    if (controls && controls->Children.Count() == 0)
        List.DeleteNode(controls);
}

// A component without texts of its own still gets an element (class and name alone) when
// components it owns have texts: theirs go inside it, where the reader looks for them.
bool TALanguage::SaveXmlControl(TAXmlNodeList& Controls, TComponent* Component)
{
    TAXmlNode& control = *Controls.AddNode(xntElement, "control");
    AddAttribute(control, "class", Component->ClassName());
    AddAttribute(control, "name", Component->Name());
    bool written = false;
    const TControlKind kind = GetControlType(Component);
    if (kind == ckStringTable) {
        const TStringList& data = static_cast<TAStringTable*>(Component)->Data();
        written = data.Count() > 0;
        TAXmlNode* strings = written ? control.Children.AddNode(xntElement, "strings") : nullptr;
        for (int i = 0; i < data.Count(); ++i) {
            const std::string id = Trim(data.Names(i));
            const std::string value = Trim(data.ValueFromIndex(i));
            if (id.empty() || value.empty())
                continue;
            TAXmlNode* string = strings->Children.AddNode(xntElement, "string");
            AddAttribute(*string, "id", id);
            AddAttribute(*string, "value", value);
        }
    } else if (kind != ckNone) {
        // What the element holds by kind: a caption (controls, menu items and combo boxes), the
        // hint, and the lines of list entries (items, or column captions).
        std::string caption, hint;
        TStringList lines;
        const char *list = "items", *item = "item", *attribute = "value";
        if (kind == ckMenuItem) {
            auto* menuItem = static_cast<TMenuItem*>(Component);
            caption = Trim(menuItem->Caption());
            hint = menuItem->Hint();
        } else {
            auto* c = static_cast<TControl*>(Component);
            if (kind == ckControl || kind == ckComboBox)
                caption = Trim(ControlText(c));
            hint = c->Hint();
        }
        if (kind == ckComboBox)
            lines.Assign(static_cast<TComboBox*>(Component)->Items());
        if (kind == ckListBox)
            lines.Assign(static_cast<TListBox*>(Component)->Items());
        if (kind == ckListView) {
            auto* view = static_cast<TListView*>(Component);
            for (int i = 0; i < view->Columns().Count(); ++i)
                lines.Add(view->Columns().Items(i)->Caption());
            list = "columns", item = "column", attribute = "caption";
        }
        // A separator ("-") without a hint has nothing to translate.
        const bool separator = kind == ckMenuItem && caption == "-";
        const TXmlHint tipAndText(hint);
        written = (!caption.empty() && !separator) || !tipAndText.Empty() || lines.Count() > 0;
        if (written) {
            AddOptionalAttribute(control, "caption", caption);
            tipAndText.AddTip(control);
            tipAndText.AddText(control);
            if (lines.Count() > 0)
                AddLines(control, list, item, attribute, lines);
        }
    }
    SaveXmlControls(control.Children, Component);
    if (written || control.Children.Count() > 0)
        return true;
    Controls.DeleteNode(&control);
    return false;
}

// XML profiles, applying.

void TALanguage::LoadXmlControls(TCustomForm* Form)
{
    const TAXmlNode* language = parser_->FindNodeByPath("language");
    const TAXmlNode* application = language ? FindNamedElement(language->Children, "", AppName) : nullptr;
    const TAXmlNode* form = application ? FindNamedElement(application->Children, "", Form->Name()) : nullptr;
    if (!form)
        return;
    Form->SetCaption(form->Attributes.Values("caption"));
    if (const std::string hint = HintText(*form); !hint.empty())
        Form->SetHint(hint);
    LoadXmlSubControls(form->Children, Form);
}

void TALanguage::LoadXmlSubControls(const TAXmlNodeList& List, TComponent* Component)
{
    const TAXmlNode* controls = GetXmlNode(List, "controls", "");
    if (!controls)
        return;
    for (int i = 0; i < Component->ComponentCount(); ++i) {
        TComponent* component = Component->Components(i);
        if (!Visited(component))
            continue;
        const TAXmlNode* control = GetXmlNode(controls->Children, "control", component->Name());
        if (!control)
            continue;
        LoadXmlControl(*control, component);
        LoadXmlSubControls(control->Children, component);
    }
}

void TALanguage::LoadXmlControl(const TAXmlNode& Element, TComponent* Component)
{
    const std::string caption = Element.Attributes.Values("caption");
    switch (GetControlType(Component)) {
    case ckControl: {
        auto* control = static_cast<TControl*>(Component);
        SetControlText(control, caption);
        ApplyXmlHint(Element, [control](const std::string& Hint) { control->SetHint(Hint); });
        break;
    }
    case ckStringTable: {
        // A table's lines change only where the element has lines for it.
        bool found = false;
        std::vector<std::string> ids = XmlLines(Element, "strings", "string", "id", &found);
        if (!found)
            break;
        const std::vector<std::string> values = XmlLines(Element, "strings", "string", "value");
        TStringList& data = static_cast<TAStringTable*>(Component)->Data();
        data.Clear();
        for (size_t i = 0; i < ids.size(); ++i)
            if (!ids[i].empty() && !values[i].empty())
                data.Add(ids[i] + "=" + values[i]);
        break;
    }
    case ckMenuItem: {
        auto* item = static_cast<TMenuItem*>(Component);
        item->SetCaption(caption);
        ApplyXmlHint(Element, [item](const std::string& Hint) { item->SetHint(Hint); });
        break;
    }
    case ckComboBox: {
        // The items first: clearing them would clear the text an editable combo box shows.
        auto* combo = static_cast<TComboBox*>(Component);
        combo->Items().Clear();
        ApplyXmlHint(Element, [combo](const std::string& Hint) { combo->SetHint(Hint); });
        SetXmlItems(combo->Items(), Element);
        combo->SetText(caption);
        break;
    }
    case ckListBox: {
        auto* list = static_cast<TListBox*>(Component);
        list->Items().Clear();
        ApplyXmlHint(Element, [list](const std::string& Hint) { list->SetHint(Hint); });
        SetXmlItems(list->Items(), Element);
        break;
    }
    case ckListView: {
        auto* view = static_cast<TListView*>(Component);
        ApplyXmlHint(Element, [view](const std::string& Hint) { view->SetHint(Hint); });
        const std::vector<std::string> captions = XmlLines(Element, "columns", "column", "caption");
        for (size_t i = 0; i < captions.size() && static_cast<int>(i) < view->Columns().Count(); ++i)
            if (!captions[i].empty())
                view->Columns().Items(static_cast<int>(i))->SetCaption(captions[i]);
        break;
    }
    case ckNone: break;
    }
}
