// The key-value store: files as read, files as written, the two write
// policies, read-only files, and untrusted input.

#include "common/fullfolder.h"
#include "common/specialfiles.h"
#include "common/testfiles.h"
#include "common/together.h"
#include "profiles/kvstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// One store operation from a table row: "section:S", "int:PATH=N",
// "str:PATH=TEXT", "list:PATH=a,b,c" (item name "File"), "del-read-only".
void Apply(TKvStore& store, const QString& op) {
    // An operation is cut at its first colon and its argument at the first equals sign, so a value
    // may itself hold either character.
    const qsizetype colon = op.indexOf(u':');
    const QString kind = op.first(colon);
    const QString arg = op.sliced(colon + 1);
    const qsizetype eq = arg.indexOf(u'=');
    // "section:S" has no equals sign, so eq is -1. The qMax turns that into an empty path, since
    // first() takes no negative length, and the value below then starts at index 0 and is the
    // whole argument.
    const QString path = arg.first(qMax<qsizetype>(eq, 0));
    const QString value = arg.sliced(eq + 1);
    if (kind == u"section") {
        store.DefaultSection = arg;
    } else if (kind == u"int") {
        // A failed check returns from this helper only. The test is marked as failed, but the
        // caller still goes on to its next operation.
        QVERIFY(store.WriteInteger(path, value.toInt()).Ok());
    } else if (kind == u"str") {
        QVERIFY(store.WriteString(path, value).Ok());
    } else if (kind == u"list") {
        // Splitting an empty string gives a list with one empty item, so the empty list needs its
        // own case.
        const QStringList items = value.isEmpty() ? QStringList() : value.split(u',');
        QVERIFY(store.WriteStringList(path, items, "File").Ok());
    } else {
        QFAIL(qPrintable("unknown operation " + op));
    }
}

} // namespace

// Tests of the store against real files in one temporary folder. The usual path is SetFileName or
// ReadFrom to load, the Write calls to change the content in memory, and Flush to put it on disk;
// the Settings policy also writes without a Flush. In the tables, a | inside Crlf() stands for a
// line end, so a closing || is the end of the last entry plus the blank line written after each
// section.
class TstKvStore : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    QString FilePath(const QString& name = "test.ini") const { return Dir.filePath(name); }

