#pragma once
// Mail addresses: an address text split into display name, comments, source route, local part
// and domain, with its derived forms; the originator of a message; its recipients.

#include <memory>
#include <string>

#include "mail/MailCollection.h"
#include "rtl/Component.h"

class TARfc822Address : public TComponent {
public:
    explicit TARfc822Address(TComponent* Owner);

    const std::string& Alias() const { return alias_; }
    const std::string& Domain() const { return domain_; }
    const std::string& FullName() const { return fullName_; }
    const std::string& Route() const { return route_; }
    const std::string& Comment() const { return comment_; }
    const std::string& ShortAddress() const { return shortAddress_; }
    const std::string& FullAddress() const { return fullAddress_; }
    const std::string& RouteAddress() const { return routeAddress_; }
    // The full address with the display name and comment as RFC 2047 words where they need it.
    std::string EncodedAddress() const;

    // Each stores its part and rebuilds the derived forms.
    void SetAlias(const std::string& Value);
    void SetDomain(const std::string& Value);
    void SetFullName(const std::string& Value);
    void SetRoute(const std::string& Value);
    void SetComment(const std::string& Value);
    // Parse an address text: a bare one keeps the display name and comment; a full one replaces
    // them; a route address replaces the route.
    void SetShortAddress(const std::string& Text) { UpdateAddress(Text, false, false, false); }
    void SetFullAddress(const std::string& Text) { UpdateAddress(Text, true, true, false); }
    void SetRouteAddress(const std::string& Text) { UpdateAddress(Text, false, false, true); }
    void UpdateAddress(const std::string& Text, bool ForceComment, bool ForceFullName, bool ForceRoute);
    void Assign(const TARfc822Address& Source);

private:
    void Rebuild();
    std::string FullForm(const std::string& Name, const std::string& Comment) const;

    std::string alias_, domain_, fullName_, route_, comment_;
    std::string shortAddress_, fullAddress_, routeAddress_;
};

// The originator (From) of a message: one address without a route.
class TARfc822OrigAddress : public TObject {
public:
    explicit TARfc822OrigAddress(TComponent* Owner);
    TARfc822Address& Address() { return *address_; }

private:
    std::unique_ptr<TARfc822Address> address_;
};

enum TARfc822AddressType { atTo, atCc, atBcc };

// One recipient. Each setter changes the address and then the display name (its short address).
class TARfc822RecipAddress : public TCollectionItem {
public:
    explicit TARfc822RecipAddress(TComponent* Owner);
    std::string ClassName() const override { return "TARfc822RecipAddress"; }

    TARfc822AddressType Type = atTo;
    const TARfc822Address& Address() const { return *address_; }
    // Copies the kind and the address of another recipient.
    void Assign(const TARfc822RecipAddress& Source);
    void SetAlias(const std::string& Value);
    void SetDomain(const std::string& Value);
    void SetFullName(const std::string& Value);
    void SetRoute(const std::string& Value);
    void SetComment(const std::string& Value);
    void SetShortAddress(const std::string& Value);
    void SetFullAddress(const std::string& Value);
    void SetRouteAddress(const std::string& Value);

private:
    void Update() { SetDisplayName(address_->ShortAddress()); }

    std::unique_ptr<TARfc822Address> address_;
};

class TARfc822Recipients : public TCollection<TARfc822RecipAddress> {
public:
    using TCollection::TCollection;
    // One recipient of that kind per address of a list text (folded lines are joined; a comma
    // inside a quoted display name does not separate).
    void AddAddresses(const std::string& Text, TARfc822AddressType Type);
};
