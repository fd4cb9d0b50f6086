/*
 * Message boxes and beeps. MessageBox and MessageDlg turn their flags or button sets into one
 * TMessageBoxRequest and pass it to Ask. Ask answers from the queued answers first, then from the
 * hook, and only then builds a real QMessageBox in ShowMessageBox. The queue and both hooks are
 * file-level state that every call shares.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <deque>
#include <map>

#include "Forms.h"

namespace {

TMessageBoxHook messageBoxHook;
TBeepHook beepHook;
// First in, first out: each box takes the oldest queued answer.
std::deque<int> nextAnswers;

// A message box that, without an Esc answer, can be left only by one of its buttons.
class TMessageBoxWindow : public QMessageBox {
public:
    TMessageBoxWindow(QWidget* Owner, bool Escapable) : QMessageBox(Owner), escapable_(Escapable)
    {
        // A box with no Esc answer also loses its close button.
        if (!Escapable)
            setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    }

protected:
    void keyPressEvent(QKeyEvent* Event) override
    {
        // Without an Esc answer the Cancel key is swallowed. Every other key goes on to
        // QMessageBox.
        if (escapable_ || !Event->matches(QKeySequence::Cancel))
            QMessageBox::keyPressEvent(Event);
    }
    void closeEvent(QCloseEvent* Event) override
    {
        // Closing the window by other means is ignored unless the box is escapable.
        if (escapable_)
            QMessageBox::closeEvent(Event);
        else
            Event->ignore();
    }

private:
    bool escapable_;
};

int ShowMessageBox(const TMessageBoxRequest& Request)
{
    // The owner is the parent only while that form is visible; otherwise the box has no parent.
    QWidget* owner = Request.Owner && Request.Owner->Visible() ? Request.Owner->Widget() : nullptr;
    TMessageBoxWindow box(owner, Request.EscapeAnswer != 0);
    box.setWindowTitle(QString::fromStdString(Request.Caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(Request.Text));
    const std::map<TMsgDlgType, QMessageBox::Icon> icons = {{mtWarning, QMessageBox::Warning},
                                                            {mtError, QMessageBox::Critical},
                                                            {mtInformation, QMessageBox::Information},
                                                            {mtConfirmation, QMessageBox::Question}};
    // mtCustom is not in the map, so it leaves the box without an icon.
    if (const auto icon = icons.find(Request.Type); icon != icons.end())
        box.setIcon(icon->second);
    const std::map<int, QMessageBox::StandardButton> standard = {
        {IDOK, QMessageBox::Ok},         {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
        {IDRETRY, QMessageBox::Retry},   {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
        {IDNO, QMessageBox::No}};
    // clickedButton gives back a button, so this maps each added button to its answer.
    std::map<QAbstractButton*, int> answers;
    for (const int answer : Request.Buttons) {
        // Each answer must be one of the seven IDs in the map, because at() throws
        // std::out_of_range for any other.
        QPushButton* button = box.addButton(standard.at(answer));
        answers[button] = answer;
        if (answer == Request.DefaultAnswer)
            box.setDefaultButton(button);
        if (answer == Request.EscapeAnswer)
            box.setEscapeButton(button);
    }
    box.exec();
    if (const auto pressed = answers.find(box.clickedButton()); pressed != answers.end())
        return pressed->second;
    // When no button of ours was clicked, the Esc answer is returned, or the default answer when
    // there is no Esc answer.
    return Request.EscapeAnswer ? Request.EscapeAnswer : Request.DefaultAnswer;
}

int Ask(const TMessageBoxRequest& Request)
{
    if (!nextAnswers.empty()) {
        const int answer = nextAnswers.front();
        nextAnswers.pop_front();
        return answer;
    }
    return messageBoxHook ? messageBoxHook(Request) : ShowMessageBox(Request);
}

} // namespace

void SetMessageBoxHook(TMessageBoxHook Hook) { messageBoxHook = std::move(Hook); }

void SetBeepHook(TBeepHook Hook) { beepHook = std::move(Hook); }

void SetNextMessageBoxAnswer(int Answer) { nextAnswers.push_back(Answer); }

int MessageBox(TCustomForm* Owner, const std::string& Text, const std::string& Caption, UINT Flags)
{
    TMessageBoxRequest request;
    request.Owner = Owner;
    request.Text = Text;
    request.Caption = Caption;
    // The high nibble picks the icon. Zero or any other value leaves mtCustom, so the box shows no
    // icon.
    switch (Flags & 0xF0) {
    case MB_ICONERROR: request.Type = mtError; break;
    case MB_ICONQUESTION: request.Type = mtConfirmation; break;
    case MB_ICONWARNING: request.Type = mtWarning; break;
    case MB_ICONINFORMATION: request.Type = mtInformation; break;
    default: break;
    }
    // The low nibble picks the buttons. MB_OK and unknown values give OK alone.
    switch (Flags & 0x0F) {
    case MB_OKCANCEL: request.Buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: request.Buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: request.Buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: request.Buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: request.Buttons = {IDRETRY, IDCANCEL}; break;
    default: request.Buttons = {IDOK}; break;
    }
    // Bits 8 to 11 give the default button's index. MB_DEFBUTTON2 (0x100) gives index 1, and an
    // index past the end falls back to the first button: MB_DEFBUTTON3 with MB_YESNO gives Yes.
    const size_t defaultIndex = (Flags & 0xF00) >> 8;
    request.DefaultAnswer = request.Buttons[defaultIndex < request.Buttons.size() ? defaultIndex : 0];
    // Only boxes ending in Cancel, or with OK alone, get an Esc answer. Yes/No and
    // Abort/Retry/Ignore keep 0, so they cannot be escaped.
    if (request.Buttons.back() == IDCANCEL || request.Buttons == std::vector<int>{IDOK})
        request.EscapeAnswer = request.Buttons.back();
    return Ask(request);
}

int MessageBox(const std::string& Text, const std::string& Caption, UINT Flags)
{
    return MessageBox(Screen->ActiveForm(), Text, Caption, Flags);
}

TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, const TMsgDlgButtons& Buttons, int /*HelpCtx*/,
                        TCustomForm* Owner)
{
    // Indexed by TMsgDlgType from mtWarning (0) to mtConfirmation (3); mtCustom never reaches the
    // table.
    static const char* const captions[] = {"Warning", "Error", "Information", "Confirm"};
    // Indexed by TMsgDlgBtn, and std::set iterates in enum order, so {mbOK, mbYes} shows Yes
    // before OK.
    static const int results[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore};
    TMessageBoxRequest request;
    request.Owner = Owner ? Owner : Screen->ActiveForm();
    request.Text = Msg;
    request.Caption = DlgType != mtCustom ? captions[DlgType] : GuiApplication ? GuiApplication->Title() : "";
    request.Type = DlgType;
    for (const TMsgDlgBtn button : Buttons)
        request.Buttons.push_back(results[button]);
    if (request.Buttons.empty())
        request.Buttons = {mrOk};
    const auto has = [&](int Result) {
        return std::find(request.Buttons.begin(), request.Buttons.end(), Result) != request.Buttons.end();
    };
    request.DefaultAnswer = has(mrOk) ? mrOk : has(mrYes) ? mrYes : has(mrRetry) ? mrRetry : request.Buttons.front();
    // With none of Cancel, No or OK, the answer stays 0: {mbAbort, mbRetry, mbIgnore} cannot be
    // escaped.
    request.EscapeAnswer = has(mrCancel) ? mrCancel : has(mrNo) ? mrNo : has(mrOk) ? mrOk : 0;
    return Ask(request);
}

void ShowMessage(const std::string& Msg) { MessageDlg(Msg, mtCustom, {mbOK}, 0); }

void MessageBeep(UINT Type)
{
    // A set beep hook takes the place of the system beep.
    if (beepHook)
        beepHook(Type);
    else
        QApplication::beep();
}
