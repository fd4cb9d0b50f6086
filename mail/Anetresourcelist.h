#pragma once
// TANetResourceList: the names of the network's resources (domains, servers, shares, or all),
// collected by walking the whole network tree (os/NetResources.h) 500 ms after a walk is
// asked for, on the thread that owns the component (which the walk blocks). Names found stay
// in Resources, each with its TANetResourceRecord; a walk adds new names and removes none.

#include <cstdint>
#include <memory>
#include <string>

#include "os/NetResources.h"
#include "rtl/Component.h"
#include "rtl/StringList.h"

class TTimer;

enum TANetResourceType : uint8_t { nrtAll, nrtDomain, nrtGeneric, nrtServer, nrtShare };

class TANetResourceRecord : public TObject {
public:
    explicit TANetResourceRecord(const TNetResource& Resource);
    std::string LocalName, RemoteName, Comment, Provider;
    TANetResourceType ResourceType;
};

class TANetResourceList : public TComponent {
public:
    explicit TANetResourceList(TComponent* Owner);
    ~TANetResourceList() override;

    bool Active() const { return active_; }
    // True asks for a walk (Active turns true when it succeeds); false only clears it.
    void SetActive(bool Value);
    TANetResourceType Type() const { return type_; }
    void SetType(TANetResourceType Value);
    // Owns the records of its entries.
    TStringList* Resources() const { return resources_.get(); }
    // Resources takes a copy of List's names (without records).
    void SetList(const TStrings& List);
    TNotifyEvent OnChange;

    // Active false; the walk follows in 500 ms.
    void Update();
    // Null outside the list or for an entry without a record.
    TANetResourceRecord* GetRecordDetails(int Index) const;
    // Walks below Container (the whole network for null) into the work list; false when
    // Container cannot be listed. Failures deeper down are skipped; the walk goes at most
    // MaxWalkDepth containers deep, so that a container that lists itself cannot loop.
    bool LoadComputerList(const TNetResource* Container);
    void AddToList(const TNetResource& Resource);

    static constexpr int MaxWalkDepth = 8;

private:
    bool Walk(const TNetResource* Container, int Depth);
    void Walked(TObject* Sender);
    static void FreeRecords(TStringList& List);

    bool active_ = false;
    TANetResourceType type_ = nrtAll;
    std::unique_ptr<TStringList> resources_;
    std::unique_ptr<TStringList> work_;
    TTimer* timer_;
};
