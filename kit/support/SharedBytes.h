// SharedBytes: immutable bytes held by reference count, such as a list row's path, kept with
// their count and length in one allocation so that a long list pays one small block a row.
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

private:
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
