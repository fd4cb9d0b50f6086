/*
 * Checks the picture and font side of the UI classes. Default and Windows font names map to DejaVu
 * fonts, and fonts and colours pass from parent to child until a control has its own. The tests
 * also cover TBitmap loading from resources and files with its exceptions, canvas drawing and
 * copying, image lists that cut 16-pixel strips and grey disabled pictures, change links, the
 * TImage layouts and bevel lines. Filled is the shared helper that gives a bitmap one colour at a
 * chosen size.
 */
#include <QCheckBox>
#include <QFontInfo>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/ExtCtrls.h"
#include "ui/ImageList.h"
#include "ui/StdCtrls.h"

namespace {

using Fonts = GuiTest;

TEST_F(Fonts, TheDefaultIsDejaVuSans8AndWindowsNamesStandForDejaVuFonts)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* label = new TLabel(form);
    label->SetParent(form);
    const QFontInfo shown(label->Widget()->font());
    EXPECT_EQ(shown.family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(shown.pixelSize(), 11); // 8 points at 96 pixels an inch
    // Height holds the font's pixel size negated, matching the 11 pixels Qt reports.
    EXPECT_EQ(label->Font().Height(), -11);

    struct Case {
        const char* Name;
        const char* Family;
    };
    // Each Windows font name must resolve to the DejaVu family Qt actually picks for it.
    for (const Case& c : {Case{"MS Sans Serif", "DejaVu Sans"}, Case{"Small Fonts", "DejaVu Sans"},
                          Case{"Fixedsys", "DejaVu Sans Mono"}, Case{"Courier New", "DejaVu Sans Mono"}}) {
        TFont font;
        font.SetName(c.Name);
        EXPECT_EQ(QFontInfo(FontToQFont(font)).family().toStdString(), c.Family) << c.Name;
    }
}

// A control follows its parent's font until it is given one of its own; an auto-sized label
// grows with a larger font.
TEST_F(Fonts, ParentFontFollowsTheParentUntilTheControlHasItsOwn)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    label->SetCaption("Local Time");
    const int smallWidth = label->Width();

    // At 96 pixels an inch, 12 points is 12 × 96 / 72 = 16 pixels, and 14 points is 18.67, shown
    // as 19. The label follows both sizes while ParentFont holds.
    panel->Font().SetSize(12);
    panel->Font().SetStyle({fsBold});
    EXPECT_TRUE(label->ParentFont());
    EXPECT_EQ(label->Font().Size(), 12);
    EXPECT_EQ(label->Font().Style(), TFontStyles{fsBold});
    EXPECT_EQ(QFontInfo(label->Widget()->font()).pixelSize(), 16);
    EXPECT_GT(label->Width(), smallWidth);

    // Giving the label a font colour of its own clears ParentFont, so the panel's change to 14 no
    // longer reaches it. SetParentFont(true) takes the panel's font again.
    label->Font().SetColor(clNavy);
    EXPECT_FALSE(label->ParentFont());
    panel->Font().SetSize(14);
    EXPECT_EQ(label->Font().Size(), 12);
    EXPECT_EQ(label->Widget()->palette().color(QPalette::WindowText), ColorToQColor(clNavy));

    label->SetParentFont(true);
    EXPECT_EQ(label->Font().Size(), 14);
    EXPECT_EQ(QFontInfo(label->Widget()->font()).pixelSize(), 19);
}

using ControlColors = GuiTest;

TEST_F(ControlColors, ControlsShowTheirParentsColourUntilTheyHaveTheirOwn)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(0, 0, 100, 60);
    panel->SetColor(clWhite);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    label->SetBounds(10, 10, 40, 17);
    label->SetCaption("");
    auto* own = new TLabel(form);
    own->SetParent(panel);
    own->SetBounds(60, 10, 30, 17);
    own->SetAutoSize(false);
    own->SetCaption("");
    own->SetColor(clYellow);
    auto* check = new TCheckBox(form);
    check->SetParent(panel);
    check->SetBounds(10, 35, 80, 20);
    check->Font().SetColor(clRed);

    // The label without a colour of its own reports and paints the panel's white. The label with
    // its own colour paints yellow, and the check box shows its font colour through its palette.
    EXPECT_EQ(label->Color(), clWhite);
    EXPECT_EQ(own->Color(), clYellow);
    const QImage image = panel->Grab();
    EXPECT_EQ(PixelColor(image, 12, 12), clWhite);
    EXPECT_EQ(PixelColor(image, 62, 12), clYellow);
    EXPECT_EQ(static_cast<QCheckBox*>(check->Widget())->palette().color(QPalette::WindowText), ColorToQColor(clRed));

    auto* edit = new TEdit(form);
    edit->SetParent(panel);
    // An edit has clWindow as its own colour and does not take the panel's white.
    EXPECT_EQ(edit->Color(), clWindow); // its own from the start
    edit->SetColor(clYellow);
    const QImage field = edit->Grab();
    // Probes 6 pixels in from the right edge at half height, in the field's background.
    EXPECT_EQ(PixelColor(field, edit->Width() - 6, edit->Height() / 2), clYellow);
}

