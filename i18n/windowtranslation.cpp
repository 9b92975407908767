// The window translation: a walk over Qt's object tree that puts every text of
// a window into the current language and remembers what it started from.
//
// How Qt stands for the toolkit's names the walk works with:
//  - an object's owned components are its QObject children, in order of making;
//  - its published properties are its QMetaObject properties of QString type
//    and of QObject-pointer type, sorted by name;
//  - "Caption" is `text` (buttons, labels, actions) or `title` (group boxes,
//    menus), "Title" is `windowTitle`, "Hint" is `toolTip`, "Description" is
//    `whatsThis`; "DisplayLabel" names a data-field label, which Qt has no
//    property for. Records of a marker carry these five names;
//  - the `text` of an edit box (QLineEdit, also inside spin and combo boxes) is
//    the user's value and never translated;
//  - a string list is a flat item model (one column, no child rows), such as
//    the one that holds a combo box's items; its text is the lines joined by
//    CR LF. QComboBox keeps that model as its child, so the walk reaches it
//    without knowing widgets;
//  - the menu-item and action rules apply to QAction: a QAction's object
//    properties are not followed, and a QAction reached through an object
//    property is not walked (it is when reached as a child).

#include "i18n/languagemanager.h"
#include "i18n/translationmarker.h"

#include <QAbstractItemModel>
#include <QMetaProperty>
#include <QObject>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int kMaxProperties = 16384;
const QString kListProp = QStringLiteral("Text");
const QString kLineBreak = QStringLiteral("\r\n");

struct TNamedProperty {
    const char* QtName;
    const char* Name;
};

constexpr TNamedProperty kTranslated[] = {
    {"text", "Caption"}, {"title", "Caption"},         {"windowTitle", "Title"},
    {"toolTip", "Hint"}, {"whatsThis", "Description"},
};

bool InheritsClassName(const QMetaObject* meta, const char* className) {
    for (; meta; meta = meta->superClass())
        if (std::strcmp(meta->className(), className) == 0) return true;
    return false;
}

const char* TranslatedName(const QObject* c, const QMetaProperty& property) {
    for (const auto& named : kTranslated) {
        if (std::strcmp(property.name(), named.QtName) != 0) continue;
        if (std::strcmp(named.QtName, "text") == 0 &&
            InheritsClassName(c->metaObject(), "QLineEdit"))
            return nullptr;
        return named.Name;
    }
    return nullptr;
}

bool IsObjectProperty(const QMetaProperty& property) {
    return property.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

bool IsStringProperty(const QMetaProperty& property) {
    return property.metaType().id() == QMetaType::QString;
}

// A model of plain lines: one column and no row with rows of its own.
bool IsStringList(const QAbstractItemModel& model) {
    if (model.columnCount() != 1) return false;
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.hasChildren(model.index(row, 0))) return false;
    return true;
}

QString LinesText(const QAbstractItemModel& model) {
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row)
        lines.append(model.data(model.index(row, 0), Qt::DisplayRole).toString());
    return lines.join(kLineBreak);
}

void SetLinesText(QAbstractItemModel& model, const QString& text) {
    const QStringList lines = text.split(kLineBreak);
    const auto count = static_cast<int>(lines.size());
    if (model.rowCount() < count) model.insertRows(model.rowCount(), count - model.rowCount());
    if (model.rowCount() > count) model.removeRows(count, model.rowCount() - count);
    for (int row = 0; row < std::min(count, model.rowCount()); ++row)
        model.setData(model.index(row, 0), lines[row], Qt::DisplayRole);
}

} // namespace

class TWindowWalk {
public:
    explicit TWindowWalk(const TLanguageManager& manager) : FManager(manager) {}

