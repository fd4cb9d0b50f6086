// The language demo for the tests under X (LanguageOnXTest.cpp): the demo form ("Language
// demo") at 100, 100 with a primary language component in edit mode on the profiles of a folder,
// application "Demo", language "English" (binary profiles; XML with --xml):
//
//   language-demo FOLDER [--xml]
//
// It says "ready" once the form is on the screen, and, as they change: "cursor hand" or
// "cursor default" (the screen's cursor), "dialog NAME CLASS" when the edit dialog shows,
// "closed" when it has gone, "caption NAME TEXT" for the label, the button and the form, and
// "where NAME X Y" for the middle of the label and of the dialog's caption memo and buttons on
// the screen.

#include <QApplication>
#include <QWidget>
#include <QTimer>
#include <cstdio>
#include <map>
#include <string>

#include "DemoForm.h"
#include "support/WhenShown.h"
#include "ui/StdCtrls.h"
#include "xmllang/Alanguage.h"
#include "xmllang/Alanguageform.h"

namespace {

void Say(const std::string& Text)
{
    std::printf("%s\n", Text.c_str());
    std::fflush(stdout);
}

// The edit dialog while one is open.
TALanguageForm* EditDialog()
{
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* dialog = dynamic_cast<TALanguageForm*>(Screen->Forms(i)); dialog && dialog->Visible())
            return dialog;
    return nullptr;
}

// Says what changed since the last look.
class TWatcher {
public:
    explicit TWatcher(TDemoForm* Form) : form_(Form) {}

    void Look()
    {
        Report("cursor", Screen->Cursor() == crHandPoint ? "hand" : "default", cursor_);
        TALanguageForm* dialog = EditDialog();
        Report("dialog", dialog ? dialog->NameLabel->Caption() + " " + dialog->ClassLabel->Caption() : "", dialog_);
        if (!dialog && !dialogShown_.empty()) {
            Say("closed");
            places_.clear(); // the next dialog says its places again, also where this one was
        }
        dialogShown_ = dialog_;
        for (TControl* control : {static_cast<TControl*>(form_->Label1), static_cast<TControl*>(form_->Button1),
                                  static_cast<TControl*>(form_)})
            Report("caption " + control->Name(), control->Caption(), captions_[control]);
        Where(form_->Label1);
        if (dialog)
            for (TControl* control : {static_cast<TControl*>(dialog->CaptionMemo), static_cast<TControl*>(dialog->OBtn),
                                      static_cast<TControl*>(dialog->SaveBtn)})
                Where(control);
    }

private:
    void Where(TControl* Control)
    {
        const QPoint middle = Control->Widget()->mapToGlobal(Control->Widget()->rect().center());
        Report("where " + Control->Name(), std::to_string(middle.x()) + " " + std::to_string(middle.y()),
               places_[Control->Name()]);
    }

    static void Report(const std::string& What, const std::string& Now, std::string& Before)
    {
        if (Now == Before)
            return;
        Before = Now;
        if (!Now.empty())
            Say(What + " " + Now);
    }

    TDemoForm* form_;
    std::string cursor_ = "default";
    std::string dialog_;
    std::string dialogShown_;
    std::map<TControl*, std::string> captions_;
    std::map<std::string, std::string> places_; // by name: a dialog comes anew each time
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: language-demo FOLDER [--xml]\n");
        return 2;
    }
    TGuiApplication app(nullptr, argc, argv);
    auto* form = app.CreateForm<TDemoForm>();
    form->SetBounds(100, 100, form->Width(), form->Height());
    TALanguage* language = form->Language1;
    language->Primary = true;
    language->AppName = "Demo";
    language->XmlMode = argc > 2 && std::string(argv[2]) == "--xml";
    language->DefaultLanguage = "English";
    language->SetProfilePath(argv[1]);
    language->SetLocalePath("Language");
    language->SetLanguage("English");
    language->SetEditMode(true);

    TWatcher watcher(form);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { watcher.Look(); });
    timer.start(20);
    SayReadyWhenShown(std::vector<TCustomForm*>{form});
    app.Run();
    return 0;
}
