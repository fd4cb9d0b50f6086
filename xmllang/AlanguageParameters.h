#pragma once
// The named parameters of a language profile (lines name=value) as the program reads them:
// one value, a list kept in one value with ";" between its pieces, and an address laid out by
// the parameter "AddressFormat".

#include <string>

#include "rtl/StringList.h"

// The value of the first parameter whose name equals Name without regard to case; "" when
// there is none.
std::string GetParameterValue(const TStrings& Parameters, const std::string& Name);
// The parameter's value with its ";" separators replaced by Separator. A rest that begins with
// ";" (or holds none) is the last piece as it stands: "a;;b" with "|" gives "a|;b".
std::string GetParameterList(const TStrings& Parameters, const std::string& Name, const std::string& Separator);

struct TAAddress {
    std::string Company;
    std::string Name;
    std::string Street;
    std::string Zip;
    std::string City;
    std::string Country;
    std::string State;
};
// The address laid out by "AddressFormat", whose pieces become lines: each of the words
// Company, Name, Street, Zip, City, Country and State (tried in this order, without regard to
// case) is replaced by that part of the address, every other character is kept. "" without a
// layout.
std::string FormatAddress(const TStrings& Parameters, const TAAddress& Address);
