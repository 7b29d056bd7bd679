#include "app/Listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <QByteArrayView>
#include <QFile>
#include <QRegularExpression>

namespace quarnel::listing {

namespace {

constexpr QByteArrayView kBeginSigned = "-----BEGIN PGP SIGNED MESSAGE-----";
constexpr QByteArrayView kBeginSignature = "-----BEGIN PGP SIGNATURE-----";
constexpr QByteArrayView kEndSignature = "-----END PGP SIGNATURE-----";

bool IsSpace(char Byte) { return Byte == ' ' || Byte == '\t' || Byte == '\r'; }

QByteArrayView TrimmedRight(QByteArrayView Line)
{
    while (!Line.isEmpty() && IsSpace(Line.back()))
        Line.chop(1);
    return Line;
}

QByteArrayView TrimmedLeft(QByteArrayView Line)
{
    while (!Line.isEmpty() && IsSpace(Line.front()))
        Line = Line.sliced(1);
    return Line;
}

// One line of the contents: where it starts, and its bytes without the line end.
struct Line {
    qsizetype start;
    qsizetype next;  // the start of the following line
    QByteArrayView text;
};

QList<Line> SplitLines(const QByteArray& Contents, qsizetype From)
{
    QList<Line> lines;
    qsizetype start = From;
    while (start < Contents.size()) {
        qsizetype end = Contents.indexOf('\n', start);
        const qsizetype next = end < 0 ? Contents.size() : end + 1;
        if (end < 0)
            end = Contents.size();
        QByteArrayView text(Contents.constData() + start, end - start);
        if (text.endsWith('\r'))
            text.chop(1);
        lines.append({start, next, text});
        start = next;
    }
    return lines;
}

// Where the signed text of a clearsigned message lies, in lines: [first, last), with the
// message's bytes from its BEGIN line to the end of its END line. Nothing when there is no
// complete message, which then makes the contents a plain listing.
struct SignedPart {
    qsizetype first;
    qsizetype last;
    qsizetype messageBegin;
    qsizetype messageEnd;
};

std::optional<SignedPart> FindSignedPart(const QList<Line>& Lines)
{
    qsizetype i = 0;
    while (i < Lines.size() && TrimmedRight(Lines[i].text) != kBeginSigned)
        ++i;
    if (i == Lines.size())
        return std::nullopt;
    const qsizetype begin = i;
    // The armour headers ("Hash: SHA256") end at the first empty line.
    ++i;
    while (i < Lines.size() && !TrimmedRight(Lines[i].text).isEmpty())
        ++i;
    if (i == Lines.size())
        return std::nullopt;
    const qsizetype first = ++i;
    while (i < Lines.size() && TrimmedRight(Lines[i].text) != kBeginSignature)
        ++i;
    if (i == Lines.size())
        return std::nullopt;
    const qsizetype last = i;
    while (i < Lines.size() && TrimmedRight(Lines[i].text) != kEndSignature)
        ++i;
    if (i == Lines.size())
        return std::nullopt;
    return SignedPart{first, last, Lines[begin].start, Lines[i].next};
}

void ParseLine(QByteArrayView Text, qsizetype LineNumber, Listing& Out)
{
    const QByteArrayView content = TrimmedLeft(Text);
    if (content.isEmpty() || content.front() == '#')
        return;
    std::optional<checksums::ChecksumLine> line = checksums::ParseChecksumLine(QString::fromUtf8(Text));
    if (line)
        Out.entries.append({std::move(*line), LineNumber});
    else
        ++Out.malformed;
}

// A file name's listing forms. The digests this version does not compute are recognised too, so
// that a SHA512SUMS beside a file can be told from no listing at all.
const QRegularExpression& ListingNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(?:md5|sha1|sha224|sha256|sha384|sha512)(?:sums|sums\\.txt|sum\\.txt)"
                       "|checksums\\.txt"
                       "|.+\\.(?:md5|sha1|sha224|sha256|sha384|sha512)(?:sum|\\.txt)?"
                       "|.*checksum.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Signatures beside a listing are named after it (SHA256SUMS.gpg, Fedora-...-CHECKSUM.asc).
const QRegularExpression& SignatureNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\.(?:sign|sig|gpg|asc)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

}  // namespace

Listing Parse(const QByteArray& Contents)
{
    Listing result;
    const qsizetype from = Contents.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QList<Line> lines = SplitLines(Contents, from);
    if (const std::optional<SignedPart> part = FindSignedPart(lines)) {
        result.clearsigned = true;
        result.messageBegin = part->messageBegin;
        result.messageEnd = part->messageEnd;
        for (qsizetype i = part->first; i < part->last; ++i) {
            QByteArrayView text = lines[i].text;
            if (text.startsWith("- "))
                text = text.sliced(2);
            // The signature covers each line without its trailing spaces and tabs, so only that
            // much is taken as listed.
            ParseLine(TrimmedRight(text), i + 1, result);
        }
        return result;
    }
    for (qsizetype i = 0; i < lines.size(); ++i)
        ParseLine(lines[i].text, i + 1, result);
    return result;
}

bool RecogniseName(const QString& FileName)
{
    if (FileName.isEmpty() || FileName.contains(QLatin1Char('/')) || SignatureNamePattern().match(FileName).hasMatch())
        return false;
    return ListingNamePattern().match(FileName).hasMatch();
}

bool LooksLikeListing(const Listing& Parsed) { return !Parsed.entries.isEmpty() && Parsed.malformed == 0; }

std::optional<QByteArray> ReadRegularFile(const QString& Path, qint64 MaxSize)
{
    if (Path.isEmpty() || MaxSize < 0)
        return std::nullopt;
    // Not blocking: opening a FIFO for reading would wait for a writer. A symlink is followed,
    // as one beside a download is normal; what it reaches is checked on the open file.
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        explicit Closer(int Fd) : fd(Fd) {}
        Closer(const Closer&) = delete;
        Closer& operator=(const Closer&) = delete;
        ~Closer() { ::close(fd); }
    } closer(fd);

    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaxSize)
        return std::nullopt;
    // The file may grow while it is read (or report no size, as /proc does): read at most one
    // byte past the limit, which tells a file too large.
    QByteArray contents;
    contents.resize(static_cast<qsizetype>(std::min<qint64>(std::max<qint64>(info.st_size, 4096), MaxSize) + 1));
    qsizetype have = 0;
    for (;;) {
        if (have == contents.size()) {
            if (have > MaxSize)
                return std::nullopt;
            contents.resize(static_cast<qsizetype>(std::min<qint64>(qint64(have) * 2, MaxSize + 1)));
        }
        const ssize_t got = ::read(fd, contents.data() + have, static_cast<size_t>(contents.size() - have));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        have += got;
    }
    if (have > MaxSize)
        return std::nullopt;
    contents.truncate(have);
    return contents;
}

}  // namespace quarnel::listing
