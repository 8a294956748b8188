// BListItem: the state every list row has.
#include "ListItem.h"

BListItem::BListItem(uint32 outlineLevel, bool expanded)
    : fOutlineLevel(outlineLevel), fExpanded(expanded)
{
}

BListItem::~BListItem() = default;

kit::SharedBytes BListItem::DisplayText() const
{
    static const kit::SharedBytes empty{std::string_view()};
    return empty;
}
