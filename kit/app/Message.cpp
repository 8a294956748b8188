// BMessage: named fields whose values are kept in their flattened encoding, and the one reader
// and the one writer of the flattened form laid out in MessageFormat.md.
#include "Message.h"

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "DataIO.h"

namespace {

// Written through put_u32 the low byte goes first, so the file starts 54 53 4D 47, which is the
// text order.
constexpr uint32 kMagic = 0x474D5354;       // the bytes "TSMG"
constexpr uint32 kVersion = 1;
// Five 32-bit numbers at offsets 0, 4, 8, 12 and 16. Fields begin straight after them, and a
// message without fields is exactly this long.
constexpr size_t kHeaderSize = 20;          // magic, version, total length, what, field count
// The limit counts the header too. It also keeps every length and count inside a flattened message
// well within 32 bits, which the casts in MessageCodec::Write depend on.
constexpr size_t kMaxFlattenedSize = 16 * 1024 * 1024;
constexpr int kMaxDepth = 32;               // messages inside messages, below the outermost
constexpr size_t kStreamChunk = 64 * 1024;
// What a message read from outside may cost: no more fields than any message of ours holds by
// far, and memory within a small multiple of its flattened size, so that a damaged or hostile
// settings file cannot make the program slow or large before its window opens.
constexpr uint32 kMaxFields = 4096;
constexpr size_t kMemoryPerByte = 16;
constexpr size_t kMemoryBase = 64 * 1024;

// Bytes of one value of the type; 0 for the types whose values carry their own length, -1 for
// a type the kit does not know.
int value_size(type_code type)
{
    // The size decides how a field stores its values and how they are laid out in the flattened
    // form, so changing one changes the format. A point is two floats and a rect four. A pointer
    // takes 8 bytes whatever the width of the platform's own pointers.
    switch (type) {
        case B_BOOL_TYPE: return 1;
        case B_INT32_TYPE:
        case B_FLOAT_TYPE: return 4;
        case B_INT64_TYPE:
        case B_POINTER_TYPE:
        case B_POINT_TYPE: return 8;
        case B_RECT_TYPE: return 16;
        case B_STRING_TYPE:
        case B_REF_TYPE:
        case B_MESSAGE_TYPE: return 0;
        default: return -1;
    }
}

// Low byte first on every machine: 0x0102 becomes 02 01 00 00. Writing byte by byte also means out
// needs no alignment, which matters because names of arbitrary length precede the numbers.
void put_u32(char* out, uint32 value)
{
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<char>(value >> (8 * i));
}

void put_u64(char* out, uint64 value)
{
    for (int i = 0; i < 8; i++)
        out[i] = static_cast<char>(value >> (8 * i));
}

uint32 get_u32(const char* in)
{
    uint32 value = 0;
    // The step through uint8 is needed where char is signed: a byte 0x80 would otherwise widen to
    // 0xFFFFFF80 and set the higher bytes of the result as well.
    for (int i = 0; i < 4; i++)
        value |= static_cast<uint32>(static_cast<uint8>(in[i])) << (8 * i);
    return value;
}

uint64 get_u64(const char* in)
{
    // The low half comes first, matching put_u64. The widening has to happen before the shift,
    // since shifting a 32-bit value by 32 is undefined.
    return get_u32(in) | (static_cast<uint64>(get_u32(in + 4)) << 32);
}

uint32 float_bits(float value)
{
    // memcpy carries the exact bit pattern across without breaking the aliasing rules, so negative
    // zero and NaN values survive a round trip unchanged.
    uint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bits_float(uint32 bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Packs the floats in the order given, four bytes each. The order is part of the format: the
// decode_float indexes in FindRect and FindPoint have to match the lists given here.
std::string encode_floats(std::initializer_list<float> values)
{
    std::string out(4 * values.size(), '\0');
    char* at = out.data();
    for (float v : values) {
        put_u32(at, float_bits(v));
        at += 4;
    }
    return out;
}

// index counts floats inside one value, not values in the field: index 2 of a rect reads bytes 8
// to 11. The caller makes sure that the value is long enough.
float decode_float(std::string_view bytes, size_t index)
{
    return bits_float(get_u32(bytes.data() + 4 * index));
}

// The total length a header announces, or B_BAD_DATA when the header is not one of ours or
// announces a length that cannot be a message. The stream reader uses it before it has the rest.
status_t header_total(const char* header, uint32* total)
{
    *total = get_u32(header + 8);
    // The caller must supply at least the first 12 bytes. *total is filled in even when a check
    // fails, so it may be used only after B_OK.
    if (get_u32(header) != kMagic || get_u32(header + 4) != kVersion)
        return B_BAD_DATA;
    // The lower bound is what lets callers subtract kHeaderSize from the total without wrapping
    // below zero.
    if (*total < kHeaderSize || *total > kMaxFlattenedSize)
        return B_BAD_DATA;
    return B_OK;
}

// A cursor over bytes not yet read; every take is checked against what is left.
struct Reader {
    const char* at;
    size_t left;

    bool Take(size_t count, const char** out)
    {
        // Comparing the count with what is left, rather than adding it to the pointer first,
        // cannot overflow however large the count is. A refused take leaves the cursor where it
        // was.
        if (count > left)
            return false;
        *out = at;
        at += count;
        left -= count;
        return true;
    }
    bool U32(uint32* value)
    {
        const char* bytes;
        if (!Take(4, &bytes))
            return false;
        *value = get_u32(bytes);
        return true;
    }
};

// A cursor that writes into a buffer already sized by flattened_size.
struct Writer {
    // No end is kept, so nothing here is checked. Writing stays inside the buffer because
    // MessageCodec::Size adds up the same parts that MessageCodec::Write puts out; the two have to
    // change together.
    char* at;

    void U32(uint32 value)
    {
        put_u32(at, value);
        at += 4;
    }
    void Bytes(std::string_view bytes)
    {
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!bytes.empty())
            std::memcpy(at, bytes.data(), bytes.size());
        at += bytes.size();
    }
};

} // namespace

// Values of fixed size lie side by side in one string; values with their own length each have
// a string of their own, held by pointer so that FindString's pointers survive later additions
// (and a field costs no allocation for values it does not have).
struct BMessage::Field {
    std::string name;
    type_code type = 0;
    // The result of value_size for the type. Above 0 the values are in fixed and items stays
    // empty; at 0 it is the other way round. The methods below choose by this alone.
    int size = 0;
    std::string fixed;
    std::vector<std::unique_ptr<std::string>> items;

