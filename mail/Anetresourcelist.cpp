/*
 * Keeps a list of network resource names, each with a TANetResourceRecord the list owns. Asking
 * for a walk only arms a 500 ms timer. Its tick walks the network tree into work_, keeping
 * resources of the type_ filter, then merges the new names into resources_, sets Active and fires
 * OnChange.
 */
#include "Anetresourcelist.h"

#include "rtl/Timer.h"

namespace {

// Display types with no matching resource type map to nrtAll, so under any other filter such
// resources are never added, though containers among them are still walked.
TANetResourceType TypeOf(TNetDisplayType DisplayType)
{
    switch (DisplayType) {
    case ndtDomain:
        return nrtDomain;
    case ndtGeneric:
        return nrtGeneric;
    case ndtServer:
        return nrtServer;
    case ndtShare:
        return nrtShare;
    default:
        return nrtAll;
    }
}

} // namespace

TANetResourceRecord::TANetResourceRecord(const TNetResource& Resource)
    : LocalName(Resource.LocalName), RemoteName(Resource.RemoteName), Comment(Resource.Comment),
      Provider(Resource.Provider), ResourceType(TypeOf(Resource.DisplayType))
{
}

TANetResourceList::TANetResourceList(TComponent* Owner)
    : TComponent(Owner), resources_(std::make_unique<TStringList>()), work_(std::make_unique<TStringList>()),
      timer_(new TTimer(this))
{
    timer_->SetEnabled(false);
    timer_->SetInterval(500);
    timer_->OnTimer = [this](TObject* Sender) { Walked(Sender); };
}

TANetResourceList::~TANetResourceList()
{
    FreeRecords(*resources_);
    FreeRecords(*work_);
}

// Deletes every attached record before clearing; entries added without a record hold null, which
// delete accepts.
void TANetResourceList::FreeRecords(TStringList& List)
{
    for (int i = 0; i < List.Count(); ++i)
        delete List.Objects(i);
    List.Clear();
}

void TANetResourceList::SetActive(bool Value)
{
    if (Value == active_)
        return;
    if (Value)
        Update();
    else
        active_ = false;
}

void TANetResourceList::SetType(TANetResourceType Value)
{
    if (Value == type_)
        return;
    type_ = Value;
    if (active_)
        Update();
}

void TANetResourceList::SetList(const TStrings& List)
{
    FreeRecords(*resources_);
    for (int i = 0; i < List.Count(); ++i)
        resources_->Add(List.Strings(i));
}

void TANetResourceList::Update()
{
    active_ = false;
    timer_->SetEnabled(true);
}

TANetResourceRecord* TANetResourceList::GetRecordDetails(int Index) const
{
    if (Index < 0 || Index >= resources_->Count())
        return nullptr;
    return static_cast<TANetResourceRecord*>(resources_->Objects(Index));
}

bool TANetResourceList::LoadComputerList(const TNetResource* Container) { return Walk(Container, 0); }

bool TANetResourceList::Walk(const TNetResource* Container, int Depth)
{
    std::vector<TNetResource> items;
    if (!ListNetResources(Container, items))
        return false;
    for (const TNetResource& item : items) {
        if (type_ == nrtAll || TypeOf(item.DisplayType) == type_)
            AddToList(item);
        // Depth starts at 0, so with MaxWalkDepth 8 nested walks reach Depth 7 at most; a child
        // whose listing fails is skipped, as its result is ignored.
        if (item.Container && Depth + 1 < MaxWalkDepth)
            Walk(&item, Depth + 1);
    }
    return true;
}

void TANetResourceList::AddToList(const TNetResource& Resource)
{
    work_->AddObject(Resource.RemoteName, new TANetResourceRecord(Resource));
}

void TANetResourceList::Walked(TObject*)
{
    // Stopped first so one request gives one walk; a failed top-level listing leaves Active false
    // and OnChange unfired.
    timer_->SetEnabled(false);
    FreeRecords(*work_);
    if (!LoadComputerList(nullptr))
        return;
    // Each new record passes to resources_; a name already there keeps its old record and the new
    // one is freed, so a name found twice in one walk is kept once.
    for (int i = 0; i < work_->Count(); ++i) {
        if (resources_->IndexOf(work_->Strings(i)) < 0)
            resources_->AddObject(work_->Strings(i), work_->Objects(i));
        else
            delete work_->Objects(i);
    }
    // Clear only: every record here now belongs to resources_ or was deleted above.
    work_->Clear();
    active_ = true;
    if (OnChange)
        OnChange(this);
}
