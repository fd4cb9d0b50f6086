#pragma once
// Received trace fields: hosts, product, recipient and date of one field, read from its value and
// built back into one.

#include <memory>
#include <string>

#include "mail/MailCollection.h"
#include "mail/MailDateTime.h"

class TARfc822Route : public TCollectionItem {
public:
    explicit TARfc822Route(TComponent* Owner = nullptr);
    std::string ClassName() const override { return "TARfc822Route"; }

    std::string FromHost;  // the host after "from"
    std::string FromIp;    // the parenthesised address or name after the from host
    std::string ByProduct; // the protocol or product after "with"
    std::string ToAddress; // the recipient after "for"
    // Position of this route's Received field among the header lines; -1 when not written yet.
    int Index = -1;
    TARfc822DateTime Date;

    const std::string& ByHost() const { return byHost_; }
    // Also the display name.
    void SetByHost(const std::string& Value);

    // Copies the fields of another route.
    void Assign(const TARfc822Route& Source);
    // Replaces every field from a Received field value.
    void SetRoute(const std::string& Text);
    // The field value; with Fold the by and for clauses start continuation lines.
    std::string GetRoute(bool Fold);

private:
    std::string byHost_;
};

using TARfc822RouteList = TCollection<TARfc822Route>;