    Field() = default;
    // Written out because the unique_ptrs in items cannot be copied. Each string is duplicated, so
    // the copy shares nothing with the original.
    Field(const Field& other) : name(other.name), type(other.type), size(other.size), fixed(other.fixed)
    {
        items.reserve(other.items.size());
        for (const auto& item : other.items)
            items.push_back(std::make_unique<std::string>(*item));
    }

    int32 Count() const
    {
        // Twelve bytes of int32 values give 12 / 4 = 3. A field in a message has at least one
        // value: Add appends right after making one, and ReadField refuses a count of 0.
        return static_cast<int32>(size > 0 ? fixed.size() / size : items.size());
    }
    // Does not check index; callers come through FindField, which does. For int32 values, index 2
    // gives the 4 bytes from offset 8. The view points into the field, so it must not be kept
    // across an addition or a replacement.
    std::string_view Value(int32 index) const
    {
        if (size > 0)
            return std::string_view(fixed).substr(static_cast<size_t>(index) * size, size);
        return *items[index];
    }
    // For a fixed-size type, bytes must be exactly size long. A shorter or longer piece would
    // shift each value appended after it.
    void Append(std::string bytes)
    {
        if (size > 0)
            fixed += bytes;
        else
            items.push_back(std::make_unique<std::string>(std::move(bytes)));
    }
    // The same exact length is required here. For types with their own length the string object
    // stays and its contents change, so a pointer from FindString to this value is no longer
    // valid.
    void Replace(int32 index, std::string bytes)
    {
        if (size > 0)
            fixed.replace(static_cast<size_t>(index) * size, size, bytes);
        else
            *items[index] = std::move(bytes);
    }
    // Compares encoded bytes, not decoded values: 0.0 and -0.0 differ, while two NaNs with the
    // same bits are equal. size is left out because it follows from type.
    bool operator==(const Field& other) const
    {
        if (name != other.name || type != other.type || fixed != other.fixed || items.size() != other.items.size())
            return false;
        for (size_t i = 0; i < items.size(); i++) {
            if (*items[i] != *other.items[i])
                return false;
        }
        return true;
    }
};

namespace kit {

// The flattened form's reader and writer, and the typed faces of the fields.
struct MessageCodec {
    using Fields = std::vector<std::unique_ptr<BMessage::Field>>;

