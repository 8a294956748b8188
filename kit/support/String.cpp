// BString's searches and edits, on bytes.
#include "String.h"

#include <cstring>

// Edits and searches the bytes in fData, treating a null text as empty when setting, as nothing to
// append, and as B_BAD_VALUE when searching.
BString& BString::SetTo(const char* text)
{
    fData.assign(text ? text : "");
    return *this;
}

BString& BString::Append(const char* text)
{
    if (text)
        fData.append(text);
    return *this;
}

BString& BString::Append(const char* text, int32 maxLength)
{
    // Stops at the text's end: a length longer than the text must not read past it.
    if (text && maxLength > 0)
        fData.append(text, strnlen(text, static_cast<size_t>(maxLength)));
    return *this;
}

BString& BString::operator+=(char c)
{
    fData.push_back(c);
    return *this;
}

int32 BString::FindFirst(const char* text) const
{
    if (!text)
        return B_BAD_VALUE;
    size_t at = fData.find(text);
    // Both failure codes are negative, so a caller can test for a found offset with >= 0.
    return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::FindLast(const char* text) const
{
    if (!text)
        return B_BAD_VALUE;
    size_t at = fData.rfind(text);
    return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

BString& BString::Remove(int32 from, int32 length)
{
    // The sign is tested before the cast, which would turn -1 into a huge offset; erase itself
    // clips a length that runs past the end.
    if (from < 0 || length <= 0 || static_cast<size_t>(from) >= fData.size())
        return *this;
    fData.erase(static_cast<size_t>(from), static_cast<size_t>(length));
    return *this;
}
