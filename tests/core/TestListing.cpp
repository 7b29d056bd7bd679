// Listings as publishers put them beside their downloads: what counts as listed (and what a
// clearsigned message's unsigned text never makes listed), which names are listings, and which
// files are read at all.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/Listing.h"

namespace listing = quarnel::listing;
namespace checksums = quarnel::checksums;

namespace {

// The digests of "abc".
const QByteArray kMD5 = "900150983cd24fb0d6963f7d28e17f72";
const QByteArray kSHA1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
const QByteArray kSHA256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// An entry as one comparable line: "line:TAG:HEX:name".
QStringList Described(const listing::Listing& Parsed)
{
    QStringList out;
    for (const listing::Entry& entry : Parsed.entries)
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(entry.lineNumber)
                   .arg(checksums::Tag(entry.line.algorithm), entry.line.hex, entry.line.name);
    return out;
}

QString Row(int Line, const char* Tag, const QByteArray& Hex, const QString& Name)
{
    return QStringLiteral("%1:%2:%3:%4").arg(Line).arg(QLatin1String(Tag), QString::fromLatin1(Hex.toUpper()), Name);
}

const QByteArray kSignature =
    "-----BEGIN PGP SIGNATURE-----\n"
    "\n"
    "iHUEARYKAB0WIQQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAFAmAAAAAACgkQAAAA\n"
    "=AAAA\n"
    "-----END PGP SIGNATURE-----\n";

QByteArray Clearsigned(const QByteArray& Text)
{
    return "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n" + Text + kSignature;
}

bool WriteFile(const QString& Path, const QByteArray& Contents)
{
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Contents) == Contents.size();
}

}  // namespace

