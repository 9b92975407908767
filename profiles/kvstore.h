#pragma once
// TKvStore: one key-value file held in memory, addressed by paths
// "section\key" (a path without "\" names a key of DefaultSection).
//
// Two ways to keep the file, chosen at construction:
// - Settings: every write reaches the disk at once (a grouped write once, at
//   its end), and the file is read again before an access when another
//   program changed or removed it. A write, from the read before it to the
//   rename, holds the file's lock (storage/filelock.h), so programs that
//   write the same file at once each keep what the other wrote. Write
//   failures do not fail the writes; LastWriteStatus() tells them.
// - Profile: the file is read when a new name is set and on Reload, written
//   only on Flush, which reports why it failed.
//
// Each file is read in its own encoding (its byte-order mark, else ANSI) and
// written back in it; a new file is ANSI. A file bigger than MaxFileSize is
// refused as untrusted input, and the store never writes a file bigger than
// that, so whatever it writes it reads back. The size is measured with each
// CR LF counted as one line break, so a file read with LF line ends is not
// too large to write back with CR LF. A file that exists but could not
// be read is never overwritten by its store. A file with the owner's write
// permission cleared counts as read-only: writes to its store are ignored and
// a profile store's Flush reports it. Writes replace the file whole or leave
// it as it was. Anything that is not a regular file (a FIFO, a device node)
// is neither read nor written: it counts as a file that cannot be read.

#include "profiles/kvdocument.h"
#include "profiles/kvtext.h"
#include "storage/filelock.h"
#include "storage/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TKvStore {
public:
    enum class TPolicy { Settings, Profile };

    static constexpr qint64 MaxFileSize = 1024 * 1024;
    // The most bytes a file within MaxFileSize takes: every line break CR LF
    // (an empty line counts one byte, takes two), and a byte-order mark.
    static constexpr qint64 MaxFileBytes = 2 * MaxFileSize + 4;
    // A file's size as measured against MaxFileSize: its bytes less one
    // character for each CR LF of its text (as decoded in `encoding`).
    static qint64 MeasuredSize(const QByteArray& bytes, const QString& text, TKvEncoding encoding);
    // A list's "Count" is a number from the file; reading never makes more
    // items than this, so a forged count cannot exhaust memory.
    static constexpr int MaxListItems = 65536;

    explicit TKvStore(TPolicy policy);

    // Records the name and reads the file when the name differs from the one
    // held. A settings store adds ".ini" to a name without an extension; a
    // profile keeps the name it was given. A missing file gives an empty
    // store; an existing file that cannot be read is an error, the store is
    // then empty and will not write that file.
    TStatus SetFileName(const QString& path);
    QString FileName() const { return Path; }
    // Reads the file again, replacing the content held.
    TStatus Reload();
    // SetFileName and Reload in one: the file as it is on disk now, whether
    // or not the store held it already.
    TStatus ReadFrom(const QString& path);
    // Writes the whole content held. A settings store reports nothing here.
    TStatus Flush();
    // Settings store: how the last grouped write ended (a single write is a
    // group of its own), so that a window can tell the user its settings
    // are not kept. Ok while nothing failed, also when nothing was written
    // (a read-only file, one that could not be read, no file name).
    const TStatus& LastWriteStatus() const { return LastWrite; }
    // Whether the file held was on disk when it was last read or written.
    bool OnDisk() const { return SeenOnDisk.has_value(); }

    QString DefaultSection;

    // Whether the key exists (false for a path without a section).
    bool Contains(const QString& path);
    TResult<QString> ReadString(const QString& path, const QString& def);
    TStatus WriteString(const QString& path, const QString& value);
    // Missing key: `def`; empty value: 0; any other text that is no 32-bit
    // signed decimal: the conversion error.
    TResult<int32_t> ReadInteger(const QString& path, int32_t def);
    TStatus WriteInteger(const QString& path, int32_t value);
    // Fills `list` from the section `path` (items `itemName`0.. and "Count"),
    // or from the value `path` when the section has no "Count". Returns the
    // number of items read.
    TResult<int> ReadStringList(const QString& path, QStringList& list, const QString& itemName,
                                bool clearFirst = true);
    TStatus WriteStringList(const QString& path, const QStringList& list, const QString& itemName);

    // Groups writes so a settings store writes its file once, when the last
    // open group ends. Nests.
    void BeginUpdate();
    void EndUpdate();

    // The encoding of the file held (Ansi for a new one), which Flush uses.
    // Ansi switches to Utf8 when the content holds a character that
    // Windows-1252 cannot hold, or when its bytes would start with a mark.
    TKvEncoding Encoding() const { return Enc; }
    const TKvDocument& Content() const { return Doc; }
    // Replaces the content and the encoding from bytes as a file would give
    // them (no size check): the path a file's bytes take after they are read.
    void LoadBytes(const QByteArray& bytes);
    // The bytes Flush would write; empty on an encoding failure.
    std::optional<QByteArray> SaveBytes();

private:
    struct TKey {
        QString Section;
        QString Key;
    };
    TResult<TKey> Split(const QString& path) const;
    TStatus ReadFile();
    // Settings store: reads the file again when it changed on disk.
    void Refresh();
    bool FileIsReadOnly() const;
    TStatus Set(const QString& path, const QString& value);
    TStatus WriteOut();

    TPolicy Policy;
    QString Path;
    TKvDocument Doc;
    TKvEncoding Enc = TKvEncoding::Ansi;
    std::optional<QByteArray> SeenOnDisk; // last bytes read or written; empty: no file
    // Why the file held could not be read; while set, the file is not written.
    std::optional<TError> ReadFailure;
    int UpdateDepth = 0;
    bool Dirty = false;
    std::unique_ptr<TFileLock> Lock; // held through the outermost group
    TStatus LastWrite;
};

// RAII form of BeginUpdate/EndUpdate.
class TKvGroupedWrite {
public:
    explicit TKvGroupedWrite(TKvStore& store) : Store(store) { Store.BeginUpdate(); }
    ~TKvGroupedWrite() { Store.EndUpdate(); }
    TKvGroupedWrite(const TKvGroupedWrite&) = delete;
    TKvGroupedWrite& operator=(const TKvGroupedWrite&) = delete;

private:
    TKvStore& Store;
};

// The conversion error of an integer read, as the user sees it.
QString KvIntegerError(const QString& text);