    // Reads one message from the start of the bytes. With out null it only checks them (nested
    // messages are checked this way and kept as bytes). used receives the message's length.
    static status_t Read(const char* data, size_t size, int depth, BMessage* out, size_t* used)
    {
        uint32 total;
        // The size test must come first, as header_total reads the header without checking. A
        // total below size is accepted here: the bytes after the message are left for the caller
        // to judge through used.
        if (size < kHeaderSize || header_total(data, &total) != B_OK || total > size)
            return B_BAD_DATA;
        uint32 what = get_u32(data + 12);
        uint32 fieldCount = get_u32(data + 16);
        if (fieldCount > kMaxFields)
            return B_BAD_DATA;
        // The reader ends at the announced total, not at the end of the buffer, so a field cannot
        // run on into bytes that follow the message.
        Reader in{data + kHeaderSize, total - kHeaderSize};

        // Fields are gathered here and moved to out only once the whole message has passed, so a
        // failure part way leaves out as it was; Unflatten is what then empties it.
        Fields fields;
        // The views point into data, which outlives this call, so finding duplicate names needs no
        // copies of them.
        std::unordered_set<std::string_view> names;
        // Based on the announced total: a message of 1000 bytes may cost 65536 + 16 * 1000 = 81536
        // bytes. Each nested message that is checked gets a budget of its own from its own total.
        size_t budget = kMemoryBase + kMemoryPerByte * total;
        for (uint32 i = 0; i < fieldCount; i++) {
            status_t status = ReadField(in, depth, names, out ? &fields : nullptr, budget);
            if (status != B_OK)
                return status;
        }
        // Bytes left inside the total after the last field mean that the count and the length
        // disagree, so the message is refused.
        if (in.left != 0)
            return B_BAD_DATA;
        if (out) {
            out->what = what;
            out->fFields = std::move(fields);
        }
        if (used)
            *used = total;
        return B_OK;
    }

    // Takes what a part of the message will cost in memory from budget; false when it is spent.
    static bool Spend(size_t& budget, size_t cost)
    {
        // Every allocation pays for its allocator's own bookkeeping too.
        cost += 16;
        // Comparing before subtracting keeps the unsigned budget from wrapping round to a huge
        // value.
        if (cost > budget)
            return false;
        budget -= cost;
        return true;
    }

    // Reads one field in the order Write puts it out: type, name length, name, count, values. With
    // out null it makes the same format checks but keeps no values. A failure ends the whole read,
    // so the cursor need not be put back.
    static status_t ReadField(Reader& in, int depth, std::unordered_set<std::string_view>& names, Fields* out,
        size_t& budget)
    {
        uint32 type, nameLength, count;
        const char* name;
        if (!in.U32(&type) || !in.U32(&nameLength) || !in.Take(nameLength, &name) || !in.U32(&count))
            return B_BAD_DATA;
        std::string_view nameView(name, nameLength);
        // Names are C strings in memory, and one name is one field.
        if (nameView.find('\0') != std::string_view::npos || !names.insert(nameView).second)
            return B_BAD_DATA;
        int size = value_size(type);
        // An unknown type cannot be skipped, because nothing tells how long its values are.
        if (size < 0)
            return B_BAD_TYPE;
        if (count == 0)
            return B_BAD_DATA;
        // Charged before anything is allocated, and also when only checking, since the field
        // object below is made in both cases.
        if (!Spend(budget, sizeof(BMessage::Field) + sizeof(void*) + 2 * sizeof(void*) + nameLength))
            return B_BAD_DATA;

        auto field = std::make_unique<BMessage::Field>();
        field->name.assign(nameView);
        field->type = type;
        field->size = size;
        if (size > 0) {
            const char* values;
            // The product is taken in 64 bits because it could wrap where size_t has 32: a count
            // of 0x10000000 rects times 16 would become 0 and pass. Once it is known to fit in
            // in.left, the narrower multiplication is exact.
            if (static_cast<uint64>(count) * size > in.left || !in.Take(static_cast<size_t>(count) * size, &values))
                return B_BAD_DATA;
            // Only 0 and 1 are accepted, so true has a single encoding. Otherwise two messages
            // that both answer true could compare as unequal.
            if (type == B_BOOL_TYPE) {
                for (uint32 i = 0; i < count; i++) {
                    if (static_cast<uint8>(values[i]) > 1)
                        return B_BAD_DATA;
                }
            }
            if (out)
                field->fixed.assign(values, static_cast<size_t>(count) * size);
        } else {
            // Each value needs at least its length; a lying count fails here, before any work.
            if (count > in.left / 4)
                return B_BAD_DATA;
            // With 100 bytes left a count above 25 has already been refused, so this loop is
            // bounded by the input's size and not by the announced count.
            for (uint32 i = 0; i < count; i++) {
                uint32 length;
                const char* bytes;
                if (!in.U32(&length) || !in.Take(length, &bytes))
                    return B_BAD_DATA;
                // Charged only when the value is kept. With 8-byte pointers and a 32-byte
                // std::string, an empty value costs 8 + 32 + 16 = 56, while its four length bytes
                // added 4 * 16 = 64 to the budget.
                if (out && !Spend(budget, sizeof(void*) + sizeof(std::string) + length))
                    return B_BAD_DATA;
                // Read and CheckNested call each other through here, one level deeper each time.
                // The inner message is checked to its full depth now but stored as plain bytes,
                // and decoded only when FindMessage asks for it.
                if (type == B_MESSAGE_TYPE) {
                    status_t status = CheckNested(bytes, length, depth + 1);
                    if (status != B_OK)
                        return status;
                }
                if (out)
                    field->items.push_back(std::make_unique<std::string>(bytes, length));
            }
        }
        if (out)
            out->push_back(std::move(field));
        return B_OK;
    }

