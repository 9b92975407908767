#pragma once
// The keys of a window's place in the settings file, and whether a saved
// place fits the screens of this run. The window itself is reached through
// TPlacementTarget, so this code needs no widgets; TWindowTarget adapts a
// QWindow, window code adapts a QWidget the same way.

#include "profiles/kvstore.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QWindow;

// What a saved place is checked against.
struct TPlacementScreens {
    QSize Desktop; // the whole virtual desktop
    int PixelsPerInch = 96;
    QList<QRect> Monitors;
    // The screens of this run, from QGuiApplication.
    static TPlacementScreens Current();
};

class TPlacementTarget {
public:
    virtual ~TPlacementTarget() = default;
    // The outer rectangle the window has, or would have, in its normal state.
    virtual QRect NormalGeometry() const = 0;
    virtual Qt::WindowStates States() const = 0;
    // Moves the outer rectangle's top-left corner and stops the window from
    // choosing its own start position.
    virtual void MoveTo(QPoint topLeft) = 0;
    virtual void SetStates(Qt::WindowStates states) = 0;
};

class TWindowTarget : public TPlacementTarget {
public:
    explicit TWindowTarget(QWindow& window) : Window(window) {}
    QRect NormalGeometry() const override;
    Qt::WindowStates States() const override;
    void MoveTo(QPoint topLeft) override;
    void SetStates(Qt::WindowStates states) override;

private:
    QWindow& Window;
};

// Where and how a restored window is to be shown.
struct TRestoredPlace {
    std::optional<QPoint> TopLeft; // empty: the saved place does not apply
    Qt::WindowStates States;
    bool operator==(const TRestoredPlace&) const = default;
};

class TWindowPlacement {
public:
    // Keys go to the section `formName` (the main window's name, "Main").
    TWindowPlacement(TKvStore& store, QString formName);

    // Writes the keys as one grouped write.
    TStatus Save(const TPlacementTarget& window, const TPlacementScreens& screens);
    // What the saved keys say for a window now at `current`, in `states`.
    // A value that is no number counts as missing: a damaged settings file
    // must not keep the window from opening.
    TRestoredPlace Read(const TPlacementScreens& screens, const QRect& current,
                        Qt::WindowStates states);
    // Read, then apply to the window.
    void Restore(TPlacementTarget& window, const TPlacementScreens& screens);

private:
    QString Path(const QString& key) const { return Section + u'\\' + key; }
    static QString SizedKey(const QString& key, QSize desktop);
    // The value of the key with the desktop size, else of the plain key.
    std::optional<QString> PositionText(const QString& key, QSize desktop);
    int IntegerOr(const QString& key, int def);

    TKvStore& Store;
    QString Section;
};
