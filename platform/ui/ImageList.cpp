/*
 * Keeps pictures of one size cut from strips, and tells linked controls of each change. A
 * TChangeLink adds itself to its list's links_, and Changed calls each link's callback and then
 * OnChange. A link leaving a list removes itself from links_, and a list being destroyed unhooks
 * all its links.
 */
#include "ImageList.h"

#include <QPainter>
#include <algorithm>

TChangeLink::TChangeLink(std::function<void()> Changed) : changed_(std::move(Changed)) {}

TChangeLink::~TChangeLink()
{
    if (images_)
        std::erase(images_->links_, this);
}

void TChangeLink::SetImages(TImageList* Value)
{
    if (images_)
        std::erase(images_->links_, this);
    images_ = Value;
    if (images_)
        images_->links_.push_back(this);
    // Runs on every assignment, including the change to null when the list is destroyed.
    if (changed_)
        changed_();
}

TImageList::TImageList(TComponent* Owner) : TComponent(Owner) {}

TImageList::~TImageList()
{
    // Iterates over a copy because each SetImages(nullptr) erases the link from links_.
    for (TChangeLink* link : std::vector<TChangeLink*>(links_))
        link->SetImages(nullptr);
}

void TImageList::SetWidth(int Value)
{
    // Values below 1 become 1, so Add never divides by zero.
    width_ = std::max(Value, 1);
    Clear();
}

void TImageList::SetHeight(int Value)
{
    height_ = std::max(Value, 1);
    Clear();
}

int TImageList::Add(const TBitmap& Image)
{
    const QImage& strip = Image.Image();
    // Rounded down: a 50-pixel-wide strip with width 16 gives 3 pictures and drops the last 2
    // columns.
    const int count = strip.height() > 0 ? strip.width() / width_ : 0;
    if (count == 0)
        return -1;
    const int first = Count();
    for (int i = 0; i < count; ++i) {
        QImage picture(width_, height_, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter(&picture).drawImage(0, 0, strip, i * width_, 0, width_, height_);
        images_.push_back(picture);
    }
    Changed();
    return first;
}

bool TImageList::ResourceLoad(const std::string& Name)
{
    TBitmap bitmap;
    bitmap.SetImage(LoadResourceImage(Name));
    if (bitmap.Empty())
        return false;
    images_.clear();
    Add(bitmap);
    return true;
}

void TImageList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    images_.erase(images_.begin() + Index);
    Changed();
}

void TImageList::Clear()
{
    images_.clear();
    Changed();
}

QImage TImageList::Picture(int Index, bool Enabled) const
{
    if (Index < 0 || Index >= Count())
        return {};
    const QImage& picture = images_[static_cast<size_t>(Index)];
    return Enabled ? picture : GreyedCopy(picture);
}

void TImageList::Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled) const
{
    const QImage picture = Picture(Index, Enabled);
    if (!picture.isNull())
        Canvas.Painter().drawImage(X, Y, picture);
}

void TImageList::GetBitmap(int Index, TBitmap& Image) const { Image.SetImage(Picture(Index)); }

void TImageList::Changed()
{
    // A copy, because a callback may attach or detach links while the loop runs.
    for (TChangeLink* link : std::vector<TChangeLink*>(links_))
        if (link->changed_)
            link->changed_();
    if (OnChange)
        OnChange(this);
}
