#pragma once

namespace joyra::test {

// How many sockets this process holds open right now, or -1 where that cannot be told.
int openSocketCount();

} // namespace joyra::test