    // A nested message must be one whole message that fills its value exactly.
    static status_t CheckNested(const char* bytes, size_t length, int depth)
    {
        // The outermost message is read at depth 0, so depth 32 still passes and 33 is refused.
        // This check comes before the recursion and so bounds the use of the stack.
        if (depth > kMaxDepth)
            return B_BAD_DATA;
        size_t used = 0;
        status_t status = Read(bytes, length, depth, nullptr, &used);
        if (status != B_OK)
            return status;
        return used == length ? B_OK : B_BAD_DATA;
    }

    // The 12 bytes per field are type, name length and count; the 4 per item are its length. One
    // int32 named "a" makes 20 + 12 + 1 + 4 = 37 bytes.
    static size_t Size(const BMessage& message)
    {
        size_t total = kHeaderSize;
        for (const auto& field : message.fFields) {
            total += 12 + field->name.size();
            if (field->size > 0)
                total += field->fixed.size();
            for (const auto& item : field->items)
                total += 4 + item->size();
        }
        return total;
    }

    // total must be the result of Size for this same message, and buffer must hold that many
    // bytes. Callers get the number through FlattenedSize, whose limit makes the casts to 32 bits
    // exact.
    static void Write(const BMessage& message, size_t total, char* buffer)
    {
        Writer out{buffer};
        out.U32(kMagic);
        out.U32(kVersion);
        out.U32(static_cast<uint32>(total));
        out.U32(message.what);
        out.U32(static_cast<uint32>(message.fFields.size()));
        for (const auto& field : message.fFields) {
            out.U32(field->type);
            out.U32(static_cast<uint32>(field->name.size()));
            out.Bytes(field->name);
            out.U32(static_cast<uint32>(field->Count()));
            // No test of the field's kind is needed: fixed is empty for values with their own
            // length, and items is empty for the others, so one of the two writes nothing.
            out.Bytes(field->fixed);
            for (const auto& item : field->items) {
                out.U32(static_cast<uint32>(item->size()));
                out.Bytes(*item);
            }
        }
    }

    // The common path of the Add methods. bytes is already in the flattened encoding for the type,
    // and FieldFor either finds the field or makes it.
    static status_t Add(BMessage& message, const char* name, type_code type, std::string bytes)
    {
        status_t status;
        BMessage::Field* field = message.FieldFor(name, type, &status);
        // status is set only when FieldFor returns null, so it must not be read otherwise.
        if (!field)
            return status;
        field->Append(std::move(bytes));
        return B_OK;
    }

    static status_t Replace(BMessage& message, const char* name, type_code type, int32 index, std::string bytes)
    {
        status_t status;
        const BMessage::Field* field = message.FindField(name, type, index, &status);
        if (!field)
            return status;
        // FindField is const so that finding and replacing can share it. The cast is sound because
        // message itself came in as a non-const reference.
        const_cast<BMessage::Field*>(field)->Replace(index, std::move(bytes));
        return B_OK;
    }

