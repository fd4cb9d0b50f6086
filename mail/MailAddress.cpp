/*
 * Splits address texts into parts and derives printable forms from them. TARfc822Address keeps
 * five parts: each setter, Assign and UpdateAddress end in Rebuild, which derives the short, route
 * and full forms in that order. A recipient holds an address owned by no component and, after each
 * change, copies the short address into its display name. TARfc822Recipients splits a list text at
 * the commas outside quotes and adds one recipient per piece.
 */
#include "mail/MailAddress.h"

#include "mail/MessageText.h"
#include "rtl/Strings.h"

TARfc822Address::TARfc822Address(TComponent* Owner) : TComponent(Owner) {}

void TARfc822Address::SetAlias(const std::string& Value) { alias_ = Value, Rebuild(); }
void TARfc822Address::SetDomain(const std::string& Value) { domain_ = Value, Rebuild(); }
void TARfc822Address::SetFullName(const std::string& Value) { fullName_ = Value, Rebuild(); }
void TARfc822Address::SetRoute(const std::string& Value) { route_ = Value, Rebuild(); }
void TARfc822Address::SetComment(const std::string& Value) { comment_ = Value, Rebuild(); }

void TARfc822Address::Assign(const TARfc822Address& Source)
{
    alias_ = Source.alias_;
    domain_ = Source.domain_;
    fullName_ = Source.fullName_;
    route_ = Source.route_;
    comment_ = Source.comment_;
    Rebuild();
}

void TARfc822Address::UpdateAddress(const std::string& Text, bool ForceComment, bool ForceFullName, bool ForceRoute)
{
    std::string t = Trim(Text);
    std::string comments, name, address, route;
    bool parse = !t.empty();
    // Removes each parenthesised comment, pairing the first '(' with the first ')', with no
    // nesting. The loop stops once a ')' comes before the '('. "a@b (x) (y)" gives comments "x y"
    // and text "a@b".
    for (size_t open = t.find('('), close = t.find(')'); parse && open != std::string::npos &&
                                                         close != std::string::npos && close > open;
         open = t.find('('), close = t.find(')')) {
        comments += (comments.empty() ? "" : " ") + t.substr(open + 1, close - open - 1);
        t.erase(open, close - open + 1);
    }
    t = Trim(t);
    parse = parse && !t.empty();
    if (parse) {
        const size_t open = t.find('<');
        const size_t close = t.find('>');
        if (open != std::string::npos && close != std::string::npos && close > open) {
            address = t.substr(open + 1, close - open - 1);
            // The name is what is left once the angle part is cut out: "Joe <j@x>" gives name "Joe
            // " and address "j@x". Without brackets the name stays empty.
            name = t.erase(open, close - open + 1);
        } else {
            address = t;
        }
        name = TrimChars(name, "\r\n\t\"' ");
        address = Trim(address);
        parse = !address.empty();
    }
    if (parse) {
        const size_t colon = address.find(':');
        const size_t quote = address.find('"');
        // A colon ahead of any quote ends a source route: "@r1,@r2:j@x" gives route "@r1,@r2" and
        // address "j@x". A colon after a quote stays in the local part.
        if (colon != std::string::npos && (quote == std::string::npos || quote > colon)) {
            route = address.substr(0, colon);
            address.erase(0, colon + 1);
        }
        const size_t at = address.find('@');
        // Without an '@' after at least one character, no part changes and Rebuild keeps the old
        // forms. With a Force flag, an empty piece clears the stored part.
        if (at != std::string::npos && at >= 1) {
            // Names and comments may be written as RFC 2047 words.
            if (ForceComment || !comments.empty())
                comment_ = DecodeRfc2047Text(Trim(comments));
            // Quotes are stripped here; Rebuild quotes the alias again when it holds white space,
            // ':' or ';'.
            alias_ = Trim(TrimChars(address.substr(0, at), "\" "));
            domain_ = Trim(address.substr(at + 1));
            if (ForceFullName || !name.empty())
                fullName_ = DecodeRfc2047Text(Trim(name));
            if (ForceRoute || !route.empty())
                route_ = Trim(route);
        }
    }
    Rebuild();
}

