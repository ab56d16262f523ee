#include "platform/node/Cells.h"

#include <vector>

namespace v8 {

namespace {
// Only the JavaScript thread ever gets here, so plain statics do.
std::vector<std::vector<Data*>>& Scopes()
{
    static std::vector<std::vector<Data*>> scopes;
    return scopes;
}

Value* g_pendingException = nullptr;
} // namespace

Data::Data() : m_holders(0) {}

Data::~Data() = default;

void Cells::Hold(Data* cell)
{
    if (cell)
        ++cell->m_holders;
}

void Cells::Release(Data* cell)
{
    if (cell && --cell->m_holders == 0)
        delete cell;
}

Data* Cells::HoldInScope(Data* cell)
{
    HoldAtLevel(static_cast<int>(Scopes().size()) - 1, cell);
    return cell;
}

void Cells::HoldAtLevel(int level, Data* cell)
{
    if (!cell)
        return;
    Hold(cell);
    // Below the outermost scope nobody lets go: the hold lasts for the process.
    if (level >= 0 && level < static_cast<int>(Scopes().size()))
        Scopes()[level].push_back(cell);
}

int Cells::OpenScope()
{
    Scopes().emplace_back();
    return static_cast<int>(Scopes().size()) - 1;
}

void Cells::CloseScope(int level)
{
    auto& scopes = Scopes();
    while (static_cast<int>(scopes.size()) > level) {
        // Moved out first: freeing a cell may release others, never reopen a scope.
        std::vector<Data*> held = std::move(scopes.back());
        scopes.pop_back();
        for (Data* cell : held)
            Release(cell);
    }
}

void Cells::SetPendingException(Value* exception)
{
    Hold(exception);
    Release(g_pendingException);
    g_pendingException = exception;
}

Value* Cells::PendingException()
{
    return g_pendingException;
}

void Cells::ClearPendingException()
{
    Release(g_pendingException);
    g_pendingException = nullptr;
}

} // namespace v8
