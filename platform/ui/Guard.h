#pragma once
// The program's handlers are called from Qt's event loop. An exception they raise must never
// unwind through Qt's code: every place where this layer calls a handler from Qt runs it
// through Guarded, which hands the exception to the application's exception box
// (TGuiApplication::HandleException) and returns normally, so that the loop goes on.

#include <utility>

// Reports the exception now being handled (inside a catch block).
void ReportHandlerException() noexcept;

template <class F>
void Guarded(F&& Handler) noexcept
{
    try {
        std::forward<F>(Handler)();
    } catch (...) {
        ReportHandlerException();
    }
}
