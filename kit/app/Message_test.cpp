// BMessage: typed fields, deep copies, and the flattened form against well-formed, truncated,
// lying and random input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "AppDefs.h"
#include "DataIO.h"
#include "Message.h"

namespace {

// Little-endian bytes for hand-made flattened messages.
struct Bytes {
    std::string s;
    // Shifting takes the low byte first whatever the host's byte order. 'pref' is 0x70726566 and
    // goes out as 66 65 72 70, the bytes the layout test expects.
    Bytes& U32(uint32 v)
    {
        for (int i = 0; i < 4; i++)
            s += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& Raw(const std::string& raw)
    {
        // The string's own length counts, not a terminator, so the name built as
        // std::string("a\0b", 3) goes in as three bytes with its NUL.
        s += raw;
        return *this;
    }
    // A field: type, name, count, then the values as given.
    Bytes& Field(type_code type, const std::string& name, uint32 count, const std::string& values)
    {
        // The name's length is always the true one, but count is written unchecked against values.
        // That lets a test announce 0xffffffff values and supply one. A lying name length has to
        // be put together from U32 and Raw instead.
        return U32(type).U32(static_cast<uint32>(name.size())).Raw(name).U32(count).Raw(values);
    }
};

// The array holds five bytes with its terminator. Raw takes a std::string made from it, so just
// the four letters reach the message.
const char kMagic[] = "TSMG";

// A whole message around the given field bytes; total overrides the length when not 0.
std::string message_bytes(uint32 what, uint32 fieldCount, const std::string& fields, uint32 total = 0)
{
    Bytes b;
    // The 20 is the header: magic, format number, total length, what and field count, four bytes
    // each. The length covers the header too, so a message without fields announces 20. As 0
    // stands for "work it out", a length of 0 can't be forged through this function.
    b.Raw(kMagic).U32(1).U32(total ? total : static_cast<uint32>(20 + fields.size())).U32(what).U32(fieldCount);
    return b.Raw(fields).s;
}

std::string u32(uint32 v)
{
    // Gives the bytes as a string, so that a length can be joined with + to the string or nested
    // message it precedes inside a field's values.
    return Bytes().U32(v).s;
}

// The values here, those in expect_every_type and the every-type seed belong together: a change to
// one needs the others changed as well. They lean to the edges: integer limits, an empty string,
// bytes that are not UTF-8, and several values under one name.
BMessage every_type()
{
    BMessage inner('innr');
    inner.AddString("deep", "value");
    // 0xff and 0xfe can't occur in UTF-8. A path is plain bytes to the file system, so it has to
    // come back exactly as given.
    entry_ref ref("/music/\xff\xfe odd name.mp3");

    BMessage m('pref');
    m.AddInt32("int32", -7);
    m.AddInt32("int32", INT32_MAX);
    m.AddInt64("int64", INT64_MIN);
    m.AddBool("bool", true);
    m.AddBool("bool", false);
    // The fractions used here, such as -0.5, 4.25 and 459.5, are exact in binary, so the checks
    // can compare with == and need no tolerance.
    m.AddFloat("float", -0.5f);
    m.AddString("string", "/boot/home/mp3/");
    m.AddString("string", "");
    m.AddString("string", BString("tab\there\n\x80"));
    m.AddRect("winsize", BRect(10.5f, 20, 459.5f, 270));
    m.AddPoint("where", BPoint(-3, 4.25f));
    m.AddRef("refs", &ref);
    m.AddMessage("message", &inner);
    // All eight bytes differ, so a swapped, dropped or repeated byte changes the value that is
    // read back.
    m.AddPointer("pointer", reinterpret_cast<void*>(uintptr_t(0x1122334455667788ull)));
    return m;
}

void expect_every_type(const BMessage& m)
{
    int32 i32 = 0;
    int64 i64 = 0;
    bool b = false;
    float f = 0;
    const char* s = nullptr;
    BString bs;
    BRect r;
    BPoint p;
    entry_ref ref;
    BMessage inner;
    void* ptr = nullptr;
    EXPECT_EQ(m.what, uint32('pref'));
    EXPECT_EQ(m.FindInt32("int32", 1, &i32), B_OK);
    EXPECT_EQ(i32, INT32_MAX);
    EXPECT_EQ(m.FindInt64("int64", &i64), B_OK);
    EXPECT_EQ(i64, INT64_MIN);
    EXPECT_EQ(m.FindBool("bool", 0, &b), B_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(m.FindBool("bool", 1, &b), B_OK);
    EXPECT_FALSE(b);
    EXPECT_EQ(m.FindFloat("float", &f), B_OK);
    EXPECT_EQ(f, -0.5f);
    EXPECT_EQ(m.FindString("string", &s), B_OK);
    EXPECT_STREQ(s, "/boot/home/mp3/");
    EXPECT_EQ(m.FindString("string", 1, &s), B_OK);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(m.FindString("string", 2, &bs), B_OK);
    EXPECT_EQ(bs, "tab\there\n\x80");
    EXPECT_EQ(m.FindRect("winsize", &r), B_OK);
    EXPECT_EQ(r, BRect(10.5f, 20, 459.5f, 270));
    EXPECT_EQ(m.FindPoint("where", &p), B_OK);
    EXPECT_EQ(p, BPoint(-3, 4.25f));
    EXPECT_EQ(m.FindRef("refs", &ref), B_OK);
    EXPECT_EQ(ref.path, "/music/\xff\xfe odd name.mp3");
    EXPECT_EQ(m.FindMessage("message", &inner), B_OK);
    EXPECT_EQ(inner.what, uint32('innr'));
    // From here s points at text found in inner, which therefore has to outlive the comparison
    // below.
    EXPECT_EQ(inner.FindString("deep", &s), B_OK);
    EXPECT_STREQ(s, "value");
    EXPECT_EQ(m.FindPointer("pointer", &ptr), B_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ptr), uintptr_t(0x1122334455667788ull));
}

// A stream over a string that hands out at most `chunk` bytes a call, and can fail on demand.
class StringIO : public BDataIO {
public:
    explicit StringIO(std::string data = {}, size_t chunk = SIZE_MAX) : fData(std::move(data)), fChunk(chunk) {}
    ssize_t Read(void* buffer, size_t size) override
    {
        // The failure comes before anything moves, so fPos and fData stay as they were. The status
        // itself is the return value, which is how a caller tells it from a byte count.
        if (fFail)
            return fFail;
        // The smallest of what is asked, the chunk and what is left. fPos never passes the end, so
        // the subtraction can't wrap. At the end n is 0, which the reader has to take as the end
        // of the stream.
        size_t n = std::min({size, fChunk, fData.size() - fPos});
        std::memcpy(buffer, fData.data() + fPos, n);
        fPos += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t Write(const void* buffer, size_t size) override
    {
        if (fFail)
            return fFail;
        size_t n = std::min(size, fChunk);
        // Writing appends to fData and leaves fPos alone. A stream just written can thus be read
        // from its start without a seek.
        fData.append(static_cast<const char*>(buffer), n);
        return static_cast<ssize_t>(n);
    }
    std::string fData;
    size_t fPos = 0;
    size_t fChunk;
    status_t fFail = B_OK;
};

void expect_cleared(const BMessage& m)
{
    // A failed read must reset what as well as the fields, unlike MakeEmpty, which keeps what.
    EXPECT_EQ(m.what, 0u);
    EXPECT_TRUE(m.IsEmpty());
}

} // namespace

TEST(BMessage, EveryTypeRoundTripsThroughBufferAndStream)
{
    BMessage m = every_type();
    // Checked before any flattening, so that a fault in adding or finding is not mistaken for one
    // in the flattened form.
    expect_every_type(m);

    std::string flat = m.Flatten();
    ASSERT_EQ(static_cast<ssize_t>(flat.size()), m.FlattenedSize());
    EXPECT_EQ(flat.compare(0, 4, kMagic), 0);

    BMessage back;
    ASSERT_EQ(back.Unflatten(flat.data(), flat.size()), B_OK);
    EXPECT_TRUE(back == m);
    // Equality alone could hide a fault that both messages share, so the values are also read one
    // by one through the Find calls.
    expect_every_type(back);

    std::string buffer(flat.size(), 'x');
    // One byte too few is refused, and exactly FlattenedSize bytes are enough: the size is a tight
    // bound with no room for a terminator.
    EXPECT_EQ(m.Flatten(buffer.data(), static_cast<ssize_t>(buffer.size()) - 1), B_BAD_VALUE);
    ASSERT_EQ(m.Flatten(buffer.data(), static_cast<ssize_t>(buffer.size())), B_OK);
    EXPECT_EQ(buffer, flat);

    // Short writes and short reads are carried on until everything has moved.
    StringIO stream({}, 7);
    ssize_t size = 0;
    // The stream moves at most 7 bytes a call, so not even the 20-byte header can pass in one. A
    // writer or reader that took a short count for the end would fail here.
    ASSERT_EQ(m.Flatten(&stream, &size), B_OK);
    EXPECT_EQ(size, static_cast<ssize_t>(flat.size()));
    EXPECT_EQ(stream.fData, flat);
    BMessage fromStream;
    ASSERT_EQ(fromStream.Unflatten(&stream), B_OK);
    EXPECT_TRUE(fromStream == m);
}

TEST(BMessage, LayoutIsLittleEndianAsDocumented)
{
    BMessage m('pref');
    m.AddBool("playonsave", true);
    // The total 0x2B is 43: 20 for the header, 4 for the type, 4 for the name's length, 10 for
    // "playonsave", 4 for the count and 1 for the bool. The type shows as 4C 4F 4F 42 because
    // 'BOOL' is stored low byte first.
    const unsigned char expected[] = {0x54, 0x53, 0x4D, 0x47, 0x01, 0, 0, 0, 0x2B, 0, 0, 0, 0x66, 0x65, 0x72, 0x70,
        0x01, 0, 0, 0, 0x4C, 0x4F, 0x4F, 0x42, 0x0A, 0, 0, 0, 'p', 'l', 'a', 'y', 'o', 'n', 's', 'a', 'v', 'e',
        0x01, 0, 0, 0, 0x01};
    EXPECT_EQ(m.Flatten(), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(BMessage, UnflattenReadsOneMessageAndIgnoresWhatFollows)
{
    BMessage longer('pref');
    longer.AddString("playlistdir", "/a/very/long/folder/name/for/playlists/");
    longer.AddBool("playonsave", true);
    BMessage shorter('pref');
    shorter.AddString("playlistdir", "/m/");

    // A shorter save over a longer one leaves stale bytes behind it.
    std::string file = longer.Flatten();
    std::string flat = shorter.Flatten();
    // Replaces as many bytes as it inserts, so the file keeps the longer length and ends in the
    // old message's tail. The length in the header is what tells the reader where to stop.
    file.replace(0, flat.size(), flat);
    BMessage back;
    ASSERT_EQ(back.Unflatten(file.data(), file.size()), B_OK);
    EXPECT_TRUE(back == shorter);

    // From a stream, exactly the message is taken; what follows stays for the next reader.
    StringIO stream(flat + "trailing");
    // The reader can't fetch ahead and hand bytes back, as the stream only moves forward. It has
    // to ask for no more than the header announces.
    ASSERT_EQ(back.Unflatten(&stream), B_OK);
    EXPECT_TRUE(back == shorter);
    EXPECT_EQ(stream.fData.substr(stream.fPos), "trailing");
}

TEST(BMessage, FieldsKeepTheirTypeAndOrder)
{
    BMessage m;
    EXPECT_EQ(m.AddBool("b", true), B_OK);
    EXPECT_EQ(m.AddInt32("i", 1), B_OK);
    EXPECT_EQ(m.AddRect("r", BRect()), B_OK);
    EXPECT_EQ(m.AddString("b", "not a bool"), B_BAD_TYPE);
    EXPECT_EQ(m.AddInt32("i", 2), B_OK);
    EXPECT_EQ(m.AddInt32(nullptr, 2), B_BAD_VALUE);
    EXPECT_EQ(m.AddString("s", static_cast<const char*>(nullptr)), B_BAD_VALUE);
    // A refused add must not leave a field without values behind; the reader rejects such a field
    // as malformed.
    EXPECT_FALSE(m.HasField("s"));

    // A field keeps the place of its first add. The second value for "i" came after "r" was added,
    // yet "i" stays in the middle.
    const char* names[] = {"b", "i", "r"};
    type_code types[] = {B_BOOL_TYPE, B_INT32_TYPE, B_RECT_TYPE};
    ASSERT_EQ(m.CountNames(B_ANY_TYPE), 3);
    for (int32 k = 0; k < 3; k++) {
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        ASSERT_EQ(m.GetInfo(B_ANY_TYPE, k, &name, &type, &count), B_OK);
        EXPECT_STREQ(name, names[k]);
        EXPECT_EQ(type, types[k]);
        EXPECT_EQ(count, k == 1 ? 2 : 1);
    }
    EXPECT_EQ(m.GetInfo(B_ANY_TYPE, 3, nullptr, nullptr), B_BAD_INDEX);
    // With a type given, the index counts fields of that type alone. There is one int32 field, so
    // index 1 is out of range, while a type that no field has gives B_BAD_TYPE instead.
    EXPECT_EQ(m.GetInfo(B_INT32_TYPE, 1, nullptr, nullptr), B_BAD_INDEX);
    EXPECT_EQ(m.GetInfo(B_STRING_TYPE, 0, nullptr, nullptr), B_BAD_TYPE);
    // Names are counted, not values: "i" holds two and counts once.
    EXPECT_EQ(m.CountNames(B_INT32_TYPE), 1);

    EXPECT_EQ(m.RemoveName("i"), B_OK);
    EXPECT_EQ(m.RemoveName("i"), B_NAME_NOT_FOUND);
    EXPECT_EQ(m.CountNames(B_ANY_TYPE), 2);
    m.what = 'keep';
    m.MakeEmpty();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.what, uint32('keep'));
}

TEST(BMessage, FindAndReplaceStatusesLeaveEverythingUntouchedOnFailure)
{
    BMessage m;
    m.AddInt32("n", 5);
    m.AddRect("winsize", BRect(1, 2, 3, 4));
    struct Case {
        const char* name;
        int32 index;
        status_t find;
    } cases[] = {
        {"n", 0, B_OK},
        {"missing", 0, B_NAME_NOT_FOUND},
        {"winsize", 0, B_BAD_TYPE},
        {"n", 1, B_BAD_INDEX},
        {"n", -1, B_BAD_INDEX},
        {nullptr, 0, B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // 99 is neither the stored 5 nor the replacement 6, so a failed find that wrote to its
        // result would show.
        int32 value = 99;
        EXPECT_EQ(m.FindInt32(c.name, c.index, &value), c.find);
        EXPECT_EQ(value, c.find == B_OK ? 5 : 99);
        EXPECT_EQ(m.ReplaceInt32(c.name, c.index, 6), c.find);
        // The first case really does replace the value with 6. Putting 5 back gives each case the
        // same start.
        EXPECT_EQ(m.ReplaceInt32("n", 0, 5), B_OK);
    }
    EXPECT_EQ(m.FindInt32("n", static_cast<int32*>(nullptr)), B_BAD_VALUE);

    // A replace of another type fails and keeps the old value; nothing is added by a replace.
    EXPECT_EQ(m.ReplaceString("winsize", "text"), B_BAD_TYPE);
    EXPECT_EQ(m.ReplaceBool("playonsave", true), B_NAME_NOT_FOUND);
    EXPECT_FALSE(m.HasField("playonsave"));
    BRect r;
    EXPECT_EQ(m.FindRect("winsize", &r), B_OK);
    EXPECT_EQ(r, BRect(1, 2, 3, 4));
    EXPECT_EQ(m.ReplaceRect("winsize", BRect(5, 6, 7, 8)), B_OK);
    EXPECT_EQ(m.FindRect("winsize", &r), B_OK);
    EXPECT_EQ(r, BRect(5, 6, 7, 8));
    EXPECT_EQ(m.CountNames(B_ANY_TYPE), 2);

    entry_ref a("/a"), b("/b"), out;
    m.AddRef("refs", &a);
    m.AddRef("refs", &a);
    // The same ref was added twice as two separate values, so replacing index 1 must leave index 0
    // at "/a".
    EXPECT_EQ(m.ReplaceRef("refs", 1, &b), B_OK);
    EXPECT_EQ(m.FindRef("refs", 1, &out), B_OK);
    EXPECT_EQ(out.path, "/b");
    EXPECT_EQ(m.FindRef("refs", 0, &out), B_OK);
    EXPECT_EQ(out.path, "/a");
    EXPECT_EQ(m.FindRef("refs", 2, &out), B_BAD_INDEX);
}

TEST(BMessage, CopiesAreDeepAndFoundStringsStayValid)
{
    BMessage original = every_type();
    BMessage copy(original);
    copy.ReplaceString("string", "changed");
    copy.AddInt32("int32", 3);
    BMessage assigned;
    assigned = original;
    assigned.RemoveName("refs");
    // Both copies have been changed by now, one made by the constructor and one by assignment. If
    // either shared its fields with the original, the missing refs or the changed string would
    // show here.
    expect_every_type(original);
    EXPECT_FALSE(copy == original);
    EXPECT_TRUE(BMessage(original) == original);

    // The pointer stays valid while its value is unchanged, even as the field grows.
    BMessage m;
    m.AddString("s", "first value, longer than any small-string buffer");
    m.AddString("t", "x");
    const char* first = nullptr;
    ASSERT_EQ(m.FindString("s", &first), B_OK);
    for (int i = 0; i < 100; i++)
        m.AddString("s", "more");
    EXPECT_STREQ(first, "first value, longer than any small-string buffer");

    // A message can hold a copy of itself.
    BMessage self('self');
    self.AddInt32("n", 1);
    ASSERT_EQ(self.AddMessage("me", &self), B_OK);
    BMessage inner;
    ASSERT_EQ(self.FindMessage("me", &inner), B_OK);
    // The copy is taken before the new field joins self, so it holds "n" but not "me", and the
    // nesting ends there.
    EXPECT_EQ(inner.CountNames(B_ANY_TYPE), 1);
}

TEST(BMessage, NestingIsLimited)
{
    BMessage m('deep');
    int depth = 0;
    // Each round wraps m in one more message. The 100 only ends the loop should the limit be
    // missing. The refused add breaks out before m is assigned, so m stays the deepest message
    // allowed, with 32 levels inside it.
    while (depth < 100) {
        BMessage outer('deep');
        if (outer.AddMessage("m", &m) != B_OK)
            break;
        m = outer;
        depth++;
    }
    EXPECT_EQ(depth, 32);
    std::string flat = m.Flatten();
    BMessage back;
    // Writer and reader must share one limit, or a message that could be built and saved could not
    // be loaded again.
    ASSERT_EQ(back.Unflatten(flat.data(), flat.size()), B_OK);
    EXPECT_TRUE(back == m);

    // One more level, made by hand, is refused by the reader.
    std::string inner = flat;
    std::string outer = message_bytes('deep', 1, Bytes().Field(B_MESSAGE_TYPE, "m", 1, u32(inner.size()) + inner).s);
    EXPECT_EQ(back.Unflatten(outer.data(), outer.size()), B_BAD_DATA);
    expect_cleared(back);
}

TEST(BMessage, MalformedInputFailsAndLeavesTheMessageEmpty)
{
    // A valid message of 20 bytes. The case that uses it announces 21 and adds an "x", so the
    // nested message is sound and just the length around it is wrong.
    const std::string nestedOk = message_bytes('in', 0, "");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"bad magic", "XSMG" + message_bytes(0, 0, "").substr(4)},
        {"other version", Bytes().Raw(kMagic).U32(2).U32(20).U32(0).U32(0).s},
        {"length beyond the bytes", message_bytes(0, 0, "", 21)},
        {"length below a header", message_bytes(0, 0, "", 19)},
        {"huge length", message_bytes(0, 0, "", 0xffffffff)},
        {"length longer than the fields", message_bytes(0, 0, "pad!", 0) },
        {"field count lies", message_bytes(0, 0x7fffffff, "")},
        {"value count lies", message_bytes(0, 1, Bytes().Field(B_BOOL_TYPE, "b", 0xffffffff, "\1").s)},
        {"int count times size overflows", message_bytes(0, 1, Bytes().Field(B_INT64_TYPE, "i", 0x20000001, "12345678").s)},
        {"string count lies", message_bytes(0, 1, Bytes().Field(B_STRING_TYPE, "s", 0x40000000, u32(0)).s)},
        {"string length lies", message_bytes(0, 1, Bytes().Field(B_STRING_TYPE, "s", 1, u32(0xfffffff0) + "ab").s)},
        {"name length lies", message_bytes(0, 1, Bytes().U32(B_BOOL_TYPE).U32(0xffffffff).Raw("b").s)},
        {"unknown type", message_bytes(0, 1, Bytes().Field('WHAT', "x", 1, "\1").s)},
        {"bool other than 0 or 1", message_bytes(0, 1, Bytes().Field(B_BOOL_TYPE, "b", 1, "\2").s)},
        {"no values", message_bytes(0, 1, Bytes().Field(B_INT32_TYPE, "i", 0, "").s)},
        {"name with a NUL", message_bytes(0, 1, Bytes().Field(B_BOOL_TYPE, std::string("a\0b", 3), 1, "\1").s)},
        {"one name twice",
            message_bytes(0, 2, Bytes().Field(B_BOOL_TYPE, "b", 1, "\1").Field(B_BOOL_TYPE, "b", 1, "\0").s)},
        {"nested shorter than its value",
            message_bytes(0, 1, Bytes().Field(B_MESSAGE_TYPE, "m", 1, u32(nestedOk.size() + 1) + nestedOk + "x").s)},
        {"nested not a message", message_bytes(0, 1, Bytes().Field(B_MESSAGE_TYPE, "m", 1, u32(4) + "TSMG").s)},
    };
    // Some counts are picked to wrap in 32 bits. 0x20000001 int64 values take 0x100000008 bytes,
    // which cut to 32 bits is 8, exactly the bytes supplied. 0x40000000 strings at 4 bytes of
    // length each wrap to 0. Sizes must be checked without such a product.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BMessage m('full');
        m.AddInt32("n", 1);
        EXPECT_LT(m.Unflatten(c.bytes.data(), c.bytes.size()), 0);
        expect_cleared(m);
        StringIO stream(c.bytes);
        // The buffer read has just cleared m, so what is set again to show that the stream read
        // clears it by itself.
        m.what = 'full';
        EXPECT_LT(m.Unflatten(&stream), 0);
        expect_cleared(m);
    }

