#pragma once
// The layer's own bookkeeping behind handles: who holds each cell, the stack of
// open handle scopes and the pending exception. Not part of what addons see.
#include "platform/node/v8.h"

namespace v8 {

class Cells {
public:
    // One more holder of `cell`; nothing for null.
    static void Hold(Data* cell);
    // One holder less; the cell is freed when none is left. Nothing for null.
    static void Release(Data* cell);
    // Makes the innermost open scope a holder of `cell` (a new cell, or one the
    // caller gets a fresh handle to). With no scope open the cell is held for
    // the rest of the process. Returns `cell`.
    static Data* HoldInScope(Data* cell);
    // Makes the scope at `level` a holder; below level 0, the process is.
    static void HoldAtLevel(int level, Data* cell);

    // Scopes nest strictly: the one opened last is closed first.
    static int OpenScope();
    static void CloseScope(int level);

    static void SetPendingException(Value* exception);
    static Value* PendingException();
    static void ClearPendingException();
};

} // namespace v8
