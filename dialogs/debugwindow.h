#pragma once
// TDebug: the hidden diagnostic window that collects text lines.

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <span>

class QPlainTextEdit;

class TDebug : public QWidget {
    Q_OBJECT
public:
    explicit TDebug(QWidget* parent = nullptr);
    // The smallest log still worth reading, when it is made smaller to stand
    // beside the main window rather than over it.
    static QSize LeastSize() { return {320, 240}; }

    void F(const char* Form, ...); // printf-style
    void S(const QString& s1);
    void D(int32_t n);
    void H(int32_t n);
    void B(bool b);
    void L(QChar c);
    void TH(const QString& txt, int32_t n);
    void DUMP(std::span<const uint8_t> arr, int32_t anz); // anz -1: the whole array
    void BUFF(const uint8_t* buf, int32_t anz);
    void C();

    QStringList Lines() const;
    // Names the log's text for a screen reader in the current language; the
    // window translation does not reach accessible names.
    void NameControls();

private:
    void MemoDblClick();
    void Append(const QString& line);
    void AppendDump(const uint8_t* data, int32_t count);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void showEvent(QShowEvent* event) override;
    QPlainTextEdit* Memo = nullptr;
    bool FontSet = false;
    // An empty first line leaves the document as empty as no line at all.
    bool HasLines = false;
};