    // The value's bytes into *value, or the finding status.
    static status_t Find(const BMessage& message, const char* name, type_code type, int32 index,
        std::string_view* value)
    {
        // FindField sets status on success as well as on failure. *value is assigned only when a
        // field was found, and it points into the message.
        status_t status;
        const BMessage::Field* field = message.FindField(name, type, index, &status);
        if (field)
            *value = field->Value(index);
        return status;
    }
};

} // namespace kit

using kit::MessageCodec;

namespace {

std::string encode_u32(uint32 value)
{
    std::string out(4, '\0');
    put_u32(out.data(), value);
    return out;
}

std::string encode_u64(uint64 value)
{
    std::string out(8, '\0');
    put_u64(out.data(), value);
    return out;
}

// Finding, for the fixed-size types: decodes into *out only on success.
template <typename Decode>
status_t find_value(const BMessage& message, const char* name, type_code type, int32 index, bool outGiven,
    Decode decode)
{
    // The decoders write through the caller's pointer without looking at it, so a null one has to
    // be stopped here, before the search.
    if (!outGiven)
        return B_BAD_VALUE;
    std::string_view bytes;
    status_t status = MessageCodec::Find(message, name, type, index, &bytes);
    if (status == B_OK)
        decode(bytes);
    return status;
}

} // namespace

// Defined here and not in the header, like the destructor: destroying the unique_ptrs in fFields
// requires the complete Field type, which only this file has.
BMessage::BMessage() = default;

BMessage::BMessage(uint32 command) : what(command) {}

// Each field is duplicated. With this constructor declared and no move constructor, std::move on a
// BMessage also ends in a deep copy.
BMessage::BMessage(const BMessage& other) : what(other.what)
{
    fFields.reserve(other.fFields.size());
    for (const auto& field : other.fFields)
        fFields.push_back(std::make_unique<Field>(*field));
}

BMessage& BMessage::operator=(const BMessage& other)
{
    if (this == &other)
        return *this;
    // The copy is finished before this message changes, so running out of memory while copying
    // leaves it as it was.
    BMessage copy(other);
    what = copy.what;
    fFields = std::move(copy.fFields);
    return *this;
}

BMessage::~BMessage() = default;

// Finds the field for adding, or makes an empty one at the end of the list. The caller must append
// a value at once, since a field without values would be refused by ReadField after flattening.
BMessage::Field* BMessage::FieldFor(const char* name, type_code type, status_t* status)
{
    if (!name) {
        *status = B_BAD_VALUE;
        return nullptr;
    }
    // A plain search in order of addition. Names are unique within a message, so the first match
    // decides, even when its type is wrong.
    for (auto& field : fFields) {
        if (field->name != name)
            continue;
        if (field->type != type) {
            *status = B_BAD_TYPE;
            return nullptr;
        }
        return field.get();
    }
    auto field = std::make_unique<Field>();
    field->name = name;
    field->type = type;
    field->size = value_size(type);
    fFields.push_back(std::move(field));
    return fFields.back().get();
}

// Sets *status on every path. The type is checked before the index, so asking for a wrong type
// gives B_BAD_TYPE even when the index is out of range too.
const BMessage::Field* BMessage::FindField(const char* name, type_code type, int32 index, status_t* status) const
{
    if (!name) {
        *status = B_BAD_VALUE;
        return nullptr;
    }
    for (const auto& field : fFields) {
        if (field->name != name)
            continue;
        if (field->type != type) {
            *status = B_BAD_TYPE;
            return nullptr;
        }
        if (index < 0 || index >= field->Count()) {
            *status = B_BAD_INDEX;
            return nullptr;
        }
        *status = B_OK;
        return field.get();
    }
    *status = B_NAME_NOT_FOUND;
    return nullptr;
}

// Adding

status_t BMessage::AddInt32(const char* name, int32 value)
{
    // The cast to unsigned keeps the bits: -1 is stored as FF FF FF FF, and FindInt32 casts it
    // back.
    return MessageCodec::Add(*this, name, B_INT32_TYPE, encode_u32(static_cast<uint32>(value)));
}

status_t BMessage::AddInt64(const char* name, int64 value)
{
    return MessageCodec::Add(*this, name, B_INT64_TYPE, encode_u64(static_cast<uint64>(value)));
}

status_t BMessage::AddBool(const char* name, bool value)
{
    return MessageCodec::Add(*this, name, B_BOOL_TYPE, std::string(1, value ? '\1' : '\0'));
}

status_t BMessage::AddFloat(const char* name, float value)
{
    return MessageCodec::Add(*this, name, B_FLOAT_TYPE, encode_floats({value}));
}

status_t BMessage::AddString(const char* name, const char* value)
{
    if (!value)
        return B_BAD_VALUE;
    return MessageCodec::Add(*this, name, B_STRING_TYPE, value);
}

status_t BMessage::AddString(const char* name, const BString& value)
{
    return MessageCodec::Add(*this, name, B_STRING_TYPE, value.Bytes());
}

status_t BMessage::AddRect(const char* name, BRect value)
{
    return MessageCodec::Add(*this, name, B_RECT_TYPE, encode_floats({value.left, value.top, value.right, value.bottom}));
}

status_t BMessage::AddPoint(const char* name, BPoint value)
{
    return MessageCodec::Add(*this, name, B_POINT_TYPE, encode_floats({value.x, value.y}));
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
    if (!ref)
        return B_BAD_VALUE;
    return MessageCodec::Add(*this, name, B_REF_TYPE, ref->path);
}

// Stores a snapshot: later changes to *message do not reach this one. Since the bytes are complete
// before a field is touched, a message can even be added to itself.
status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
    if (!message)
        return B_BAD_VALUE;
    // Kept flattened; one that could not be read back (too large, or nested too deep once it
    // sits inside this one) is refused here rather than when the whole is flattened.
    std::string bytes = message->Flatten();
    // A flattened message has at least its header, so an empty string can only mean that Flatten
    // refused. Depth 1 is the place the bytes will have inside this message.
    if (bytes.empty() || MessageCodec::CheckNested(bytes.data(), bytes.size(), 1) != B_OK)
        return B_BAD_VALUE;
    return MessageCodec::Add(*this, name, B_MESSAGE_TYPE, std::move(bytes));
}

