// BMessage: a command code (what) and named fields of typed values, several values a field.
// Messages are values: copies are deep. The flattened form is the kit's own; its byte layout
// is described in MessageFormat.md beside this file.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "EntryRef.h"
#include "Rect.h"
#include "String.h"
#include "SupportDefs.h"
#include "TypeConstants.h"

class BDataIO;

namespace kit { struct MessageCodec; }

class BMessage {
public:
    uint32 what = 0;

    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    BMessage& operator=(const BMessage& other);
    virtual ~BMessage();

    // Adding: a field is made by its first value; a value of another type than the field's
    // fails with B_BAD_TYPE.
    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddBool(const char* name, bool value);
    status_t AddFloat(const char* name, float value);
    status_t AddString(const char* name, const char* value);
    status_t AddString(const char* name, const BString& value);
    status_t AddRect(const char* name, BRect value);
    status_t AddPoint(const char* name, BPoint value);
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t AddMessage(const char* name, const BMessage* message);
    status_t AddPointer(const char* name, const void* pointer);

    // Finding: B_NAME_NOT_FOUND without the field, B_BAD_TYPE for another type, B_BAD_INDEX
    // past the field's last value. The out value is untouched on failure.
    status_t FindInt32(const char* name, int32* value) const { return FindInt32(name, 0, value); }
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const { return FindInt64(name, 0, value); }
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindBool(const char* name, bool* value) const { return FindBool(name, 0, value); }
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindFloat(const char* name, float* value) const { return FindFloat(name, 0, value); }
    status_t FindFloat(const char* name, int32 index, float* value) const;
    // The pointer stays valid while the message holds the value unchanged.
    status_t FindString(const char* name, const char** value) const { return FindString(name, 0, value); }
    status_t FindString(const char* name, int32 index, const char** value) const;
    status_t FindString(const char* name, BString* value) const { return FindString(name, 0, value); }
    status_t FindString(const char* name, int32 index, BString* value) const;
    status_t FindRect(const char* name, BRect* value) const { return FindRect(name, 0, value); }
    status_t FindRect(const char* name, int32 index, BRect* value) const;
    status_t FindPoint(const char* name, BPoint* value) const { return FindPoint(name, 0, value); }
    status_t FindPoint(const char* name, int32 index, BPoint* value) const;
    status_t FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t FindMessage(const char* name, BMessage* message) const { return FindMessage(name, 0, message); }
    status_t FindMessage(const char* name, int32 index, BMessage* message) const;
    status_t FindPointer(const char* name, void** pointer) const { return FindPointer(name, 0, pointer); }
    status_t FindPointer(const char* name, int32 index, void** pointer) const;

    // Replacing the value at index (0 by default): the same statuses as finding; nothing is
    // added by a replace.
    status_t ReplaceInt32(const char* name, int32 value) { return ReplaceInt32(name, 0, value); }
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    status_t ReplaceBool(const char* name, bool value) { return ReplaceBool(name, 0, value); }
    status_t ReplaceBool(const char* name, int32 index, bool value);
    status_t ReplaceString(const char* name, const char* value) { return ReplaceString(name, 0, value); }
    status_t ReplaceString(const char* name, int32 index, const char* value);
    status_t ReplaceRect(const char* name, BRect value) { return ReplaceRect(name, 0, value); }
    status_t ReplaceRect(const char* name, int32 index, BRect value);
    status_t ReplaceRef(const char* name, const entry_ref* ref) { return ReplaceRef(name, 0, ref); }
    status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);

    // Fields in the order they were added.
    int32 CountNames(type_code type) const;   // B_ANY_TYPE counts all
    status_t GetInfo(const char* name, type_code* type, int32* count = nullptr) const;
    status_t GetInfo(type_code type, int32 index, const char** name, type_code* typeFound,
        int32* count = nullptr) const;
    bool HasField(const char* name) const;
    status_t RemoveName(const char* name);
    status_t MakeEmpty();
    bool IsEmpty() const;

    // The flattened form. Flatten to a stream writes it all or returns the first failing
    // status; size, when given, receives the byte count. Unflatten reads exactly one message
    // from the start and ignores what follows; it checks every length against what is left
    // and fails with a status, never a crash, on malformed input. On failure the message is
    // left empty with what 0.
    ssize_t FlattenedSize() const;
    status_t Flatten(char* buffer, ssize_t size) const;
    status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
    std::string Flatten() const;
    status_t Unflatten(const char* buffer, size_t size);
    status_t Unflatten(BDataIO* stream);

    bool operator==(const BMessage& other) const;

    struct Field;

private:
    friend struct kit::MessageCodec;
    Field* FieldFor(const char* name, type_code type, status_t* status);
    const Field* FindField(const char* name, type_code type, int32 index, status_t* status) const;

    std::vector<std::unique_ptr<Field>> fFields;
};