    // Every cut through a valid message fails, in a buffer and in a stream.
    std::string flat = every_type().Flatten();
    // The header still announces the full size, so each prefix is short, from no bytes at all to
    // one byte missing.
    for (size_t cut = 0; cut < flat.size(); cut++) {
        BMessage m;
        EXPECT_LT(m.Unflatten(flat.data(), cut), 0) << cut;
        StringIO stream(flat.substr(0, cut));
        EXPECT_LT(m.Unflatten(&stream), 0) << cut;
    }
    EXPECT_EQ(BMessage().Unflatten(static_cast<const char*>(nullptr), 10), B_BAD_VALUE);
}

// A settings file of a great many small fields once cost a gigabyte before the window opened.
TEST(BMessage, WhatAReadMayCostIsBounded)
{
    BMessage most('pref');
    for (int i = 0; i < 4096; i++)
        ASSERT_EQ(most.AddBool(("f" + std::to_string(i)).c_str(), true), B_OK);
    BMessage read;
    // The two Flatten calls make two equal strings. Both live until the whole expression ends, so
    // the pointer is valid throughout the read.
    EXPECT_EQ(read.Unflatten(most.Flatten().data(), most.Flatten().size()), B_OK);
    EXPECT_TRUE(read == most);

    // 700,000 fields, each well formed, 14 MB in all: refused before one is read.
    std::string fields;
    // A field takes 21 bytes: type 4, name length 4, name 8, count 4, value 1. The message comes
    // to 14,700,020 bytes, below the 16 MB limit that the stream test steps over, so its size is
    // not what gets it refused.
    fields.reserve(700000 * 21);
    const std::string head = u32(B_BOOL_TYPE) + u32(8);
    const std::string tail = u32(1) + "\1";
    char name[9];
    for (int i = 0; i < 700000; i++) {
        // Zero padding makes each name eight characters, as head announces, and no two are alike.
        // The ninth byte of the buffer is for the terminator, which is not appended.
        std::snprintf(name, sizeof(name), "f%07d", i);
        fields.append(head).append(name, 8).append(tail);
    }
    const std::string many = message_bytes('pref', 700000, fields);
    EXPECT_EQ(read.Unflatten(many.data(), many.size()), B_BAD_DATA);
    expect_cleared(read);
}

TEST(BMessage, StreamsRefuseLyingLengthsAndPassOnTheirFailures)
{
    // A header that announces more than the reader accepts is refused before anything is read.
    std::string header = message_bytes(0, 0, "", 16 * 1024 * 1024 + 1);
    // The extra bytes are there to be left alone: fPos at 20 shows that the header was read and
    // nothing after it.
    StringIO lying(header + std::string(100, '\0'));
    BMessage m;
    EXPECT_EQ(m.Unflatten(&lying), B_BAD_DATA);
    EXPECT_EQ(lying.fPos, 20u);

    // Within the limit but longer than the stream: it ends first.
    StringIO shortStream(message_bytes(0, 0, "", 10 * 1024 * 1024) + "abc");
    // 10 MB are announced and 23 bytes exist. Running out is bad data, whereas an error from the
    // stream itself, as below, is passed on unchanged.
    EXPECT_EQ(m.Unflatten(&shortStream), B_BAD_DATA);

    StringIO failing(BMessage('x').Flatten());
    failing.fFail = B_IO_ERROR;
    EXPECT_EQ(m.Unflatten(&failing), B_IO_ERROR);
    ssize_t size = -5;
    EXPECT_EQ(BMessage('x').Flatten(&failing, &size), B_IO_ERROR);
    // The size is written on success only, so the -5 from before the call survives.
    EXPECT_EQ(size, -5);
    EXPECT_EQ(BMessage('x').Flatten(static_cast<BDataIO*>(nullptr)), B_BAD_VALUE);
}

TEST(BMessage, RandomInputNeverCrashesAndWhatReadsBackIsCanonical)
{
    const std::string valid = every_type().Flatten();
    // The fixed seed makes a failing round come up again on the next run of the same build.
    std::mt19937 random(12345);
    int accepted = 0;
    for (int round = 0; round < 20000; round++) {
        std::string bytes = valid;
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; e++) {
            // The remainder needs a string that isn't empty, which is why an erase that took
            // everything is followed by "x".
            size_t at = random() % bytes.size();
            switch (random() % 3) {
                case 0: bytes[at] = static_cast<char>(random()); break;
                case 1: bytes.erase(at, 1 + random() % 8); break;
                default: bytes.insert(at, std::string(1 + random() % 8, static_cast<char>(random()))); break;
            }
            if (bytes.empty())
                bytes = "x";
        }
        BMessage m;
        status_t status = m.Unflatten(bytes.data(), bytes.size());
        if (status != B_OK) {
            EXPECT_LT(status, 0);
            continue;
        }
        // The form has one spelling for each message, so what was read is written back as it was.
        accepted++;
        std::string again = m.Flatten();
        // The result may be shorter than the input, since bytes after the announced length are
        // ignored. It can't be longer, and only the part that was read is compared.
        ASSERT_LE(again.size(), bytes.size());
        EXPECT_EQ(again, bytes.substr(0, again.size()));
    }
    // Without this the loop would prove nothing about reading back if each input were refused.
    EXPECT_GT(accepted, 0);
}