class TestListing : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("malformed");
        QTest::addColumn<bool>("clearsigned");

        const QByteArray sums = kSHA256 + "  a.iso\n" + kSHA256 + " *b.iso\n";
        const QStringList both{Row(1, "SHA256", kSHA256, "a.iso"), Row(2, "SHA256", kSHA256, "b.iso")};
        QTest::newRow("sum lines") << sums << both << 0 << false;
        QTest::newRow("empty") << QByteArray() << QStringList() << 0 << false;
        QTest::newRow("no final line end") << sums.chopped(1) << both << 0 << false;
        QTest::newRow("CRLF") << QByteArray(sums).replace("\n", "\r\n") << both << 0 << false;
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + sums << both << 0 << false;
        QTest::newRow("blank lines and comments") << "# SHA256 sums\n\n   \n" + kMD5 + "  x\n  # indented comment\n"
                                                  << QStringList{Row(4, "MD5", kMD5, "x")} << 0 << false;
        QTest::newRow("Fedora style") << "# Fedora-Workstation-Live-41-1.4.x86_64.iso: 2398523392 bytes\nSHA256 "
                                         "(Fedora-Workstation-Live-41-1.4.x86_64.iso) = " +
                                             kSHA256 + "\n"
                                      << QStringList{Row(2, "SHA256", kSHA256,
                                                         "Fedora-Workstation-Live-41-1.4.x86_64.iso")}
                                      << 0 << false;
        QTest::newRow("malformed lines counted, the rest kept")
            << "hello\n" + kSHA256 + "  a.iso\n" + kSHA256.left(63) + "  short\nSHA1 (x) = " + kMD5 + "\n"
            << QStringList{Row(2, "SHA256", kSHA256, "a.iso")} << 3 << false;
        QTest::newRow("SHA-512 lines are malformed here") << kSHA256 + kSHA256 + "  debian.iso\n"
                                                          << QStringList() << 1 << false;
        QTest::newRow("bare digest") << kSHA1 + "\n" << QStringList{Row(1, "SHA1", kSHA1, "")} << 0 << false;
        QTest::newRow("escaped name") << "\\" + kMD5 + "  a\\nb\n"
                                      << QStringList{Row(1, "MD5", kMD5, "a\nb")} << 0 << false;

        // Clearsigned: only the signed text counts, however it is surrounded.
        QTest::newRow("clearsigned") << Clearsigned(sums)
                                     << QStringList{Row(4, "SHA256", kSHA256, "a.iso"),
                                                    Row(5, "SHA256", kSHA256, "b.iso")}
                                     << 0 << true;
        QTest::newRow("clearsigned, unsigned tail")
            << Clearsigned(sums) + kSHA256 + "  evil.iso\n"
            << QStringList{Row(4, "SHA256", kSHA256, "a.iso"), Row(5, "SHA256", kSHA256, "b.iso")} << 0 << true;
        QTest::newRow("clearsigned, unsigned head")
            << kSHA256 + "  evil.iso\nnot a line\n" + Clearsigned(kMD5 + "  a\n")
            << QStringList{Row(6, "MD5", kMD5, "a")} << 0 << true;
        QTest::newRow("clearsigned, a second message after the first is not read")
            << Clearsigned(kMD5 + "  a\n") + Clearsigned(kMD5 + "  evil\n") << QStringList{Row(4, "MD5", kMD5, "a")}
            << 0 << true;
        QTest::newRow("clearsigned, CRLF and byte order mark")
            << "\xEF\xBB\xBF" + QByteArray(Clearsigned(kMD5 + "  a\n")).replace("\n", "\r\n")
            << QStringList{Row(4, "MD5", kMD5, "a")} << 0 << true;
        QTest::newRow("clearsigned, dash-escaping undone")
            << Clearsigned("- # comment\n- " + kMD5 + "  -a\n- - not a line\n")
            << QStringList{Row(5, "MD5", kMD5, "-a")} << 1 << true;
        QTest::newRow("clearsigned, trailing spaces are not signed")
            << Clearsigned(kMD5 + "  a  \t\n") << QStringList{Row(4, "MD5", kMD5, "a")} << 0 << true;
        QTest::newRow("clearsigned, several armour headers")
            << "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\nHash: SHA512\n\n" + kMD5 + "  a\n" + kSignature
            << QStringList{Row(5, "MD5", kMD5, "a")} << 0 << true;
        QTest::newRow("clearsigned, Fedora comments")
            << Clearsigned("# a.iso: 3 bytes\nSHA256 (a.iso) = " + kSHA256 + "\n")
            << QStringList{Row(5, "SHA256", kSHA256, "a.iso")} << 0 << true;
        // Without its signature block a message is plain text: its armour lines are malformed,
        // so it is no listing, and no caller takes it for a signed one.
        QTest::newRow("clearsigned, signature block cut off")
            << "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n" + kMD5 + "  a\n"
            << QStringList{Row(4, "MD5", kMD5, "a")} << 2 << false;
        QTest::newRow("clearsigned, END line missing")
            << Clearsigned(kMD5 + "  a\n").replace("-----END PGP SIGNATURE-----\n", "")
            << QStringList{Row(4, "MD5", kMD5, "a")} << 5 << false;
        QTest::newRow("clearsigned, headers never end")
            << QByteArray("-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n") << QStringList() << 2 << false;
    }
    void parse()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, entries);
        QFETCH(int, malformed);
        QFETCH(bool, clearsigned);
        const listing::Listing parsed = listing::Parse(contents);
        QCOMPARE(Described(parsed), entries);
        QCOMPARE(parsed.malformed, malformed);
        QCOMPARE(parsed.clearsigned, clearsigned);
        QCOMPARE(listing::LooksLikeListing(parsed), !entries.isEmpty() && malformed == 0);
        if (!clearsigned) {
            QCOMPARE(parsed.messageBegin, -1);
            QCOMPARE(parsed.messageEnd, -1);
        }
    }

    // The signature check is given exactly the message whose text was counted.
    void clearsignedMessageBytes()
    {
        const QByteArray message = Clearsigned(kMD5 + "  a\n");
        const QByteArray head = "\xEF\xBB\xBFjunk\r\n";
        const QByteArray tail = kMD5 + "  evil\n";
        const listing::Listing parsed = listing::Parse(head + message + tail);
        QVERIFY(parsed.clearsigned);
        QCOMPARE(parsed.messageBegin, head.size());
        QCOMPARE(parsed.messageEnd, head.size() + message.size());

        const listing::Listing last = listing::Parse(message.chopped(1));
        QCOMPARE(last.messageEnd, message.size() - 1);
    }

    void recogniseName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listing");
        for (const char* name : {"SHA256SUMS",
                                 "sha256sums",
                                 "Sha256Sums",
                                 "SHA256SUMS.txt",
                                 "sha256sum.txt",
                                 "sha256sums.txt",
                                 "SHA1SUMS",
                                 "sha1sum.txt",
                                 "MD5SUMS",
                                 "md5sums.txt",
                                 "SHA512SUMS",
                                 "checksums.txt",
                                 "CHECKSUMS.TXT",
                                 "ubuntu.iso.sha256",
                                 "ubuntu.iso.SHA256",
                                 "ubuntu.iso.sha256sum",
                                 "ubuntu.iso.sha256.txt",
                                 "a.sha1",
                                 "a.sha1sum",
                                 "a.md5",
                                 "a.MD5SUM",
                                 "a.md5.txt",
                                 "Fedora-Workstation-41-1.4-x86_64-CHECKSUM",
                                 "CHECKSUM.SHA256-FreeBSD-14.1-RELEASE-amd64",
                                 "checksum"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        for (const char* name :
             {"", "ubuntu.iso", "SHA256SUMS.gpg", "SHA256SUMS.sign", "SHA256SUMS.asc", "sha256sums.sig",
              "Fedora-Workstation-41-1.4-x86_64-CHECKSUM.asc", "ubuntu.iso.sha256.gpg", "SHA256SUM", "sha256sums.zip",
              ".sha256", "sha256", "a.sha256sums", "a.sha3", "MD5SUMS.old", "dir/SHA256SUMS"})
            QTest::newRow(*name != '\0' ? name : "empty") << QString::fromLatin1(name) << false;
    }
    void recogniseName()
    {
        QFETCH(QString, name);
        QFETCH(bool, listing);
        QCOMPARE(listing::RecogniseName(name), listing);
    }

    void readRegularFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString small = dir.filePath(QStringLiteral("small"));
        QVERIFY(WriteFile(small, "0123456789"));
        QCOMPARE(listing::ReadRegularFile(small), QByteArray("0123456789"));
        QCOMPARE(listing::ReadRegularFile(small, 10), QByteArray("0123456789"));
        QCOMPARE(listing::ReadRegularFile(small, 9), std::nullopt);

        const QString empty = dir.filePath(QStringLiteral("empty"));
        QVERIFY(WriteFile(empty, {}));
        QCOMPARE(listing::ReadRegularFile(empty), QByteArray());

        // Larger than one read, to the byte.
        const QByteArray big(100000, 'x');
        const QString bigPath = dir.filePath(QStringLiteral("big"));
        QVERIFY(WriteFile(bigPath, big));
        QCOMPARE(listing::ReadRegularFile(bigPath, 100000), big);
        QCOMPARE(listing::ReadRegularFile(bigPath, 99999), std::nullopt);

        // A symlink to a regular file is read, as one beside a download is normal.
        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(small, link));
        QCOMPARE(listing::ReadRegularFile(link), QByteArray("0123456789"));

        QCOMPARE(listing::ReadRegularFile(dir.filePath(QStringLiteral("missing"))), std::nullopt);
        QCOMPARE(listing::ReadRegularFile(dir.path()), std::nullopt);
        QCOMPARE(listing::ReadRegularFile(QString()), std::nullopt);
    }

    // Files that would block, never end or are no file: each refused at once.
    void readRegularFileRefusesSpecialFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A FIFO without a writer would block a plain open for ever.
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(listing::ReadRegularFile(fifo), std::nullopt);
        // A device never ends; behind a symlink it must still be refused.
        const QString zero = dir.filePath(QStringLiteral("zero"));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
        QCOMPARE(listing::ReadRegularFile(zero), std::nullopt);
        const QString fifoLink = dir.filePath(QStringLiteral("fifo-link"));
        QVERIFY(QFile::link(fifo, fifoLink));
        QCOMPARE(listing::ReadRegularFile(fifoLink), std::nullopt);

        // Unreadable (root reads anything, so only checked for others).
        const QString locked = dir.filePath(QStringLiteral("locked"));
        QVERIFY(WriteFile(locked, "x"));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        if (::geteuid() != 0)
            QCOMPARE(listing::ReadRegularFile(locked), std::nullopt);
    }

    // A regular file that reports no size (as /proc does) is read up to the limit and no further.
    void readRegularFileWithoutSize()
    {
        const std::optional<QByteArray> status = listing::ReadRegularFile(QStringLiteral("/proc/self/status"));
        QVERIFY(status.has_value());
        QVERIFY(status->contains("Pid:"));
        QCOMPARE(listing::ReadRegularFile(QStringLiteral("/proc/self/status"), 10), std::nullopt);
    }
};

QTEST_APPLESS_MAIN(TestListing)
#include "TestListing.moc"
