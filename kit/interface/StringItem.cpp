// BStringItem: a list row holding its text as shared bytes.
#include "StringItem.h"

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
    : BListItem(outlineLevel, expanded), fText(std::string_view(text ? text : ""))
{
}

BStringItem::~BStringItem() = default;
