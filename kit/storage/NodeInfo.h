// BNodeInfo: a node's MIME type.
#pragma once

#include "SupportDefs.h"

class BNode;

// Borrows the node, which must outlive it. The stored type is the node's "user.mime_type"
// attribute; a node without one is typed as the desktop's file managers type it (from the
// name and, for regular files only, the first bytes), and folders, FIFOs, sockets and devices
// get their inode/* types without ever being opened. One thread at a time per object.
class BNodeInfo {
public:
    BNodeInfo() = default;
    explicit BNodeInfo(BNode* node) { SetTo(node); }

    status_t SetTo(BNode* node);
    status_t InitCheck() const { return fStatus; }

    // Fills a buffer of B_MIME_TYPE_LENGTH bytes with a NUL-terminated type.
    status_t GetType(char* type) const;
    // Stores the type in the node's attribute; the status says when the file system refuses.
    status_t SetType(const char* type);

private:
    BNode* fNode = nullptr;
    status_t fStatus = B_NO_INIT;
};
