#pragma once
// Published properties by name, for the classes of this layer that publish them:
//   "HelpContext" (integer)  every control and form, menu items
//   "Caption" (text)         labels, buttons, check and radio buttons, group boxes, panels,
//                            tab sheets, tool buttons, forms, menu items

#include <cstdint>
#include <string>

class TComponent;

bool IsPublishedProp(const TComponent* Instance, const std::string& PropName);
// 0 / empty for a property the class does not publish.
int32_t GetOrdProp(const TComponent* Instance, const std::string& PropName);
void SetOrdProp(TComponent* Instance, const std::string& PropName, int32_t Value);
std::string GetStrProp(const TComponent* Instance, const std::string& PropName);
