// SharedBytes: immutable bytes held by reference count, such as a list row's path, kept with
// their count and length in one allocation so that a long list pays one small block a row;
// BorrowedBytes: a handle to such bytes that holds no count, for holders that keep them alive
// another way.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "SupportDefs.h"

namespace kit {

class SharedBytes;

namespace shared_bytes {
// The count and the length, the bytes right after them.
struct Block {
    std::atomic<uint32> holders;
    uint32 size;

    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
    static Block* Make(std::string_view from)
    {
        if (from.size() >= UINT32_MAX)
            throw std::length_error("SharedBytes: too long");
        Block* block = new (::operator new(sizeof(Block) + from.size() + 1)) Block{{1}, static_cast<uint32>(from.size())};
        if (!from.empty())
            std::memcpy(block->Bytes(), from.data(), from.size());
        block->Bytes()[from.size()] = '\0';
        return block;
    }
};
} // namespace shared_bytes

// The bytes of a SharedBytes, without a count of their own: copying one touches nothing but
// the handle, so that a list can move and copy many rows without reaching each row's bytes.
// Valid only while some SharedBytes holds the same bytes; the holder says how that is kept.
class BorrowedBytes {
public:
    BorrowedBytes() = default;

    explicit operator bool() const { return fBlock != nullptr; }
    const char* get() const { return fBlock ? fBlock->Bytes() : nullptr; }
    const char* data() const { return fBlock ? fBlock->Bytes() : ""; }
    size_t size() const { return fBlock ? fBlock->size : 0; }
    std::string_view operator*() const { return std::string_view(data(), size()); }
    bool operator==(const BorrowedBytes& other) const = default;

private:
    friend class SharedBytes;
    explicit BorrowedBytes(shared_bytes::Block* block) : fBlock(block) {}

    shared_bytes::Block* fBlock = nullptr;
};

// Used like a shared pointer to a string that never changes: copies share the bytes, and any
// thread may read and copy its own handle while others hold theirs. The bytes end with a NUL
// past size(), so data() is also a C string. Null until given bytes.
class SharedBytes {
public:
    SharedBytes() = default;
    SharedBytes(std::nullptr_t) {}
    explicit SharedBytes(std::string_view bytes) : fBlock(Block::Make(bytes)) {}
    // Bytes that someone already holds in a shared string are copied in; null stays null.
    SharedBytes(const std::shared_ptr<const std::string>& text)
        : fBlock(text ? Block::Make(*text) : nullptr)
    {
    }
    SharedBytes(const SharedBytes& other) : fBlock(other.fBlock) { Hold(); }
    SharedBytes(SharedBytes&& other) noexcept : fBlock(other.fBlock) { other.fBlock = nullptr; }
    SharedBytes& operator=(SharedBytes other) noexcept
    {
        std::swap(fBlock, other.fBlock);
        return *this;
    }
    ~SharedBytes() { Release(); }

    explicit operator bool() const { return fBlock != nullptr; }
    friend bool operator==(const SharedBytes& bytes, std::nullptr_t) { return bytes.fBlock == nullptr; }

    // The bytes; where two handles share them, the same address. Null for null.
    const char* get() const { return fBlock ? fBlock->Bytes() : nullptr; }
    const char* data() const { return fBlock ? fBlock->Bytes() : ""; }
    size_t size() const { return fBlock ? fBlock->size : 0; }
    std::string_view operator*() const { return std::string_view(data(), size()); }

    // The same bytes without a count; valid while this (or another holder) holds them.
    BorrowedBytes Borrow() const { return BorrowedBytes(fBlock); }
    // A count of its own on bytes someone holds.
    explicit SharedBytes(BorrowedBytes bytes) : fBlock(bytes.fBlock) { Hold(); }

private:
    using Block = shared_bytes::Block;

    void Hold()
    {
        if (fBlock)
            fBlock->holders.fetch_add(1, std::memory_order_relaxed);
    }
    void Release()
    {
        if (fBlock && fBlock->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            fBlock->~Block();
            ::operator delete(fBlock);
        }
    }

    Block* fBlock = nullptr;
};

} // namespace kit
