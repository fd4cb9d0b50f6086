#pragma once
// Keys as the class library names them: the virtual key codes, the shift state that key and
// mouse events carry, and the state of a key now.

#include <cstdint>
#include <set>

using WORD = uint16_t;
using SHORT = int16_t;

constexpr WORD VK_LBUTTON = 0x01;
constexpr WORD VK_RBUTTON = 0x02;
constexpr WORD VK_CANCEL = 0x03;
constexpr WORD VK_MBUTTON = 0x04;
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_CLEAR = 0x0C;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12; // Alt
constexpr WORD VK_PAUSE = 0x13;
constexpr WORD VK_CAPITAL = 0x14;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21; // Page Up
constexpr WORD VK_NEXT = 0x22;  // Page Down
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_SELECT = 0x29;
constexpr WORD VK_PRINT = 0x2A;
constexpr WORD VK_EXECUTE = 0x2B;
constexpr WORD VK_SNAPSHOT = 0x2C;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_HELP = 0x2F;
// "0".."9" and "A".."Z" are their own codes (0x30..0x39, 0x41..0x5A).
constexpr WORD VK_LWIN = 0x5B;
constexpr WORD VK_RWIN = 0x5C;
constexpr WORD VK_APPS = 0x5D;
constexpr WORD VK_NUMPAD0 = 0x60; // .. VK_NUMPAD0 + 9
constexpr WORD VK_MULTIPLY = 0x6A;
constexpr WORD VK_ADD = 0x6B;
constexpr WORD VK_SEPARATOR = 0x6C;
constexpr WORD VK_SUBTRACT = 0x6D;
constexpr WORD VK_DECIMAL = 0x6E;
constexpr WORD VK_DIVIDE = 0x6F;
constexpr WORD VK_F1 = 0x70; // .. VK_F1 + 23 for F24
constexpr WORD VK_F2 = 0x71;
constexpr WORD VK_F3 = 0x72;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F5 = 0x74;
constexpr WORD VK_F6 = 0x75;
constexpr WORD VK_F7 = 0x76;
constexpr WORD VK_F8 = 0x77;
constexpr WORD VK_F9 = 0x78;
constexpr WORD VK_F10 = 0x79;
constexpr WORD VK_F11 = 0x7A;
constexpr WORD VK_F12 = 0x7B;
constexpr WORD VK_NUMLOCK = 0x90;
constexpr WORD VK_SCROLL = 0x91;
// The punctuation keys, named by what they carry on a US keyboard.
constexpr WORD VK_OEM_1 = 0xBA; // ; :
constexpr WORD VK_OEM_PLUS = 0xBB; // = +
constexpr WORD VK_OEM_COMMA = 0xBC; // , <
constexpr WORD VK_OEM_MINUS = 0xBD; // - _
constexpr WORD VK_OEM_PERIOD = 0xBE; // . >
constexpr WORD VK_OEM_2 = 0xBF; // / ?
constexpr WORD VK_OEM_3 = 0xC0; // ` ~
constexpr WORD VK_OEM_4 = 0xDB; // [ {
constexpr WORD VK_OEM_5 = 0xDC; // \ |
constexpr WORD VK_OEM_6 = 0xDD; // ] }
constexpr WORD VK_OEM_7 = 0xDE; // ' "

// The keys and mouse buttons held during a key or mouse event; ssDouble marks the second
// press of a double click.
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = std::set<TShiftStateItem>;

// The virtual key code of a Qt key (Qt::Key), 0 for a key that has none. Keypad: the key
// came from the numeric keypad (its digits and operators have codes of their own). A
// punctuation character gives the key that carries it on a US keyboard ("!" is "1").
WORD VirtualKeyFromQtKey(int QtKey, bool Keypad);

// The shift state of Qt's keyboard modifiers and mouse buttons (Qt::KeyboardModifiers and
// Qt::MouseButtons as numbers).
TShiftState ShiftStateFromQt(int Modifiers, int Buttons);

// The shift state of a key event: a modifier key counts as held while it goes down (Press),
// and no more while it comes up.
TShiftState KeyEventShiftState(int QtKey, bool Press, int Modifiers, int Buttons);

// Negative while the key is down, as the class library's GetKeyState: VK_SHIFT, VK_CONTROL,
// VK_MENU and the mouse buttons. Inside a key or mouse event's handler it is the state of that
// event; elsewhere what the window system says now.
SHORT GetKeyState(int VirtualKey);

// For the layer's event dispatch: while one lives, GetKeyState answers from the shift state of
// the event being handled.
class TEventKeyState {
public:
    explicit TEventKeyState(const TShiftState& Shift);
    ~TEventKeyState();
    TEventKeyState(const TEventKeyState&) = delete;
    TEventKeyState& operator=(const TEventKeyState&) = delete;

private:
    const TShiftState* outer_;
};