private slots:
    void init() { QVERIFY(Dir.isValid()); }
    // Runs after each test and after each table row, so every one starts without files from the
    // one before. nameWithoutExtension relies on this, because it compares the listing of the
    // whole folder. Subfolders are not removed here.
    void cleanup() {
        for (const QString& f : QDir(Dir.path()).entryList(QDir::Files)) {
            QFile::setPermissions(Dir.filePath(f), QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(Dir.filePath(f));
        }
    }

    void read_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");    // ReadString, default "<none>"
        // Held as text so that one column can take a number or an error message. 77 appears only
        // where the key was not found: a value that is present but no number is an error and does
        // not fall back to the default.
        QTest::addColumn<QString>("integer"); // ReadInteger, default 77: the number or the error

        QTest::newRow("trimmed, letter case ignored")
            << Crlf("[config]|   col_hour  =  12   |") << "CONFIG"
            << "COL_HOUR"
            << "12"
            << "12";
        // The key exists, so the default is not used: the text is empty and the integer is 0,
        // without an error.
        QTest::newRow("empty value reads 0") << Crlf("[A]|k=|") << "A"
                                             << "k"
                                             << ""
                                             << "0";
        QTest::newRow("not a number") << Crlf("[A]|k=12a|") << "A"
                                      << "k"
                                      << "12a"
                                      << "'12a' is not a valid integer value";
        // 2147483648 is one above the largest signed 32-bit number. It is refused and not wrapped
        // to a negative one; the next row shows that the lowest number is still taken.
        QTest::newRow("beyond 32 bits") << Crlf("[A]|k=2147483648|") << "A"
                                        << "k"
                                        << "2147483648"
                                        << "'2147483648' is not a valid integer value";
        QTest::newRow("lowest 32-bit") << Crlf("[A]|k=-2147483648|") << "A"
                                       << "k"
                                       << "-2147483648"
                                       << "-2147483648";
        QTest::newRow("missing key gives the default") << Crlf("[A]|k=1|") << "A"
                                                       << "other"
                                                       << "<none>"
                                                       << "77";
        // The last backslash separates the key from the section, and the section's own name may
        // contain backslashes: this is key C in section "A\B". A path that names its section
        // ignores the default section, here X.
        QTest::newRow("path names its section") << Crlf("[A\\B]|C=5|") << "X"
                                                << "\\A\\B\\C"
                                                << "5"
                                                << "5";
        // [A] and [a] are the same section to a lookup, and the first one in the file answers. The
        // same holds for the doubled key in the next row.
        QTest::newRow("first of a doubled section") << Crlf("[A]|k=1|[a]|k=2|") << "A"
                                                    << "k"
                                                    << "1"
                                                    << "1";
        QTest::newRow("first of a doubled key") << Crlf("[A]|k=1|K=2|") << "A"
                                                << "k"
                                                << "1"
                                                << "1";
        QTest::newRow("line without = matches nothing") << Crlf("[A]|k|") << "A"
                                                        << "k"
                                                        << "<none>"
                                                        << "77";
        QTest::newRow("lines above the first section are no entries") << Crlf("k=1|[A]|") << "A"
                                                                      << "k"
                                                                      << "<none>"
                                                                      << "77";
        QTest::newRow("comment") << Crlf("[A]|;k=1|") << "A"
                                 << "k"
                                 << "<none>"
                                 << "77";
        QTest::newRow("value holds =") << Crlf("[A]|k=a=b|") << "A"
                                       << "k"
                                       << "a=b"
                                       << "'a=b' is not a valid integer value";
        // LF, a lone CR and CR LF each end a line, even when mixed in one file, and the last line
        // needs no line end.
        QTest::newRow("LF and CR line ends") << QByteArray("[A]\nk=1\r[B]\r\nm=2") << "B"
                                             << "m"
                                             << "2"
                                             << "2";
        // The length must be given because the bytes contain NULs, at which the array would
        // otherwise end. 12 stops right after the last tab, so the closing CR LF is not part of
        // the file.
        QTest::newRow("tabs and NUL trimmed") << QByteArray("[A]\r\n\t\x00k=3\x00\t\r\n", 12) << "A"
                                              << "k"
                                              << "3"
                                              << "3";
        // Byte 0x80 tells Windows-1252 from Latin-1: it is the euro sign in the first and a
        // control character in the second.
        QTest::newRow("ANSI: Windows-1252")
            << QByteArray("[A]\r\nk=\xE4\x80\r\n") << "A"
            << "k" << QString::fromUtf8("ä€")
            << QString::fromUtf8("'ä€' is not a valid integer value");
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF[A]\r\nk=\xC3\xA4\r\n") << "A"
                                    << "k" << QString::fromUtf8("ä")
                                    << QString::fromUtf8("'ä' is not a valid integer value");
        // 16 bytes are the two-byte mark and seven characters of two bytes each. The mark itself
        // must not become part of the first line, or "[A]" would not be seen as a section.
        QTest::newRow("UTF-16LE mark") << QByteArray("\xFF\xFE[\0A\0]\0\n\0k\0=\0\xE4\0", 16) << "A"
                                       << "k" << QString::fromUtf8("ä")
                                       << QString::fromUtf8("'ä' is not a valid integer value");
        QTest::newRow("UTF-16BE mark") << QByteArray("\xFE\xFF\0[\0A\0]\0\n\0k\0=\0\xE4", 16) << "A"
                                       << "k" << QString::fromUtf8("ä")
                                       << QString::fromUtf8("'ä' is not a valid integer value");
        // 0xC3 announces a second byte, but 0x28 is no continuation byte. The broken byte becomes
        // U+FFFD and the parenthesis after it is kept, so the file still loads.
        QTest::newRow("invalid UTF-8 after the mark")
            << QByteArray("\xEF\xBB\xBF[A]\r\nk=\xC3\x28\r\n") << "A"
            << "k" << QString::fromUtf8("\xEF\xBF\xBD(")
            << QString::fromUtf8("'\xEF\xBF\xBD(' is not a valid integer value");
    }
    void read() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, path);
        QVERIFY(WriteAll(FilePath(), file));
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.SetFileName(FilePath()).Ok());
        // Paths without a backslash are looked up in this section; the store does not take it from
        // the file.
        store.DefaultSection = section;
        const auto text = store.ReadString(path, "<none>");
        QVERIFY(text.Ok());
        QTEST(text.Value(), "text");
        const auto integer = store.ReadInteger(path, 77);
        QTEST(integer.Ok() ? QString::number(integer.Value()) : integer.Message(), "integer");
    }

    void write_data() {
        // A null array means that the file does not exist, which is a different start from an
        // existing file of no bytes.
        QTest::addColumn<QByteArray>("before"); // null: no file
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("one integer in an empty store")
            << QByteArray() << QStringList{"section:GLOBAL", "int:VERSION=13"}
            << Crlf("[GLOBAL]|VERSION=13||");
        QTest::newRow("two sections, six lines")
            << QByteArray() << QStringList{"str:A\\k=x", "str:B\\m=y"}
            << Crlf("[A]|k=x||[B]|m=y||");
        QTest::newRow("-1 and bit 31")
            << QByteArray() << QStringList{"int:A\\m=-1", "int:A\\b=-2147483648"}
            << Crlf("[A]|m=-1|b=-2147483648||");
        // Notes another program or the user put in stay where they stood.
        QTest::newRow("comments and lines above the first section kept, blank lines dropped")
            << Crlf("top=1|;c|[A]||;x||k=1|") << QStringList{"str:A\\n=2"}
            << Crlf("top=1|;c|[A]|;x|k=1|n=2||");
        QTest::newRow("a comment that reads like an entry stays a comment")
            << Crlf("; my living room profile|[GLOBAL]|;ID=5|ID=1|")
            << QStringList{"str:GLOBAL\\ID=2"}
            << Crlf("; my living room profile|[GLOBAL]|;ID=5|ID=2||");
        // Written in Windows-1252 these would be a UTF-16 mark, and the file
        // would read back as UTF-16.
        QTest::newRow("a note that would read as a mark turns the file into UTF-8")
            << QByteArray("\r\n\xFF\xFE note\r\n[A]\r\n") << QStringList{"str:A\\k=1"}
            << QByteArray("\xEF\xBB\xBF\xC3\xBF\xC3\xBE note\r\n[A]\r\nk=1\r\n\r\n");
        // The line "b = 1" stands above any section, so it is a note and not an entry: it loses
        // its outer blanks but keeps those around the equals sign. No blank line goes between the
        // notes and the new section, as blank lines follow sections only.
        QTest::newRow("a file of notes only gains its section below them")
            << Crlf(";a|  b = 1  |") << QStringList{"str:A\\k=1"} << Crlf(";a|b = 1|[A]|k=1||");
        // The path "b\X" finds x in [B] without regard to letter case, and the line keeps the
        // file's spelling: x=9, not X=9. z goes to the end of its section and [C] to the end of
        // the file. The empty section [A] gets its blank line as well.
        QTest::newRow("entry keeps its place, new entry and new section appended")
            << Crlf("[B]|x=1|y=2|[A]|") << QStringList{"str:b\\X=9", "str:B\\z=3", "str:C\\q=4"}
            << Crlf("[B]|x=9|y=2|z=3||[A]||[C]|q=4||");
        // A write changes the same line that a read would answer from, the first k of the first
        // [A]. Changing a later double would have no effect on what is read back.
        QTest::newRow("line without = and later doubles kept")
            << Crlf("[A]|free text|k=1|k=2|[a]|k=3|") << QStringList{"str:A\\k=5"}
            << Crlf("[A]|free text|k=5|k=2||[a]|k=3||");
        // The old Count of 5 tells which items are left over: File3 and File4 are removed, because
        // otherwise they would stay behind the new Count of 3.
        QTest::newRow("list of three after five")
            << Crlf("[FILES]|File0=a|File1=b|File2=c|File3=d|File4=e|Count=5|")
            << QStringList{"list:FILES=x,y,z"} << Crlf("[FILES]|File0=x|File1=y|File2=z|Count=3||");
        QTest::newRow("list into a fresh file") << QByteArray() << QStringList{"list:FILES=a,b"}
                                                << Crlf("[FILES]|File0=a|File1=b|Count=2||");
        // The present File0 and Count lines are changed where they stand, and File1 has no line
        // yet, so it is appended below Count. In a fresh file, as in the row above, Count comes
        // last.
        QTest::newRow("list longer than before: new items after the old Count")
            << Crlf("[FILES]|File0=a|Count=1|") << QStringList{"list:FILES=a,b"}
            << Crlf("[FILES]|File0=a|Count=2|File1=b||");
        // File7 goes because 7 lies between the new Count of 1 and the old one. The removal has to
        // work from the entries that exist: counting up to the old value would mean two billion
        // steps.
        QTest::newRow("forged old Count removes only what exists")
            << Crlf("[FILES]|File0=a|File7=h|Count=2000000000|") << QStringList{"list:FILES=x"}
            << Crlf("[FILES]|File0=x|Count=1||");
        QTest::newRow("UTF-8 mark kept")
            << QByteArray("\xEF\xBB\xBF[A]\r\nk=1\r\n") << QStringList{"str:A\\k=\xC3\xA4"}
            << QByteArray("\xEF\xBB\xBF[A]\r\nk=\xC3\xA4\r\n\r\n");
        // "\0001" is a NUL byte followed by the digit 1, since an octal escape takes at most three
        // digits; "\01" would be a single byte of value 1. The expected 26 bytes are the mark and
        // twelve characters of two bytes each.
        QTest::newRow("UTF-16LE mark kept")
            << QByteArray("\xFF\xFE[\0A\0]\0", 8) << QStringList{"str:A\\k=1"}
            << QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0001\0\r\0\n\0\r\0\n\0", 26);
        QTest::newRow("UTF-16BE mark kept")
            << QByteArray("\xFE\xFF\0[\0A\0]", 8) << QStringList{"str:A\\k=1"}
            << QByteArray("\xFE\xFF\0[\0A\0]\0\r\0\n\0k\0=\0001\0\r\0\n\0\r\0\n", 26);
        QTest::newRow("ANSI without a mark")
            << QByteArray() << QStringList{"str:A\\k=\xC3\xA4\xE2\x82\xAC"}
            << QByteArray("[A]\r\nk=\xE4\x80\r\n\r\n");
        // A character Windows-1252 cannot hold switches the file to UTF-8.
        QTest::newRow("ANSI store meets a character it cannot hold")
            << QByteArray("[A]\r\nk=\xE4\r\n") << QStringList{"str:A\\n=\xC4\x80"}
            << QByteArray("\xEF\xBB\xBF[A]\r\nk=\xC3\xA4\r\nn=\xC4\x80\r\n\r\n");
    }
    void write() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, ops);
        if (!before.isNull()) QVERIFY(WriteAll(FilePath(), before));
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.SetFileName(FilePath()).Ok());
        for (const QString& op : ops)
            Apply(store, op);
        QVERIFY(store.Flush().Ok());
        // Compared as raw bytes, so the mark, the encoding, the line ends and the closing blank
        // line are checked along with the entries.
        QTEST(ReadAll(FilePath()), "after");
    }

    void readStringList_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("count");

        // File1 is missing, but Count says 2, so it is read as an empty item. Leaving it out would
        // shift the items after it to other positions.
        QTest::newRow("Count 2, only File0")
            << Crlf("[FILES]|File0=a|Count=2|") << QStringList{"a", ""} << 2;
        QTest::newRow("negative Count") << Crlf("[FILES]|File0=a|Count=-3|") << QStringList{} << 0;
        // With no Count to read in a section FILES, the path is taken as a key in the default
        // section, CONFIG, and its value becomes the only item.
        QTest::newRow("no Count: the value of the key")
            << Crlf("[CONFIG]|FILES=one|") << QStringList{"one"} << 1;
        QTest::newRow("nothing") << Crlf("[CONFIG]|") << QStringList{} << 0;
    }
    void readStringList() {
        QFETCH(QByteArray, file);
        QVERIFY(WriteAll(FilePath(), file));
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.SetFileName(FilePath()).Ok());
        store.DefaultSection = "CONFIG";
        // The list starts with an item so that each row also shows that the old contents are
        // dropped, even where nothing is found in the file.
        QStringList list{"left over"};
        const auto n = store.ReadStringList("FILES", list, "File");
        QVERIFY(n.Ok());
        QTEST(n.Value(), "count");
        QTEST(list, "items");
    }

    // A count from the file is capped; memory stays bounded.
    void forgedCountIsCapped() {
        QVERIFY(WriteAll(FilePath(), Crlf("[FILES]|File0=a|Count=2000000000|")));
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.SetFileName(FilePath()).Ok());
        QStringList list;
        const auto n = store.ReadStringList("FILES", list, "File");
        QVERIFY(n.Ok());
        // One entry exists, but the Count asks for two billion. The result stops at MaxListItems,
        // and the returned count agrees with the list's size, so a caller may use either.
        QCOMPARE(n.Value(), TKvStore::MaxListItems);
        QCOMPARE(list.size(), TKvStore::MaxListItems);
    }

    void countThatIsNoNumber() {
        QVERIFY(WriteAll(FilePath(), Crlf("[FILES]|Count=many|")));
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.SetFileName(FilePath()).Ok());
        QStringList list;
        QCOMPARE(store.ReadStringList("FILES", list, "File").Message(),
                 "'many' is not a valid integer value");
    }

    void pathWithoutSection() {
        // No default section is set, so a key without a backslash belongs nowhere. Both directions
        // report an error.
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(!store.WriteInteger("k", 1).Ok());
        QVERIFY(!store.ReadString("k", {}).Ok());
    }

    void valueWithLineBreakRefused() {
        TKvStore store(TKvStore::TPolicy::Profile);
        // Written as it is, this value would end its line and open a section [B] when the file is
        // next read.
        QVERIFY(!store.WriteString("A\\k", "a\r\n[B]").Ok());
        // The refusal comes before anything is stored: not even the section A is left behind.
        QVERIFY(store.Content().IsEmpty());
    }

    // Only the settings file takes ".ini"; a profile is written under the
    // name the user gave.
    void nameWithoutExtension_data() {
        QTest::addColumn<TKvStore::TPolicy>("policy");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("settings") << TKvStore::TPolicy::Settings << "settings"
                                  << "settings.ini";
        QTest::newRow("profile") << TKvStore::TPolicy::Profile << "living-room"
                                 << "living-room";
        QTest::newRow("profile ending in a dot") << TKvStore::TPolicy::Profile << "dotend."
                                                 << "dotend.";
    }
    void nameWithoutExtension() {
        QFETCH(TKvStore::TPolicy, policy);
        QFETCH(QString, name);
        QFETCH(QString, written);
        TKvStore store(policy);
        QVERIFY(store.SetFileName(Dir.filePath(name)).Ok());
        QVERIFY(store.WriteInteger("A\\k", 1).Ok());
        QVERIFY(store.Flush().Ok());
        // The listing is compared as a whole, so a second file left next to the expected one, for
        // example without the extension, fails the test too.
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files), QStringList{written});
    }

    // One store reads one file after another, as the window does with the
    // profiles a user picks: each is read in its own encoding and written
    // back in it, whatever the store read before.
    void encodingFollowsEachFile_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QByteArray>("after"); // the second file after writing A\\k=2

        // The 0xFC is a single byte in Windows-1252. If the store held on to the first file's
        // UTF-16, the result would start with a mark and have two bytes for each character.
        QTest::newRow("UTF-16LE first, then ANSI")
            << QByteArray("\xFF\xFE[\0A\0]\0", 8) << QByteArray("[A]\r\nk=1\r\nr=K\xFC\r\n")
            << QByteArray("[A]\r\nk=2\r\nr=K\xFC\r\n\r\n");
        // The first file is ANSI and the second has no section [A], so the new section has to be
        // added in UTF-16LE behind the present text. The 24 bytes of the file are followed by 28
        // more: a blank line, the section, its entry and another blank line.
        QTest::newRow("ANSI first, then UTF-16LE with another program's section")
            << QByteArray("[A]\r\nk=1\r\n")
            << QByteArray("\xFF\xFE[\0N\0]\0\r\0\n\0r\0=\0K\0\xFC\0\r\0\n\0", 24)
            << QByteArray("\xFF\xFE[\0N\0]\0\r\0\n\0r\0=\0K\0\xFC\0\r\0\n\0\r\0\n\0"
                          "[\0A\0]\0\r\0\n\0k\0=\0002\0\r\0\n\0\r\0\n\0",
                          52);
        QTest::newRow("UTF-8 first, then a new file: ANSI")
            << QByteArray("\xEF\xBB\xBF[A]\r\n") << QByteArray() << Crlf("[A]|k=2||");
    }
    void encodingFollowsEachFile() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QVERIFY(WriteAll(FilePath("first.vlx"), first));
        if (!second.isNull()) QVERIFY(WriteAll(FilePath("second.vlx"), second));
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.ReadFrom(FilePath("first.vlx")).Ok());
        // In the last row this file does not exist. Reading it still succeeds and leaves an empty
        // store with the default encoding, so nothing of the first file is carried over.
        QVERIFY(store.ReadFrom(FilePath("second.vlx")).Ok());
        QVERIFY(store.WriteInteger("A\\k", 2).Ok());
        QVERIFY(store.Flush().Ok());
        QTEST(ReadAll(FilePath("second.vlx")), "after");
        // And what was read as ANSI reads as the same text.
        QVERIFY(store.ReadFrom(FilePath("second.vlx")).Ok());
        QCOMPARE(store.ReadInteger("A\\k", 0).Value(), 2);
    }

    // A save starts from the file as it is now: a section another program
    // added after the store last read the file stays.
    void readFromTakesTheFileAsItIsNow() {
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.ReadFrom(FilePath("keep.vlx")).Ok());
        QVERIFY(store.WriteInteger("A\\k", 1).Ok());
        QVERIFY(store.Flush().Ok());
        QVERIFY(WriteAll(FilePath("keep.vlx"),
                         ReadAll(FilePath("keep.vlx")) + Crlf("[NOTES]|room=x||")));
        // ReadFrom reads the file again even though the name is unchanged. SetFileName would not
        // do so for a profile store, and the save below would then drop [NOTES].
        QVERIFY(store.ReadFrom(FilePath("keep.vlx")).Ok());
        QVERIFY(store.WriteInteger("A\\k", 2).Ok());
        QVERIFY(store.Flush().Ok());
        QCOMPARE(ReadAll(FilePath("keep.vlx")), Crlf("[A]|k=2||[NOTES]|room=x||"));
    }

    // A file that could not be read is left as it is, by a save or by the
    // settings written at close, however often they try.
    void unreadableFileIsNeverOverwritten_data() {
        QTest::addColumn<TKvStore::TPolicy>("policy");
        QTest::addColumn<QByteArray>("file");
        const QByteArray tooLarge = "[A]\r\n" + QByteArray(2 * 1024 * 1024, ';');
        QTest::newRow("settings, 2 MB") << TKvStore::TPolicy::Settings << tooLarge;
        QTest::newRow("profile, 2 MB") << TKvStore::TPolicy::Profile << tooLarge;
    }
    void unreadableFileIsNeverOverwritten() {
        QFETCH(TKvStore::TPolicy, policy);
        QFETCH(QByteArray, file);
        QVERIFY(WriteAll(FilePath(), file));
        TKvStore store(policy);
        QVERIFY(!store.SetFileName(FilePath()).Ok());
        // The second round shows that a failed flush does not lift the block: a store that forgot
        // the failed read after one attempt would replace the file on the next.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Writes still succeed, as they change only the content in memory. The refusal comes
            // from the flush, and only the profile store is required to report it.
            QVERIFY(store.WriteInteger("A\\k", 1).Ok());
            QStringList list{"a"};
            QVERIFY(store.WriteStringList("FILES", list, "File").Ok());
            const TStatus flushed = store.Flush();
            if (policy == TKvStore::TPolicy::Profile)
                QVERIFY2(flushed.Message().contains("too large"), qPrintable(flushed.Message()));
            QVERIFY(ReadAll(FilePath()) == file);
        }
    }

    void nonRegularFileIsNeitherReadNorReplaced_data() {
        QTest::addColumn<TKvStore::TPolicy>("policy");
        QTest::addColumn<QString>("kind");
        for (const QString& kind : TSpecialFile::Kinds()) {
            QTest::addRow("settings, %s", qPrintable(kind)) << TKvStore::TPolicy::Settings << kind;
            QTest::addRow("profile, %s", qPrintable(kind)) << TKvStore::TPolicy::Profile << kind;
        }
    }
    // Reading a FIFO waited for a writer forever; /dev/null read as an empty
    // file and was then replaced by one.
    void nonRegularFileIsNeitherReadNorReplaced() {
        QFETCH(TKvStore::TPolicy, policy);
        QFETCH(QString, kind);
        const QString path = FilePath("special.ini");
        const TSpecialFile special(kind, path);
        if (!special.Problem.isEmpty()) QSKIP(qPrintable(special.Problem));
        // The type is taken before the store touches the path and compared at the end. A save that
        // replaced the special file by a regular one would change it.
        const mode_t type = TSpecialFile::TypeAt(path);
        TKvStore store(policy);
        const TStatus read = store.SetFileName(path);
        QVERIFY(!read.Ok());
        QCOMPARE(read.Message(), "Cannot open file " + path + ": not a regular file");
        QVERIFY(store.WriteInteger("A\\k", 1).Ok());
        QVERIFY(store.ReadString("A\\k", "none").Ok()); // looks again, without waiting
        const TStatus flushed = store.Flush();
        // The flush repeats the reason the read failed for, so a save tells the user what is wrong
        // with the file and not merely that writing failed.
        if (policy == TKvStore::TPolicy::Profile) QCOMPARE(flushed.Message(), read.Message());
        QCOMPARE(TSpecialFile::TypeAt(path), type);
    }

    // A file of nearly 1 MiB in many short sections grows past the limit when
    // written (a blank line after each section). Writing it would make a file
    // this program refuses to read.
    void neverWritesWhatItWouldRefuseToRead() {
        // Stops less than 64 bytes below the limit, after about 116,000 sections. The file can
        // therefore be read, but the blank line written after each section adds at least one
        // character for each, far more than the room that is left.
        QByteArray file;
        for (int i = 0; file.size() < TKvStore::MaxFileSize - 64; ++i)
            file += "[S" + QByteArray::number(i) + "]\n";
        QVERIFY(WriteAll(FilePath(), file));
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.SetFileName(FilePath()).Ok());
        QVERIFY(store.WriteInteger("A\\k", 1).Ok());
        const TStatus flushed = store.Flush();
        QVERIFY2(flushed.Message().contains("larger than 1 MiB"), qPrintable(flushed.Message()));
        QVERIFY(ReadAll(FilePath()) == file);
    }

    // On a full disk the old file stays byte for byte and a profile store
    // says why; the settings store stays silent, as for any failed write.
    void fullDiskKeepsTheOldFile_data() {
        QTest::addColumn<TFullFolder::TKind>("kind");
        QTest::addColumn<TKvStore::TPolicy>("policy");
        for (const auto& [kind, name] :
             {std::pair{TFullFolder::TKind::FullTmpfs, "full tmpfs"},
              std::pair{TFullFolder::TKind::SizeLimit, "file size limit"}}) {
            QTest::addRow("%s, profile", name) << kind << TKvStore::TPolicy::Profile;
            QTest::addRow("%s, settings", name) << kind << TKvStore::TPolicy::Settings;
        }
    }
    void fullDiskKeepsTheOldFile() {
        QFETCH(TFullFolder::TKind, kind);
        QFETCH(TKvStore::TPolicy, policy);
        TFullFolder folder(kind);
        if (!folder.Problem.isEmpty()) QSKIP(qPrintable(folder.Problem));
        const QString path = folder.FilePath("old.ini");
        const QByteArray before = Crlf("[A]|k=1||");
        QVERIFY(WriteAll(path, before));
        TKvStore store(policy);
        // The order matters: the old file is written and loaded while there is still room, and the
        // folder is filled only afterwards, so the flush is the first step that can fail for lack
        // of space.
        QVERIFY(store.SetFileName(path).Ok());
        QVERIFY(folder.Fill());
        QVERIFY(store.WriteString("A\\k", QString(4096, u'x')).Ok());
        const TStatus flushed = store.Flush();
        // The settings store reports success from Flush even though nothing was written; its
        // failure is found in LastWriteStatus, checked below.
        QCOMPARE(flushed.Ok(), policy == TKvStore::TPolicy::Settings);
        if (!flushed.Ok())
            QVERIFY2(flushed.Message().startsWith("FILE WRITE ERROR"),
                     qPrintable(flushed.Message()));
        QVERIFY(ReadAll(path) == before);
        // No half-written file may stay beside the old one. The filter looks only at names
        // containing "old", so other files in the folder do not count.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files).filter("old"),
                 QStringList{"old.ini"});
        // The settings store keeps the failure with its cause for the window.
        const int cause = kind == TFullFolder::TKind::FullTmpfs ? ENOSPC : EFBIG;
        if (policy == TKvStore::TPolicy::Settings)
            QVERIFY2(store.LastWriteStatus().Message().endsWith(
                         QString::fromLocal8Bit(std::strerror(cause))),
                     qPrintable(store.LastWriteStatus().Message()));
    }

    void readFileCanBeWrittenBack_data() {
        QTest::addColumn<QByteArray>("file");
        // The profile of the report: 826 KB with LF line ends in 112,000
        // sections, refused as "larger than 1 MiB" once its lines ended in
        // CR LF and each section in a blank line.
        QByteArray lf = "[GLOBAL]\nID=925977669\n";
        // Written back, each of these sections gains three bytes, a CR and a blank line of CR LF,
        // or 336,000 in all. Counted with one unit for each line break it gains only one, 112,000
        // in all, which keeps the file under the limit.
        for (int i = 0; i < 112000; ++i)
            lf += "[S" + QByteArray::number(i, 36) + "]\n";
        while (lf.size() < 826 * 1000)
            lf += "; padding\n";
        QTest::newRow("826 KB, LF") << lf;
        // A round adds 111 bytes, or 109 when a line break counts once. 9483 rounds give 1,052,613
        // bytes, above 1 MiB, but only 1,033,647 units. The blank lines of a save add 9483 more,
        // which still fits.
        QByteArray crlf;
        while (crlf.size() < TKvStore::MaxFileSize + 4000)
            crlf += "[A]\r\nkey=" + QByteArray(100, 'v') + "\r\n";
        QTest::newRow("over 1 MiB in CR LF, under it counting line breaks once") << crlf;
        // Each character is followed by a zero byte, which makes it UTF-16LE as the mark says.
        // Looping over the literal also yields its closing NUL, and the if drops that.
        QByteArray utf16("\xFF\xFE");
        for (int i = 0; utf16.size() < TKvStore::MaxFileSize; ++i)
            for (const char c : "[B]\r\nx=yyyyyyyyyyyyyyyyyyyyyyy\r\n")
                if (c) utf16 += QByteArray(1, c) + '\0';
        QTest::newRow("UTF-16, 1 MiB in CR LF") << utf16;
    }
    // What loads saves back, and what is saved loads again.
    void readFileCanBeWrittenBack() {
        QFETCH(QByteArray, file);
        QVERIFY(WriteAll(FilePath(), file));
        TKvStore store(TKvStore::TPolicy::Profile);
        const TStatus read = store.SetFileName(FilePath());
        QVERIFY2(read.Ok(), qPrintable(read.Message()));
        QVERIFY(store.WriteInteger("GLOBAL\\VERSION", 13).Ok());
        const TStatus flushed = store.Flush();
        QVERIFY2(flushed.Ok(), qPrintable(flushed.Message()));
        TKvStore again(TKvStore::TPolicy::Profile);
        const TStatus reread = again.SetFileName(FilePath());
        QVERIFY2(reread.Ok(), qPrintable(reread.Message()));
        // A store that starts from the saved file must hold the same content as the one that wrote
        // it, so the limit for reading and the limit for writing have to agree.
        QVERIFY(again.Content() == store.Content());
    }

    // Two programs closing at once: each read the file, added its entry and
    // wrote, and the later write dropped the earlier one's entry.
    void concurrentGroupedWritesKeepEveryEntry() {
        constexpr int Rounds = 20, Writers = 3;
        int kept = 0;
        for (int round = 0; round < Rounds; ++round) {
            // Each round starts from one known item, so the expected result is that item and one
            // from each writer, four in all.
            QVERIFY(WriteAll(FilePath(), Crlf("[FILES]|File0=/p/old.vlx|Count=1||")));
            QVERIFY(RunTogether(Writers, [this](int w) {
                TKvStore store(TKvStore::TPolicy::Settings);
                (void)store.SetFileName(FilePath());
                {
                    // The group has to cover the read as well as the write. If the list were read
                    // before it, another writer could save in between, and its entry would be
                    // missing from the list written here.
                    TKvGroupedWrite once(store);
                    QStringList files;
                    (void)store.ReadStringList("FILES", files, "File");
                    files.prepend(QStringLiteral("/p/%1.vlx").arg(w));
                    (void)store.WriteStringList("FILES", files, "File");
                }
                // Asked only after the inner block has closed, because the group writes when it
                // ends; inside the block the status would not yet cover this write.
                return store.LastWriteStatus().Ok();
            }));
            TKvStore store(TKvStore::TPolicy::Settings);
            QVERIFY(store.SetFileName(FilePath()).Ok());
            QStringList files;
            (void)store.ReadStringList("FILES", files, "File");
            // Every writer puts its item in front, so the old one must end up last. The order
            // among the writers depends on who comes first and is not checked.
            bool all = files.size() == Writers + 1 && files.last() == "/p/old.vlx";
            for (int w = 0; w < Writers; ++w)
                all = all && files.contains(QStringLiteral("/p/%1.vlx").arg(w));
            if (all) ++kept;
        }
        QCOMPARE(kept, Rounds);
    }

    void settingsStoreWritesEveryWrite() {
        TKvStore store(TKvStore::TPolicy::Settings);
        QVERIFY(store.SetFileName(FilePath()).Ok());
        QVERIFY(store.WriteInteger("A\\k", 1).Ok());
        QCOMPARE(ReadAll(FilePath()), Crlf("[A]|k=1||"));
        {
            // While the group lives, writes stay in memory and the file keeps its old bytes.
            // Leaving the block writes them together, without a Flush.
            TKvGroupedWrite group(store);
            QVERIFY(store.WriteInteger("A\\m", 2).Ok());
            QCOMPARE(ReadAll(FilePath()), Crlf("[A]|k=1||")); // not before the group ends
        }
        QCOMPARE(ReadAll(FilePath()), Crlf("[A]|k=1|m=2||"));
    }

    void settingsStoreFollowsTheDisk() {
        TKvStore store(TKvStore::TPolicy::Settings);
        QVERIFY(store.SetFileName(FilePath()).Ok());
        QVERIFY(store.WriteInteger("A\\k", 1).Ok());
        // Same size, same moment: only the content tells the change.
        QVERIFY(WriteAll(FilePath(), Crlf("[A]|k=7||")));
        // A read by a settings store goes by the file on disk, not by what the store wrote itself.
        // After the removal below it gives the default, so content from a vanished file does not
        // live on.
        QCOMPARE(store.ReadInteger("A\\k", 0).Value(), 7);
        QFile::remove(FilePath());
        QCOMPARE(store.ReadInteger("A\\k", 0).Value(), 0);
    }

    void profileStoreWritesOnlyOnFlush() {
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.SetFileName(FilePath()).Ok());
        QVERIFY(store.WriteInteger("A\\k", 1).Ok());
        QVERIFY(!QFile::exists(FilePath()));
        QVERIFY(store.Flush().Ok());
        // The file now says 7 while the store holds 1. A profile store keeps its own content, even
        // when it is given the same name again, and takes up the change only on Reload.
        QVERIFY(WriteAll(FilePath(), Crlf("[A]|k=7||")));
        QCOMPARE(store.ReadInteger("A\\k", 0).Value(), 1);
        QVERIFY(store.SetFileName(FilePath()).Ok()); // same name: not read
        QCOMPARE(store.ReadInteger("A\\k", 0).Value(), 1);
        QVERIFY(store.Reload().Ok());
        QCOMPARE(store.ReadInteger("A\\k", 0).Value(), 7);
    }

    void readOnlyFile_data() {
        QTest::addColumn<TKvStore::TPolicy>("policy");
        QTest::addColumn<bool>("flushReports");
        QTest::newRow("settings: silent") << TKvStore::TPolicy::Settings << false;
        QTest::newRow("profile: reported") << TKvStore::TPolicy::Profile << true;
    }
    void readOnlyFile() {
        QFETCH(TKvStore::TPolicy, policy);
        QFETCH(bool, flushReports);
        const QByteArray before = Crlf("[A]|k=1||");
        QVERIFY(WriteAll(FilePath(), before));
        QVERIFY(QFile::setPermissions(FilePath(), QFile::ReadOwner | QFile::ReadGroup));
        TKvStore store(policy);
        QVERIFY(store.SetFileName(FilePath()).Ok());
        // The write reports success, but the value is not taken: the read below still gives the 1
        // from the file. Only the profile store tells of it, and only at the flush.
        QVERIFY(store.WriteInteger("A\\k", 2).Ok());
        QCOMPARE(store.ReadInteger("A\\k", 0).Value(), 1);
        const TStatus flushed = store.Flush();
        QCOMPARE(!flushed.Ok(), flushReports);
        if (flushReports)
            QVERIFY2(flushed.Message().contains("read-only"), qPrintable(flushed.Message()));
        QCOMPARE(ReadAll(FilePath()), before);
    }

    void folderWithoutWriteAccess() {
        const QString sub = Dir.filePath("locked");
        QVERIFY(QDir().mkpath(sub));
        // Without write permission on the folder no file can be created in it, while the remaining
        // rights still let the store look for one.
        QVERIFY(QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner));
        const QString path = sub + "/p.vlx";
        // Tries the folder out instead of asking for the user, since root is not bound by these
        // permissions. A successful try leaves an empty file, so it is removed before anything
        // else happens.
        const bool canWrite = QFile(path).open(QIODevice::WriteOnly);
        QFile::remove(path);
        if (canWrite) {
            QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("this user writes into any folder (root)");
        }
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.SetFileName(path).Ok());
        QVERIFY(store.WriteInteger("A\\k", 1).Ok());
        const TStatus flushed = store.Flush();
        // Restored before the checks, because a failed check leaves the function at once and the
        // folder would stay locked.
        QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!flushed.Ok());
        QVERIFY2(flushed.Message().startsWith("FILE WRITE ERROR"), qPrintable(flushed.Message()));
        QVERIFY(!QFile::exists(path));
    }

    void flushKeepsPermissions() {
        QVERIFY(WriteAll(FilePath(), Crlf("[A]|k=1||")));
        const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(FilePath(), perms));
        TKvStore store(TKvStore::TPolicy::Profile);
        QVERIFY(store.SetFileName(FilePath()).Ok());
        QVERIFY(store.WriteInteger("A\\k", 2).Ok());
        QVERIFY(store.Flush().Ok());
        // permissions() also reports the rights of the current user in the User flags. They were
        // not part of what was set, so they are masked out before comparing.
        QCOMPARE(QFile::permissions(FilePath()) &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 perms);
    }

    void untrustedFiles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("accepted");
        // 16 bytes short of the limit, which leaves room for the five or six characters put in
        // front of it below.
        const QByteArray line(TKvStore::MaxFileSize - 16, 'x');
        QTest::newRow("over 1 MiB") << QByteArray(TKvStore::MaxFileSize + 1, '\n') << false;
        QTest::newRow("a line of almost 1 MiB, no line break") << "[A]k=" + line << true;
        QTest::newRow("a value of almost 1 MiB") << "[A]\nk=" + line << true;
        QTest::newRow("NUL bytes only") << QByteArray(4096, '\0') << true;
        // Seven bytes are the mark, two whole characters and half of a third. The cut character
        // must not make the file unreadable.
        QTest::newRow("odd UTF-16 length") << QByteArray("\xFF\xFE[\0A\0]", 7) << true;
    }
    void untrustedFiles() {
        QFETCH(QByteArray, file);
        QFETCH(bool, accepted);
        QVERIFY(WriteAll(FilePath(), file));
        TKvStore store(TKvStore::TPolicy::Profile);
        const TStatus read = store.SetFileName(FilePath());
        QCOMPARE(read.Ok(), accepted);
        if (!accepted) {
            QVERIFY2(read.Message().contains("too large"), qPrintable(read.Message()));
            // A refused file leaves the store empty, without the part that came before the limit.
            QVERIFY(store.Content().IsEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TstKvStore)
#include "tst_kvstore.moc"
