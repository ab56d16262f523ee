// Handle scopes and the pending exception.
#include "platform/node/Cells.h"

namespace v8 {

// m_level is the index of the new level on the scope stack, 0 for the outermost scope.
HandleScope::HandleScope() : m_level(Cells::OpenScope()) {}

HandleScope::~HandleScope()
{
    // Also closes any levels above this one that are still open.
    Cells::CloseScope(m_level);
}

Data* HandleScope::Escape(Data* cell)
{
    // The enclosing level takes its hold before this scope releases its own. At level 0 the target
    // is -1, so the cell is held for the process.
    Cells::HoldAtLevel(m_level - 1, cell);
    return cell;
}

Handle<Value> ThrowException(Handle<Value> exception)
{
    // An empty exception is stored as undefined, so HasCaught still reports the throw.
    Cells::SetPendingException(exception.IsEmpty() ? *Undefined() : *exception);
    return Undefined();
}

TryCatch::TryCatch() = default;

TryCatch::~TryCatch()
{
    Cells::ClearPendingException();
}

bool TryCatch::HasCaught() const
{
    return Cells::PendingException() != nullptr;
}

Local<Value> TryCatch::Exception() const
{
    Value* exception = Cells::PendingException();
    if (!exception)
        return Local<Value>();
    // A fresh hold in the innermost scope keeps the value alive after ~TryCatch releases the
    // pending one.
    return Local<Value>(static_cast<Value*>(Cells::HoldInScope(exception)));
}

} // namespace v8