using Pictures = GuiTest;


// Builds an ARGB32 image of one colour, sets it into the bitmap and returns the bitmap's address
// so it can be passed on directly.
TBitmap* Filled(TBitmap& Bitmap, int Width, int Height, TColor Color)
{
    QImage image(Width, Height, QImage::Format_ARGB32);
    image.fill(ColorToQColor(Color));
    Bitmap.SetImage(image);
    return &Bitmap;
}

// The TOOLBAR resource is a 64 by 16 strip. An unknown resource throws EResNotFound and a missing
// file EFOpenError. A file that is not a picture throws EInvalidGraphic and leaves the earlier 64
// pixel picture in place.
TEST_F(Pictures, BitmapsComeFromTheProgramsResourcesAndFromFiles)
{
    TBitmap strip;
    strip.LoadFromResourceName("TOOLBAR");
    EXPECT_EQ(strip.Width(), 64);
    EXPECT_EQ(strip.Height(), 16);
    EXPECT_THROW(strip.LoadFromResourceName("NO_SUCH_PICTURE"), EResNotFound);

    const std::string folder = MakeTestFolder("pictures");
    strip.SaveToFile(folder + "/strip.png");
    TBitmap copy;
    copy.LoadFromFile(folder + "/strip.png");
    EXPECT_EQ(copy.Image(), strip.Image());
    EXPECT_THROW(copy.LoadFromFile(folder + "/missing.png"), EFOpenError);
    std::ofstream(folder + "/text.png") << "not a picture";
    EXPECT_THROW(copy.LoadFromFile(folder + "/text.png"), EInvalidGraphic);
    EXPECT_EQ(copy.Width(), 64); // a failed load keeps the picture
}

// Rectangles exclude their right and bottom edges. Red drawn at 2,2 covers 2 to 5, and blue
// stretched to 10..20 covers 10 to 19. The copies fill x 0 to 3 at y 14 to 17, and x 14 to 17 at y
// 0 to 3, the latter taken from the target itself. The probes test inside each area and the first
// pixel beyond it.
TEST_F(Pictures, TheCanvasDrawsStretchesAndCopiesPictures)
{
    TBitmap target, red, blue;
    Filled(target, 20, 20, clWhite);
    Filled(red, 4, 4, clRed);
    Filled(blue, 2, 2, clBlue);
    TCanvas& canvas = target.Canvas();
    canvas.Draw(2, 2, red);
    canvas.StretchDraw({10, 10, 20, 20}, blue);
    canvas.CopyRect({0, 14, 4, 18}, red.Canvas(), {0, 0, 4, 4});
    canvas.CopyRect({14, 0, 18, 4}, canvas, {2, 2, 6, 6}); // from itself
    struct Probe {
        int X, Y;
        TColor Color;
    };
    const Probe probes[] = {{2, 2, clRed},   {5, 5, clRed},    {6, 6, clWhite},  {10, 10, clBlue}, {19, 19, clBlue},
                            {9, 9, clWhite}, {0, 14, clRed},   {3, 17, clRed},   {4, 17, clWhite}, {14, 0, clRed},
                            {17, 3, clRed},  {18, 3, clWhite}};
    for (const Probe& probe : probes)
        EXPECT_EQ(PixelColor(target.Image(), probe.X, probe.Y), probe.Color) << probe.X << "," << probe.Y;
}

TEST_F(Pictures, ImageListsCutStripsAndGreyDisabledPictures)
{
    TImageList list(nullptr);
    TBitmap strip;
    strip.LoadFromResourceName("TOOLBAR");
    // Add returns the index of the first picture it adds. The 64 pixel strip gives four 16 pixel
    // pictures, so the second Add returns 4 and Count is 8.
    EXPECT_EQ(list.Add(strip), 0);
    EXPECT_EQ(list.Add(strip), 4);
    EXPECT_EQ(list.Count(), 8);
    const QImage start = list.Picture(1);
    EXPECT_EQ(start.size(), QSize(16, 16));
    const QColor green = start.pixelColor(6, 8);
    EXPECT_GT(green.green(), green.red() + 50);
    // Passing false gives the disabled picture, whose pixels have equal red, green and blue while
    // transparent pixels keep alpha 0.
    const QImage greyed = list.Picture(1, false);
    const QColor grey = greyed.pixelColor(6, 8);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_EQ(greyed.pixelColor(0, 0).alpha(), 0); // transparent stays transparent
    // Index 8 is past the last picture and gives a null image rather than throwing.
    EXPECT_TRUE(list.Picture(8).isNull());

    TBitmap narrow;
    Filled(narrow, 10, 16, clRed);
    // A bitmap 10 pixels wide is refused with -1. ResourceLoad adds one picture on success, giving
    // 9, and returns false while leaving Count alone for an unknown name.
    EXPECT_EQ(list.Add(narrow), -1);
    EXPECT_TRUE(list.ResourceLoad("HOSTS"));
    EXPECT_EQ(list.Count(), 9);
    EXPECT_FALSE(list.ResourceLoad("NO_SUCH_PICTURE"));
    EXPECT_EQ(list.Count(), 9);
}

