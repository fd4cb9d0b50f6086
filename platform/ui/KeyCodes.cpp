/*
 * Translates Qt key codes and Qt's modifier and button flags into the class library's virtual key
 * codes and shift states, and answers GetKeyState from them. The key tables are searched in order
 * and 0 means "no code". eventShift points at the shift state of the event being handled. Each
 * TEventKeyState installs its own and restores the one before it when it goes, so they nest like a
 * stack and must end in reverse order. Outside every such scope, GetKeyState asks Qt for the
 * modifiers and mouse buttons held now.
 */
#include "KeyCodes.h"

#include <QGuiApplication>
#include <utility>

namespace {

// The shift state of the event whose handler runs now, or null.
const TShiftState* eventShift = nullptr;

// Punctuation by the US-keyboard key that carries it, shifted or not.
constexpr std::pair<int, WORD> punctuation[] = {
    {Qt::Key_Semicolon, VK_OEM_1},    {Qt::Key_Colon, VK_OEM_1},        {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},      {Qt::Key_Comma, VK_OEM_COMMA},    {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},    {Qt::Key_Underscore, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},        {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},    {Qt::Key_AsciiTilde, VK_OEM_3},   {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},    {Qt::Key_Backslash, VK_OEM_5},    {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},   {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},     {Qt::Key_Exclam, '1'},            {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},        {Qt::Key_Dollar, '4'},            {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},       {Qt::Key_Ampersand, '7'},         {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},         {Qt::Key_ParenRight, '0'},
};

// Several Qt keys share one code: Tab and Backtab, Return and Enter, Alt and AltGr, Meta and
// Super_L.
constexpr std::pair<int, WORD> named[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},      {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},      {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},       {Qt::Key_Pause, VK_PAUSE},     {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},        {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},        {Qt::Key_Select, VK_SELECT},   {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Execute, VK_EXECUTE},  {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, VK_HELP},        {Qt::Key_Meta, VK_LWIN},       {Qt::Key_Super_L, VK_LWIN},
    {Qt::Key_Super_R, VK_RWIN},     {Qt::Key_Menu, VK_APPS},       {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
};

// The keypad's operators; its digits follow VK_NUMPAD0.
constexpr std::pair<int, WORD> keypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},     {Qt::Key_Comma, VK_SEPARATOR},
    {Qt::Key_Minus, VK_SUBTRACT},    {Qt::Key_Period, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

// Linear scan: the first pair whose Qt key matches wins; 0 when none does, so no table may map a
// key to 0.
template <size_t N>
WORD Find(const std::pair<int, WORD> (&Table)[N], int Key)
{
    for (const auto& [qt, vk] : Table)
        if (qt == Key)
            return vk;
    return 0;
}

} // namespace

WORD VirtualKeyFromQtKey(int QtKey, bool Keypad)
{
    const bool digit = QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9;
    // Keypad digits come first: keypad 7 is Qt::Key_7 (0x37), 0x37 - 0x30 = 7, and VK_NUMPAD0 + 7
    // gives 0x67.
    if (Keypad && digit)
        return static_cast<WORD>(VK_NUMPAD0 + (QtKey - Qt::Key_0));
    // Checked before the punctuation table, so keypad "*" gives VK_MULTIPLY rather than the "8"
    // key.
    if (Keypad && Find(keypad, QtKey))
        return Find(keypad, QtKey);
    // Qt's codes for digits and the capitals A..Z are their ASCII values, which are also the
    // virtual key codes.
    if (digit || (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z))
        return static_cast<WORD>(QtKey); // the same codes as ASCII
    // The F keys are contiguous in both schemes: F5 is VK_F1 + 4 = 0x74.
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return static_cast<WORD>(VK_F1 + (QtKey - Qt::Key_F1));
    if (const WORD vk = Find(named, QtKey))
        return vk;
    // Last resort; an unknown key falls through to 0.
    return Find(punctuation, QtKey);
}

TShiftState ShiftStateFromQt(int Modifiers, int Buttons)
{
    // Only the three modifiers and three buttons are read; ssDouble is never set here.
    TShiftState shift;
    const std::pair<int, TShiftStateItem> modifiers[] = {
        {Qt::ShiftModifier, ssShift}, {Qt::AltModifier, ssAlt}, {Qt::ControlModifier, ssCtrl}};
    const std::pair<int, TShiftStateItem> buttons[] = {
        {Qt::LeftButton, ssLeft}, {Qt::RightButton, ssRight}, {Qt::MiddleButton, ssMiddle}};
    for (const auto& [flag, item] : modifiers)
        if (Modifiers & flag)
            shift.insert(item);
    for (const auto& [flag, item] : buttons)
        if (Buttons & flag)
            shift.insert(item);
    return shift;
}

TShiftState KeyEventShiftState(int QtKey, bool Press, int Modifiers, int Buttons)
{
    TShiftState shift = ShiftStateFromQt(Modifiers, Buttons);
    const std::pair<int, TShiftStateItem> modifiers[] = {
        {Qt::Key_Shift, ssShift}, {Qt::Key_Control, ssCtrl}, {Qt::Key_Alt, ssAlt}};
    // The key's own flag overrides Modifiers: releasing Shift removes ssShift even if
    // ShiftModifier is still in Modifiers, and pressing it adds ssShift even if ShiftModifier is
    // absent.
    for (const auto& [key, item] : modifiers)
        if (QtKey == key) {
            if (Press)
                shift.insert(item);
            else
                shift.erase(item);
        }
    return shift;
}

SHORT GetKeyState(int VirtualKey)
{
    // Inside a TEventKeyState scope, the answer is the handled event's state, not the live
    // keyboard.
    const TShiftState shift = eventShift ? *eventShift
                                         : ShiftStateFromQt(QGuiApplication::queryKeyboardModifiers().toInt(),
                                                            QGuiApplication::mouseButtons().toInt());
    const std::pair<int, TShiftStateItem> keys[] = {{VK_SHIFT, ssShift},     {VK_CONTROL, ssCtrl},
                                                    {VK_MENU, ssAlt},        {VK_LBUTTON, ssLeft},
                                                    {VK_RBUTTON, ssRight},   {VK_MBUTTON, ssMiddle}};
    for (const auto& [key, item] : keys)
        if (key == VirtualKey)
            return shift.count(item) ? static_cast<SHORT>(-0x8000) : 0;
    return 0;
}

// Stores a pointer to Shift, which must outlive this object.
TEventKeyState::TEventKeyState(const TShiftState& Shift) : outer_(eventShift) { eventShift = &Shift; }

TEventKeyState::~TEventKeyState() { eventShift = outer_; }