// Stores the address as a number and nothing of what it points to, so ownership and lifetime
// remain with the caller. A null pointer is a valid value, stored as 0.
status_t BMessage::AddPointer(const char* name, const void* pointer)
{
    return MessageCodec::Add(*this, name, B_POINTER_TYPE, encode_u64(reinterpret_cast<uintptr_t>(pointer)));
}

// Finding

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
    return find_value(*this, name, B_INT32_TYPE, index, value != nullptr,
        [&](std::string_view b) { *value = static_cast<int32>(get_u32(b.data())); });
}

status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const
{
    return find_value(*this, name, B_INT64_TYPE, index, value != nullptr,
        [&](std::string_view b) { *value = static_cast<int64>(get_u64(b.data())); });
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
    return find_value(*this, name, B_BOOL_TYPE, index, value != nullptr,
        [&](std::string_view b) { *value = b[0] != 0; });
}

status_t BMessage::FindFloat(const char* name, int32 index, float* value) const
{
    return find_value(*this, name, B_FLOAT_TYPE, index, value != nullptr,
        [&](std::string_view b) { *value = decode_float(b, 0); });
}

// Goes to the field directly instead of through find_value, because the caller gets a pointer to
// the stored string itself. Removing the field, emptying the message or destroying it ends that
// pointer's life.
status_t BMessage::FindString(const char* name, int32 index, const char** value) const
{
    if (!value)
        return B_BAD_VALUE;
    status_t status;
    const Field* field = FindField(name, B_STRING_TYPE, index, &status);
    if (!field)
        return status;
    *value = field->items[index]->c_str();
    return B_OK;
}

status_t BMessage::FindString(const char* name, int32 index, BString* value) const
{
    return find_value(*this, name, B_STRING_TYPE, index, value != nullptr,
        [&](std::string_view b) { *value = BString(std::string(b)); });
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* value) const
{
    return find_value(*this, name, B_RECT_TYPE, index, value != nullptr, [&](std::string_view b) {
        *value = BRect(decode_float(b, 0), decode_float(b, 1), decode_float(b, 2), decode_float(b, 3));
    });
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* value) const
{
    return find_value(*this, name, B_POINT_TYPE, index, value != nullptr,
        [&](std::string_view b) { *value = BPoint(decode_float(b, 0), decode_float(b, 1)); });
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    return find_value(*this, name, B_REF_TYPE, index, ref != nullptr,
        [&](std::string_view b) { ref->path.assign(b); });
}