#ifdef TS_SEED_DIR
#include <fstream>
#include <sstream>

// The fuzzer's seeds are what this writer writes. With TS_WRITE_SEEDS=1 in the environment the
// test writes them afresh; otherwise it checks that the committed ones are still what the writer
// writes and still read back, so that a settings file of an earlier build stays readable.
TEST(BMessage, SeedCorpusIsWhatTheWriterWrites)
{
    BMessage full('pref');
    full.AddRect("winsize", BRect(100, 80, 550, 330));
    full.AddString("playlistdir", "/home/user/Music/");
    full.AddBool("playonsave", true);
    full.AddBool("quitonsave", false);
    BMessage winsize('pref');
    winsize.AddRect("winsize", BRect(0, 0, 449, 249));
    BMessage refs(B_SIMPLE_DATA);
    // One plain path, one in UTF-8 beyond ASCII, and one with a byte that UTF-8 doesn't allow.
    for (const char* path : {"/music/a.mp3", "/music/\xc3\xa9t\xc3\xa9.ogg", "/music/\xff bad utf-8.flac"}) {
        entry_ref ref(path);
        refs.AddRef("refs", &ref);
    }
    refs.AddInt32("buttons", 1);
    const std::pair<const char*, BMessage> seeds[] = {
        {"pref-full", full},
        {"pref-winsize", winsize},
        {"pref-empty", BMessage('pref')},
        {"refs", refs},
        {"every-type", every_type()},
    };
    // Only the variable's presence counts, so setting it to 0 writes the seeds too.
    const bool write = std::getenv("TS_WRITE_SEEDS") != nullptr;
    for (const auto& [name, message] : seeds) {
        SCOPED_TRACE(name);
        std::string path = std::string(TS_SEED_DIR) + "/" + name;
        std::string flat = message.Flatten();
        if (write) {
            // The unnamed stream empties an old file on opening and closes at the end of the
            // statement. Binary mode keeps the newline in every_type as one byte. Nothing is
            // compared in this mode.
            std::ofstream(path, std::ios::binary) << flat;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        std::stringstream committed;
        committed << in.rdbuf();
        // A mismatch doesn't end the test, so the lines below still tell whether the committed
        // bytes can at least be read.
        EXPECT_EQ(committed.str(), flat);
        BMessage back;
        ASSERT_EQ(back.Unflatten(committed.str().data(), committed.str().size()), B_OK);
        EXPECT_TRUE(back == message);
    }
}
#endif
