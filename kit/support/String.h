// BString: a byte string. Holds any bytes, embedded NULs aside; never converts an encoding.
#pragma once

#include <string>

#include "SupportDefs.h"

class BString {
public:
    BString() = default;
    BString(const char* text) : fData(text ? text : "") {}
    // At most maxLength bytes of text, fewer when it ends before them.
    BString(const char* text, int32 maxLength) { Append(text, maxLength); }
    explicit BString(std::string bytes) : fData(std::move(bytes)) {}

    const char* String() const { return fData.c_str(); }
    int32 Length() const { return static_cast<int32>(fData.size()); }
    const std::string& Bytes() const { return fData; }

    BString& SetTo(const char* text);
    BString& Append(const char* text);
    BString& Append(const char* text, int32 maxLength);
    BString& operator=(const char* text) { return SetTo(text); }
    BString& operator+=(const char* text) { return Append(text); }
    BString& operator+=(const BString& other)
    {
        fData += other.fData;
        return *this;
    }
    BString& operator+=(char c);

    // Offsets of the first and last occurrence, or B_ERROR when there is none.
    int32 FindFirst(const char* text) const;
    int32 FindLast(const char* text) const;

    // Removes up to length bytes from offset from; out-of-range requests are clipped.
    BString& Remove(int32 from, int32 length);

    bool operator==(const BString& other) const { return fData == other.fData; }
    bool operator==(const char* text) const { return fData == (text ? text : ""); }

private:
    std::string fData;
};
