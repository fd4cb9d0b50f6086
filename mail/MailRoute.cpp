/*
 * Parses the value of a Received trace field into the route's from host and address, by host, with
 * product, for recipient and date, and builds such a value back. SetRoute cuts the date off at the
 * last semicolon. It then trims the rest again and again, reads and removes one clause by its
 * leading keyword, and drops any other leading character on its own. GetRoute joins the non-empty
 * fields in from, by, with, for order and appends the date text. The by host doubles as the
 * display name, which Assign and SetRoute both update.
 */
#include "mail/MailRoute.h"

#include <algorithm>

#include "mail/MessageText.h"
#include "rtl/Strings.h"

namespace {

const std::string White = " \t\r\n";
const std::string Hosts = "<>\"'()" + White;   // around a host
// Unlike Hosts, a closing parenthesis is kept, so a product ending in a parenthesised comment
// keeps its ")".
const std::string Product = "<>\"'(" + White;  // around a product
const std::string Recipient = " <>\"'\t";       // around a recipient

// The first blank, else the first TAB, else the first CR LF, else the first LF.
size_t TokenEnd(const std::string& Text)
{
    // The kinds are tried in turn, not by position: in "a\tb c" the blank at 3 wins over the tab
    // at 1.
    for (const char* end : {" ", "\t", "\r\n", "\n"}) {
        const size_t at = Text.find(end);
        if (at != std::string::npos)
            return at;
    }
    return std::string::npos;
}

// Drops the text through the first "[" and from the first "]" on.
std::string WithoutBrackets(std::string Text)
{
    const size_t open = Text.find('[');
    if (open != std::string::npos)
        Text.erase(0, open + 1);
    return Text.substr(0, Text.find(']'));
}

bool StartsWithWord(const std::string& Text, const char* Word)
{
    // Only the leading characters are compared, ignoring case; nothing is required after them.
    return LowerCase(Text.substr(0, std::char_traits<char>::length(Word))) == Word;
}

} // namespace

TARfc822Route::TARfc822Route(TComponent*) {}

void TARfc822Route::Assign(const TARfc822Route& Source)
{
    FromHost = Source.FromHost;
    FromIp = Source.FromIp;
    ByProduct = Source.ByProduct;
    ToAddress = Source.ToAddress;
    Index = Source.Index;
    Date.Assign(Source.Date);
    SetByHost(Source.ByHost());
}

void TARfc822Route::SetByHost(const std::string& Value)
{
    byHost_ = Value;
    SetDisplayName(Value);
}

void TARfc822Route::SetRoute(const std::string& Text)
{
    FromHost.clear();
    FromIp.clear();
    byHost_.clear();
    ByProduct.clear();
    ToAddress.clear();
    // A value without a readable date keeps the current time, since SetRfc822Date changes no part
    // for text that is no date.
    Date.SetDateTime(Now());
    std::string t = TrimChars(Text, White);
    if (t.empty())
        return;
    // Earlier semicolons stay in the clause text.
    const size_t semicolon = t.rfind(';');
    if (semicolon != std::string::npos) {
        Date.SetRfc822Date(Trim(t.substr(semicolon + 1)));
        t.erase(semicolon);
    }
    for (;;) {
        t = TrimChars(t, White);
        if (t.empty())
            break;
        if (StartsWithWord(t, "from")) {
            t = Trim(t.substr(4));
            size_t end = TokenEnd(t);
            // With nothing after the host, FromHost stays empty and the host text is scanned as
            // other clauses.
            if (end == std::string::npos)
                continue;
            FromHost = WithoutBrackets(TrimChars(t.substr(0, end), Hosts));
            t = Trim(t.substr(end + 1));
            if (!t.empty() && t[0] == '(') {
                t.erase(0, 1);
                end = t.find(')');
                if (end != std::string::npos) {
                    FromIp = WithoutBrackets(TrimChars(t.substr(0, end), Hosts));
                    t.erase(0, end + 1);
                }
            }
        } else if (StartsWithWord(t, "by")) {
            t = Trim(t.substr(2));
            const size_t end = TokenEnd(t);
            if (end != std::string::npos) {
                byHost_ = TrimChars(t.substr(0, end), Hosts);
                t.erase(0, end + 1);
            } else {
                byHost_ = TrimChars(t, "<>\"'()");
            }
        } else if (StartsWithWord(t, "with")) {
            t = Trim(t.substr(4));
            // The product runs to "for " if present, else to the first CR LF or "; "; npos is the
            // largest value, so std::min picks whichever exists.
            size_t end = t.find("for ");
            if (end == std::string::npos)
                end = std::min(t.find("\r\n"), t.find("; "));
            if (end != std::string::npos) {
                ByProduct = TrimChars(t.substr(0, end), Product);
                ByProduct = ByProduct.substr(0, ByProduct.find("\r\n"));
                // "for " is kept so that the next pass reads it as a clause.
                t.erase(0, end);
            } else {
                ByProduct = t;
            }
        } else if (StartsWithWord(t, "for")) {
            t = Trim(t.substr(3));
            size_t end = t.find(';');
            if (end == std::string::npos)
                end = TokenEnd(t);
            if (end != std::string::npos) {
                ToAddress = TrimChars(t.substr(0, end), Recipient);
                t.erase(0, end + 1);
            } else {
                ToAddress = TrimChars(t, Recipient);
            }
        } else {
            t.erase(0, 1);
        }
    }
    const std::string address = TrimChars(FromHost, "\t\r\n ()[]");
    if (IsIpAddress(address)) {
        FromHost = FromIp;
        FromIp = address;
    }
    SetDisplayName(byHost_);
}

std::string TARfc822Route::GetRoute(bool Fold)
{
    const std::string fold = Fold ? "\r\n" + std::string(10, ' ') : " ";
    std::string r;
    if (!FromHost.empty())
        r = "from " + FromHost;
    if (!FromIp.empty())
        r += r.empty() ? "from " + FromIp : " (" + FromIp + ")";
    if (!byHost_.empty())
        r += (r.empty() ? "" : fold) + "by " + byHost_;
    if (!ByProduct.empty())
        r += (r.empty() ? "" : " ") + std::string("with ") + ByProduct;
    if (!ToAddress.empty())
        r += (r.empty() ? "" : fold) + "for <" + ToAddress + ">";
    // The date text is appended even when no clause was set, giving just "; " and the date.
    return r + "; " + Date.Rfc822Date();
}
