// What the song list tells the window that holds it: that its buttons now have something to
// act on, or nothing.
#pragma once

// Implemented by the window that holds a SongListView and handed to it with SetOwner; called
// on the window's thread, with the window locked, after the change that caused it.
class SongListOwner {
public:
    // Something is selected (Play acts on the selection), or nothing is.
    virtual void EnablePlayButton(bool enable) = 0;
    // The list holds songs (Save writes them all), or it is empty.
    virtual void EnableSaveButton(bool enable) = 0;
    // Whether a change of the rows can be undone, and one undone can be redone.
    virtual void EnableUndo(bool undo, bool redo) = 0;

protected:
    ~SongListOwner() = default;
};