TEST_F(Pictures, AChangeLinkHearsOfChangesAndForgetsAFreedList)
{
    auto* list = new TImageList(nullptr);
    int changes = 0;
    // The callback counts notifications. Loading the resource raises two, and deleting the list
    // raises one more and clears the link's Images.
    TChangeLink link([&] { ++changes; });
    link.SetImages(list);
    list->ResourceLoad("HOSTS");
    EXPECT_EQ(changes, 2);
    delete list;
    EXPECT_EQ(link.Images(), nullptr);
    EXPECT_EQ(changes, 3);
}

TEST_F(Pictures, AnImageShowsItsPictureAtTheCornerInTheMiddleOrStretched)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* image = new TImage(form);
    image->SetParent(form);
    image->SetBounds(0, 0, 20, 10);
    Filled(image->Picture().Bitmap(), 4, 4, clRed);
    struct Case {
        bool Center, Stretch;
        int X, Y;
        bool Red;
    };
    // The picture is 4 by 4 in a 20 by 10 image. At the corner it covers 0 to 3. Centred it starts
    // at (20 − 4) / 2 = 8 and (10 − 4) / 2 = 3, so 8,3 is red and 7,2 is not. Stretched it fills
    // the whole image from 0,0 to 19,9.
    const Case cases[] = {{false, false, 3, 3, true}, {false, false, 4, 4, false}, {true, false, 8, 3, true},
                          {true, false, 7, 2, false}, {false, true, 19, 9, true},   {false, true, 0, 0, true}};
    for (const Case& c : cases) {
        image->SetCenter(c.Center);
        image->SetStretch(c.Stretch);
        EXPECT_EQ(PixelColor(image->Grab(), c.X, c.Y) == clRed, c.Red) << c.Center << c.Stretch << c.X << c.Y;
    }
    image->SetAutoSize(true);
    image->Picture().LoadFromFile(":/pictures/BANNER.png");
    // With AutoSize the control takes the size of the loaded banner, 200 by 60.
    EXPECT_EQ(image->BoundsRect(), Bounds(0, 0, 200, 60));
}

// A sunken box has the shadow at the top and left and the highlight at the bottom and
// right; a raised one the other way round; a top line is the two lines at the top.
TEST_F(Pictures, BevelsDrawTheirLinesInTheShadowAndHighlightColours)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* bevel = new TBevel(form);
    bevel->SetParent(form);
    bevel->SetBounds(0, 0, 10, 10);
    // Both colours are passed through QColor and back so they compare in the same form as the
    // grabbed pixels.
    const TColor shadow = QColorToColor(ColorToQColor(clBtnShadow));
    const TColor light = QColorToColor(ColorToQColor(clBtnHighlight));
    struct Case {
        TBevelShape Shape;
        TBevelStyle Style;
        int X, Y;
        TColor Color;
    };
    // Lowered boxes have the shadow at x or y 0 and the highlight at 9, and raised boxes swap
    // them. A top line puts shadow on row 0 and highlight on row 1. A lowered frame has a shadow
    // line with a highlight line just inside it on the left, and the same pair at 8 and 9 on the
    // right.
    const Case cases[] = {{bsBox, bsLowered, 0, 5, shadow},     {bsBox, bsLowered, 5, 0, shadow},
                          {bsBox, bsLowered, 9, 5, light},      {bsBox, bsLowered, 5, 9, light},
                          {bsBox, bsRaised, 0, 5, light},       {bsBox, bsRaised, 9, 5, shadow},
                          {bsTopLine, bsLowered, 5, 0, shadow}, {bsTopLine, bsLowered, 5, 1, light},
                          {bsFrame, bsLowered, 0, 5, shadow},   {bsFrame, bsLowered, 1, 5, light},
                          {bsFrame, bsLowered, 8, 5, shadow},   {bsFrame, bsLowered, 9, 5, light}};
    for (const Case& c : cases) {
        bevel->SetShape(c.Shape);
        bevel->SetStyle(c.Style);
        EXPECT_EQ(PixelColor(bevel->Grab(), c.X, c.Y), c.Color) << c.Shape << " " << c.Style << " " << c.X << "," << c.Y;
    }
}

} // namespace
