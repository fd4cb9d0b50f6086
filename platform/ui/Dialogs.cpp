#include "Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace {

TMessageBoxHook messageBoxHook;
TBeepHook beepHook;

int ShowMessageBox(const std::string& Text, const std::string& Caption, UINT Flags)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(Caption));
    box.setText(QString::fromStdString(Text));
    switch (Flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct TButton {
        QMessageBox::StandardButton Button;
        int Result;
    };
    std::vector<TButton> buttons;
    switch (Flags & 0x0F) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    for (const TButton& button : buttons)
        box.addButton(button.Button);
    const int pressed = box.exec();
    for (const TButton& button : buttons)
        if (pressed == button.Button)
            return button.Result;
    return buttons.back().Result; // closed without a button: the last one (Cancel, No or OK)
}

} // namespace

void SetMessageBoxHook(TMessageBoxHook Hook) { messageBoxHook = std::move(Hook); }

void SetBeepHook(TBeepHook Hook) { beepHook = std::move(Hook); }

int MessageBox(const std::string& Text, const std::string& Caption, UINT Flags)
{
    return messageBoxHook ? messageBoxHook(Text, Caption, Flags) : ShowMessageBox(Text, Caption, Flags);
}

void MessageBeep(UINT Type)
{
    if (beepHook)
        beepHook(Type);
    else
        QApplication::beep();
}