// Decodes the stored bytes into *message, replacing its what and its fields. The result is
// independent, so changing it does not change the value held here.
status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
    // Checked when it was added or read, so reading it back cannot fail.
    return find_value(*this, name, B_MESSAGE_TYPE, index, message != nullptr,
        [&](std::string_view b) { message->Unflatten(b.data(), b.size()); });
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
    return find_value(*this, name, B_POINTER_TYPE, index, pointer != nullptr,
        [&](std::string_view b) { *pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(get_u64(b.data()))); });
}

// Replacing

status_t BMessage::ReplaceInt32(const char* name, int32 index, int32 value)
{
    return MessageCodec::Replace(*this, name, B_INT32_TYPE, index, encode_u32(static_cast<uint32>(value)));
}

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
    return MessageCodec::Replace(*this, name, B_BOOL_TYPE, index, std::string(1, value ? '\1' : '\0'));
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* value)
{
    if (!value)
        return B_BAD_VALUE;
    // value is copied into a std::string before the stored one is overwritten, so it may be a
    // pointer that FindString returned for this same value.
    return MessageCodec::Replace(*this, name, B_STRING_TYPE, index, value);
}

status_t BMessage::ReplaceRect(const char* name, int32 index, BRect value)
{
    return MessageCodec::Replace(*this, name, B_RECT_TYPE, index,
        encode_floats({value.left, value.top, value.right, value.bottom}));
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
    if (!ref)
        return B_BAD_VALUE;
    return MessageCodec::Replace(*this, name, B_REF_TYPE, index, ref->path);
}

// Fields

int32 BMessage::CountNames(type_code type) const
{
    int32 count = 0;
    for (const auto& field : fFields) {
        if (type == B_ANY_TYPE || field->type == type)
            count++;
    }
    return count;
}

// type and count may each be null when the caller does not want them, which is how HasField uses
// this.
status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const
{
    if (!name)
        return B_BAD_VALUE;
    for (const auto& field : fFields) {
        if (field->name != name)
            continue;
        if (type)
            *type = field->type;
        if (count)
            *count = field->Count();
        return B_OK;
    }
    return B_NAME_NOT_FOUND;
}