std::string TARfc822Address::FullForm(const std::string& Name, const std::string& Comment) const
{
    // Whether to quote is decided by the stored full name, also for the encoded Name. Full name
    // "Doe, J" and alias j at x give "\"Doe, J\" <j@x>".
    std::string s = fullName_.find(',') != std::string::npos ? "\"" + Name + "\"" : Name;
    if (!comment_.empty())
        s += (s.empty() ? "" : " ") + std::string("(") + Comment + ")";
    if (!s.empty())
        s += " ";
    // Angle brackets only when there is a full name; a comment alone gives "(c) j@x".
    return s + (fullName_.empty() ? routeAddress_ : "<" + routeAddress_ + ">");
}

void TARfc822Address::Rebuild()
{
    shortAddress_.clear();
    if (!alias_.empty() && !domain_.empty())
        shortAddress_ = (alias_.find_first_of(" \t\r\n:;") != std::string::npos ? "\"" + alias_ + "\"" : alias_) + "@" +
                        domain_;
    // With an empty short address but a route set, this is the route and a bare colon.
    routeAddress_ = route_.empty() ? shortAddress_ : route_ + ":" + shortAddress_;
    fullAddress_ = FullForm(fullName_, comment_);
}

std::string TARfc822Address::EncodedAddress() const
{
    return FullForm(EncodeRfc2047Text(fullName_), EncodeRfc2047Text(comment_));
}

// The addresses are owned by their originator or recipient, not by a component.
TARfc822OrigAddress::TARfc822OrigAddress(TComponent*) : address_(std::make_unique<TARfc822Address>(nullptr)) {}

TARfc822RecipAddress::TARfc822RecipAddress(TComponent*) : address_(std::make_unique<TARfc822Address>(nullptr)) {}

// Update runs after the copy, so the display name follows the new short address.
void TARfc822RecipAddress::Assign(const TARfc822RecipAddress& Source)
{
    Type = Source.Type;
    address_->Assign(*Source.address_);
    Update();
}

void TARfc822RecipAddress::SetAlias(const std::string& Value) { address_->SetAlias(Value), Update(); }
void TARfc822RecipAddress::SetDomain(const std::string& Value) { address_->SetDomain(Value), Update(); }
void TARfc822RecipAddress::SetFullName(const std::string& Value) { address_->SetFullName(Value), Update(); }
void TARfc822RecipAddress::SetRoute(const std::string& Value) { address_->SetRoute(Value), Update(); }
void TARfc822RecipAddress::SetComment(const std::string& Value) { address_->SetComment(Value), Update(); }
void TARfc822RecipAddress::SetShortAddress(const std::string& Value) { address_->SetShortAddress(Value), Update(); }
void TARfc822RecipAddress::SetFullAddress(const std::string& Value) { address_->SetFullAddress(Value), Update(); }
void TARfc822RecipAddress::SetRouteAddress(const std::string& Value) { address_->SetRouteAddress(Value), Update(); }

void TARfc822Recipients::AddAddresses(const std::string& Text, TARfc822AddressType Type)
{
    // Unfold: the line ends go, the white space after them stays (a fold may fall inside a name).
    std::string text = RemoveChars(Text, "\r\n");
    while (!text.empty()) {
        const size_t quote = text.find('"');
        size_t separator = text.find(',');
        // Quotes are tracked only when one comes before the first comma. Then the separator is the
        // first comma after an even number of quotes. In "\"Doe, J\" <j@x>, k@y" that is the comma
        // after '>'. A comma as the very last character is not found, so the rest stays one item.
        if (quote != std::string::npos && quote < separator) {
            separator = std::string::npos;
            bool quoted = true;
            for (size_t i = quote + 1; i + 1 < text.size(); ++i) {
                if (text[i] == '"')
                    quoted = !quoted;
                else if (text[i] == ',' && !quoted) {
                    separator = i;
                    break;
                }
            }
        }
        const std::string item = RemoveChars(text.substr(0, separator), "\r\n");
        // Empty pieces, as between ",,", add no recipient.
        if (!item.empty()) {
            TARfc822RecipAddress* recipient = Add();
            recipient->Type = Type;
            // A full address replaces the display name and comment, so each recipient takes only
            // what its own piece carries.
            recipient->SetFullAddress(item);
        }
        if (separator == std::string::npos)
            break;
        text.erase(0, separator + 1);
    }
}
