#pragma once
// Image lists: pictures of one size, addressed by index, for the controls that show small
// pictures (list views, tool bars). A control ties itself to a list with a TChangeLink, which
// tells it of every change and forgets a list that is freed.

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "Graphics.h"
#include "rtl/Component.h"

class TImageList;

class TChangeLink {
public:
    explicit TChangeLink(std::function<void()> Changed);
    ~TChangeLink();
    TChangeLink(const TChangeLink&) = delete;
    TChangeLink& operator=(const TChangeLink&) = delete;

    TImageList* Images() const { return images_; }
    void SetImages(TImageList* Value);

private:
    friend class TImageList;
    TImageList* images_ = nullptr;
    std::function<void()> changed_;
};

class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* Owner);
    ~TImageList() override;

    // A new size empties the list.
    int Width() const { return width_; }
    void SetWidth(int Value);
    int Height() const { return height_; }
    void SetHeight(int Value);
    int Count() const { return static_cast<int>(images_.size()); }

    // Cuts Image into pictures of the list's size, left to right (a strip gives several; what
    // is left over at the right is dropped), and adds them. Returns the index of the first,
    // -1 when none fits.
    int Add(const TBitmap& Image);
    // Replaces the pictures with those of the program's picture Name; false when the program
    // has none of that name.
    bool ResourceLoad(const std::string& Name);
    void Delete(int Index);
    void Clear();

    // Picture Index at (X, Y); greyed when not Enabled. A bad index draws nothing.
    void Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled = true) const;
    void GetBitmap(int Index, TBitmap& Image) const;
    // Picture Index (greyed when not Enabled), a null image for a bad index.
    QImage Picture(int Index, bool Enabled = true) const;

    TNotifyEvent OnChange;

private:
    friend class TChangeLink;
    void Changed();

    int width_ = 16;
    int height_ = 16;
    std::vector<QImage> images_;
    std::vector<TChangeLink*> links_;
};
