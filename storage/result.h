#pragma once
// Outcomes that carry their cause. Store, profile and clock operations never
// throw: a caller (the main window, the command-line tool) gets the message
// the user is to see and decides how to show it.

#include <QString>

#include <optional>
#include <utility>
#include <variant>

struct TError {
    enum class TKind {
        General,
        FileAccess, // an existing file could not be opened or read
    };
    QString Message;
    TKind Kind = TKind::General;
};

class [[nodiscard]] TStatus {
public:
    TStatus() = default;
    TStatus(TError error) : Err(std::move(error)) {}

    bool Ok() const { return !Err; }
    explicit operator bool() const { return Ok(); }
    // Only valid when !Ok().
    const TError& Error() const { return *Err; }
    QString Message() const { return Err ? Err->Message : QString(); }

private:
    std::optional<TError> Err;
};

template <typename T> class [[nodiscard]] TResult {
public:
    TResult(T value) : V(std::move(value)) {}
    TResult(TError error) : V(std::move(error)) {}

    bool Ok() const { return V.index() == 0; }
    explicit operator bool() const { return Ok(); }
    // Only valid when Ok().
    const T& Value() const { return std::get<0>(V); }
    T& Value() { return std::get<0>(V); }
    // Only valid when !Ok().
    const TError& Error() const { return std::get<1>(V); }
    QString Message() const { return Ok() ? QString() : Error().Message; }
    TStatus Status() const { return Ok() ? TStatus() : TStatus(Error()); }

private:
    std::variant<T, TError> V;
};
