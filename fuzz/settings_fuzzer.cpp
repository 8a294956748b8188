// Feeds arbitrary bytes to the settings reader, BMessage::Unflatten, from a buffer and from a
// stream. Beyond not crashing: both readers agree, a failure leaves an empty message with a
// negative status, and what was read is written back byte for byte (the form is canonical).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DataIO.h"
#include "Message.h"

namespace {

class MemoryIO : public BDataIO {
public:
    MemoryIO(const char* data, size_t size) : fData(data), fSize(size) {}
    ssize_t Read(void* buffer, size_t size) override
    {
        size_t n = size < fSize - fPos ? size : fSize - fPos;
        std::memcpy(buffer, fData + fPos, n);
        fPos += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }

private:
    const char* fData;
    size_t fSize;
    size_t fPos = 0;
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads every value back, nested messages to their depth.
void walk(const BMessage& message)
{
    const char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
        check(count > 0);
        for (int32 k = 0; k < count; k++) {
            switch (type) {
                case B_MESSAGE_TYPE: {
                    BMessage inner;
                    check(message.FindMessage(name, k, &inner) == B_OK);
                    walk(inner);
                    break;
                }
                case B_STRING_TYPE: {
                    BString s;
                    check(message.FindString(name, k, &s) == B_OK);
                    break;
                }
                case B_RECT_TYPE: {
                    BRect r;
                    check(message.FindRect(name, k, &r) == B_OK);
                    break;
                }
                default:
                    break;
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    BMessage fromBuffer('xxxx');
    status_t status = fromBuffer.Unflatten(bytes, size);
    MemoryIO stream(bytes, size);
    BMessage fromStream('xxxx');
    status_t streamStatus = fromStream.Unflatten(&stream);

    check((status == B_OK) == (streamStatus == B_OK));
    if (status != B_OK) {
        check(status < 0 && streamStatus < 0);
        check(fromBuffer.what == 0 && fromBuffer.IsEmpty());
        return 0;
    }
    check(fromBuffer == fromStream);
    std::string again = fromBuffer.Flatten();
    check(again.size() <= size && std::memcmp(again.data(), bytes, again.size()) == 0);
    walk(fromBuffer);
    return 0;
}
