#pragma once
// What the window translation remembers of an object: for each text it wrote,
// the text it started from. A switch recognises its own earlier translation
// and translates the source again, so a translation is never translated.

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class TTextMarker {
public:
    TTextMarker(QString prop, QString originalText, QString translatedText)
        : FProp(std::move(prop)), FOriginalText(std::move(originalText)),
          FTranslatedText(std::move(translatedText)) {}

    const QString& Prop() const { return FProp; }
    const QString& OriginalText() const { return FOriginalText; }
    const QString& TranslatedText() const { return FTranslatedText; }

    bool operator==(const TTextMarker&) const = default;

private:
    QString FProp;
    QString FOriginalText;
    QString FTranslatedText;
};

// Owned by the component that keeps the texts, so it lives and dies with it.
class TTranslationMarker : public QObject {
    Q_OBJECT
public:
    TTranslationMarker(QObject* owner, QObject* obj);

    QObject* Obj() const { return FObj; }
    void SetObj(QObject* obj) { FObj = obj; }

    // The source of the first record of `prop` that wrote `translatedText`,
    // or empty.
    QString FindText(const QString& prop, const QString& translatedText) const;
    // Appends a record unless an equal one is already held: lookups take the
    // first match, so a repeat adds nothing but memory on every switch.
    void AddText(const QString& prop, const QString& originalText, const QString& translatedText);

    const std::vector<TTextMarker>& Props() const { return FProps; }

private:
    std::vector<TTextMarker> FProps;
    QPointer<QObject> FObj;
};
