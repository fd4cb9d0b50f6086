// The language component's edit mode: the primary component hooks the application's input;
// holding Shift+Ctrl shows the hand cursor, and the next left click opens the edit dialog for
// the control under the pointer (or its form).

#include <QPoint>
#include <QWidget>

#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "xmllang/Alanguage.h"
#include "xmllang/Alanguageform.h"

// The application's message handler while the hook is installed: this component's first,
// then the handler it replaced with whatever this one leaves. It holds only a weak token of
// its component, so that once the hook is removed (or the component is gone) a copy of it
// that another handler kept passes everything on.
class TALanguage::THook {
public:
    THook(TALanguage* Owner, const std::shared_ptr<char>& Token, TMessageEvent Saved)
        : owner_(Owner), token_(Token), saved_(std::move(Saved))
    {
    }

    void operator()(TMsg& Msg, bool& Handled) const
    {
        // A copy: the hook may be removed (and this handler replaced) while it runs.
        const TMessageEvent saved = saved_;
        if (!token_.expired())
            owner_->OnWindowHook(Msg, Handled);
        if (!Handled && saved)
            saved(Msg, Handled);
    }

    bool Of(const std::shared_ptr<char>& Token) const { return token_.lock() == Token; }
    const TMessageEvent& Saved() const { return saved_; }

private:
    TALanguage* owner_;
    std::weak_ptr<char> token_;
    TMessageEvent saved_;
};

void TALanguage::EnableHook()
{
    if (!GuiApplication)
        return;
    TMessageEvent& handler = GuiApplication->OnMessage;
    if (editMode_ && Primary && !Designing()) {
        if (!hookToken_) {
            hookToken_ = std::make_shared<char>();
            handler = THook(this, hookToken_, handler);
        }
        return;
    }
    if (!hookToken_)
        return;
    // The handler this hook replaced comes back when the hook is still the application's;
    // deeper in another handler's chain it passes everything on from now.
    if (const THook* hook = handler.target<THook>(); hook && hook->Of(hookToken_))
        handler = hook->Saved();
    hookToken_.reset();
    SetEditCursor(false);
}

void TALanguage::SetEditCursor(bool Value)
{
    if (Value == editCursor_)
        return;
    editCursor_ = Value;
    Screen->SetCursor(Value ? crHandPoint : crDefault);
}

void TALanguage::OnWindowHook(TMsg& Msg, bool& Handled)
{
    if (!editMode_)
        return;
    if (Msg.Message == WM_KEYDOWN || Msg.Message == WM_KEYUP) {
        SetEditCursor(GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0);
        return;
    }
    if (Msg.Message != WM_LBUTTONDOWN || !editCursor_)
        return;
    // Shift and Ctrl let go outside the program leave the hand without a key coming up: a click
    // without them is an ordinary one.
    const bool held = (Msg.WParam & (MK_SHIFT | MK_CONTROL)) == (MK_SHIFT | MK_CONTROL);
    SetEditCursor(false);
    if (!held)
        return;
    Handled = true;
    auto* form = dynamic_cast<TCustomForm*>(Msg.Control);
    if (!form)
        form = GetParentForm(Msg.Control);
    if (!form)
        return;
    if (form == OwnerForm()) {
        EditControl(Msg.Control, Msg.Pt);
        return;
    }
    // Another form is edited by its own language component.
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* language = dynamic_cast<TALanguage*>(form->Components(i)); language && !language->Name().empty()) {
            language->EditControl(Msg.Control, Msg.Pt);
            return;
        }
}

TControl* TALanguage::ControlToEdit(TCustomForm* Form, TWinControl* Window, const TPoint& Point)
{
    // Window among the form's named components, at every depth.
    TWinControl* found = nullptr;
    const std::function<void(TComponent*)> find = [&](TComponent* Owner) {
        for (int i = 0; !found && i < Owner->ComponentCount(); ++i) {
            TComponent* component = Owner->Components(i);
            if (component->Name().empty())
                continue;
            if (component == Window)
                found = Window;
            find(component);
        }
    };
    find(Form);
    TWinControl* area = found ? found : Form;
    const QPoint client = area->ClientWidget()->mapFromGlobal(QPoint(Point.X, Point.Y));
    TControl* control = area->ControlAtPos({client.x(), client.y()}, true, true);
    return control ? control : area;
}

void TALanguage::EditControl(TWinControl* Window, const TPoint& Point)
{
    TCustomForm* form = OwnerForm();
    if (!form)
        return;
    TControl* control = ControlToEdit(form, Window, Point);
    std::unique_ptr<TALanguageForm> dialog(NewForm<TALanguageForm>(this));
    dialog->NameLabel->SetCaption(control->Name());
    dialog->ClassLabel->SetCaption(control->ClassName());
    dialog->CaptionMemo->SetText(ControlText(control));
    dialog->HintMemo->SetText(control->Hint());
    const TModalResult result = dialog->ShowModal();
    const std::string caption = dialog->CaptionMemo->Text();
    const std::string hint = dialog->HintMemo->Text();
    dialog.reset();
    // The texts as typed; "Save Profile" keeps them too, then saves.
    if (result == mrOk || result == mrYes) {
        SetControlText(control, caption);
        control->SetHint(hint);
    }
    // The user asked for the save: one that fails is said, not passed over.
    if (result == mrYes && !Save())
        MessageBox(form, "The language profile could not be saved.", "Save Profile", MB_OK | MB_ICONERROR);
}
