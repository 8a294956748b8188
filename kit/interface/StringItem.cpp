// BStringItem: a list row holding its text as shared bytes.
#include "StringItem.h"

// A list of a hundred thousand songs holds as many items: one more field moves each into the
// next size of heap block.
static_assert(sizeof(void*) != 8 || sizeof(BStringItem) <= 24, "a string item outgrew its heap block");

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
    : BListItem(outlineLevel, expanded), fText(std::string_view(text ? text : ""))
{
}

BStringItem::~BStringItem() = default;
