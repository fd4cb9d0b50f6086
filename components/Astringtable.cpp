#include "Astringtable.h"

TAStringTable::TAStringTable(TComponent* Owner) : TComponent(Owner)
{
    data_.SetDuplicates(dupIgnore);
    data_.SetSorted(true);
}
