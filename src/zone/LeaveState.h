#pragma once

namespace joyra {

// Whether a page has been left (it waits to be taken off the stack, and nothing starts from it any more) and whether
// its leave question or one of its dialogs is open (no other opens, and the page is not left meanwhile). A page's
// flow keeps it; the page's leaving reads and writes it.
struct LeaveState
{
    bool left = false;
    bool asking = false;
};

} // namespace joyra
