#pragma once
// The class library's string lists. TStrings holds the rules every list of lines shares
// (name=value lines, text with line ends, files and streams); TStringList keeps the lines
// itself and can sort them. Each line may carry an object pointer that the list does not own.
//
// Lines of text are read with CR LF, LF or a lone CR at their end and written with CR LF.
// An index outside the list raises EStringListError "List index out of bounds (n)".

#include <string>
#include <string_view>
#include <vector>

#include "Component.h"

class TStream;

// The lines of Text, each ended by CR LF, LF or a lone CR; the last one may have no end.
std::vector<std::string_view> SplitLines(std::string_view Text);

class TStrings : public TObject {
public:
    virtual int Count() const = 0;
    virtual std::string Strings(int Index) const = 0;
    virtual void SetStrings(int Index, const std::string& S) = 0;
    virtual TObject* Objects(int Index) const = 0;
    virtual void SetObjects(int Index, TObject* Object) = 0;
    // Index may be Count (append).
    virtual void InsertObject(int Index, const std::string& S, TObject* Object) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;

    // Returns the index the line went to.
    virtual int AddObject(const std::string& S, TObject* Object);
    int Add(const std::string& S) { return AddObject(S, nullptr); }
    void Insert(int Index, const std::string& S) { InsertObject(Index, S, nullptr); }
    // Swaps two lines with their objects (not on a sorted list).
    void Exchange(int Index1, int Index2);
    // Replaces the lines and objects with those of Source.
    void Assign(const TStrings& Source);
    // Index of the first equal line (without regard to case unless the list says so), or -1.
    virtual int IndexOf(const std::string& S) const;

    // Name=value lines: the name is the text before the first "=", the value the text after
    // it. A line without "=" has no name and no value.
    std::string Names(int Index) const;
    std::string ValueFromIndex(int Index) const;
    // The first line whose name equals Name (compared like IndexOf), or -1.
    int IndexOfName(const std::string& Name) const;
    // The value of the line named Name; empty when there is none.
    std::string Values(const std::string& Name) const;
    // Sets the value of the line named Name, adding the line when there is none; an empty
    // value deletes the line. A sorted list takes new lines in their place but refuses to
    // rewrite one in place.
    void SetValues(const std::string& Name, const std::string& Value);

    // Every line followed by CR LF.
    std::string Text() const;
    // Replaces the lines; a line end at the very end adds no empty line.
    void SetText(const std::string& Value);

    // Loads read from the stream's position to its end. File errors raise the stream errors.
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;

protected:
    // <0, 0 or >0; without regard to ASCII case here.
    virtual int CompareStrings(const std::string& A, const std::string& B) const;
    void CheckIndex(int Index, int Limit) const;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
public:
    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Strings(int Index) const override;
    // Not allowed on a sorted list (EStringListError "Operation not allowed on sorted list").
    void SetStrings(int Index, const std::string& S) override;
    TObject* Objects(int Index) const override;
    void SetObjects(int Index, TObject* Object) override;
    // Not allowed on a sorted list.
    void InsertObject(int Index, const std::string& S, TObject* Object) override;
    void Delete(int Index) override;
    void Clear() override { items_.clear(); }

    // A sorted list puts the line in its place. A line equal to one already there is then
    // dropped (dupIgnore, returning the index of the one there), added (dupAccept) or refused
    // (dupError: EStringListError "String list does not allow duplicates").
    int AddObject(const std::string& S, TObject* Object) override;
    int IndexOf(const std::string& S) const override;

    bool Sorted() const { return sorted_; }
    // Switching sorting on sorts the list.
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }
    bool CaseSensitive() const { return caseSensitive_; }
    // A sorted list sorts itself again.
    void SetCaseSensitive(bool Value);

    // Binary search of a sorted list: true when S is there, Index its first place; otherwise
    // Index is where S would go.
    bool Find(const std::string& S, int& Index) const;
    void Sort();

protected:
    int CompareStrings(const std::string& A, const std::string& B) const override;

private:
    struct Item {
        std::string text;
        TObject* object;
    };
    void CheckNotSorted() const;

    std::vector<Item> items_;
    bool sorted_ = false;
    TDuplicates duplicates_ = dupIgnore;
    bool caseSensitive_ = false;
};
