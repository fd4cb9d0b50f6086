#pragma once
// A compact one-line picture of a parsed tree for the tests:
// element "name[a=1,b=2]{children}", text "'text'", CDATA "<![text]>", comment "!text", PI "?name[..]".

#include <string>

#include "xmllang/Axmlparser.h"

inline std::string DumpNodes(const TAXmlNodeList& List);

inline std::string DumpNode(const TAXmlNode& Node)
{
    std::string attributes;
    for (int i = 0; i < Node.Attributes.Count(); ++i)
        attributes += (i ? "," : "") + Node.Attributes.Strings(i);
    if (!attributes.empty())
        attributes = "[" + attributes + "]";
    switch (Node.Type) {
    case xntElement:
        return Node.Name + attributes + (Node.Children.Count() ? "{" + DumpNodes(Node.Children) + "}" : "");
    case xntText:
        return "'" + Node.Value + "'";
    case xntCData:
        return "<![" + Node.Value + "]>";
    case xntComment:
        return "!" + Node.Value;
    case xntPI:
        return "?" + Node.Name + attributes;
    }
    return "";
}

inline std::string DumpNodes(const TAXmlNodeList& List)
{
    std::string s;
    for (int i = 0; i < List.Count(); ++i)
        s += (i ? " " : "") + DumpNode(*List.GetNode(i));
    return s;
}
