#pragma once
// The main window's numbers: how ArrangePanels stacks its parts, where the window opens, and
// where a click on the skinned caption hides the window to the tray.

// The heights of the parts the main window stacks from the top of its client area.
struct TPanelHeights {
    int MenuBar = 0;
    int ToolBar = 0;
    int Bevel = 3;    // MainBevel, the line at the top of MainPanel
    int Display = 82; // each of LocalPanel, ServerPanel and DiffPanel
    int StatusBar = 0;
};

// Which parts show, as the view flags say.
struct TVisibleParts {
    bool MenuBar = true;
    bool ToolBar = true;
    bool Local = true;
    bool Server = true;
    bool Diff = true;
    bool StatusBar = true;
};

// Where ArrangePanels puts the parts: tops in the client area (the displays' inside
// DisplayPanel, which sits below the bevel), MainPanel's height and the client height.
struct TPanelPlacement {
    int ToolBarTop = 0;
    int MainPanelTop = 0;
    int MainPanelHeight = 0;
    int LocalTop = 0;
    int ServerTop = 0;
    int DiffTop = 0;
    int DisplayPanelHeight = 0;
    int StatusBarTop = 0;
    int ClientHeight = 0;
};

// Menu bar, tool bar, MainPanel (the bevel and the visible displays in the order local,
// server, difference) and status bar, each visible one below the one before; the client
// ends at the bottom edge of the last visible one. A hidden part keeps the top it would have.
TPanelPlacement ArrangePanelsPlacement(const TVisibleParts& Parts, const TPanelHeights& Heights);

// The window's Left (or Top) at start: the stored value, unless it lies at or before the
// screen's start or at or beyond its end; then the window is centred, (Screen - Window) div 2.
int WindowStartPosition(int Stored, int ScreenSize, int WindowSize);

// Whether a press at (X, Y), relative to the window's top left corner, falls on the skinned
// caption's minimise button, which hides the window to the tray.
bool CaptionMinimizeHit(int WindowWidth, int X, int Y);
