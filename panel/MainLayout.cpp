/*
 * Layout arithmetic for the main window: stacking the visible parts from the top, the start
 * position on each axis, and the caption's minimise zone.
 */
#include "MainLayout.h"

TPanelPlacement ArrangePanelsPlacement(const TVisibleParts& Parts, const TPanelHeights& Heights)
{
    TPanelPlacement placement;
    int y = Parts.MenuBar ? Heights.MenuBar : 0;
    placement.ToolBarTop = y;
    if (Parts.ToolBar)
        y += Heights.ToolBar;

    // z counts inside DisplayPanel. With all parts showing and heights of 20, 30 and 19 for the
    // menu bar, tool bar and status bar, z is 246, MainPanel is 249, and the client is 318.
    int z = 0;
    placement.LocalTop = z;
    if (Parts.Local)
        z += Heights.Display;
    placement.ServerTop = z;
    if (Parts.Server)
        z += Heights.Display;
    placement.DiffTop = z;
    if (Parts.Diff)
        z += Heights.Display;
    placement.DisplayPanelHeight = z;

    placement.MainPanelTop = y;
    placement.MainPanelHeight = Heights.Bevel + z;
    y += placement.MainPanelHeight;
    placement.StatusBarTop = y;
    if (Parts.StatusBar)
        y += Heights.StatusBar;
    placement.ClientHeight = y;
    return placement;
}

int WindowStartPosition(int Stored, int ScreenSize, int WindowSize)
{
    if (Stored <= 0 || Stored >= ScreenSize)
        return (ScreenSize - WindowSize) / 2;
    return Stored;
}

bool CaptionMinimizeHit(int WindowWidth, int X, int Y)
{
    return WindowWidth - 21 <= X && X <= WindowWidth - 10 && 4 < Y && Y <= 17;
}