status_t BMessage::GetInfo(type_code type, int32 index, const char** name, type_code* typeFound, int32* count) const
{
    if (index < 0)
        return B_BAD_INDEX;
    int32 seen = 0;
    for (const auto& field : fFields) {
        if (type != B_ANY_TYPE && field->type != type)
            continue;
        // index counts only fields of the asked type. With fields of types int32, string, string,
        // index 1 for B_STRING_TYPE passes over the first string (seen 0) and returns the second.
        if (seen++ != index)
            continue;
        if (name)
            *name = field->name.c_str();
        if (typeFound)
            *typeFound = field->type;
        if (count)
            *count = field->Count();
        return B_OK;
    }
    // B_BAD_TYPE means that no field matched at all, which with B_ANY_TYPE happens when the
    // message is empty. B_BAD_INDEX means that some matched but fewer than index + 1, so a loop
    // over rising indexes ends with it.
    return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

bool BMessage::HasField(const char* name) const
{
    // A null name gives B_BAD_VALUE from GetInfo and therefore false here.
    return GetInfo(name, nullptr, nullptr) == B_OK;
}

status_t BMessage::RemoveName(const char* name)
{
    if (!name)
        return B_BAD_VALUE;
    for (auto it = fFields.begin(); it != fFields.end(); ++it) {
        if ((*it)->name == name) {
            fFields.erase(it);
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

// Leaves what as it is, unlike a failed Unflatten, which sets it to 0.
status_t BMessage::MakeEmpty()
{
    fFields.clear();
    return B_OK;
}

bool BMessage::IsEmpty() const
{
    return fFields.empty();
}

bool BMessage::operator==(const BMessage& other) const
{
    if (what != other.what || fFields.size() != other.fFields.size())
        return false;
    // Fields are compared by position, so two messages with the same fields added in a different
    // order are not equal.
    for (size_t i = 0; i < fFields.size(); i++) {
        if (!(*fFields[i] == *other.fFields[i]))
            return false;
    }
    return true;
}

// The flattened form

ssize_t BMessage::FlattenedSize() const
{
    // Walks every field on each call, as no running size is kept. A size of exactly
    // kMaxFlattenedSize is still accepted, in agreement with header_total.
    size_t size = MessageCodec::Size(*this);
    if (size > kMaxFlattenedSize)
        return B_BAD_VALUE;
    return static_cast<ssize_t>(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
    ssize_t needed = FlattenedSize();
    if (needed < 0)
        return static_cast<status_t>(needed);
    // size is what the buffer can hold and may be larger than needed; the bytes past the message
    // are not touched.
    if (!buffer || size < needed)
        return B_BAD_VALUE;
    MessageCodec::Write(*this, static_cast<size_t>(needed), buffer);
    return B_OK;
}

std::string BMessage::Flatten() const
{
    ssize_t needed = FlattenedSize();
    // The empty string stands for failure, and cannot be confused with a result because even a
    // message without fields gives 20 bytes.
    if (needed < 0)
        return std::string();
    std::string bytes(static_cast<size_t>(needed), '\0');
    MessageCodec::Write(*this, bytes.size(), bytes.data());
    return bytes;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
    std::string bytes = Flatten();
    if (!stream || bytes.empty())
        return B_BAD_VALUE;
    size_t done = 0;
    // A stream may take fewer bytes than offered, so writing goes on from where it stopped. On an
    // error the bytes already taken stay in the stream, and *size is not set.
    while (done < bytes.size()) {
        ssize_t wrote = stream->Write(bytes.data() + done, bytes.size() - done);
        if (wrote < 0)
            return static_cast<status_t>(wrote);
        // Without this a stream that accepts nothing and reports no error would keep the loop
        // going forever.
        if (wrote == 0)
            return B_IO_ERROR;
        done += static_cast<size_t>(wrote);
    }
    if (size)
        *size = static_cast<ssize_t>(done);
    return B_OK;
}

status_t BMessage::Unflatten(const char* buffer, size_t size)
{
    // Depth 0 marks this as the outermost message, and the null used means that trailing bytes are
    // neither reported nor refused.
    status_t status = buffer ? MessageCodec::Read(buffer, size, 0, this, nullptr) : B_BAD_VALUE;
    if (status != B_OK) {
        what = 0;
        fFields.clear();
    }
    return status;
}

namespace {

// Reads until count bytes have been appended to out; the stream's status, or B_BAD_DATA when
// it ends first.
status_t read_fully(BDataIO* stream, std::string& out, size_t count)
{
    while (count > 0) {
        // For 150000 bytes, and a stream that fills each request, this asks for 65536, 65536 and
        // then 18928. It never asks for more than is still due, so bytes after the message remain
        // in the stream.
        size_t chunk = count < kStreamChunk ? count : kStreamChunk;
        size_t start = out.size();
        out.resize(start + chunk);
        ssize_t got = stream->Read(out.data() + start, chunk);
        if (got <= 0) {
            // Drops the part added for this read, so that out holds only bytes that really came
            // from the stream.
            out.resize(start);
            return got < 0 ? static_cast<status_t>(got) : B_BAD_DATA;
        }
        // A short read is normal: the string is cut back to what arrived, and the loop asks again
        // for the rest.
        out.resize(start + static_cast<size_t>(got));
        count -= static_cast<size_t>(got);
    }
    return B_OK;
}

} // namespace

status_t BMessage::Unflatten(BDataIO* stream)
{
    // The header first, so that no more than one message is taken from the stream; the rest
    // is read in chunks, so that a lying length costs no more memory than the stream holds.
    std::string bytes;
    status_t status = stream ? read_fully(stream, bytes, kHeaderSize) : B_BAD_VALUE;
    if (status == B_OK) {
        uint32 total;
        status = header_total(bytes.data(), &total);
        // header_total has ensured a total of at least 20, so the subtraction below cannot wrap.
        // For a message of just a header it gives 0, and read_fully returns B_OK without touching
        // the stream.
        if (status == B_OK)
            status = read_fully(stream, bytes, total - kHeaderSize);
    }
    if (status == B_OK)
        return Unflatten(bytes.data(), bytes.size());
    // Reached when the stream failed or the header was refused. The message is emptied here
    // because the buffer version, which does the same for its own failures, was not called.
    what = 0;
    fFields.clear();
    return status;
}
