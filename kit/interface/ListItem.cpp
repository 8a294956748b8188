// BListItem: the state every list row has.
#include "ListItem.h"

BListItem::BListItem(uint32 outlineLevel, bool expanded)
    : fOutlineLevel(outlineLevel), fExpanded(expanded)
{
}

BListItem::~BListItem() = default;

std::shared_ptr<const std::string> BListItem::DisplayText() const
{
    static const auto empty = std::make_shared<const std::string>();
    return empty;
}
