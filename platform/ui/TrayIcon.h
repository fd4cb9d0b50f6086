#pragma once
// The program's icon in the desktop's system tray (over QSystemTrayIcon): a hint of several
// lines, a pop-up menu on the right button, and on a double click OnDblClick or, without one,
// the menu's default item.
//
// Not every desktop has a tray (Qt's offscreen platform never has one, nor do some Wayland
// desktops). HideForm and ShowForm then keep a form reachable: "hidden to the tray" it is only
// minimised, so that the task bar still shows it.

#include <QImage>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "rtl/Component.h"

class QSystemTrayIcon;
class TCustomForm;
class TPopupMenu;

class TTrayIcon : public TComponent {
public:
    explicit TTrayIcon(TComponent* Owner);
    ~TTrayIcon() override;

    // Whether the desktop has a tray now, or what a test said (nullopt: ask the desktop again).
    static bool Available();
    static void SetAvailableForTest(std::optional<bool> Value);

    // Lines end with CR LF or LF; the text shows as it stands.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& Value);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    // The menu is not owned.
    void SetPopupMenu(TPopupMenu* Value);
    bool Visible() const;
    void SetVisible(bool Value);
    // The picture of the icon; a clock face until one is set.
    void SetIcon(const QImage& Image);

    // Hides Form into the tray, making the icon visible; without a tray, minimises it (a form
    // never shown is shown minimised).
    void HideForm(TCustomForm* Form);
    // Shows the form again, restored, at the front.
    void ShowForm(TCustomForm* Form);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

    QSystemTrayIcon* Icon() const { return icon_.get(); }

private:
    void DoubleClicked();

    std::unique_ptr<QSystemTrayIcon> icon_;
    std::string hint_;
    TPopupMenu* popupMenu_ = nullptr;
};