    // Every QObject is a component, so each object keeps the markers of its
    // own texts: the owner of the toolkit's walk is always the object itself.
    void TranslateObject(QObject* c) {
        if (!c || Ignored(c) || !FVisited.insert(c).second) return;
        QObject* owner = c;
        const TClassProperties& properties = ClassProperties(c);
        for (const TClassProperty& p : properties.List) {
            if (!p.Object) {
                TranslateProperty(c, owner, p.Property, p.TranslatedName);
            } else if (!properties.IsAction) {
                QObject* held = p.Property.read(c).value<QObject*>();
                if (held && std::strcmp(held->metaObject()->className(), "QAction") != 0)
                    TranslateObject(held);
            }
        }
        if (auto* model = qobject_cast<QAbstractItemModel*>(c); model && IsStringList(*model)) {
            const QString text = LinesText(*model);
            const QString result = TranslateMarked(model, owner, kListProp, text);
            if (!result.isEmpty() && result != text) SetLinesText(*model, result);
        }
        const QObjectList children = c->children();
        for (QObject* child : children)
            TranslateObject(child);
    }

private:
    bool Ignored(const QObject* c) const {
        const auto& ignored = FManager.IgnoreClassList();
        return std::any_of(ignored.begin(), ignored.end(), [c](const QMetaObject* meta) {
            return c->metaObject()->inherits(meta);
        });
    }

    // What the walk reads of a class: its translated text properties (with
    // the name the projects know them by) and its object properties, in name
    // order. Worked out once per class: a walk meets the same few classes
    // hundreds of times, and sorting their lists and matching their names
    // again each time was most of its cost. Classes are fixed at compile time
    // and the walk runs on the UI thread only.
    struct TClassProperty {
        QMetaProperty Property;
        bool Object = false;    // an object property, walked into
        QString TranslatedName; // a text property: its name in the projects
    };
    struct TClassProperties {
        std::vector<TClassProperty> List;
        bool IsAction = false; // a QAction's objects are not walked into
    };
    static const TClassProperties& ClassProperties(const QObject* c) {
        static std::unordered_map<const QMetaObject*, TClassProperties> byClass;
        const QMetaObject* meta = c->metaObject();
        const auto known = byClass.find(meta);
        if (known != byClass.end()) return known->second;
        TClassProperties& properties = byClass[meta];
        properties.IsAction = std::strcmp(meta->className(), "QAction") == 0;
        std::vector<QMetaProperty> sorted;
        const int count = std::min(meta->propertyCount(), kMaxProperties);
        for (int i = 0; i < count; ++i) {
            const QMetaProperty property = meta->property(i);
            if (IsStringProperty(property) || IsObjectProperty(property))
                sorted.push_back(property);
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return std::strcmp(a.name(), b.name()) < 0;
        });
        for (const QMetaProperty& property : sorted) {
            if (!IsStringProperty(property)) {
                properties.List.push_back({property, true, {}});
            } else if (const char* name = TranslatedName(c, property)) {
                properties.List.push_back({property, false, QString::fromLatin1(name)});
            }
        }
        return properties;
    }

    void TranslateProperty(QObject* c, QObject* owner, const QMetaProperty& property,
                           const QString& name) {
        if (!property.isWritable()) return;
        const QString result = TranslateMarked(c, owner, name, property.read(c).toString());
        if (!result.isEmpty()) property.write(c, result);
    }

    QString TranslateMarked(QObject* obj, QObject* owner, const QString& prop,
                            const QString& text) {
        TTranslationMarker* marker = nullptr;
        for (QObject* child : owner->children())
            if (auto* candidate = qobject_cast<TTranslationMarker*>(child);
                candidate && candidate->Obj() == obj)
                marker = candidate;
        if (marker) {
            QString source = marker->FindText(prop, text);
            if (source.isEmpty()) source = text;
            if (source.isEmpty()) return {};
            const QString result = FManager.Get(source);
            marker->AddText(prop, source, result);
            return result;
        }
        if (text.isEmpty()) return {};
        // Qt's parent takes the new marker; it lives as long as its owner.
        marker = new TTranslationMarker(owner, obj);
        const QString result = FManager.Get(text);
        marker->AddText(prop, text, result);
        return result;
    }

    const TLanguageManager& FManager;
    std::unordered_set<const QObject*> FVisited;
};

void TLanguageManager::Translate(QObject* component) {
    if (!component) return;
    TWindowWalk(*this).TranslateObject(component);
}

void TLanguageManager::Translate(QObject* component, const std::function<void()>& preTranslate,
                                 const std::function<void()>& postTranslate) {
    try {
        preTranslate();
        Translate(component);
    } catch (...) {
        postTranslate();
        throw;
    }
    postTranslate();
}
