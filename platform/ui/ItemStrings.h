#pragma once
// A string list whose lines live in a widget (combo box items, list box items, memo lines):
// every change goes to the widget at once. The lines' objects are kept beside it.

#include <vector>

#include "rtl/StringList.h"

class TItemStrings : public TStrings {
public:
    int Count() const override { return WidgetCount(); }
    std::string Strings(int Index) const override;
    void SetStrings(int Index, const std::string& S) override;
    TObject* Objects(int Index) const override;
    void SetObjects(int Index, TObject* Object) override;
    void InsertObject(int Index, const std::string& S, TObject* Object) override;
    void Delete(int Index) override;
    void Clear() override;

protected:
    virtual int WidgetCount() const = 0;
    virtual std::string WidgetItem(int Index) const = 0;
    virtual void WidgetSetItem(int Index, const std::string& S) = 0;
    virtual void WidgetInsert(int Index, const std::string& S) = 0;
    virtual void WidgetDelete(int Index) = 0;
    virtual void WidgetClear() = 0;

private:
    std::vector<TObject*> objects_;
};
